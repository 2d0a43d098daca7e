// The player in real time, as a musician plays it: a JACK server of the benchmark's own with
// the dummy backend in real-time mode, with the player on it, then with a stand-in client in
// its place, then alone, in one run; a small JACK client of ours is on the server throughout:
// it counts the server's xruns (jack_set_xrun_callback, jack_get_xrun_delayed_usecs), samples
// its DSP load and times its own process callback (the server's cycle: a late cycle shows as
// a long gap). It prints; it asserts no time: how fast a machine is, is no fault of the
// program.
//
// Scenarios (the first argument):
//   live  (default) the demo player (its own process, its window on the display) with 24
//         voices held on the PC keyboard, while the pointer moves over the panel 20 times a
//         second and drags the slider's knob back and forth; 60 s. The stand-in and alone
//         stages hold the same keys and move the pointer the same way over the same place.
//   idle  the demo player, no note, pointer still; 60 s; the player's callback times after
//         its first second.
//   soak  the demo module loaded in this process by the player's document on the JACK driver,
//         64 voices held through the engine's MIDI input (the benchmark is the MIDI source);
//         600 s.
//   lock  no server: the engine's lock against a plain recursive mutex, a real-time thread
//         waiting for an ordinary one that holds it on a busy processor (20 s each).
// Options: --seconds S (the stage with the player; live and idle count it from the player's
// third second, after its start-up), --alone-seconds S (the stand-in and alone stages; the same
// as --seconds unless given), --frames F (64), --rate R (48000), --demo PROGRAM (live and idle:
// the demo program to play, this build's unless given; a build of another commit is compared
// so, e.g. `idle --seconds 30 --demo ../before/build/app/zvplayer-demo`).
//
// The stand-in client (a process of its own with the player's ports, connected the same way,
// computing in its callback for as long as the player's callbacks took on average, then
// writing silence) shows what such a client costs the server on this machine, and what the
// machine does to a callback of that length, apart from anything the player does. For each stage the benchmark prints the server's
// xruns, their longest delay, the DSP load, our client's cycle gaps, and for the player its
// own callback times (how long each process callback ran, the gaps between them,
// audio/CallbackTimes.h), its audio thread's waits for the engine lock and the other threads'
// holds of it, what its real-time thread did meanwhile (page faults, context switches, from
// /proc), and what the player held in memory at the stage's end: its peak (VmHWM), its locked
// mappings (VmLck: their whole size, which a lock that brings in only what is touched leaves
// partly out of memory) and the pages of those in memory (Locked of smaps_rollup).
//
// Needs jackd, xdotool and a display (DISPLAY; live and idle), Debian's Python with Pillow
// (to find the knob on the screen).
#include <jack/jack.h>
#include <jack/statistics.h>

#include <dirent.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "app/DemoModule.h"
#include "app/EXEDoc.h"
#include "engine/AsioHost.h"
#include "engine/EngineLock.h"
#include "engine/Tables.h"
#include "platform/Threads.h"
#include "platform/audio/CallbackTimes.h"
#include "platform/audio/JackDriver.h"
#include "tests/app/AppTestSupport.h"
#include "tests/support/TestSupport.h"

namespace {

using Clock = std::chrono::steady_clock;
using audio::CallbackTimes;

struct Options {
    std::string scenario = "live";
    std::string demo = ZV_DEMO;
    int seconds = -1;
    int aloneSeconds = -1;
    int frames = 64;
    int rate = 48000;
};

// ----- our JACK client on the server -----

class XrunMonitor {
public:
    ~XrunMonitor()
    {
        if (m_client)
            jack_client_close(m_client);
    }

    bool Open()
    {
        jack_status_t status;
        m_client = jack_client_open("zv-xrun-monitor", JackNoStartServer, &status);
        if (!m_client)
            return false;
        jack_set_process_callback(m_client, &XrunMonitor::Process, this);
        jack_set_xrun_callback(m_client, &XrunMonitor::Xrun, this);
        if (jack_activate(m_client) != 0)
            return false;
        m_realtime = jack_is_realtime(m_client) != 0;
        return true;
    }

    bool ServerRealtime() const { return m_realtime; }

    // A new stage: counts from here.
    void StartStage()
    {
        m_xruns = 0;
        m_longestDelayUs = 0.0f;
        m_maxLoad = 0.0f;
        m_times.Take(true);
        m_stageStart = m_times.Take(false);
    }
    // Every 100 ms or so.
    void Sample()
    {
        const float load = jack_cpu_load(m_client);
        if (load > m_maxLoad)
            m_maxLoad = load;
    }

    int Xruns() const { return m_xruns.load(); }
    float LongestDelayUs() const { return m_longestDelayUs.load(); }
    float MaxLoad() const { return m_maxLoad; }
    CallbackTimes::Snapshot StageStart() const { return m_stageStart; }
    CallbackTimes::Snapshot Now() { return m_times.Take(false); }

private:
    static int Process(jack_nframes_t frames, void* self)
    {
        auto* monitor = static_cast<XrunMonitor*>(self);
        const long long now = HighResCounter();
        monitor->m_times.Record(now, HighResCounter(), int(frames), double(jack_get_sample_rate(monitor->m_client)));
        return 0;
    }
    // JACK's notification thread.
    static int Xrun(void* self)
    {
        auto* monitor = static_cast<XrunMonitor*>(self);
        ++monitor->m_xruns;
        const float delay = jack_get_xrun_delayed_usecs(monitor->m_client);
        if (delay > monitor->m_longestDelayUs.load())
            monitor->m_longestDelayUs = delay;
        return 0;
    }

    jack_client_t* m_client = nullptr;
    bool m_realtime = false;
    std::atomic<int> m_xruns{0};
    std::atomic<float> m_longestDelayUs{0.0f};
    float m_maxLoad = 0.0f;
    CallbackTimes m_times;
    CallbackTimes::Snapshot m_stageStart;
};

// ----- what one stage measured -----

struct ThreadCounts {
    bool found = false;
    long long minorFaults = 0;
    long long majorFaults = 0;
    long long voluntarySwitches = 0;
    long long involuntarySwitches = 0;
};

// The player's memory at a moment (kB), from /proc.
struct MemoryFigures {
    bool found = false;
    long long peakKb = 0;            // VmHWM: the most it held in memory
    long long lockedKb = 0;          // VmLck: the size of its locked mappings
    long long lockedResidentKb = 0;  // Locked: their pages in memory
};

struct Stage {
    std::string name;
    double seconds = 0.0;
    int xruns = 0;
    float longestDelayUs = 0.0f;
    float maxLoad = 0.0f;
    CallbackTimes::Snapshot server;   // our client's callbacks in the stage
    bool hasPlayer = false;
    CallbackTimes::Snapshot player;   // the player's callbacks in the stage
    CallbackTimes::Snapshot waits;    // its audio thread's waits for the engine lock
    CallbackTimes::Snapshot holds;    // the engine lock's holds by its other threads
    bool hasClient = false;
    CallbackTimes::Snapshot client;   // the stand-in client's callbacks in the stage
    ThreadCounts thread;              // the player's real-time thread in the stage
    MemoryFigures memory;             // the player's memory at the stage's end
};

CallbackTimes::Snapshot Difference(const CallbackTimes::Snapshot& later, const CallbackTimes::Snapshot& earlier)
{
    CallbackTimes::Snapshot d = later;
    d.callbacks = later.callbacks - earlier.callbacks;
    d.totalNs = later.totalNs - earlier.totalNs;
    for (int k = 0; k < CallbackTimes::kBins; ++k) {
        d.duration[k] = later.duration[k] - earlier.duration[k];
        d.gap[k] = later.gap[k] - earlier.gap[k];
    }
    d.overTenth = later.overTenth - earlier.overTenth;
    d.overQuarter = later.overQuarter - earlier.overQuarter;
    d.overPeriod = later.overPeriod - earlier.overPeriod;
    // The later snapshot's recent values cover the stage (the earlier one restarted them).
    d.longestNs = later.recentLongestNs;
    d.longestGapNs = later.recentLongestGapNs;
    return d;
}

// ----- the player's real-time thread, seen from outside -----

std::string ReadText(const std::string& path)
{
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// The busiest thread (most processor time) of process pid that runs SCHED_FIFO or SCHED_RR,
// and its counts: the player's process thread (in this process, not our client's).
ThreadCounts RealtimeThreadCounts(int pid)
{
    ThreadCounts counts;
    long long busiest = -1;
    const std::string tasks = "/proc/" + std::to_string(pid) + "/task";
    DIR* dir = opendir(tasks.c_str());
    if (!dir)
        return counts;
    while (dirent* entry = readdir(dir)) {
        if (entry->d_name[0] == '.')
            continue;
        const std::string base = tasks + "/" + entry->d_name;
        const std::string stat = ReadText(base + "/stat");
        const size_t close = stat.rfind(')');
        if (close == std::string::npos)
            continue;
        // Fields from the state on (field 3): minflt is field 10, majflt 12, policy 41.
        std::istringstream fields(stat.substr(close + 2));
        std::vector<std::string> f;
        for (std::string word; fields >> word;)
            f.push_back(word);
        if (f.size() < 39)
            continue;
        const int policy = std::atoi(f[41 - 3].c_str());
        const long long cpu = std::atoll(f[14 - 3].c_str()) + std::atoll(f[15 - 3].c_str());
        if ((policy != 1 && policy != 2) || cpu <= busiest)
            continue;
        busiest = cpu;
        counts.found = true;
        counts.minorFaults = std::atoll(f[10 - 3].c_str());
        counts.majorFaults = std::atoll(f[12 - 3].c_str());
        std::istringstream status(ReadText(base + "/status"));
        for (std::string line; std::getline(status, line);) {
            if (line.rfind("voluntary_ctxt_switches:", 0) == 0)
                counts.voluntarySwitches = std::atoll(line.c_str() + 24);
            else if (line.rfind("nonvoluntary_ctxt_switches:", 0) == 0)
                counts.involuntarySwitches = std::atoll(line.c_str() + 27);
        }
    }
    closedir(dir);
    return counts;
}

// The value of the line beginning with `key` in a /proc text of "key: value kB" lines.
long long ProcValue(const std::string& text, const std::string& key)
{
    const size_t at = text.find("\n" + key);
    return at == std::string::npos ? -1 : std::atoll(text.c_str() + at + 1 + key.size());
}

MemoryFigures PlayerMemory(int pid)
{
    MemoryFigures m;
    const std::string process = "/proc/" + std::to_string(pid);
    const std::string status = "\n" + ReadText(process + "/status");
    const std::string rollup = "\n" + ReadText(process + "/smaps_rollup");
    m.peakKb = ProcValue(status, "VmHWM:");
    m.lockedKb = ProcValue(status, "VmLck:");
    m.lockedResidentKb = ProcValue(rollup, "Locked:");
    m.found = m.peakKb >= 0 && m.lockedKb >= 0 && m.lockedResidentKb >= 0;
    return m;
}

ThreadCounts Minus(const ThreadCounts& a, const ThreadCounts& b)
{
    ThreadCounts d;
    d.found = a.found && b.found;
    d.minorFaults = a.minorFaults - b.minorFaults;
    d.majorFaults = a.majorFaults - b.majorFaults;
    d.voluntarySwitches = a.voluntarySwitches - b.voluntarySwitches;
    d.involuntarySwitches = a.involuntarySwitches - b.involuntarySwitches;
    return d;
}

// ----- the player program -----

std::string Run(const std::string& command)
{
    int exitCode = 0;
    return zvtest::RunCommand(command, &exitCode);
}

std::string Trim(std::string s)
{
    while (!s.empty() && (s.back() == '\n' || s.back() == ' '))
        s.pop_back();
    return s;
}

// One snapshot of the lines that begin with `wanted`, as FormatCallbackTimes writes them.
bool ParseTimes(const std::string& text, const std::string& wanted, CallbackTimes::Snapshot* s)
{
    std::map<std::string, std::vector<double>> values;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        std::istringstream words(line);
        std::string prefix, key;
        words >> prefix;
        if (prefix != wanted)
            continue;
        words >> key;
        if (key.size() > 5 && key.compare(key.size() - 5, 5, "_bins") == 0) {
            std::vector<double> counts;
            for (double v; words >> v;)
                counts.push_back(v);
            values[key] = counts;
            continue;
        }
        // "key value key value ...".
        std::istringstream pairs(line.substr(line.find(' ') + 1));
        std::string k;
        double v;
        while (pairs >> k >> v)
            values[k] = {v};
    }
    if (!values.count("duration_bins") || !values.count("gap_bins") || !values.count("callbacks"))
        return false;
    s->callbacks = uint64_t(values["callbacks"][0]);
    s->totalNs = int64_t(values["total_us"][0] * 1000.0);
    s->periodFrames = int(values["period_frames"][0]);
    s->sampleRate = values["rate"][0];
    s->longestNs = int64_t(values["longest_us"][0] * 1000.0);
    s->recentLongestNs = int64_t(values["recent_longest_us"][0] * 1000.0);
    s->longestGapNs = int64_t(values["longest_gap_us"][0] * 1000.0);
    s->recentLongestGapNs = int64_t(values["recent_longest_gap_us"][0] * 1000.0);
    s->overTenth = uint64_t(values["over_tenth"][0]);
    s->overQuarter = uint64_t(values["over_quarter"][0]);
    s->overPeriod = uint64_t(values["over_period"][0]);
    for (int k = 0; k < CallbackTimes::kBins && k < int(values["duration_bins"].size()); ++k)
        s->duration[k] = uint64_t(values["duration_bins"][k]);
    for (int k = 0; k < CallbackTimes::kBins && k < int(values["gap_bins"].size()); ++k)
        s->gap[k] = uint64_t(values["gap_bins"][k]);
    return true;
}

class Player {
public:
    Player(const std::string& program, const std::string& settings, const std::string& server,
           const std::string& output)
        : m_output(output)
    {
        m_pid = fork();
        if (m_pid == 0) {
            FILE* out = std::fopen(output.c_str(), "w");
            if (out) {
                dup2(fileno(out), 1);
                dup2(fileno(out), 2);
            }
            setenv("XDG_CONFIG_HOME", settings.c_str(), 1);
            setenv("JACK_DEFAULT_SERVER", server.c_str(), 1);
            execl(program.c_str(), program.c_str(), static_cast<char*>(nullptr));
            _exit(127);
        }
    }
    ~Player() { Stop(); }

    int Pid() const { return m_pid; }

    // What the player prints on SIGUSR1 (restarting its recent values): its callback times,
    // its audio thread's waits for the engine lock and the other threads' holds of it.
    bool AskTimes(CallbackTimes::Snapshot* times, CallbackTimes::Snapshot* waits, CallbackTimes::Snapshot* holds)
    {
        const size_t before = ReadText(m_output).size();
        kill(m_pid, SIGUSR1);
        const char* last = "engine-lock-holds gap_bins";
        for (int attempt = 0; attempt < 100; ++attempt) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            const std::string text = ReadText(m_output);
            const size_t end = text.find(last, before);
            if (end != std::string::npos && text.find('\n', end) != std::string::npos) {
                const std::string printed = text.substr(before);
                return ParseTimes(printed, "audio-times", times) &&
                       ParseTimes(printed, "audio-lock-waits", waits) &&
                       ParseTimes(printed, "engine-lock-holds", holds);
            }
        }
        return false;
    }

    void Stop()
    {
        if (m_pid <= 0)
            return;
        kill(m_pid, SIGTERM);
        int status = 0;
        for (int attempt = 0; attempt < 100 && waitpid(m_pid, &status, WNOHANG) == 0; ++attempt)
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        if (waitpid(m_pid, &status, WNOHANG) == 0) {
            kill(m_pid, SIGKILL);
            waitpid(m_pid, &status, 0);
        }
        m_pid = -1;
    }

private:
    int m_pid = -1;
    std::string m_output;
};

// The player's settings: the JACK driver on our server, its ports connected to the dummy
// backend's, as a player on stage has them.
std::string WriteSettings(zvtest::TempDir& dir, const std::string& server)
{
    const std::string folder = dir.File("config");
    Run("mkdir -p " + zvtest::ShellQuote(folder + "/zarvotune"));
    std::ofstream out(folder + "/zarvotune/settings.reg");
    out << "[HKEY_CURRENT_USER\\Software\\Pelliqor\\Zarvotune]\n"
           "\"Output Device\"=dword:00000001\n\n"
           "[HKEY_CURRENT_USER\\Software\\Pelliqor\\Zarvotune\\Drivers\\JACK]\n"
           "\"Server Name\"=\""
        << server << "\"\n\"Auto Connect\"=dword:00000001\n";
    return folder;
}

// ----- the pointer and the keyboard (xdotool) -----

struct PanelPlaces {
    int windowX = 0, windowY = 0, width = 0, height = 0;
    int knobX = 0, knobY = 0;         // the knob's centre, screen pixels
    int trackLeft = 0, trackRight = 0;
};

bool FindPanel(const std::string& windowId, PanelPlaces* p)
{
    std::istringstream geometry(Run("xdotool getwindowgeometry --shell " + windowId));
    for (std::string line; std::getline(geometry, line);) {
        if (line.rfind("X=", 0) == 0)
            p->windowX = std::atoi(line.c_str() + 2);
        else if (line.rfind("Y=", 0) == 0)
            p->windowY = std::atoi(line.c_str() + 2);
        else if (line.rfind("WIDTH=", 0) == 0)
            p->width = std::atoi(line.c_str() + 6);
        else if (line.rfind("HEIGHT=", 0) == 0)
            p->height = std::atoi(line.c_str() + 7);
    }
    // The demo's track and knob by their colours on the screen.
    const std::string found = Run(zvtest::ShellQuote(ZV_PYTHON) + " -c " + zvtest::ShellQuote(R"(
from PIL import ImageGrab
im = ImageGrab.grab().convert('RGB')
w, h = im.size
px = im.load()
def box(colour):
    pts = [(x, y) for y in range(min(h, 600)) for x in range(min(w, 800)) if px[x, y] == colour]
    if not pts:
        return None
    xs = [q[0] for q in pts]; ys = [q[1] for q in pts]
    return min(xs), min(ys), max(xs), max(ys)
t = box((70, 70, 90)); k = box((235, 150, 40))
print(*(t + k) if t and k else ())
)"));
    std::istringstream numbers(found);
    int tx0, ty0, tx1, ty1, kx0, ky0, kx1, ky1;
    if (!(numbers >> tx0 >> ty0 >> tx1 >> ty1 >> kx0 >> ky0 >> kx1 >> ky1))
        return false;
    p->knobX = (kx0 + kx1) / 2;
    p->knobY = (ky0 + ky1) / 2;
    p->trackLeft = tx0;
    p->trackRight = tx1;
    return p->width > 0;
}

// 24 keys of the PC keyboard's two rows of notes.
const char* const kNoteKeys = "z s x d c v g b h n j m q 2 w 3 e r 5 t 6 y 7 u";

// The pointer, 20 moves a second: two seconds across the panel, then two seconds dragging the
// knob along the track and back to where it started (so the next drag finds it there).
void MovePointer(const PanelPlaces& p, int tick)
{
    const int phase = tick % 80;
    char command[256];
    if (phase < 40) {
        const int across = phase < 20 ? phase : 39 - phase;  // there and back
        const int x = p.windowX + 2 + (p.width - 4) * across / 19;
        const int y = p.windowY + p.height / 4 + (p.height / 2) * (phase % 7) / 6;
        std::snprintf(command, sizeof command, "xdotool mousemove %d %d", x, y);
    } else {
        const int step = phase - 40;
        const int span = std::max(4, (p.trackRight - p.trackLeft) / 3);
        // Out and back: 0, ..., span, ..., 0 over the 40 ticks.
        const int offset = span * (step < 20 ? step : 40 - step) / 20;
        const int x = std::min(p.knobX + offset, p.trackRight);
        if (step == 0)
            std::snprintf(command, sizeof command, "xdotool mousemove %d %d mousedown 1", p.knobX, p.knobY);
        else if (step == 39)
            std::snprintf(command, sizeof command, "xdotool mousemove %d %d mouseup 1", p.knobX, p.knobY);
        else
            std::snprintf(command, sizeof command, "xdotool mousemove %d %d", x, p.knobY);
    }
    Run(command);
}

// ----- printing -----

double Us(int64_t ns) { return double(ns) / 1000.0; }

void PrintHistogram(const char* title, const uint64_t* bins)
{
    std::printf("  %-34s", title);
    for (int k = 0; k < CallbackTimes::kBins; ++k) {
        if (bins[k])
            std::printf(" <%lldus:%llu", k < CallbackTimes::kBins - 1 ? (long long)CallbackTimes::kBinEdgesUs[k] : -1LL,
                        (unsigned long long)bins[k]);
    }
    std::printf("\n");
}

void PrintStages(const std::vector<Stage>& stages, const Options& o)
{
    const double periodUs = double(o.frames) * 1e6 / double(o.rate);
    std::printf("\n%d frames at %d Hz: period %.1f us (a tenth %.1f us, a quarter %.1f us)\n", o.frames, o.rate,
                periodUs, periodUs / 10.0, periodUs / 4.0);
    std::printf("%-38s", "");
    for (const Stage& s : stages)
        std::printf(" %22s", s.name.c_str());
    std::printf("\n");
    auto row = [&](const char* label, auto value) {
        std::printf("%-38s", label);
        for (const Stage& s : stages)
            std::printf(" %22s", value(s).c_str());
        std::printf("\n");
    };
    auto fmt = [](const char* f, double v) {
        char b[64];
        std::snprintf(b, sizeof b, f, v);
        return std::string(b);
    };
    row("seconds", [&](const Stage& s) { return fmt("%.0f", s.seconds); });
    row("server xruns", [&](const Stage& s) { return fmt("%.0f", s.xruns); });
    row("longest xrun delay (us)", [&](const Stage& s) { return fmt("%.0f", s.longestDelayUs); });
    row("DSP load max (%)", [&](const Stage& s) { return fmt("%.1f", s.maxLoad); });
    row("server cycles (our client)", [&](const Stage& s) { return fmt("%.0f", double(s.server.callbacks)); });
    row("longest cycle gap (us)", [&](const Stage& s) { return fmt("%.0f", Us(s.server.longestGapNs)); });
    // Our client's callback does nothing but read the clock twice: what it shows is the
    // machine's (an interrupt, a virtual processor held back by its host), not a program's.
    row("our client's longest callback (us)", [&](const Stage& s) { return fmt("%.1f", Us(s.server.longestNs)); });
    // The player's callbacks, or the stand-in's in its stage.
    auto calls = [](const Stage& s) -> const CallbackTimes::Snapshot* {
        return s.hasPlayer ? &s.player : s.hasClient ? &s.client : nullptr;
    };
    row("player (stand-in) callbacks", [&](const Stage& s) {
        return calls(s) ? fmt("%.0f", double(calls(s)->callbacks)) : std::string("-");
    });
    row("  mean (us)", [&](const Stage& s) {
        return calls(s) && calls(s)->callbacks
                   ? fmt("%.1f", Us(calls(s)->totalNs) / double(calls(s)->callbacks))
                   : std::string("-");
    });
    row("  longest (us)", [&](const Stage& s) {
        return calls(s) ? fmt("%.1f", Us(calls(s)->longestNs)) : std::string("-");
    });
    row("  longest as a share of the period (%)", [&](const Stage& s) {
        return calls(s) ? fmt("%.1f", Us(calls(s)->longestNs) * 100.0 / periodUs) : std::string("-");
    });
    row("  callbacks > period/10", [&](const Stage& s) {
        return calls(s) ? fmt("%.0f", double(calls(s)->overTenth)) : std::string("-");
    });
    row("  callbacks > period/4", [&](const Stage& s) {
        return calls(s) ? fmt("%.0f", double(calls(s)->overQuarter)) : std::string("-");
    });
    row("  callbacks > period", [&](const Stage& s) {
        return calls(s) ? fmt("%.0f", double(calls(s)->overPeriod)) : std::string("-");
    });
    row("  longest gap (us)", [&](const Stage& s) {
        return calls(s) ? fmt("%.0f", Us(calls(s)->longestGapNs)) : std::string("-");
    });
    row("player engine-lock waits", [&](const Stage& s) {
        return s.hasPlayer ? fmt("%.0f", double(s.waits.callbacks)) : std::string("-");
    });
    row("  longest wait (us)", [&](const Stage& s) {
        return s.hasPlayer ? fmt("%.1f", Us(s.waits.longestNs)) : std::string("-");
    });
    row("engine-lock holds, other threads", [&](const Stage& s) {
        return s.hasPlayer ? fmt("%.0f", double(s.holds.callbacks)) : std::string("-");
    });
    row("  longest hold (us)", [&](const Stage& s) {
        return s.hasPlayer ? fmt("%.1f", Us(s.holds.longestNs)) : std::string("-");
    });
    row("player RT thread: minor page faults", [&](const Stage& s) {
        return s.thread.found ? fmt("%.0f", double(s.thread.minorFaults)) : std::string("-");
    });
    row("player RT thread: major page faults", [&](const Stage& s) {
        return s.thread.found ? fmt("%.0f", double(s.thread.majorFaults)) : std::string("-");
    });
    row("player RT thread: voluntary switches", [&](const Stage& s) {
        return s.thread.found ? fmt("%.0f", double(s.thread.voluntarySwitches)) : std::string("-");
    });
    row("player RT thread: involuntary sw.", [&](const Stage& s) {
        return s.thread.found ? fmt("%.0f", double(s.thread.involuntarySwitches)) : std::string("-");
    });
    row("player peak memory (VmHWM, MB)", [&](const Stage& s) {
        return s.memory.found ? fmt("%.1f", double(s.memory.peakKb) / 1024.0) : std::string("-");
    });
    row("player locked mappings (VmLck, MB)", [&](const Stage& s) {
        return s.memory.found ? fmt("%.1f", double(s.memory.lockedKb) / 1024.0) : std::string("-");
    });
    row("  of them in memory (Locked, MB)", [&](const Stage& s) {
        return s.memory.found ? fmt("%.1f", double(s.memory.lockedResidentKb) / 1024.0) : std::string("-");
    });
    for (const Stage& s : stages) {
        std::printf("\n%s: histograms (bin upper edges; -1: 100 ms and more)\n", s.name.c_str());
        PrintHistogram("server cycle gaps", s.server.gap);
        PrintHistogram("our client's callback durations", s.server.duration);
        if (s.hasPlayer) {
            PrintHistogram("player callback durations", s.player.duration);
            PrintHistogram("player callback gaps", s.player.gap);
        }
        if (s.hasClient)
            PrintHistogram("stand-in callback durations", s.client.duration);
    }
    std::fflush(stdout);
}

// ----- the stages -----

// Waits `seconds`, sampling the server's load; `tick` runs 20 times a second when given.
void RunFor(XrunMonitor& monitor, double seconds, const std::function<void(int)>& tick = nullptr)
{
    const auto start = Clock::now();
    const auto end = start + std::chrono::milliseconds(long(seconds * 1000.0));
    auto next = start;
    int ticks = 0;
    auto nextSample = start;
    while (Clock::now() < end) {
        if (tick) {
            tick(ticks++);
            next += std::chrono::milliseconds(50);
        } else {
            next += std::chrono::milliseconds(100);
        }
        if (Clock::now() >= nextSample) {
            monitor.Sample();
            nextSample += std::chrono::milliseconds(100);
        }
        RunPostedWork();
        std::this_thread::sleep_until(std::min(next, end));
    }
}

// A client of our own in a process of its own, standing in for the player: as many ports,
// connected the same way, and a process callback that writes silence after computing for as
// long as the player's callbacks took on average (workUs), with nothing of the player's
// machinery. What it costs the server is what any such client costs it on this machine, and
// its callback times are what the machine does to a callback of that length. It counts them
// from the stage's start (SIGUSR1) and prints them when it is stopped (SIGTERM).
std::atomic<bool> g_standInStop{false};
std::atomic<bool> g_standInStart{false};

int StandInClient(const char* server, double workUs)
{
    jack_status_t status;
    jack_client_t* client =
        jack_client_open("zv-stand-in", jack_options_t(JackNoStartServer | JackServerName), &status, server);
    if (!client)
        return 1;
    struct State {
        std::vector<jack_port_t*> outputs;
        int64_t workNs;
        double rate;
        CallbackTimes times;
    };
    static State state;
    state.workNs = int64_t(workUs * 1000.0);
    state.rate = double(jack_get_sample_rate(client));
    for (const char* name : {"out_1", "out_2"})
        state.outputs.push_back(jack_port_register(client, name, JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput, 0));
    for (const char* name : {"in_1", "in_2"})
        jack_port_register(client, name, JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, 0);
    jack_set_process_callback(
        client,
        [](jack_nframes_t frames, void*) {
            const long long start = HighResCounter();
            while (HighResCounter() - start < state.workNs) {
            }
            for (jack_port_t* port : state.outputs)
                std::memset(jack_port_get_buffer(port, frames), 0, sizeof(float) * frames);
            state.times.Record(start, HighResCounter(), int(frames), state.rate);
            return 0;
        },
        nullptr);
    if (jack_activate(client) != 0)
        return 1;
    const char** playback =
        jack_get_ports(client, nullptr, JACK_DEFAULT_AUDIO_TYPE, JackPortIsPhysical | JackPortIsInput);
    for (int k = 0; playback && playback[k] && k < 2; ++k)
        jack_connect(client, jack_port_name(state.outputs[size_t(k)]), playback[k]);
    if (playback)
        jack_free(playback);
    std::signal(SIGTERM, [](int) { g_standInStop = true; });
    std::signal(SIGUSR1, [](int) { g_standInStart = true; });
    std::printf("ready\n");
    std::fflush(stdout);
    // Its times from the stage's start on (SIGUSR1), to its end (SIGTERM).
    while (!g_standInStart && !g_standInStop)
        pause();
    state.times.Take(true);
    const CallbackTimes::Snapshot start = state.times.Take(false);
    while (!g_standInStop)
        pause();
    jack_deactivate(client);
    const CallbackTimes::Snapshot end = state.times.Take(true);
    std::fputs(audio::FormatCallbackTimes(start, "stand-in-start").c_str(), stdout);
    std::fputs(audio::FormatCallbackTimes(end, "stand-in-end").c_str(), stdout);
    std::fflush(stdout);
    jack_client_close(client);
    return 0;
}

// The activity of a live stage without the player: the same keys held down and the same
// pointer moves over the place where the player's panel was (the display still does the
// work; no window of ours takes it).
void Activity(bool live, bool down)
{
    if (live)
        Run(std::string(down ? "xdotool keydown " : "xdotool keyup ") + kNoteKeys);
}

// A stage without the player: the server alone, or with the stand-in client.
bool ServerStage(XrunMonitor& monitor, const std::string& server, const char* program, bool standIn, double workUs,
                 const PanelPlaces& places, bool live, double seconds, Stage* s)
{
    s->name = standIn ? "stand-in client" : "server alone";
    s->seconds = seconds;
    int pid = -1;
    zvtest::TempDir dir;
    if (standIn) {
        const std::string ready = dir.File("ready.txt");
        pid = fork();
        if (pid == 0) {
            FILE* out = std::fopen(ready.c_str(), "w");
            if (out)
                dup2(fileno(out), 1);
            const std::string work = std::to_string(workUs);
            execl(program, program, "stand-in", server.c_str(), work.c_str(), static_cast<char*>(nullptr));
            _exit(127);
        }
        for (int attempt = 0; attempt < 100 && ReadText(ready).find("ready") == std::string::npos; ++attempt)
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        if (ReadText(ready).find("ready") == std::string::npos) {
            std::printf("The stand-in client did not join the server\n");
            if (pid > 0) {
                kill(pid, SIGKILL);
                waitpid(pid, nullptr, 0);
            }
            return false;
        }
        std::this_thread::sleep_for(std::chrono::seconds(1));
    }
    Activity(live, true);
    monitor.StartStage();
    if (pid > 0)
        kill(pid, SIGUSR1);
    if (live)
        RunFor(monitor, seconds, [&](int tick) { MovePointer(places, tick); });
    else
        RunFor(monitor, seconds);
    s->xruns = monitor.Xruns();
    s->longestDelayUs = monitor.LongestDelayUs();
    s->maxLoad = monitor.MaxLoad();
    s->server = Difference(monitor.Now(), monitor.StageStart());
    Activity(live, false);
    if (pid > 0) {
        kill(pid, SIGTERM);
        waitpid(pid, nullptr, 0);
        CallbackTimes::Snapshot start, end;
        const std::string printed = ReadText(dir.File("ready.txt"));
        if (ParseTimes(printed, "stand-in-start", &start) && ParseTimes(printed, "stand-in-end", &end)) {
            s->hasClient = true;
            s->client = Difference(end, start);
        }
    }
    return true;
}

bool PlayerStage(XrunMonitor& monitor, const std::string& server, const Options& o, bool live, Stage* s,
                 PanelPlaces* placesSeen)
{
    zvtest::TempDir dir;
    const std::string settings = WriteSettings(dir, server);
    const auto started = Clock::now();
    Player player(o.demo, settings, server, dir.File("player.txt"));
    // The window, then the player's ports on the server.
    const std::string windowId =
        Trim(Run("timeout 30 xdotool search --sync --onlyvisible --name zvplayer-demo | head -n1"));
    bool ports = false;
    for (int attempt = 0; attempt < 100 && !ports; ++attempt) {
        ports = Run(zvtest::kBoundedJackTools + ("jack_lsp -s " + zvtest::ShellQuote(server) + " 2>/dev/null"))
                    .find("Zarvotune:out_1") != std::string::npos;
        if (!ports)
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    if (windowId.empty() || !ports) {
        std::printf("The player did not come up (window '%s', ports %d):\n%s\n", windowId.c_str(), int(ports),
                    ReadText(dir.File("player.txt")).c_str());
        return false;
    }
    PanelPlaces& places = *placesSeen;
    if (live && !FindPanel(windowId, &places)) {
        std::printf("The demo's slider was not found on the screen\n");
        return false;
    }
    // Its first three seconds are the start-up's (and at least a second once it is up).
    std::this_thread::sleep_until(std::max(started + std::chrono::seconds(3), Clock::now() + std::chrono::seconds(1)));
    if (live) {
        Run("xdotool mousemove " + std::to_string(places.windowX + places.width / 2) + " " +
            std::to_string(places.windowY + places.height / 2));
        Run("xdotool windowfocus --sync " + windowId + " keydown " + kNoteKeys);
    }
    s->name = live ? "player, 24 voices, pointer" : "player idle";
    s->seconds = o.seconds;
    s->hasPlayer = true;
    CallbackTimes::Snapshot before, after, waitsBefore, waitsAfter, holdsBefore, holdsAfter;
    if (!player.AskTimes(&before, &waitsBefore, &holdsBefore)) {
        std::printf("The player printed no callback times\n");
        return false;
    }
    const ThreadCounts threadBefore = RealtimeThreadCounts(player.Pid());
    monitor.StartStage();
    if (live)
        RunFor(monitor, o.seconds, [&](int tick) { MovePointer(places, tick); });
    else
        RunFor(monitor, o.seconds);
    s->xruns = monitor.Xruns();
    s->longestDelayUs = monitor.LongestDelayUs();
    s->maxLoad = monitor.MaxLoad();
    s->server = Difference(monitor.Now(), monitor.StageStart());
    s->thread = Minus(RealtimeThreadCounts(player.Pid()), threadBefore);
    s->memory = PlayerMemory(player.Pid());
    if (!player.AskTimes(&after, &waitsAfter, &holdsAfter)) {
        std::printf("The player printed no callback times at the end\n");
        return false;
    }
    s->player = Difference(after, before);
    s->waits = Difference(waitsAfter, waitsBefore);
    s->holds = Difference(holdsAfter, holdsBefore);
    if (live)
        Run(std::string("xdotool keyup ") + kNoteKeys);
    player.Stop();
    return true;
}

// The demo in this process on the JACK driver, 64 voices held through the engine's MIDI
// input, as the MIDI device layer delivers notes on the GUI thread (this thread).
bool SoakStage(XrunMonitor& monitor, const std::string& server, const Options& o, Stage* s)
{
    audio::JackConfig config;
    config.serverName = server;
    config.inputs = 0;
    config.autoConnect = true;
    AsioInstallDrivers({audio::DriverEntry{"JACK", [config] {
        return std::unique_ptr<audio::Driver>(new audio::JackDriver(config));
    }}});
    CSynth::InitTables();
    auto document = apptest::LoadDemoDocument();
    if (!dynamic_cast<audio::JackDriver*>(AsioGetOpenDriver()) || !document->GetTopModule()) {
        std::printf("The demo did not start on the JACK driver\n");
        return false;
    }
    const int voices = 64;
    for (int k = 0; k < voices; ++k)
        document->GetEngine().DispatchMidiIn(CSynth::kPcKeyboardDevice, 0x90, 0, 30 + k, 100);
    std::this_thread::sleep_for(std::chrono::seconds(1));
    s->name = "64 voices held (in process)";
    s->seconds = o.seconds;
    s->hasPlayer = true;
    audio::ProcessCallbackTimes().Take(true);
    EngineLockWaits().Take(true);
    EngineLockHolds().Take(true);
    const CallbackTimes::Snapshot before = audio::ProcessCallbackTimes().Take(false);
    const CallbackTimes::Snapshot waitsBefore = EngineLockWaits().Take(false);
    const CallbackTimes::Snapshot holdsBefore = EngineLockHolds().Take(false);
    const ThreadCounts threadBefore = RealtimeThreadCounts(getpid());
    monitor.StartStage();
    RunFor(monitor, o.seconds);
    s->thread = Minus(RealtimeThreadCounts(getpid()), threadBefore);
    s->memory = PlayerMemory(getpid());
    s->xruns = monitor.Xruns();
    s->longestDelayUs = monitor.LongestDelayUs();
    s->maxLoad = monitor.MaxLoad();
    s->server = Difference(monitor.Now(), monitor.StageStart());
    s->player = Difference(audio::ProcessCallbackTimes().Take(true), before);
    s->waits = Difference(EngineLockWaits().Take(true), waitsBefore);
    s->holds = Difference(EngineLockHolds().Take(true), holdsBefore);
    {
        CEngineLockGuard lock;
        std::printf("sound processes at the end: %d\n", document->GetEngine().m_soundProcesses.GetSize());
    }
    {
        CEngineLockGuard lock;
        AsioShutdown();
    }
    document.reset();
    return true;
}

// ----- the engine lock under contention: priority inheritance -----

// One stand-in for the audio thread (SCHED_FIFO, every millisecond it takes the lock and
// lets it go) and one for the GUI thread (an ordinary thread that holds the lock for 200 us
// of work now and then), on one processor shared with a third, ordinary thread that only
// computes (the rest of a busy machine). Without priority inheritance the busy thread can
// take the processor from the holder while it holds the lock, and the real-time thread waits
// for as long as the scheduler keeps the holder off; with it the holder runs at the waiter's
// priority until it lets go. Prints the waits of the real-time thread.
template <class Lock>
bool MeasureLockWaits(Lock& lock, double seconds, std::vector<double>* waitsUs)
{
    const int cpu = int(std::thread::hardware_concurrency()) - 1;
    auto pin = [cpu] {
        cpu_set_t set;
        CPU_ZERO(&set);
        CPU_SET(cpu, &set);
        pthread_setaffinity_np(pthread_self(), sizeof set, &set);
    };
    auto spin = [](int64_t ns) {
        const int64_t end = HighResCounter() + ns;
        while (HighResCounter() < end) {
        }
    };
    std::atomic<bool> stop{false};
    std::atomic<bool> refused{false};
    std::thread busy([&] {
        pin();
        while (!stop)
            spin(1000000);
    });
    std::thread holder([&] {
        pin();
        while (!stop) {
            lock.lock();
            spin(200000);
            lock.unlock();
            std::this_thread::sleep_for(std::chrono::microseconds(300));
        }
    });
    std::thread waiter([&] {
        pin();
        sched_param param{};
        param.sched_priority = 20;
        if (pthread_setschedparam(pthread_self(), SCHED_FIFO, &param) != 0) {
            refused = true;
            return;
        }
        const auto end = Clock::now() + std::chrono::milliseconds(long(seconds * 1000.0));
        auto next = Clock::now();
        while (Clock::now() < end) {
            next += std::chrono::milliseconds(1);
            std::this_thread::sleep_until(next);
            const int64_t asked = HighResCounter();
            lock.lock();
            waitsUs->push_back(double(HighResCounter() - asked) / 1000.0);
            lock.unlock();
        }
    });
    waiter.join();
    stop = true;
    holder.join();
    busy.join();
    return !refused;
}

struct StdRecursive {
    std::recursive_mutex m;
    void lock() { m.lock(); }
    void unlock() { m.unlock(); }
};
struct EngineLike {
    CRecursiveLock m;
    void lock() { m.Lock(); }
    void unlock() { m.Unlock(); }
};

void PrintWaits(const char* name, std::vector<double> waits)
{
    std::sort(waits.begin(), waits.end());
    auto at = [&](double q) { return waits.empty() ? 0.0 : waits[size_t(q * double(waits.size() - 1))]; };
    int over = 0;
    for (double w : waits)
        over += w > 333.0 ? 1 : 0;
    std::printf("%-44s %8zu %10.1f %10.1f %10.1f %10.1f %8d\n", name, waits.size(), at(0.5), at(0.99), at(0.999),
                waits.empty() ? 0.0 : waits.back(), over);
}

int LockScenario(const Options& o)
{
    const double seconds = o.seconds > 0 ? o.seconds : 20;
    std::printf("The engine lock under contention, %.0f s each: a SCHED_FIFO thread takes it every 1 ms; an\n"
                "ordinary thread holds it for 200 us at a time; an ordinary busy thread shares their processor.\n"
                "load average at the start: %s\n\n",
                seconds, Trim(ReadText("/proc/loadavg")).c_str());
    std::printf("%-44s %8s %10s %10s %10s %10s %8s\n", "waits of the real-time thread (us)", "count", "median",
                "99%", "99.9%", "longest", ">333us");
    StdRecursive plain;
    std::vector<double> plainWaits;
    if (!MeasureLockWaits(plain, seconds, &plainWaits)) {
        std::printf("This process may not run a thread at real-time priority: nothing to measure\n");
        return 1;
    }
    PrintWaits("a plain recursive mutex", plainWaits);
    EngineLike engine;
    std::vector<double> engineWaits;
    MeasureLockWaits(engine, seconds, &engineWaits);
    PrintWaits("the engine's lock (priority inheritance)", engineWaits);
    std::printf("load average at the end: %s\n", Trim(ReadText("/proc/loadavg")).c_str());
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc == 4 && std::string(argv[1]) == "stand-in")
        return StandInClient(argv[2], std::atof(argv[3]));
    Options o;
    for (int k = 1; k < argc; ++k) {
        const std::string a = argv[k];
        auto next = [&]() { return k + 1 < argc ? std::atoi(argv[++k]) : 0; };
        if (a == "--seconds")
            o.seconds = next();
        else if (a == "--alone-seconds")
            o.aloneSeconds = next();
        else if (a == "--frames")
            o.frames = next();
        else if (a == "--rate")
            o.rate = next();
        else if (a == "--demo" && k + 1 < argc)
            o.demo = argv[++k];
        else if (a == "live" || a == "idle" || a == "soak" || a == "lock")
            o.scenario = a;
        else {
            std::fprintf(stderr,
                         "usage: %s [live|idle|soak|lock] [--seconds S] [--alone-seconds S] [--frames F] [--rate R]"
                         " [--demo PROGRAM]\n",
                         argv[0]);
            return 2;
        }
    }
    if (o.scenario == "lock")
        return LockScenario(o);
    if (o.seconds <= 0)
        o.seconds = o.scenario == "soak" ? 600 : 60;
    if (o.aloneSeconds <= 0)
        o.aloneSeconds = o.seconds;
    MarkGuiThread();
    if (o.scenario != "soak" && !std::getenv("DISPLAY")) {
        std::fprintf(stderr, "The %s scenario needs a display (DISPLAY): the player opens its window\n",
                     o.scenario.c_str());
        return 2;
    }

    zvtest::JackDummyServer jack(o.rate, o.frames, true);
    if (!jack.Running()) {
        std::fprintf(stderr, "No JACK server could be started (is jackd installed?)\n");
        return 1;
    }
    XrunMonitor monitor;
    if (!monitor.Open()) {
        std::fprintf(stderr, "Our client could not join the server %s\n", jack.Name().c_str());
        return 1;
    }
    std::printf("JACK server %s, dummy backend, %s, %d frames at %d Hz; scenario %s\n", jack.Name().c_str(),
                monitor.ServerRealtime() ? "real-time" : "NOT real-time (no permission?)", o.frames, o.rate,
                o.scenario.c_str());
    std::printf("load average at the start: %s\n", Trim(ReadText("/proc/loadavg")).c_str());
    std::fflush(stdout);

    // The player first (its stage finds where its panel is), then the stand-in client and the
    // server alone with the same keys and pointer moves; printed the other way round.
    const bool live = o.scenario == "live";
    Stage withPlayer, standIn, alone;
    PanelPlaces places;
    bool ok;
    if (o.scenario == "soak")
        ok = SoakStage(monitor, jack.Name(), o, &withPlayer);
    else
        ok = PlayerStage(monitor, jack.Name(), o, live, &withPlayer, &places);
    // The stand-in computes for as long as the player's callbacks took on average.
    const double workUs = withPlayer.player.callbacks
                              ? double(withPlayer.player.totalNs) / 1000.0 / double(withPlayer.player.callbacks)
                              : 0.0;
    ok = ok && ServerStage(monitor, jack.Name(), argv[0], true, workUs, places, live, o.aloneSeconds, &standIn);
    ServerStage(monitor, jack.Name(), argv[0], false, 0.0, places, live, o.aloneSeconds, &alone);
    std::vector<Stage> stages{alone};
    if (ok) {
        stages.push_back(standIn);
        stages.push_back(withPlayer);
    }
    std::printf("load average at the end: %s\n", Trim(ReadText("/proc/loadavg")).c_str());
    PrintStages(stages, o);
    return ok ? 0 : 1;
}
