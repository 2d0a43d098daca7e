// The player's own process without a session bus (platform/SessionBus.h): where none is given
// it gets an address on which GLib and libdbus fail at once (the libraries themselves are the
// oracles), and the toolkit's settings in memory; a bus that is given is left alone; and a
// program the player starts (RunAndDrain) gets the environment the player was started with,
// as env(1) prints it.
#include <gtest/gtest.h>

#include <dlfcn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <optional>
#include <string>

#include "platform/Process.h"
#include "platform/SessionBus.h"
#include "tests/support/TestSupport.h"

namespace {

using Variables = std::map<std::string, std::string>;

// The variables the guard reads and sets, and those the tests set besides, each as the test
// found it, put back at its end.
const char* const kTouchedVariables[] = {"DBUS_SESSION_BUS_ADDRESS", "XDG_RUNTIME_DIR", "GSETTINGS_BACKEND", "DISPLAY",
                                         "ZV_SESSION_BUS_TEST"};

extern "C" char** environ;

// What the process's own environment holds now.
Variables ProcessEnvironment()
{
    Variables variables;
    for (char** e = environ; e && *e; ++e) {
        const char* equals = std::strchr(*e, '=');
        if (equals)
            variables[std::string(*e, size_t(equals - *e))] = equals + 1;
    }
    return variables;
}

// The environment a program started through RunAndDrain sees: env(1)'s lines, written to a
// file by the shell that RunAndDrain runs.
Variables ChildEnvironment(const zvtest::TempDir& dir)
{
    const std::string file = dir.File("env.txt");
    EXPECT_EQ(RunAndDrain(("env > " + zvtest::ShellQuote(file)).c_str()), 0);
    Variables variables;
    std::ifstream in(file);
    for (std::string line; std::getline(in, line);) {
        const size_t equals = line.find('=');
        if (equals != std::string::npos)
            variables[line.substr(0, equals)] = line.substr(equals + 1);
    }
    return variables;
}

// The entries in which two environments differ, one a line ("NAME: a | b"), leaving out the
// variables the shell sets for itself; empty when they are alike.
std::string Differences(Variables a, Variables b)
{
    for (const char* shells : {"PWD", "OLDPWD", "SHLVL", "_"}) {
        a.erase(shells);
        b.erase(shells);
    }
    std::string said;
    for (const auto& [name, value] : a) {
        if (!b.count(name) || b[name] != value)
            said += name + ": " + value + " | " + (b.count(name) ? b[name] : std::string("(absent)")) + "\n";
    }
    for (const auto& [name, value] : b) {
        if (!a.count(name))
            said += name + ": (absent) | " + value + "\n";
    }
    return said;
}

std::optional<std::string> Value(const char* name)
{
    const char* value = std::getenv(name);
    return value ? std::optional<std::string>(value) : std::nullopt;
}

void SetOrUnset(const char* name, const std::optional<std::string>& value)
{
    if (value)
        setenv(name, value->c_str(), 1);
    else
        unsetenv(name);
}

// A Unix socket's file at path (bound), as a bus daemon makes one in its runtime folder.
bool MakeSocket(const std::string& path)
{
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    const bool made = fd >= 0 && bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    if (fd >= 0)
        close(fd);
    return made;
}

class SessionBusTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        for (const char* name : kTouchedVariables)
            m_found[name] = Value(name);
    }
    void TearDown() override
    {
        for (const char* name : kTouchedVariables)
            SetOrUnset(name, m_found[name]);
    }

    std::map<std::string, std::optional<std::string>> m_found;
};

// What the runtime folder holds.
enum class ERuntime { Unset, Empty, BusSocket, BusFile };

TEST_F(SessionBusTest, WithoutABusTheProcessGetsOneThatFailsAndItsProgramsGetTheEnvironmentItWasStartedWith)
{
    const std::nullopt_t unset = std::nullopt;
    const struct {
        const char* what;
        std::optional<std::string> address;
        ERuntime runtime;
        std::optional<std::string> backend;
        // The process's own values after the guard.
        std::optional<std::string> ownAddress;
        std::optional<std::string> ownBackend;
    } cases[] = {
        {"nothing given (a service, xvfb-run)", unset, ERuntime::Unset, unset, "disabled:", "memory"},
        {"an empty address", "", ERuntime::Unset, unset, "disabled:", "memory"},
        {"a runtime folder without a bus (ssh)", unset, ERuntime::Empty, unset, "disabled:", "memory"},
        {"a runtime folder whose bus is no socket", unset, ERuntime::BusFile, unset, "disabled:", "memory"},
        {"the settings store chosen", unset, ERuntime::Unset, "dconf", "disabled:", "dconf"},
        {"the settings store chosen empty", unset, ERuntime::Empty, "", "disabled:", "memory"},
        {"a desktop's address", "unix:path=/run/user/1000/bus", ERuntime::Unset, unset,
         "unix:path=/run/user/1000/bus", unset},
        {"a desktop's address and store", "unix:path=/tmp/b\xC3\xA9", ERuntime::Empty, "dconf",
         "unix:path=/tmp/b\xC3\xA9", "dconf"},
        {"a bus in the runtime folder (a user session)", unset, ERuntime::BusSocket, unset, unset, unset},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        zvtest::TempDir dir;
        const std::string runtime = dir.File("run-\xC3\xA9\xE6\x97\xA5\xF0\x9F\x8E\xB9");
        ASSERT_EQ(mkdir(runtime.c_str(), 0700), 0);
        if (c.runtime == ERuntime::BusSocket) {
            ASSERT_TRUE(MakeSocket(runtime + "/bus"));
        }
        if (c.runtime == ERuntime::BusFile)
            std::ofstream(runtime + "/bus") << "no socket";
        SetOrUnset("DBUS_SESSION_BUS_ADDRESS", c.address);
        SetOrUnset("XDG_RUNTIME_DIR", c.runtime == ERuntime::Unset ? std::nullopt : std::optional<std::string>(runtime));
        SetOrUnset("GSETTINGS_BACKEND", c.backend);
        // A variable of another name, whose letters must reach the program as they are.
        setenv("ZV_SESSION_BUS_TEST", "caf\xC3\xA9 \xE6\x97\xA5 \xF0\x9F\x8E\xB9", 1);
        const Variables started = ProcessEnvironment();

        TurnOffBusAutolaunch();
        EXPECT_EQ(Value("DBUS_SESSION_BUS_ADDRESS"), c.ownAddress);
        EXPECT_EQ(Value("GSETTINGS_BACKEND"), c.ownBackend);
        Variables own = ProcessEnvironment();
        Variables others = started;
        for (const char* set : {"DBUS_SESSION_BUS_ADDRESS", "GSETTINGS_BACKEND"}) {
            own.erase(set);
            others.erase(set);
        }
        EXPECT_EQ(Differences(own, others), "") << "the guard changed another variable";

        // The program sees the environment as it was before the guard, the empty values too.
        EXPECT_EQ(Differences(ChildEnvironment(dir), started), "") << "the program's environment | the start's";
    }
}

// The address the guard gives, as GLib and libdbus take it in this process (the libraries the
// toolkit brings, opened here as the toolkit opens them), with a display, on which either would
// otherwise run dbus-launch: each refuses the address for its transport at once, an address it
// never tries to reach, instead of the errors of a look that autolaunched.
TEST_F(SessionBusTest, GlibAndLibdbusRefuseTheGuardedAddressWithoutAutolaunching)
{
    unsetenv("DBUS_SESSION_BUS_ADDRESS");
    unsetenv("XDG_RUNTIME_DIR");
    setenv("DISPLAY", ":0", 1);
    TurnOffBusAutolaunch();
    ASSERT_EQ(Value("DBUS_SESSION_BUS_ADDRESS"), std::optional<std::string>("disabled:"));

    // GLib: g_bus_get_sync(G_BUS_TYPE_SESSION, ...) fails with G_IO_ERROR_INVALID_ARGUMENT.
    struct SGError {
        uint32_t domain;
        int code;
        char* message;
    };
    void* gio = dlopen("libgio-2.0.so.0", RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(gio, nullptr) << dlerror();
    auto busGet = reinterpret_cast<void* (*)(int, void*, SGError**)>(dlsym(gio, "g_bus_get_sync"));
    auto errorFree = reinterpret_cast<void (*)(SGError*)>(dlsym(gio, "g_error_free"));
    ASSERT_TRUE(busGet && errorFree);
    const int kSessionBus = 2, kInvalidArgument = 13;
    SGError* gerror = nullptr;
    EXPECT_EQ(busGet(kSessionBus, nullptr, &gerror), nullptr);
    ASSERT_NE(gerror, nullptr);
    const std::string gsaid = gerror->message ? gerror->message : "";
    EXPECT_EQ(gerror->code, kInvalidArgument) << gsaid;
    EXPECT_NE(gsaid.find("disabled:"), std::string::npos) << gsaid;
    EXPECT_EQ(gsaid.find("dbus-launch"), std::string::npos) << gsaid;
    errorFree(gerror);

    // libdbus: dbus_bus_get(DBUS_BUS_SESSION, ...) fails with DBUS_ERROR_BAD_ADDRESS.
    struct SDBusError {
        const char* name;
        const char* message;
        unsigned int bits;
        void* padding;
    };
    void* dbus = dlopen("libdbus-1.so.3", RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(dbus, nullptr) << dlerror();
    auto errorInit = reinterpret_cast<void (*)(SDBusError*)>(dlsym(dbus, "dbus_error_init"));
    auto dbusErrorFree = reinterpret_cast<void (*)(SDBusError*)>(dlsym(dbus, "dbus_error_free"));
    auto dbusBusGet = reinterpret_cast<void* (*)(int, SDBusError*)>(dlsym(dbus, "dbus_bus_get"));
    ASSERT_TRUE(errorInit && dbusErrorFree && dbusBusGet);
    const int kDbusSessionBus = 0;
    SDBusError derror;
    errorInit(&derror);
    EXPECT_EQ(dbusBusGet(kDbusSessionBus, &derror), nullptr);
    ASSERT_NE(derror.name, nullptr);
    const std::string dsaid = derror.message ? derror.message : "";
    EXPECT_STREQ(derror.name, "org.freedesktop.DBus.Error.BadAddress") << dsaid;
    EXPECT_EQ(dsaid.find("dbus-launch"), std::string::npos) << dsaid;
    dbusErrorFree(&derror);
}

}  // namespace
