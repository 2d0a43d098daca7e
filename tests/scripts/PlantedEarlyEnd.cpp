// A test program for the test scripts' own tests: its middle test ends the program as
// ZV_PLANTED_END says, so that scripts/run-test-program can be shown naming the tests a program
// that ended early never ran:
//   exit0, abort, hang: so, every time;
//   hang-once: hangs when the file ZV_PLANTED_MARK names is not there yet, which it makes first
//     (a program that hangs on its first run only), and passes on the next run;
//   skip-then-hang-once: as hang-once, and its first test skips itself in the run that hangs
//     (a libjack hang comes with a skip of a JACK test in the same run);
//   child-then-exit0: runs this program's first test in a child program of its own (a test
//     that starts a GoogleTest program, with the environment it was given), then exit(0);
// anything else passes.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

namespace {

const char* End()
{
    const char* end = std::getenv("ZV_PLANTED_END");
    return end ? end : "";
}

// The status of this program run again with only its first test, or -1.
int RunFirstTestInAChild()
{
    const pid_t child = fork();
    if (child == 0) {
        unsetenv("ZV_PLANTED_END");
        execl("/proc/self/exe", "zv_planted_early_end", "--gtest_filter=Planted.First", static_cast<char*>(nullptr));
        _exit(127);
    }
    int status = 0;
    if (child < 0 || waitpid(child, &status, 0) != child)
        return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Whether the program hangs on its first run only.
bool HangsOnce()
{
    return std::strcmp(End(), "hang-once") == 0 || std::strcmp(End(), "skip-then-hang-once") == 0;
}

}  // namespace

TEST(Planted, First)
{
    if (std::strcmp(End(), "skip-then-hang-once") == 0) {
        const char* mark = std::getenv("ZV_PLANTED_MARK");
        if (mark && access(mark, F_OK) != 0)
            GTEST_SKIP() << "no JACK server answered\nin the run that hangs";
    }
}

TEST(Planted, Ends)
{
    if (std::strcmp(End(), "exit0") == 0)
        std::exit(0);
    if (std::strcmp(End(), "abort") == 0)
        std::abort();
    bool hang = std::strcmp(End(), "hang") == 0;
    if (HangsOnce()) {
        const char* mark = std::getenv("ZV_PLANTED_MARK");
        ASSERT_NE(mark, nullptr) << "hang-once needs ZV_PLANTED_MARK";
        const int made = open(mark, O_WRONLY | O_CREAT | O_EXCL, 0644);
        hang = made >= 0;
        if (made >= 0)
            close(made);
    }
    if (hang)
        for (;;)
            pause();
    if (std::strcmp(End(), "child-then-exit0") == 0) {
        ASSERT_EQ(RunFirstTestInAChild(), 0);
        std::exit(0);
    }
}

TEST(Planted, Last) {}

TEST(PlantedAfter, AlsoLast) {}

TEST(Planted, DISABLED_NeverChosen) {}
