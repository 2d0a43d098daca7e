// The signals the player is asked through (platform/Signals.h), each in a process of its own
// (a fork, which takes the handlers): SIGTERM, SIGINT and SIGHUP ask for the close and end
// nothing, SIGHUP not under nohup and SIGINT not in a background job of a script (each started
// ignored), SIGTERM whatever; a write to a pipe nobody reads fails instead of ending the
// program; and a program the player starts (RunAndDrain) has the signals at their defaults, as
// the shell that runs it reports by the status a signal it sends itself ends it with, but those
// the player was started with ignored and keeps so.
#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "platform/Process.h"
#include "platform/Signals.h"
#include "tests/support/TestSupport.h"

namespace {

// In the child: the player's signals, taken by a process started with the signal ignoredAtStart
// ignored (0 none), as nohup leaves SIGHUP and a shell without job control SIGINT for a command
// it runs in the background; the ignore is inherited through exec as through this fork.
void Install(int ignoredAtStart)
{
    if (ignoredAtStart != 0)
        signal(ignoredAtStart, SIG_IGN);
    InstallRequestSignals();
}

}  // namespace

TEST(Signals, EachCloseSignalAsksForTheCloseAndEndsNothing)
{
    const struct {
        const char* what;
        int number;
        int ignoredAtStart;
        bool asks;
    } cases[] = {
        {"SIGTERM", SIGTERM, 0, true},
        {"SIGINT", SIGINT, 0, true},
        {"SIGHUP", SIGHUP, 0, true},
        {"SIGHUP under nohup", SIGHUP, SIGHUP, false},
        {"SIGINT started ignored", SIGINT, SIGINT, false},
        {"SIGTERM started ignored", SIGTERM, SIGTERM, true},
        {"SIGTERM with SIGINT started ignored", SIGTERM, SIGINT, true},
        {"SIGHUP with SIGINT started ignored", SIGHUP, SIGINT, true},
        {"SIGINT under nohup", SIGINT, SIGHUP, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // 1 when the close was asked for, 0 when not; the signal's own status when it ended
        // the child. A sanitizer's run hands a signal to its handler at the next call it watches:
        // the child waits a little for the mark.
        const int result = zvtest::RunBoundedChild(
            [&] {
                Install(c.ignoredAtStart);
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
            Install(0);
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
        int ignoredAtStart;
        int status;
    } cases[] = {
        {"SIGPIPE", "kill -PIPE $$; exit 0", 0, 128 + SIGPIPE},
        {"SIGXFSZ", "kill -XFSZ $$; exit 0", 0, 128 + SIGXFSZ},
        {"SIGHUP", "kill -HUP $$; exit 0", 0, 128 + SIGHUP},
        {"SIGTERM", "kill -TERM $$; exit 0", 0, 128 + SIGTERM},
        {"SIGINT", "kill -INT $$; exit 0", 0, 128 + SIGINT},
        {"SIGHUP under nohup", "kill -HUP $$; exit 0", SIGHUP, 0},
        {"SIGINT started ignored", "kill -INT $$; exit 0", SIGINT, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The child answers 0 when the status is the one wanted, and says what it got besides.
        const int result = zvtest::RunBoundedChild(
            [&] {
                Install(c.ignoredAtStart);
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
