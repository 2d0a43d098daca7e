// Keeps every test program away from the user's own settings and install folder: before any
// test runs, the settings store's folders point into a fresh folder that goes with the
// process. Tests that need particular settings point them elsewhere themselves.
//
// And away from other test programs' JACK clients: PortAudio's JACK client is named after the
// process. libjack names a client's socket after the client alone, whatever its server, so two
// programs' "PortAudio" clients (any test that lists the output devices makes one, on the default
// server) would take each other's socket, and the server of the one that came second could not
// reach it.
//
// And, when ZV_TESTS_STARTED names a file, says there the name of each test as it starts, a line
// each: scripts/run-test-program names from it the tests a program that ended early never ran.
// When ZV_TESTS_ENDED names one, says there how each test ended, a line each ("passed NAME",
// "failed NAME", "skipped NAME: reason"): run-test-program tells from it what a run that hung
// did before it was ended. Those files and GoogleTest's TEST_PREMATURE_EXIT_FILE are this
// program's alone: the variables are taken out of the environment once read, so that a
// GoogleTest program a test starts neither deletes the one at its end (this program's early end
// afterwards passed unseen) nor adds its tests to the others.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "tests/support/TestSupport.h"

// PortAudio keeps the pointer. Weak: a program that does not link PortAudio goes without.
extern "C" int PaJack_SetClientName(const char* name) __attribute__((weak));

namespace {

struct IsolatedSettingsFolders {
    IsolatedSettingsFolders()
    {
        setenv("XDG_CONFIG_HOME", folder.File("config").c_str(), 1);
        setenv("XDG_DATA_HOME", folder.File("data").c_str(), 1);
    }
    zvtest::TempDir folder;
};

IsolatedSettingsFolders g_isolatedSettingsFolders;

struct PortAudioClientOfTheProcess {
    PortAudioClientOfTheProcess()
    {
        std::snprintf(name, sizeof name, "PortAudio-%d", int(getpid()));
        if (PaJack_SetClientName)
            PaJack_SetClientName(name);
    }
    char name[32];
};

PortAudioClientOfTheProcess g_portAudioClientOfTheProcess;

// One write a test, appended, so that the line is there whatever ends the program next.
class StartedTests : public testing::EmptyTestEventListener {
public:
    explicit StartedTests(int file) : m_file(file) {}

    void OnTestStart(const testing::TestInfo& test) override
    {
        const std::string line = std::string(test.test_suite_name()) + "." + test.name() + "\n";
        (void)!write(m_file, line.data(), line.size());
    }

private:
    int m_file;
};

// One write a test, appended, as it ends; a skip's reason on the line, its lines joined.
class EndedTests : public testing::EmptyTestEventListener {
public:
    explicit EndedTests(int file) : m_file(file) {}

    void OnTestEnd(const testing::TestInfo& test) override
    {
        const testing::TestResult& result = *test.result();
        std::string line = result.Skipped() ? "skipped " : result.Failed() ? "failed " : "passed ";
        line += std::string(test.test_suite_name()) + "." + test.name();
        if (result.Skipped()) {
            std::string reason;
            for (int k = 0; k < result.total_part_count(); ++k) {
                if (result.GetTestPartResult(k).skipped())
                    reason += result.GetTestPartResult(k).message();
            }
            for (char& c : reason) {
                if (c == '\n')
                    c = ' ';
            }
            line += ": " + reason;
        }
        line += "\n";
        (void)!write(m_file, line.data(), line.size());
    }

private:
    int m_file;
};

// The file a variable names, opened for appending, and the variable taken out of the
// environment; -1 without one.
int TakeFileOf(const char* variable)
{
    const char* given = std::getenv(variable);
    const std::string path = given ? given : "";
    unsetenv(variable);
    if (path.empty())
        return -1;
    return open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
}

// GoogleTest reads TEST_PREMATURE_EXIT_FILE as the run begins, before any test starts.
class PrematureExitFileKept : public testing::EmptyTestEventListener {
public:
    void OnTestProgramStart(const testing::UnitTest&) override { unsetenv("TEST_PREMATURE_EXIT_FILE"); }
};

struct StartedTestsSaid {
    StartedTestsSaid()
    {
        testing::TestEventListeners& listeners = testing::UnitTest::GetInstance()->listeners();
        listeners.Append(new PrematureExitFileKept);
        const int started = TakeFileOf("ZV_TESTS_STARTED");
        if (started >= 0)
            listeners.Append(new StartedTests(started));
        const int ended = TakeFileOf("ZV_TESTS_ENDED");
        if (ended >= 0)
            listeners.Append(new EndedTests(ended));
    }
};

StartedTestsSaid g_startedTestsSaid;

}  // namespace
