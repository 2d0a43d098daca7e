// The signals the player is asked through (platform/Signals.h), each in a process of its own
// (a fork, which takes the handlers): SIGTERM, SIGINT and SIGHUP ask for the close and end
// nothing, SIGHUP not under nohup; a write to a pipe nobody reads fails instead of ending the
// program; and a program the player starts (RunAndDrain) has the signals at their defaults, as
// the shell that runs it reports by the status a signal it sends itself ends it with.
#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "platform/Process.h"
#include "platform/Signals.h"
#include "tests/support/TestSupport.h"

namespace {

// In the child: the player's signals, taken as nohup leaves SIGHUP when asked.
void Install(bool underNohup)
{
    if (underNohup)
        signal(SIGHUP, SIG_IGN);
    InstallRequestSignals();
}

}  // namespace

TEST(Signals, EachCloseSignalAsksForTheCloseAndEndsNothing)
{
    const struct {
        const char* what;
        int number;
        bool underNohup;
        bool asks;
    } cases[] = {
        {"SIGTERM", SIGTERM, false, true},
        {"SIGINT", SIGINT, false, true},
        {"SIGHUP", SIGHUP, false, true},
        {"SIGHUP under nohup", SIGHUP, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // 1 when the close was asked for, 0 when not; the signal's own status when it ended
        // the child. A sanitizer's run hands a signal to its handler at the next call it watches:
        // the child waits a little for the mark.
        const int result = zvtest::RunBoundedChild(
            [&] {
                Install(c.underNohup);
                raise(c.number);
                for (int k = 0; k < 100 && !CloseRequested(); ++k)
                    usleep(1000);
                return CloseRequested() ? 1 : 0;
            },
            size_t(64) << 20);
        EXPECT_EQ(result, c.asks ? 1 : 0);
    }
}

// The standard error piped into a program that ended (with the terminal, say): the box texts
// written at the close fail to arrive, and the close goes on.
TEST(Signals, AWriteToAPipeNobodyReadsFailsInsteadOfEndingTheProgram)
{
    const int result = zvtest::RunBoundedChild(
        [] {
            Install(false);
            int fds[2];
            if (pipe(fds) != 0)
                return 2;
            close(fds[0]);
            const bool failed = write(fds[1], "lost\n", 5) < 0 && errno == EPIPE;
            return failed ? 0 : 1;
        },
        size_t(64) << 20);
    EXPECT_EQ(result, 0) << "128 + the signal that ended the writer";
}

TEST(Signals, AProgramThePlayerStartsHasTheSignalsAtTheirDefaults)
{
    const struct {
        const char* what;
        const char* line;
        bool underNohup;
        int status;
    } cases[] = {
        {"SIGPIPE", "kill -PIPE $$; exit 0", false, 128 + SIGPIPE},
        {"SIGXFSZ", "kill -XFSZ $$; exit 0", false, 128 + SIGXFSZ},
        {"SIGHUP", "kill -HUP $$; exit 0", false, 128 + SIGHUP},
        {"SIGTERM", "kill -TERM $$; exit 0", false, 128 + SIGTERM},
        {"SIGHUP under nohup", "kill -HUP $$; exit 0", true, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The child answers 0 when the status is the one wanted, and says what it got besides.
        const int result = zvtest::RunBoundedChild(
            [&] {
                Install(c.underNohup);
                const int status = RunAndDrain(c.line);
                if (status == c.status)
                    return 0;
                std::fprintf(stderr, "%s: status %d, want %d\n", c.what, status, c.status);
                return 1;
            },
            size_t(64) << 20);
        EXPECT_EQ(result, 0);
    }
}
