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
// That file and GoogleTest's TEST_PREMATURE_EXIT_FILE are this program's alone: both variables
// are taken out of the environment once read, so that a GoogleTest program a test starts neither
// deletes the one at its end (this program's early end afterwards passed unseen) nor adds its
// tests to the other.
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

// GoogleTest reads TEST_PREMATURE_EXIT_FILE as the run begins, before any test starts.
class PrematureExitFileKept : public testing::EmptyTestEventListener {
public:
    void OnTestProgramStart(const testing::UnitTest&) override { unsetenv("TEST_PREMATURE_EXIT_FILE"); }
};

struct StartedTestsSaid {
    StartedTestsSaid()
    {
        testing::UnitTest::GetInstance()->listeners().Append(new PrematureExitFileKept);
        const char* given = std::getenv("ZV_TESTS_STARTED");
        const std::string path = given ? given : "";
        unsetenv("ZV_TESTS_STARTED");
        if (path.empty())
            return;
        const int file = open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
        if (file >= 0)
            testing::UnitTest::GetInstance()->listeners().Append(new StartedTests(file));
    }
};

StartedTestsSaid g_startedTestsSaid;

}  // namespace
