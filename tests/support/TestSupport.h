// Helpers shared by the tests.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/Collections.h"
#include "platform/Types.h"

namespace zvtest {

// The longest a test waits for what another thread, another process, a server or the display
// does: long enough for a loaded 2-core machine. A wait ends as soon as its condition holds,
// so only a failing test pays the bound. A test never sleeps for a guess of how long the
// machine takes and then asserts; it waits for the condition it needs.
constexpr int kWaitBoundMs = 30000;

// Polls condition (about every millisecond) until it holds; false when boundMs passed first.
// The condition may do work of its own, such as RunPostedWork for a thread that stands in
// for the GUI thread.
bool WaitFor(const std::function<bool()>& condition, int boundMs = kWaitBoundMs);

// Runs fn in a child process (a fork of this one) that is ended after boundMs and may map at
// most extraBytes beyond what the process has mapped now: a fault that would wait for ever or
// grow memory without end fails the test, instead of hanging it or exhausting the machine.
// Answers fn's result (the child's exit code, 0 to 126), kChildThrew when an exception left fn
// (std::bad_alloc for an allocation refused past the limit), or 128 + the signal that ended
// the child (SIGALRM at the bound); -1 when no child could be made. The child ends with
// _exit: fn reports through its result only.
constexpr int kChildThrew = 127;
int RunBoundedChild(const std::function<int()>& fn, size_t extraBytes, int boundMs = kWaitBoundMs);

// A fresh folder under /tmp, removed with its contents when the object goes.
class TempDir {
public:
    TempDir();
    ~TempDir();
    const std::string& Path() const { return m_path; }
    std::string File(const std::string& name) const { return m_path + "/" + name; }

private:
    std::string m_path;
};

// A small file system of the test's own (tmpfs) of about `bytes` bytes, mounted on a fresh
// folder while the object lives: a disk a render fills up. Mounting needs root (CI runs as
// root); Mounted() false and Why() say when it could not be, for a skip, with mount's own first
// line (CI allows the skip only where that line is the machine's refusal).
class SmallDisk {
public:
    explicit SmallDisk(long long bytes);
    ~SmallDisk();
    SmallDisk(const SmallDisk&) = delete;
    SmallDisk& operator=(const SmallDisk&) = delete;
    bool Mounted() const { return m_mounted; }
    const std::string& Why() const { return m_why; }
    std::string File(const std::string& name) const { return m_folder.File(name); }

private:
    TempDir m_folder;
    bool m_mounted = false;
    std::string m_why;
};

// While it lives, no file of the process grows past `bytes` (RLIMIT_FSIZE, with SIGXFSZ
// ignored): a write that would fails (EFBIG) as one to a full disk fails. A file that takes
// no byte, where a device such as /dev/full is refused: the program writes regular files only.
class FileSizeLimit {
public:
    explicit FileSizeLimit(long long bytes);
    ~FileSizeLimit();
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    long long m_before[2] = {0, 0};  // the limit's soft and hard values before
    void (*m_handler)(int) = nullptr;
};

// Folder names with letters outside ASCII, for the tests of paths: each as the disk spells it
// and as the program holds it (each letter Windows-1252 has as its byte, any other kept as 0x81
// and its UTF-8, and a byte that is no UTF-8 as a kept byte): é, € with ú, ß, CJK
// letters (ダウンロード, where a Japanese desktop downloads), é with a CJK letter, and a Latin-1
// name that is no UTF-8 ("caf\xE9", as old archives and some mounted disks give) beside é.
struct SNameOutsideAscii {
    const char* what;
    const char* disk;
    const char* program;
};
extern const SNameOutsideAscii kNamesOutsideAscii[6];

// A word for the shell: s in single quotes.
std::string ShellQuote(const std::string& s);
// Runs a shell command; answers its standard output and sets *exitCode (-1 when the command
// could not be started or did not end normally).
std::string RunCommand(const std::string& command, int* exitCode);

// A text's letters in Unicode (LetterAt), each kept form one letter: a design's stray 0x81 and
// the kept form of U+0081 are the same letter, as they are shown.
std::u32string LettersOfText(const CString& text);

// Leaves out the part of a test that needs a tool this machine lacks (GNU binutils, numpy,
// Pillow, xdotool...), and says so: the test goes on with its other parts and ends skipped with
// the reason, unless a part failed, so that CI, where every tool must be there, refuses it.
//     if (!zvtest::HaveBinutils())
//         ZV_LEAVE_OUT() << "GNU binutils not installed: the disassembly is not checked";
#define ZV_LEAVE_OUT() GTEST_MESSAGE_("", ::testing::TestPartResult::kSkip)

// Runs Debian's python3 on a script (given as text) with arguments; answers its stdout.
// Fails the current test when the interpreter exits with an error.
std::string RunPython(const std::string& script, const std::vector<std::string>& args = {});
bool HavePythonModule(const char* module);

// GNU binutils as oracles for machine code. HaveBinutils says whether as and objdump are there.
bool HaveBinutils();
// Assembles Intel-syntax lines ("addps xmm0,[ebp+0x1040]") with `as --32` (or --64) and
// answers the bytes of the .text section.
std::vector<BYTE> GasAssemble(const std::string& intelLines, bool bits64 = false);
// Disassembles bytes with `objdump -D -b binary -m i386 -M intel` (i386:x86-64 with bits64);
// answers one line per instruction: "<hex offset>: <mnemonic and operands>" with spacing
// collapsed.
std::vector<std::string> ObjdumpIntel(const std::vector<BYTE>& bytes, bool bits64 = false);

// JACK's command-line tools, bounded, for a shell command or script to begin with: jack_lsp
// ends within 20 s and jack_rec within 60 s, or is ended. A JACK client's close cancels its
// notification thread wherever it is, and one cut off while it held libjack's lock for another
// client's arrival or departure leaves the close waiting for that lock for ever (seen with
// jack_lsp polling while the player's client came up). A healthy call takes a fraction of that.
constexpr const char* kBoundedJackTools =
    "jack_lsp() { timeout 20 jack_lsp \"$@\"; }\n"
    "jack_rec() { timeout 60 jack_rec \"$@\"; }\n";

// Held while a test has JACK clients, machine-wide (a lock file) and reentrant within the
// process. libjack names a client's notification socket after the client alone
// (/dev/shm/jack_<client>_<uid>_0), not after its server: two processes with clients of one
// name ("PortAudio", "Zarvotune"), even on two servers, take each other's socket, and the
// server of the one that opens then cannot reach it ("Cannot open client"). Test programs run
// side by side, and the sanitizer stages at once, so the tests that make clients take turns.
class JackClientsLock {
public:
    JackClientsLock();
    ~JackClientsLock();
    JackClientsLock(const JackClientsLock&) = delete;
    JackClientsLock& operator=(const JackClientsLock&) = delete;
};

// A JACK server of its own with the dummy backend, under a name unique to the process, for
// tests that need a rate other than the default server's, and for benchmarks that want it in
// real-time mode (`realtime`: jackd -R; whether the machine granted it shows in a client's
// jack_is_realtime). The object starts it, points the process's JACK clients at it
// (JACK_DEFAULT_SERVER, restored when it goes) and stops it by its process id when it goes,
// also when the test fails. Running() is false when jackd is absent or the server did not
// answer within kWaitBoundMs. It holds the JACK clients' lock from before the server starts
// until after it has gone.
class JackDummyServer {
public:
    JackDummyServer(int sampleRate, int bufferFrames, bool realtime = false);
    ~JackDummyServer();
    JackDummyServer(const JackDummyServer&) = delete;
    JackDummyServer& operator=(const JackDummyServer&) = delete;
    bool Running() const { return m_running; }
    const std::string& Name() const { return m_name; }
    // Why the server is not running, for a test's skip message.
    const std::string& Why() const { return m_why; }

private:
    JackClientsLock m_clients;
    int m_pid = -1;
    bool m_running = false;
    std::string m_name;
    std::string m_log;  // jackd's output
    std::string m_why;
    bool m_hadPrevious = false;
    std::string m_previous;  // JACK_DEFAULT_SERVER before
};

// The first row of names that equals name; -1 for none.
int FindRow(const CStringArray& names, const char* name);

std::vector<BYTE> ReadAll(const std::string& path);
void WriteAll(const std::string& path, const std::vector<BYTE>& bytes);
// Bytes as hex ("41 E9"), which Python's bytes.fromhex reads.
std::string Hex(const std::vector<BYTE>& bytes);
std::string Hex(const std::string& bytes);

// The little-endian 32-bit word at p (need not be aligned).
DWORD WordAt(const BYTE* p);

// How many of the pages that hold a byte of [p, p + bytes) are in memory (mincore); *pages
// gets how many pages those are. Memory the audio thread touches must be in memory before,
// or its first touch of each page is a page fault there. Looking reads nothing: a page a
// test reads first would be mapped by the read.
size_t PagesInMemory(const void* p, size_t bytes, size_t* pages = nullptr);

}  // namespace zvtest
