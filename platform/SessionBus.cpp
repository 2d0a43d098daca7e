#include "platform/SessionBus.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>

extern char** environ;

namespace {

// A variable TurnOffBusAutolaunch set.
struct SBusGuard {
    std::string entry;   // as set: "NAME=VALUE"
    std::string empty;   // "NAME="
    bool wasEmpty;       // the variable was there, empty; otherwise it was absent
};

// Written once, before any thread starts; read by the threads that start programs.
std::vector<SBusGuard> g_guards;

bool Given(const char* name)
{
    const char* value = std::getenv(name);
    return value && *value;
}

// The user's bus socket in the runtime folder, where GLib and libdbus both look when no address
// is given: $XDG_RUNTIME_DIR/bus, a socket of this user's.
bool RuntimeFolderHoldsBus()
{
    const char* folder = std::getenv("XDG_RUNTIME_DIR");
    if (!folder || !*folder)
        return false;
    const std::string path = std::string(folder) + "/bus";
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && S_ISSOCK(st.st_mode) && st.st_uid == ::geteuid();
}

void Guard(const char* name, const char* value)
{
    g_guards.push_back({std::string(name) + "=" + value, std::string(name) + "=", std::getenv(name) != nullptr});
    ::setenv(name, value, 1);
}

}  // namespace

void TurnOffBusAutolaunch()
{
    g_guards.clear();
    if (Given("DBUS_SESSION_BUS_ADDRESS") || RuntimeFolderHoldsBus())
        return;
    Guard("DBUS_SESSION_BUS_ADDRESS", "disabled:");
    if (!Given("GSETTINGS_BACKEND"))
        Guard("GSETTINGS_BACKEND", "memory");
}

std::vector<char*> StartEnvironment()
{
    std::vector<char*> entries;
    for (char** e = environ; e && *e; ++e) {
        const SBusGuard* guard = nullptr;
        for (const SBusGuard& g : g_guards) {
            if (g.entry == *e)
                guard = &g;
        }
        if (!guard)
            entries.push_back(*e);
        else if (guard->wasEmpty)
            entries.push_back(const_cast<char*>(guard->empty.c_str()));
    }
    entries.push_back(nullptr);
    return entries;
}
