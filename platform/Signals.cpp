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

}  // namespace

void InstallRequestSignals()
{
    std::signal(SIGTERM, &RequestClose);
    std::signal(SIGINT, &RequestClose);
    std::signal(SIGUSR1, &RequestTimes);
    std::signal(SIGXFSZ, SIG_IGN);
}

bool CloseRequested()
{
    return g_closeRequested;
}

bool TakeTimesRequest()
{
    return g_timesRequested.exchange(false);
}
