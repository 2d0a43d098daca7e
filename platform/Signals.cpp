#include "platform/Signals.h"

#include <atomic>
#include <csignal>

namespace {

std::atomic<bool> g_closeRequested{false};
std::atomic<bool> g_timesRequested{false};

void RequestClose(int)
{
    g_closeRequested = true;
}

void RequestTimes(int)
{
    g_timesRequested = true;
}

const int kIgnored[] = {SIGXFSZ, SIGPIPE};

// The signals that ask for the close. SIGINT and SIGHUP come from a terminal, and a player meant
// to be out of its reach was started with them ignored: SIGHUP under nohup, SIGINT as a
// background job of a shell without job control (`player &` in a script), so that the terminal's
// Ctrl+C ends the script and not the player. Such a player keeps ignoring them, as a shell does.
// SIGTERM is what kill, timeout, a supervisor or a session manager sends to end a program, and
// nothing that starts a program ignores it for it: one inherited ignored (by accident, from a
// parent that ignores it for itself) is still taken, since the player would otherwise end only by
// SIGKILL, without the close that finishes a render's file and a design's saves.
const struct {
    int number;
    bool keepsAnIgnore;
} kClose[] = {
    {SIGTERM, false},
    {SIGINT, true},
    {SIGHUP, true},
};

bool StartedIgnored(int number)
{
    struct sigaction action = {};
    return sigaction(number, nullptr, &action) == 0 && action.sa_handler == SIG_IGN;
}

}  // namespace

void InstallRequestSignals()
{
    for (const auto& request : kClose) {
        if (!request.keepsAnIgnore || !StartedIgnored(request.number))
            std::signal(request.number, &RequestClose);
    }
    std::signal(SIGUSR1, &RequestTimes);
    for (int number : kIgnored)
        std::signal(number, SIG_IGN);
}

bool CloseRequested()
{
    return g_closeRequested;
}

bool TakeTimesRequest()
{
    return g_timesRequested.exchange(false);
}

void IgnoredRequestSignals(sigset_t* set)
{
    sigemptyset(set);
    for (int number : kIgnored)
        sigaddset(set, number);
}
