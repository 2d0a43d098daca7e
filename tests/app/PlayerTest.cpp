// The player program as a user runs it, under the display: without a module it says so and
// runs empty; the demo program renders offline and exits, saying where the file went; closed
// through its window it stops its devices and exits cleanly, leaving no JACK client behind.
#include <gtest/gtest.h>

#include <string>

#include "tests/support/TestSupport.h"

namespace {

// Settings of a run: the "Output Device" and the offline driver's output file and frames.
std::string WriteSettings(zvtest::TempDir& dir, int outputDevice, const std::string& wav, int frames)
{
    const std::string folder = dir.File("config");
    zvtest::RunCommand("mkdir -p " + zvtest::ShellQuote(folder + "/zarvotune"), nullptr);
    char text[1024];
    std::snprintf(text, sizeof text,
                  "[HKEY_CURRENT_USER\\Software\\Pelliqor\\Zarvotune]\n"
                  "\"Output Device\"=dword:%08x\n\n"
                  "[HKEY_CURRENT_USER\\Software\\Pelliqor\\Zarvotune\\Drivers\\WAV File]\n"
                  "\"Output File\"=\"%s\"\n"
                  "\"Render Frames\"=dword:%08x\n",
                  unsigned(outputDevice), wav.c_str(), unsigned(frames));
    FILE* f = std::fopen((folder + "/zarvotune/settings.reg").c_str(), "w");
    std::fputs(text, f);
    std::fclose(f);
    return folder;
}

// Runs program with the settings folder; when close is set, waits for its main window and
// closes it as a window manager would (WM_DELETE_WINDOW). Answers the program's output; sets
// *exitCode.
std::string RunPlayer(const std::string& program, const std::string& settings, bool close, const char* title,
                int* exitCode)
{
    std::string script = "export XDG_CONFIG_HOME=" + zvtest::ShellQuote(settings) + "\n";
    script += "timeout 60 " + zvtest::ShellQuote(program) + " >out.txt 2>&1 &\npid=$!\n";
    if (close) {
        script += std::string("wid=$(timeout 30 xdotool search --sync --onlyvisible --name '") + title +
                  "' | head -n1)\n";
        script += R"(python3 - "$wid" <<'PY'
import ctypes, sys
x = ctypes.cdll.LoadLibrary('libX11.so.6')
x.XOpenDisplay.restype = ctypes.c_void_p
d = ctypes.c_void_p(x.XOpenDisplay(None))
x.XInternAtom.restype = ctypes.c_ulong
proto = x.XInternAtom(d, b'WM_PROTOCOLS', 0)
delete = x.XInternAtom(d, b'WM_DELETE_WINDOW', 0)
class Ev(ctypes.Structure):
    _fields_ = [('type', ctypes.c_int), ('serial', ctypes.c_ulong), ('send_event', ctypes.c_int),
                ('display', ctypes.c_void_p), ('window', ctypes.c_ulong), ('message_type', ctypes.c_ulong),
                ('format', ctypes.c_int), ('data', ctypes.c_long * 5), ('pad', ctypes.c_long * 12)]
ev = Ev(type=33, window=int(sys.argv[1]), message_type=proto, format=32)
ev.data[0] = delete
x.XSendEvent(d, ctypes.c_ulong(int(sys.argv[1])), 0, 0, ctypes.byref(ev))
x.XFlush(d)
PY
)";
    }
    script += "wait $pid; rc=$?; cat out.txt; exit $rc\n";
    zvtest::TempDir work;
    const std::string path = work.File("run.sh");
    FILE* f = std::fopen(path.c_str(), "w");
    std::fputs(script.c_str(), f);
    std::fclose(f);
    return zvtest::RunCommand("cd " + zvtest::ShellQuote(work.Path()) + " && bash run.sh", exitCode);
}

}  // namespace

TEST(Player, WithoutAModuleItSaysInvalidSignatureAndRunsEmpty)
{
    zvtest::TempDir dir;
    const std::string settings = WriteSettings(dir, 2, "", 0);
    int exitCode = -1;
    const std::string out = RunPlayer(ZV_PLAYER, settings, true, "Zarvotune Built Application", &exitCode);
    EXPECT_EQ(exitCode, 0) << out;
    const size_t first = out.find("Invalid signature");
    ASSERT_NE(first, std::string::npos) << out;
    EXPECT_EQ(out.find("Invalid signature", first + 1), std::string::npos) << out;
}

TEST(Player, TheDemoRendersOfflineAndSaysWhereTheFileWent)
{
    zvtest::TempDir dir;
    const std::string wav = dir.File("demo.wav");
    const std::string settings = WriteSettings(dir, 2, wav, 22050);
    int exitCode = -1;
    const std::string out = RunPlayer(ZV_DEMO, settings, false, "", &exitCode);
    EXPECT_EQ(exitCode, 0) << out;
    EXPECT_NE(out.find("Rendered 22050 frames to " + wav), std::string::npos) << out;
    EXPECT_EQ(zvtest::RunPython(R"(
import sys, wave
w = wave.open(sys.argv[1])
assert w.getnframes() == 22050, w.getnframes()
assert w.getframerate() == 44100
)",
                                {wav}),
              "");
}

TEST(Player, ClosedThroughItsWindowItStopsTheDevicesAndLeavesNoJackClient)
{
    int jack = -1;
    zvtest::RunCommand("jack_lsp >/dev/null 2>&1", &jack);
    if (jack != 0)
        GTEST_SKIP() << "no JACK server";
    zvtest::TempDir dir;
    const std::string settings = WriteSettings(dir, 1, "", 0);
    int exitCode = -1;
    const std::string out = RunPlayer(ZV_DEMO, settings, true, "zvplayer-demo", &exitCode);
    EXPECT_EQ(exitCode, 0) << out;
    int rc = 0;
    const std::string ports = zvtest::RunCommand("jack_lsp 2>/dev/null", &rc);
    EXPECT_EQ(ports.find("Zarvotune"), std::string::npos) << ports;
}
