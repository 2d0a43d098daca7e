/*
 * Runs the application for a test program, on a forked virtual display when DISPLAY is unset or
 * empty; teardown stops the application before the display under it.
 */
#include "tests/support/GuiTestEnvironment.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "platform/window/App.h"

namespace zvtest {

bool GuiTestEnvironment::s_started = false;

void GuiTestEnvironment::SetUp()
{
    const char* display = std::getenv("DISPLAY");
    if ((!display || !*display) && access("/usr/bin/Xvfb", X_OK) == 0)
        StartXvfb();
    static char* argv[] = {const_cast<char*>(m_programName), nullptr};
    s_started = gui::App::Start(1, argv, m_programName);
}

void GuiTestEnvironment::TearDown()
{
    if (s_started)
        gui::App::Stop();
    s_started = false;
    // Still -1 when no server was forked; kill(-1) would signal every process it may.
    if (m_xvfb > 0) {
        kill(m_xvfb, SIGTERM);
        waitpid(m_xvfb, nullptr, 0);
    }
}

void GuiTestEnvironment::StartXvfb()
{
    int fds[2];
    if (pipe(fds) != 0)
        return;
    pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        std::string fd = std::to_string(fds[1]);
        execl("/usr/bin/Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1024x768x24", "-nolisten", "tcp",
              static_cast<char*>(nullptr));
        _exit(127);
    }
    // While the parent held this write end, the read below would never see end of file if Xvfb
    // exited without a number.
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
    // Xvfb picks the number: "99" and a newline give DISPLAY ":99".
    if (!number.empty())
        setenv("DISPLAY", (":" + number).c_str(), 1);
}

}  // namespace zvtest
