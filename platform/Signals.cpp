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

}  // namespace

void InstallRequestSignals()
{
    std::signal(SIGTERM, &RequestClose);
    std::signal(SIGINT, &RequestClose);
    struct sigaction hangUp = {};
    if (sigaction(SIGHUP, nullptr, &hangUp) != 0 || hangUp.sa_handler != SIG_IGN)
        std::signal(SIGHUP, &RequestClose);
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
