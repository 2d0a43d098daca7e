#include "tests/support/GuiEnvironment.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "platform/window/App.h"
#include "tests/support/TestSupport.h"

namespace {

bool g_started = false;

// Starts a virtual display when the environment has none, and the application on it.
class GuiEnvironment : public ::testing::Environment {
public:
    void SetUp() override
    {
        const char* display = std::getenv("DISPLAY");
        if ((!display || !*display) && access("/usr/bin/Xvfb", X_OK) == 0)
            StartXvfb();
        static char name[] = "zv_tests_gui";
        static char* argv[] = {name, nullptr};
        g_started = gui::App::Start(1, argv, "Zarvotune test");
    }

    void TearDown() override
    {
        if (g_started)
            gui::App::Stop();
        if (m_xvfb > 0) {
            kill(m_xvfb, SIGTERM);
            waitpid(m_xvfb, nullptr, 0);
        }
    }

private:
    void StartXvfb()
    {
        int fds[2];
        if (pipe(fds) != 0)
            return;
        pid_t pid = fork();
        if (pid == 0) {
            close(fds[0]);
            std::string fd = std::to_string(fds[1]);
            execl("/usr/bin/Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1024x768x24", "-nolisten",
                  "tcp", static_cast<char*>(nullptr));
            _exit(127);
        }
        close(fds[1]);
        if (pid < 0) {
            close(fds[0]);
            return;
        }
        m_xvfb = pid;
        std::string number;
        char c;
        while (read(fds[0], &c, 1) == 1 && c != '\n')
            number += c;
        close(fds[0]);
        if (!number.empty())
            setenv("DISPLAY", (":" + number).c_str(), 1);
    }

    pid_t m_xvfb = -1;
};

::testing::Environment* const g_environment = ::testing::AddGlobalTestEnvironment(new GuiEnvironment);

}  // namespace

bool zvtest::GuiStarted()
{
    return g_started;
}

bool zvtest::HaveXdotool()
{
    int code = -1;
    RunCommand("command -v xdotool >/dev/null 2>&1", &code);
    return code == 0;
}

void zvtest::Xdo(const std::string& args)
{
    int code = -1;
    RunCommand("xdotool " + args, &code);
    ASSERT_EQ(code, 0) << "xdotool " << args;
}
