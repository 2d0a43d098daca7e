#include "tests/support/GuiEnvironment.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "platform/window/App.h"
#include "platform/window/Window.h"
#include "tests/support/TestSupport.h"

namespace {

bool g_started = false;
pid_t g_xvfb = -1;

// Starts a virtual display and names it in DISPLAY. No key repeats on it (-r): a key a test
// holds down between the press and the release it simulates, which a loaded machine stretches,
// must not come again and again.
void StartXvfb()
{
    int fds[2];
    if (pipe(fds) != 0)
        return;
    pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        std::string fd = std::to_string(fds[1]);
        execl("/usr/bin/Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-r", "-noreset", "-screen", "0", "1024x768x24", "-nolisten",
              "tcp", static_cast<char*>(nullptr));
        _exit(127);
    }
    close(fds[1]);
    if (pid < 0) {
        close(fds[0]);
        return;
    }
    g_xvfb = pid;
    std::string number;
    char c;
    while (read(fds[0], &c, 1) == 1 && c != '\n')
        number += c;
    close(fds[0]);
    if (!number.empty())
        setenv("DISPLAY", (":" + number).c_str(), 1);
}

// Lets go of every key and pointer button held down on the display, and gives the keys back to
// the window under the pointer where nothing has them: what a program ended in the middle of a
// press (a hung test program, ended at its limit) may leave behind on a display the next program
// shares, whose keys would then reach its windows with a modifier held, or not at all.
const char* const kLetGoScript = R"(
import ctypes, sys
x = ctypes.cdll.LoadLibrary("libX11.so.6")
try:
    t = ctypes.cdll.LoadLibrary("libXtst.so.6")
except OSError:
    sys.exit(0)
x.XOpenDisplay.restype = ctypes.c_void_p
x.XDefaultRootWindow.restype = ctypes.c_ulong
d = ctypes.c_void_p(x.XOpenDisplay(None))
if not d:
    sys.exit(0)
keys = (ctypes.c_char * 32)()
x.XQueryKeymap(d, keys)
for code in range(8, 256):
    if keys.raw[code // 8] >> (code % 8) & 1:
        t.XTestFakeKeyEvent(d, code, 0, 0)
root, child = ctypes.c_ulong(), ctypes.c_ulong()
rx, ry, wx, wy, mask = ctypes.c_int(), ctypes.c_int(), ctypes.c_int(), ctypes.c_int(), ctypes.c_uint()
x.XQueryPointer(d, ctypes.c_ulong(x.XDefaultRootWindow(d)), ctypes.byref(root), ctypes.byref(child),
                ctypes.byref(rx), ctypes.byref(ry), ctypes.byref(wx), ctypes.byref(wy), ctypes.byref(mask))
for button in range(1, 6):
    if mask.value & (1 << (7 + button)):
        t.XTestFakeButtonEvent(d, button, 0, 0)
focus, revert = ctypes.c_ulong(), ctypes.c_int()
x.XGetInputFocus(d, ctypes.byref(focus), ctypes.byref(revert))
if focus.value == 0:
    x.XSetInputFocus(d, ctypes.c_ulong(1), 1, ctypes.c_ulong(0))
x.XSync(d, 0)
x.XCloseDisplay(d)
)";

// The application on a display, before the first test and until the last has run.
class GuiEnvironment : public ::testing::Environment {
public:
    void SetUp() override { zvtest::StartGui(); }
    void TearDown() override { zvtest::StopGui(); }
};

::testing::Environment* const g_environment = ::testing::AddGlobalTestEnvironment(new GuiEnvironment);

}  // namespace

bool zvtest::StartGui()
{
    if (g_started)
        return true;
    const char* display = std::getenv("DISPLAY");
    if ((!display || !*display) && access("/usr/bin/Xvfb", X_OK) == 0)
        StartXvfb();
    static char name[] = "zv_tests_gui";
    static char* argv[] = {name, nullptr};
    g_started = gui::App::Start(1, argv, "Zarvotune test");
    if (g_started)
        RunPython(kLetGoScript);
    return g_started;
}

void zvtest::StopGui()
{
    if (g_started)
        gui::App::Stop();
    g_started = false;
    if (g_xvfb > 0) {
        kill(g_xvfb, SIGTERM);
        waitpid(g_xvfb, nullptr, 0);
        g_xvfb = -1;
    }
}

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

namespace {

// xdotool's "mousemove --sync X Y" waits for the pointer to move, which it never does when the
// pointer is at that point already (a second click at one place): it gives up only after 15 s.
// Such a move is made without the wait.
std::string WithoutIdleSync(const std::string& args)
{
    const std::string prefix = "mousemove --sync ";
    if (args.compare(0, prefix.size(), prefix) != 0)
        return args;
    int x = 0, y = 0;
    if (std::sscanf(args.c_str() + prefix.size(), "%d %d", &x, &y) != 2)
        return args;
    int code = -1;
    const std::string here = zvtest::RunCommand("xdotool getmouselocation --shell", &code);
    int hereX = 0, hereY = 0;
    if (code != 0 || std::sscanf(here.c_str(), "X=%d Y=%d", &hereX, &hereY) != 2 || hereX != x || hereY != y)
        return args;
    return "mousemove " + args.substr(prefix.size());
}

}  // namespace

void zvtest::Xdo(const std::string& args)
{
    int code = -1;
    RunCommand("xdotool " + WithoutIdleSync(args), &code);
    ASSERT_EQ(code, 0) << "xdotool " << args;
}

namespace {

// Sends each window named by its id WM_DELETE_WINDOW (argument 1 times), as a window manager's
// close box does: a ClientMessage of type WM_PROTOCOLS (format 32, data the atom and the time).
const char* const kCloseBoxScript = R"(
import ctypes, sys
class ClientMessage(ctypes.Structure):
    _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                ("display", ctypes.c_void_p), ("window", ctypes.c_ulong), ("message_type", ctypes.c_ulong),
                ("format", ctypes.c_int), ("data", ctypes.c_long * 5), ("pad", ctypes.c_long * 12)]
x = ctypes.CDLL("libX11.so.6")
x.XOpenDisplay.restype = ctypes.c_void_p
x.XInternAtom.restype = ctypes.c_ulong
d = ctypes.c_void_p(x.XOpenDisplay(None))
if not d.value:
    sys.exit(1)
protocols = x.XInternAtom(d, b"WM_PROTOCOLS", 0)
delete = x.XInternAtom(d, b"WM_DELETE_WINDOW", 0)
for _ in range(int(sys.argv[1])):
    for window in sys.argv[2:]:
        e = ClientMessage(type=33, window=int(window), message_type=protocols, format=32)
        e.data[0] = delete
        if not x.XSendEvent(d, ctypes.c_ulong(int(window)), 0, ctypes.c_long(0), ctypes.byref(e)):
            sys.exit(1)
x.XSync(d, 0)
x.XCloseDisplay(d)
)";

}  // namespace

int zvtest::PressCloseBox(const std::string& name, int times)
{
    int code = -1;
    std::istringstream found(RunCommand("xdotool search --name " + ShellQuote("^" + name + "$"), &code));
    std::vector<std::string> args = {std::to_string(times)};
    for (std::string id; found >> id;)
        args.push_back(id);
    if (args.size() == 1)
        return 0;
    RunPython(kCloseBoxScript, args);
    return int(args.size()) - 1;
}

namespace {

// Runs a shell command in the background while the application's loop runs, for a command that
// needs the program to answer (the clipboard's owner, a window the manager gives the focus):
// answers its exit status, or -1 when it did not end within 30 s.
int RunBesideLoop(const std::string& command)
{
    zvtest::TempDir dir;
    const std::string done = dir.File("done");
    int code = -1;
    zvtest::RunCommand("( " + command + "; echo $? >" + zvtest::ShellQuote(done + ".part") + "; mv " +
                           zvtest::ShellQuote(done + ".part") + " " + zvtest::ShellQuote(done) +
                           " ) </dev/null >/dev/null 2>&1 &",
                       &code);
    if (!gui::App::RunUntil([&] { return access(done.c_str(), F_OK) == 0; }, 30000))
        return -1;
    int status = -1;
    std::ifstream(done) >> status;
    return status;
}

}  // namespace

bool zvtest::WindowManagerRuns()
{
    // A manager names a window it keeps for the purpose on the root window (the EWMH's
    // _NET_SUPPORTING_WM_CHECK); the name stays on the root when a manager that ran has gone.
    int code = -1;
    RunCommand("check=$(xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | "
               "sed -n 's/.*window id # \\(0x[0-9a-f]*\\).*/\\1/p') && [ -n \"$check\" ] && "
               "xprop -id \"$check\" >/dev/null 2>&1",
               &code);
    return code == 0;
}

bool zvtest::ActivateWindow(const std::string& name)
{
    if (!WindowManagerRuns())
        return true;
    // The manager may hand the focus to the program, which takes it at its loop's turns.
    const int code = RunBesideLoop("timeout 20 xdotool search --sync --onlyvisible --name " +
                                   ShellQuote("^" + name + "$") + " windowactivate --sync >/dev/null 2>&1");
    return code == 0 && gui::App::RunUntil([] { return gui::Window::GetFocus() != nullptr; }, kWaitBoundMs);
}

bool zvtest::HaveXclip()
{
    int code = -1;
    RunCommand("command -v xclip >/dev/null 2>&1", &code);
    return code == 0;
}

std::string zvtest::XclipRead()
{
    TempDir dir;
    const std::string out = dir.File("out");
    // Our own loop must answer xclip when the program owns the clipboard.
    const int code = RunBesideLoop("timeout 20 xclip -o -selection clipboard >" + ShellQuote(out) + " 2>/dev/null");
    EXPECT_NE(code, -1) << "xclip -o did not finish";
    std::ifstream in(out, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

zvtest::XclipOwner::XclipOwner(const std::string& text)
{
    TempDir dir;
    const std::string file = dir.File("text");
    {
        std::ofstream f(file, std::ios::binary);
        f << text;
    }
    int code = -1;
    const std::string pid = RunCommand("xclip -i -selection clipboard -quiet " + ShellQuote(file) +
                                           " </dev/null >/dev/null 2>&1 & echo $!",
                                       &code);
    m_pid = std::atoi(pid.c_str());
    // xclip has the clipboard once another reader gets its text back (the reader must not be
    // us: our loop is not running here).
    for (int attempt = 0; attempt < 100 && m_pid > 0; ++attempt) {
        int readCode = -1;
        std::string got = RunCommand("timeout 2 xclip -o -selection clipboard 2>/dev/null", &readCode);
        if (readCode == 0 && got == text) {
            m_serving = true;
            break;
        }
        usleep(50 * 1000);
    }
}

zvtest::XclipOwner::~XclipOwner()
{
    if (m_pid > 0)
        kill(m_pid, SIGTERM);
    // Until the clipboard is free again, so that the next reader finds no owner.
    for (int attempt = 0; attempt < 100; ++attempt) {
        int code = -1;
        RunCommand("timeout 2 xclip -o -selection clipboard -t TARGETS >/dev/null 2>&1", &code);
        if (code != 0)
            break;
        usleep(50 * 1000);
    }
}

namespace {

// The keysym names of a UTF-8 text's letters ("U00E9", "U65E5"), as Xlib reads them.
std::vector<std::string> KeysymNames(const std::string& utf8)
{
    std::vector<std::string> names;
    for (size_t i = 0; i < utf8.size();) {
        const unsigned char b = static_cast<unsigned char>(utf8[i]);
        const int n = b < 0x80 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
        unsigned u = n == 1 ? b : b & (0x7F >> n);
        for (int k = 1; k < n && i + size_t(k) < utf8.size(); ++k)
            u = (u << 6) | (static_cast<unsigned char>(utf8[i + size_t(k)]) & 0x3F);
        char name[16];
        std::snprintf(name, sizeof name, "U%04X", u);
        names.push_back(name);
        i += size_t(n);
    }
    return names;
}

// Maps keysyms (by name) onto key codes no key uses and prints the codes ("map NAME..."), maps
// key codes back to nothing ("unmap CODE..."), or presses and lets go the keys of keysyms
// through the display's test extension, as xdotool does, 40 ms apart ("press NAME...").
const char* const kKeyMapScript = R"(
import ctypes, sys, time
x = ctypes.CDLL("libX11.so.6")
x.XOpenDisplay.restype = ctypes.c_void_p
x.XGetKeyboardMapping.restype = ctypes.POINTER(ctypes.c_ulong)
x.XStringToKeysym.restype = ctypes.c_ulong
d = ctypes.c_void_p(x.XOpenDisplay(None))
if not d.value:
    sys.exit(1)
def put(code, keysym):
    x.XChangeKeyboardMapping(d, code, 1, (ctypes.c_ulong * 1)(keysym), 1)
if sys.argv[1] == "map":
    lo, hi, per = ctypes.c_int(), ctypes.c_int(), ctypes.c_int()
    x.XDisplayKeycodes(d, ctypes.byref(lo), ctypes.byref(hi))
    n = hi.value - lo.value + 1
    m = x.XGetKeyboardMapping(d, ctypes.c_ubyte(lo.value), n, ctypes.byref(per))
    free = [lo.value + k for k in range(n) if not any(m[k * per.value + j] for j in range(per.value))]
    free = free[::-1]  # from the top: xdotool takes the lowest free code for its own use
    names = sys.argv[2:]
    if len(free) < len(names):
        sys.exit(1)
    for code, name in zip(free, names):
        put(code, x.XStringToKeysym(name.encode()))
    print(" ".join(str(code) for code in free[:len(names)]))
elif sys.argv[1] == "unmap":
    for code in sys.argv[2:]:
        put(int(code), 0)
else:
    xtst = ctypes.CDLL("libXtst.so.6")
    for name in sys.argv[2:]:
        code = x.XKeysymToKeycode(d, ctypes.c_ulong(x.XStringToKeysym(name.encode())))
        if not code:
            sys.exit(1)
        for down in (1, 0):
            xtst.XTestFakeKeyEvent(d, code, down, 0)
            x.XSync(d, 0)
        time.sleep(0.04)
x.XSync(d, 0)
x.XCloseDisplay(d)
)";

}  // namespace

zvtest::LetterKeys::LetterKeys(const std::string& utf8)
{
    std::vector<std::string> args = {"map"};
    for (const std::string& name : KeysymNames(utf8)) {
        if (name.compare(0, 3, "U00") != 0 || std::strtol(name.c_str() + 1, nullptr, 16) >= 0x80)
            args.push_back(name);
    }
    std::istringstream codes(RunPython(kKeyMapScript, args));
    for (std::string code; codes >> code;)
        m_codes.push_back(code);
}

zvtest::LetterKeys::~LetterKeys()
{
    if (m_codes.empty())
        return;
    std::vector<std::string> args = {"unmap"};
    args.insert(args.end(), m_codes.begin(), m_codes.end());
    RunPython(kKeyMapScript, args);
}

void zvtest::LetterKeys::Type(const std::string& utf8) const
{
    std::vector<std::string> args = KeysymNames(utf8);
    args.insert(args.begin(), "press");
    RunPython(kKeyMapScript, args);
}
