// The player program as a user runs it, under the display: without a module it says so in a
// box and runs empty; the demo program renders offline and exits, saying where the file went;
// with the JACK driver chosen it registers its named ports and plays one signal on both
// outputs; closed through its window, by SIGTERM or by SIGHUP it stops its devices and exits
// cleanly, leaving no JACK client behind.
#include <gtest/gtest.h>

#include <string>

#include "tests/support/TestSupport.h"

namespace {

// Settings of a run: the "Output Device" and the offline driver's output file and frames.
std::string WriteSettings(zvtest::TempDir& dir, int outputDevice, const std::string& wav, int frames)
{
    const std::string folder = dir.File("config");
    int made = 0;
    zvtest::RunCommand("mkdir -p " + zvtest::ShellQuote(folder + "/zarvotune"), &made);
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
// closes it as a window manager would (WM_DELETE_WINDOW), after answering with Enter the
// message box captioned `box` when one is given (it comes before the main window). Without a
// JACK server of the test's own the program sees none (its audio devices are then the offline
// driver alone). Answers the program's output; sets *exitCode.
std::string RunPlayer(const std::string& program, const std::string& settings, bool close, const char* title,
                      int* exitCode, bool ownJack = false, const char* box = nullptr)
{
    std::string script = "export XDG_CONFIG_HOME=" + zvtest::ShellQuote(settings) + "\n";
    if (!ownJack)
        script += "export JACK_DEFAULT_SERVER=zv-player-test-no-server\n";
    script += "timeout 120 " + zvtest::ShellQuote(program) + " >out.txt 2>&1 &\npid=$!\n";
    if (close && box) {
        script += std::string("box=$(timeout 60 xdotool search --sync --onlyvisible --name '") + box +
                  "' | head -n1)\n";
        script += "echo \"boxes: $(xdotool search --onlyvisible --name '" + std::string(box) + "' | wc -l)\"\n";
        // Enter until the box has gone: a slow program may replace the window just found (its
        // first id then fails), and a key sent before the box takes input is lost.
        script += std::string("for i in $(seq 120); do\n"
                              "  [ -n \"$box\" ] && xdotool windowfocus --sync \"$box\" key Return 2>/dev/null\n"
                              "  sleep 0.5\n"
                              "  box=$(xdotool search --onlyvisible --name '") +
                  box + "' | head -n1)\n  [ -n \"$box\" ] || break\ndone\n";
    }
    if (close) {
        script += std::string("wid=$(timeout 60 xdotool search --sync --onlyvisible --name '") + title +
                  "' | head -n1)\n";
        // The toolkit ignores a window manager's close while the window is disabled, as it is
        // until the box's modal state has ended (a loaded machine can show the window before):
        // the close is sent again, every three seconds, while the window is shown and the
        // program runs.
        script += "for i in $(seq 40); do\n"
                  "  xwininfo -id \"$wid\" 2>/dev/null | grep -q IsViewable || break\n  " +
                  zvtest::ShellQuote(ZV_PYTHON) + R"( - "$wid" <<'PY'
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
  for j in $(seq 30); do kill -0 $pid 2>/dev/null || break 2; sleep 0.1; done
done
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

TEST(Player, WithoutAModuleItShowsOneBoxThenRunsEmpty)
{
    // The box ("Invalid signature") comes before the main window; answered, the empty
    // document's window follows and closes as usual.
    zvtest::TempDir dir;
    const std::string settings = WriteSettings(dir, 2, "", 0);
    int exitCode = -1;
    const std::string out = RunPlayer(ZV_PLAYER, settings, true, "^zvplayer$", &exitCode, false, "^Zarvotune$");
    EXPECT_EQ(exitCode, 0) << out;
    EXPECT_NE(out.find("boxes: 1\n"), std::string::npos) << out;
}

TEST(Player, TheCaptionIsTheProgramFilesName)
{
    // A copy of the player named as a user might name an exported program: its window is
    // found by the caption alone and closed.
    zvtest::TempDir dir;
    const std::string settings = WriteSettings(dir, 2, "", 0);
    const std::string program = dir.File("Organ.v2.player");
    int rc = -1;
    zvtest::RunCommand("cp " + zvtest::ShellQuote(ZV_PLAYER) + " " + zvtest::ShellQuote(program), &rc);
    ASSERT_EQ(rc, 0);
    int exitCode = -1;
    const std::string out = RunPlayer(program, settings, true, "^Organ$", &exitCode, false, "^Zarvotune$");
    EXPECT_EQ(exitCode, 0) << out;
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
    // A server of the test's own at 44100 Hz, the rate the DirectSound stream keeps: both the
    // JACK driver and the stream's library reach it.
    zvtest::JackDummyServer server(44100, 256);
    if (!server.Running())
        GTEST_SKIP() << server.Why();
    zvtest::TempDir dir;
    const std::string settings = WriteSettings(dir, 1, "", 0);
    int exitCode = -1;
    const std::string out = RunPlayer(ZV_DEMO, settings, true, "zvplayer-demo", &exitCode, true);
    EXPECT_EQ(exitCode, 0) << out;
    int rc = 0;
    const std::string ports = zvtest::RunCommand(std::string(zvtest::kBoundedJackTools) + "jack_lsp 2>/dev/null", &rc);
    EXPECT_EQ(rc, 0);
    size_t start = 0;
    while (start < ports.size()) {
        const size_t end = ports.find('\n', start);
        const std::string port = ports.substr(start, end == std::string::npos ? std::string::npos : end - start);
        if (!port.empty()) {
            EXPECT_EQ(port.rfind("system:", 0), 0u) << port;
        }
        if (end == std::string::npos)
            break;
        start = end + 1;
    }
}

TEST(Player, WithJackChosenTheDemoRegistersNamedPortsAndPlaysUntilTerminated)
{
    // At 48000 Hz, as desktop servers run: the DirectSound stream (44100 Hz) cannot open on it,
    // and the start-up must not try while the driver list plays (an error box would hold the
    // start-up before the JACK ports exist).
    zvtest::JackDummyServer server(48000, 256);
    if (!server.Running())
        GTEST_SKIP() << server.Why();
    // SIGHUP: the terminal or the ssh session the player was started from ended.
    for (const char* name : {"TERM", "HUP"}) {
        SCOPED_TRACE(name);
        zvtest::TempDir dir;
        const std::string settings = WriteSettings(dir, 1, "", 0);
        // The ports while the demo has played for a second, whether it still ran then, the ports
        // after it ended, and its exit code.
        const std::string script = std::string(zvtest::kBoundedJackTools) +
                                   "export XDG_CONFIG_HOME=" + zvtest::ShellQuote(settings) + "\n" +
                                   "timeout 120 " + zvtest::ShellQuote(ZV_DEMO) + R"( >out.txt 2>&1 &
pid=$!
for _ in $(seq 600); do
  jack_lsp 2>/dev/null | grep -q '^Zarvotune:out_1$' && break
  sleep 0.1
done
sleep 1
echo "--- playing"
jack_lsp 2>/dev/null | grep '^Zarvotune:' | sort
kill -0 $pid && echo "--- running"
kill -)" + name + R"( $pid
wait $pid
echo "--- exit $?"
jack_lsp 2>/dev/null | grep '^Zarvotune:' || true
echo "--- output"
cat out.txt
)";
        int exitCode = -1;
        const std::string out = zvtest::RunCommand(
            "cd " + zvtest::ShellQuote(dir.Path()) + " && bash -c " + zvtest::ShellQuote(script), &exitCode);
        EXPECT_EQ(exitCode, 0) << out;
        EXPECT_NE(out.find("--- playing\nZarvotune:in_1\nZarvotune:in_2\nZarvotune:out_1\nZarvotune:out_2\n"
                           "--- running\n--- exit 0\n"),
                  std::string::npos)
            << out;
        const size_t exited = out.find("--- exit");
        EXPECT_EQ(out.substr(exited, out.find("--- output") - exited).find("Zarvotune:"), std::string::npos) << out;
        // The libraries' probes of absent sound cards stay off the terminal.
        EXPECT_EQ(out.find("ALSA lib"), std::string::npos) << out;
    }
}

TEST(Player, WithJackChosenTheDemoPlaysOneSignalOnBothOutputs)
{
    // A note held on the PC keyboard while jack_rec records both output ports: the demo is
    // stereo, its right channel the same signal as its left. The key goes down once jack_rec's
    // inputs are connected to both outputs and comes up once the recording has ended, so the
    // note sounds through the recording however long the machine takes to start jack_rec.
    // The whole recording fits in jack_rec's buffer (-B, in frames): its disk thread, held up on
    // a loaded machine, would otherwise overrun the buffer, which drops a sample of one channel
    // and shifts the channels against each other for the rest of the file.
    zvtest::JackDummyServer server(48000, 256);
    if (!server.Running())
        GTEST_SKIP() << server.Why();
    int found = 0;
    zvtest::RunCommand("command -v jack_rec >/dev/null", &found);
    if (found != 0)
        GTEST_SKIP() << "jack_rec is not available";
    zvtest::TempDir dir;
    const std::string settings = WriteSettings(dir, 1, "", 0);
    const std::string script = std::string(zvtest::kBoundedJackTools) +
                               "export XDG_CONFIG_HOME=" + zvtest::ShellQuote(settings) + "\n" + "timeout 180 " +
                               zvtest::ShellQuote(ZV_DEMO) + R"SH( >out.txt 2>&1 &
pid=$!
for _ in $(seq 600); do
  jack_lsp 2>/dev/null | grep -q '^Zarvotune:out_2$' && break
  sleep 0.1
done
wid=$(timeout 60 xdotool search --sync --onlyvisible --name zvplayer-demo | head -n1)
eval "$(xdotool getwindowgeometry --shell "$wid")"
# A click in the panel gives it the keyboard (the display hands the key below to the program
# after the click).
xdotool mousemove $((X + 20)) $((Y + 60)) click 1
jack_rec -f rec.wav -d 2 -b 16 -B 131072 Zarvotune:out_1 Zarvotune:out_2 >rec.txt 2>&1 &
rec=$!
for _ in $(seq 600); do
  [ "$(jack_lsp -c 2>/dev/null | grep -c '^ *jackrec:input')" -ge 2 ] && break
  kill -0 $rec 2>/dev/null || break
  sleep 0.1
done
xdotool keydown z
wait $rec
xdotool keyup z
kill -TERM $pid
wait $pid
echo "exit $?"
echo "--- jack_rec"
cat rec.txt
)SH";
    int exitCode = -1;
    const std::string out = zvtest::RunCommand(
        "cd " + zvtest::ShellQuote(dir.Path()) + " && bash -c " + zvtest::ShellQuote(script), &exitCode);
    EXPECT_NE(out.find("exit 0"), std::string::npos) << out;
    EXPECT_EQ(out.find("overruns"), std::string::npos) << out;
    EXPECT_EQ(zvtest::RunPython(R"(
import sys, wave
import numpy as np
w = wave.open(sys.argv[1])
assert w.getnchannels() == 2 and w.getsampwidth() == 2, (w.getnchannels(), w.getsampwidth())
a = np.frombuffer(w.readframes(w.getnframes()), dtype='<i2').reshape(-1, 2).astype(int)
peak = np.abs(a).max(axis=0)
print(peak[0] > 1000, np.array_equal(a[:, 0], a[:, 1]))
)",
                                {dir.File("rec.wav")}),
              "True True\n");
}

TEST(Player, AskedWithSigusr1ItPrintsTheTimesOfItsJackCallbacks)
{
    // The demo on a server of the test's own is asked until an answer counts callbacks, then
    // until a later answer counts more, and goes on playing: each answer counts the callbacks
    // so far at the server's block size and rate, every callback in one duration bin. Each
    // question waits for its answer (the GUI thread answers at its next tick, and two signals
    // before it are answered once); how many answers it takes is the machine's.
    zvtest::JackDummyServer server(48000, 256);
    if (!server.Running())
        GTEST_SKIP() << server.Why();
    zvtest::TempDir dir;
    const std::string settings = WriteSettings(dir, 1, "", 0);
    const std::string script = std::string(zvtest::kBoundedJackTools) +
                               "export XDG_CONFIG_HOME=" + zvtest::ShellQuote(settings) + "\n" +
                               "timeout 180 " + zvtest::ShellQuote(ZV_DEMO) + R"SH( >out.txt 2>&1 &
guard=$!
for _ in $(seq 600); do
  jack_lsp 2>/dev/null | grep -q '^Zarvotune:out_1$' && break
  sleep 0.1
done
pid=$(pgrep -P $guard)
end=$((SECONDS + 60))
# Asks once and waits for the whole answer (its last line); prints the callbacks it counts.
ask() {
  local before=$(grep -c '^engine-lock-holds gap_bins' out.txt)
  kill -USR1 $pid
  while [ $SECONDS -lt $end ] && [ "$(grep -c '^engine-lock-holds gap_bins' out.txt)" -le "$before" ]; do
    sleep 0.1
  done
  grep '^audio-times callbacks' out.txt | tail -n1 | awk '{print $3}'
}
first=0
while [ $SECONDS -lt $end ]; do
  first=$(ask)
  [ "${first:-0}" -gt 0 ] && break
done
# More than three more: the later answer has gaps (the first callback after a start has none).
while [ $SECONDS -lt $end ]; do
  next=$(ask)
  [ "${next:-0}" -gt $((first + 3)) ] && break
done
kill -0 $pid && echo "--- running"
kill -TERM $pid
wait $guard
echo "--- exit $?"
cat out.txt
)SH";
    int exitCode = -1;
    const std::string out = zvtest::RunCommand(
        "cd " + zvtest::ShellQuote(dir.Path()) + " && bash -c " + zvtest::ShellQuote(script), &exitCode);
    EXPECT_NE(out.find("--- running\n--- exit 0\n"), std::string::npos) << out;
    const std::string printed = dir.File("printed.txt");
    zvtest::WriteAll(printed, std::vector<BYTE>(out.begin(), out.end()));
    EXPECT_EQ(zvtest::RunPython(R"(
import sys
answers = []
for line in open(sys.argv[1]).read().splitlines():
    words = line.split()
    if not words or words[0] != 'audio-times':
        continue
    if words[1] == 'callbacks':
        answers.append({})
    if words[1].endswith('_bins'):
        answers[-1][words[1]] = [int(w) for w in words[2:]]
    else:
        answers[-1].update({k: float(v) for k, v in zip(words[1::2], words[2::2])})
for a in answers:
    assert sum(a['duration_bins']) == a['callbacks'], a
# The counts only grow; a question that came before the first block finds none.
counts = [a['callbacks'] for a in answers]
assert counts == sorted(counts), counts
live = [a for a in answers if a['callbacks'] > 0]
for a in live:
    assert a['period_frames'] == 256 and a['rate'] == 48000, a
    # Every callback has a gap but the first after each start of the driver (the start-up
    # may start it more than once).
    assert 1 <= a['callbacks'] - sum(a['gap_bins']) <= 3, a
    assert 0 < a['longest_us'], a
# The count grew between two answers while the demo played (by how much is the machine's).
assert len(live) >= 2 and live[-1]['callbacks'] > live[0]['callbacks'], counts
assert 0 < live[-1]['longest_gap_us'], live[-1]
print('ok')
)",
                                {printed}),
              "ok\n")
        << out;
}

TEST(Player, TheDemoPanelShowsTheSliderTrackAndItsKnob)
{
    if (!zvtest::HavePythonModule("PIL"))
        GTEST_SKIP() << "python3-pil is not available";
    zvtest::TempDir dir;
    const std::string settings = WriteSettings(dir, 2, "", 0);
    // The screen once the panel is up (the virtual display has no window manager: the main
    // window stands at the screen's corner), then the player ended by SIGTERM. The window
    // shows before it is painted: the screen is grabbed again until the track's and the
    // knob's colours are on it (or a minute has gone), and the last grab is checked.
    const std::string script = "export XDG_CONFIG_HOME=" + zvtest::ShellQuote(settings) +
                               "\nexport JACK_DEFAULT_SERVER=zv-player-test-no-server\n" + "timeout 120 " +
                               zvtest::ShellQuote(ZV_DEMO) + R"SH( >out.txt 2>&1 &
pid=$!
timeout 60 xdotool search --sync --onlyvisible --name zvplayer-demo >/dev/null
)SH" + zvtest::ShellQuote(ZV_PYTHON) + R"SH( - <<'PY'
import time
from PIL import ImageGrab
deadline = time.monotonic() + 60
while True:
    im = ImageGrab.grab().convert('RGB')
    colours = {c for _, c in im.crop((0, 0, 800, 600)).getcolors(1 << 20)}
    if ((70, 70, 90) in colours and (235, 150, 40) in colours) or time.monotonic() > deadline:
        break
    time.sleep(0.1)
im.save('screen.png')
PY
kill -TERM $pid
wait $pid
echo "exit $?"
echo "--- jack_rec"
cat rec.txt
)SH";
    int exitCode = -1;
    const std::string out = zvtest::RunCommand(
        "cd " + zvtest::ShellQuote(dir.Path()) + " && bash -c " + zvtest::ShellQuote(script), &exitCode);
    EXPECT_NE(out.find("exit 0"), std::string::npos) << out;
    EXPECT_EQ(out.find("overruns"), std::string::npos) << out;
    // The track's and the knob's colours as the demo's String components give them: the knob
    // stands out above and below the track, a sixth of its travel along (the slider at 0.1 of
    // 0.02 to 0.5; the travel is the track's 24 squares less the knob's one).
    EXPECT_EQ(zvtest::RunPython(R"(
import sys
from PIL import Image
im = Image.open(sys.argv[1]).convert('RGB')
w, h = im.size
px = im.load()
def box(colour):
    pts = [(x, y) for y in range(min(h, 600)) for x in range(min(w, 800)) if px[x, y] == colour]
    if not pts:
        return None
    xs = [p[0] for p in pts]; ys = [p[1] for p in pts]
    return min(xs), min(ys), max(xs), max(ys)
track = box((70, 70, 90))
knob = box((235, 150, 40))
assert track and knob, (track, knob)
tx0, ty0, tx1, ty1 = track
kx0, ky0, kx1, ky1 = knob
assert tx1 - tx0 > 8 * (ty1 - ty0), track
assert ky0 < ty0 and ky1 > ty1, (track, knob)
square = (tx1 - tx0 + 1) / 24
assert abs((kx1 - kx0 + 1) - square) <= 1, (track, knob)
assert abs((kx0 - tx0) - (0.1 - 0.02) / (0.5 - 0.02) * 23 * square) <= 2, (track, knob)
print('ok')
)",
                                {dir.File("screen.png")}),
              "ok\n");
}
