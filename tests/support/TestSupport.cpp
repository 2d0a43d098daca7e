/*
 * Gives tests bounded waits, child processes, shell commands, scratch storage, process limits and
 * outside programs that serve as references. Much of it rests on RunCommand: callers quote paths
 * and arguments with ShellQuote, let the shell run the line, then judge it by exit status and
 * captured output. Input for the assembler, the disassembler and Python passes through files in a
 * TempDir that lives for one call. The classes tie a folder, mount, limit, lock or server to an
 * object's life, so scope and member order decide when it goes. Holders of the JACK lock share
 * globals under a mutex, while an flock keeps other processes out.
 */
#include "tests/support/TestSupport.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>

namespace zvtest {

bool WaitFor(const std::function<bool()>& condition, int boundMs)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(boundMs);
    for (;;) {
        // Tested before the clock, so the condition runs at least once even with a bound of 0. A
        // slow condition is not interrupted: the bound is looked at between calls.
        if (condition())
            return true;
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        usleep(1000);
    }
}

int RunBoundedChild(const std::function<int()>& fn, size_t extraBytes, int boundMs)
{
    // What the process has mapped now (sanitizers reserve terabytes of shadow up front): the
    // limit is counted from there.
    unsigned long long mappedPages = 0;
    // The first field of statm is the total mapped size in pages. If it cannot be read the count
    // stays 0, and the child then runs with the alarm as its one bound.
    if (FILE* statm = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(statm, "%llu", &mappedPages) != 1)
            mappedPages = 0;
        std::fclose(statm);
    }
    // Empties the stdio buffers before the fork; otherwise the child would inherit pending text
    // and a flush inside fn would print it a second time.
    std::fflush(nullptr);
    const pid_t pid = fork();
    if (pid < 0)
        return -1;
    if (pid == 0) {
        if (mappedPages > 0) {
            // With 1000 pages of 4096 bytes mapped and 1048576 extra bytes, the limit is 4096000 +
            // 1048576 = 5144576 bytes.
            const rlim_t limit = rlim_t(mappedPages * (unsigned long long)sysconf(_SC_PAGESIZE) + extraBytes);
            const rlimit bound{limit, limit};
            setrlimit(RLIMIT_AS, &bound);
        }
        // alarm counts whole seconds, so the bound is rounded up: 1500 ms gives 2 s. A bound of 0
        // gives alarm(0), which sets no alarm.
        alarm(unsigned((boundMs + 999) / 1000));
        int result = kChildThrew;
        try {
            // Seven bits keep the result below 128, where the codes for signals begin. A result of
            // 127 would read as kChildThrew, hence the range of 0 to 126.
            result = fn() & 0x7F;
        } catch (...) {
            // Caught here: past this the child would go on as a second copy of the test run.
        }
        _exit(result);
    }
    int status = 0;
    // A signal handled in the parent can interrupt the wait; trying again keeps the child from
    // being left unreaped.
    while (waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR)
            return -1;
    }
    // A child ended by the alarm (SIGALRM, 14 on Linux) answers 142.
    if (WIFSIGNALED(status))
        return 128 + WTERMSIG(status);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string ShellQuote(const std::string& s)
{
    std::string out = "'";
    for (char c : s) {
        // Nothing can be escaped inside single quotes, so the quote closes, an escaped one follows
        // and a new quote opens: it's becomes 'it'\''s'.
        if (c == '\'')
            out += "'\\''";
        else
            out += c;
    }
    return out + "'";
}

std::string RunCommand(const std::string& command, int* exitCode)
{
    std::string out;
    FILE* p = popen(command.c_str(), "r");
    if (!p) {
        *exitCode = -1;
        return out;
    }
    char buf[4096];
    size_t n;
    // Read to the end before pclose, which closes the pipe and would cut off a command still
    // writing. Appending by count keeps zero bytes. Standard error is captured just where the
    // command redirects it.
    while ((n = fread(buf, 1, sizeof buf, p)) > 0)
        out.append(buf, n);
    int rc = pclose(p);
    *exitCode = WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
    return out;
}

TempDir::TempDir()
{
    // mkdtemp writes the chosen name over the X's, so this has to be a writable array.
    char tmpl[] = "/tmp/zvtest.XXXXXX";
    const char* p = mkdtemp(tmpl);
    // If no folder could be made the path is /tmp itself. The destructor's prefix test does not
    // match that, so the shared folder is not removed.
    m_path = p ? p : "/tmp";
}

TempDir::~TempDir()
{
    // Removed in this process: a shell and rm per folder cost more than many a test itself.
    if (m_path.rfind("/tmp/zvtest.", 0) == 0) {
        std::error_code error;
        // The overload with an error code reports a failed removal there instead of throwing out
        // of a destructor.
        std::filesystem::remove_all(m_path, error);
    }
}

SmallDisk::SmallDisk(long long bytes)
{
    int rc = -1;
    const std::string said = RunCommand("mount -t tmpfs -o size=" + std::to_string(bytes) + " zvtest-small-disk " +
                                            ShellQuote(m_folder.Path()) + " 2>&1",
                                        &rc);
    m_mounted = rc == 0;
    if (m_mounted)
        return;
    // The line that says why; the rest is util-linux's advice to read the kernel's log.
    std::istringstream lines(said);
    std::string first;
    while (std::getline(lines, first) && first.find_first_not_of(" \t") == std::string::npos) {
    }
    // If all lines were blank, find_first_not_of gives npos and the whole text is erased; below,
    // npos + 1 wraps to 0, so trimming an empty text is harmless.
    first.erase(0, first.find_first_not_of(" \t"));
    first.erase(first.find_last_not_of(" \t\r") + 1);
    m_why = "a small tmpfs could not be mounted (mount needs root): " + first;
}

SmallDisk::~SmallDisk()
{
    // Lazily: a file a stopped program still has open does not keep the folder from going.
    int rc = -1;
    // Runs before the member m_folder is destroyed, so the folder is unmounted by the time TempDir
    // removes it.
    if (m_mounted)
        RunCommand("umount -l " + ShellQuote(m_folder.Path()) + " 2>&1", &rc);
}

// Some literals are split before a letter e because a hex escape takes in all hex digits that
// follow: \x9F directly before e would be read as one longer escape.
const SNameOutsideAscii kNamesOutsideAscii[6] = {
    {"\u00e9", "jos\xC3\xA9", "jos\xE9"},
    {"\u20ac", "\xE2\x82\xAC-m\xC3\xBAsica", "\x80-m\xFAsica"},
    {"\u00df", "Stra\xC3\x9F" "e", "Stra\xDF" "e"},
    {"CJK letters", "\xE3\x83\x80\xE3\x82\xA6\xE3\x83\xB3\xE3\x83\xAD\xE3\x83\xBC\xE3\x83\x89",
     "\x81\xE3\x83\x80\x81\xE3\x82\xA6\x81\xE3\x83\xB3\x81\xE3\x83\xAD\x81\xE3\x83\xBC\x81\xE3\x83\x89"},
    {"\u00e9 and a CJK letter", "caf\xC3\xA9-\xE9\x9F\xB3", "caf\xE9-\x81\xE9\x9F\xB3"},
    {"Latin-1, no UTF-8", "caf\xE9-caf\xC3\xA9", "caf\x81\xED\xB3\xA9-caf\xE9"},
};

FileSizeLimit::FileSizeLimit(long long bytes)
{
    rlimit before{};
    getrlimit(RLIMIT_FSIZE, &before);
    // RLIM_INFINITY, all bits set on Linux, becomes -1 here and turns back into the same value in
    // the destructor.
    m_before[0] = (long long)before.rlim_cur;
    m_before[1] = (long long)before.rlim_max;
    // By default SIGXFSZ ends the process, so it is ignored before the limit is in force; the
    // destructor lifts the limit before it restores the handler.
    m_handler = std::signal(SIGXFSZ, SIG_IGN);
    // Lowers the soft limit alone: a process without privileges could not raise a lowered hard
    // limit again. Nested objects must end in reverse order, since each restores what it found.
    const rlimit limit{rlim_t(bytes), before.rlim_max};
    EXPECT_EQ(setrlimit(RLIMIT_FSIZE, &limit), 0) << std::strerror(errno);
}

FileSizeLimit::~FileSizeLimit()
{
    const rlimit before{rlim_t(m_before[0]), rlim_t(m_before[1])};
    setrlimit(RLIMIT_FSIZE, &before);
    std::signal(SIGXFSZ, m_handler);
}

std::u32string LettersOfText(const CString& text)
{
    std::u32string letters;
    // Steps by whole letters, not by units of the text, so the loop relies on LetterSizeAt
    // answering at least 1.
    for (int i = 0; i < text.GetLength(); i += LetterSizeAt(text, i))
        letters += LetterAt(text, i);
    return letters;
}

std::string RunPython(const std::string& script, const std::vector<std::string>& args)
{
    TempDir dir;
    std::string file = dir.File("script.py");
    {
        // The inner scope closes the stream, so the script is fully on disk before the interpreter
        // opens it.
        std::ofstream out(file);
        out << script;
    }
    std::string command = ShellQuote(ZV_PYTHON) + " " + ShellQuote(file);
    for (const std::string& a : args)
        command += " " + ShellQuote(a);
    int status = 0;
    std::string out = RunCommand(command, &status);
    // EXPECT records the failure and goes on, so the caller still gets whatever was printed.
    EXPECT_EQ(status, 0) << "python failed: " << command;
    return out;
}

// Asks whether the module is installed without importing it: importing numpy or scipy costs
// the interpreter several times its own start, and the test that asks imports it anyway.
bool HavePythonModule(const char* module)
{
    int status = 0;
    // sys.exit takes the comparison as a number: a missing module gives True and exit code 1, a
    // found one False and 0. The name goes into the Python code as it stands, so it must be a
    // plain module name.
    RunCommand(ShellQuote(ZV_PYTHON) + " -c " +
                   ShellQuote(std::string("import importlib.util, sys; sys.exit(importlib.util.find_spec('") +
                              module + "') is None)") +
                   " 2>/dev/null",
               &status);
    return status == 0;
}

bool HaveBinutils()
{
    int s1 = 0, s2 = 0;
    RunCommand("as --version >/dev/null 2>&1", &s1);
    RunCommand("objdump --version >/dev/null 2>&1", &s2);
    return s1 == 0 && s2 == 0;
}

std::vector<BYTE> GasAssemble(const std::string& intelLines, bool bits64)
{
    TempDir dir;
    std::string src = dir.File("in.s");
    std::string obj = dir.File("in.o");
    std::string bin = dir.File("in.bin");
    {
        std::ofstream out(src);
        out << ".intel_syntax noprefix\n" << (bits64 ? ".code64\n" : ".code32\n") << intelLines << "\n";
    }
    int status = 0;
    // The && runs objcopy only once as has succeeded, and both redirections bring either tool's
    // messages into the log. objcopy then strips the object file down to the raw bytes of .text.
    std::string log = RunCommand(std::string("as ") + (bits64 ? "--64" : "--32") + " -o " + ShellQuote(obj) + " " +
                                  ShellQuote(src) + " 2>&1 && objcopy -O binary -j .text " + ShellQuote(obj) +
                                  " " + ShellQuote(bin) + " 2>&1",
                              &status);
    EXPECT_EQ(status, 0) << "as failed:\n" << log << "\nfor:\n" << intelLines;
    // After a failed assembly there is no output file, and ReadAll answers an empty vector.
    return ReadAll(bin);
}

std::vector<std::string> ObjdumpIntel(const std::vector<BYTE>& bytes, bool bits64)
{
    TempDir dir;
    std::string bin = dir.File("code.bin");
    WriteAll(bin, bytes);
    int status = 0;
    std::string text =
        RunCommand(std::string("objdump -D -b binary -m ") + (bits64 ? "i386:x86-64" : "i386") + " -M intel " +
                       ShellQuote(bin) + " 2>&1",
                   &status);
    EXPECT_EQ(status, 0) << text;
    std::vector<std::string> lines;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        // "   0:\t0f 28 85 40 10 00 00 \tmovaps xmm0,XMMWORD PTR [ebp+0x1040]"
        size_t colon = line.find(':');
        // objdump's heading lines hold a colon but no tab, which tells them from instructions; the
        // offset must also be purely hexadecimal.
        if (colon == std::string::npos || line.find('\t') == std::string::npos)
            continue;
        std::string offset = line.substr(0, colon);
        size_t first = offset.find_first_not_of(' ');
        if (first == std::string::npos)
            continue;
        offset = offset.substr(first);
        if (offset.find_first_not_of("0123456789abcdef") != std::string::npos)
            continue;
        // The first tab ends the offset and the second ends the byte column, so the instruction's
        // text starts after the second.
        size_t tab2 = line.find('\t', line.find('\t') + 1);
        if (tab2 == std::string::npos)
            continue;  // continuation line of a long instruction's bytes
        std::string text2 = line.substr(tab2 + 1);
        std::string collapsed;
        bool space = false;
        for (char c : text2) {
            if (c == ' ' || c == '\t') {
                space = true;
                continue;
            }
            // A run of blanks is remembered and written as one space when the next character
            // comes, so leading and trailing blanks vanish: "mov    eax,ebx  " becomes "mov
            // eax,ebx".
            if (space && !collapsed.empty())
                collapsed += ' ';
            space = false;
            collapsed += c;
        }
        lines.push_back(offset + ": " + collapsed);
    }
    return lines;
}

std::vector<BYTE> ReadAll(const std::string& path)
{
    // A file that cannot be opened reads as empty, the same answer as for a file with no bytes.
    std::ifstream in(path, std::ios::binary);
    return std::vector<BYTE>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

void WriteAll(const std::string& path, const std::vector<BYTE>& bytes)
{
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

size_t PagesInMemory(const void* p, size_t bytes, size_t* pages)
{
    const uintptr_t page = uintptr_t(sysconf(_SC_PAGESIZE));
    // mincore needs a page-aligned start, so the range is widened to whole pages. With 4096-byte
    // pages, 2 bytes at 0x1FFF give 0x1000 to 0x3000: two pages.
    const uintptr_t start = uintptr_t(p) & ~(page - 1);
    const uintptr_t end = (uintptr_t(p) + bytes + page - 1) & ~(page - 1);
    std::vector<unsigned char> flags((end - start) / page);
    if (pages)
        *pages = flags.size();
    if (flags.empty())
        return 0;
    EXPECT_EQ(mincore(reinterpret_cast<void*>(start), end - start, flags.data()), 0) << std::strerror(errno);
    size_t in = 0;
    // mincore defines just the lowest bit of each answer byte; the others are masked off.
    for (unsigned char f : flags)
        in += f & 1;
    return in;
}

DWORD WordAt(const BYTE* p)
{
    DWORD d;
    // memcpy allows any alignment, where a cast pointer would not. Bytes 78 56 34 12 give
    // 0x12345678 on a little-endian machine.
    std::memcpy(&d, p, 4);
    return d;
}

std::string Hex(const std::vector<BYTE>& bytes)
{
    std::string out;
    // Room for a space, two digits and the terminating zero.
    char buf[4];
    for (size_t i = 0; i < bytes.size(); ++i) {
        std::snprintf(buf, sizeof buf, i ? " %02X" : "%02X", bytes[i]);
        out += buf;
    }
    return out;
}

std::string Hex(const std::string& bytes)
{
    return Hex(std::vector<BYTE>(bytes.begin(), bytes.end()));
}

int FindRow(const CStringArray& names, const char* name)
{
    for (int k = 0; k < names.GetSize(); ++k) {
        if (names[k] == name)
            return k;
    }
    return -1;
}

namespace {

// The process's hold on the JACK clients' lock file: how many holders, and the open file.
std::mutex g_jackClientsMutex;
int g_jackClientsHolders = 0;
int g_jackClientsFile = -1;

}  // namespace

JackClientsLock::JackClientsLock()
{
    std::lock_guard<std::mutex> lock(g_jackClientsMutex);
    // The first holder waits for the file lock with the mutex held, so other threads of the
    // process block here until it is won instead of going on unguarded.
    if (g_jackClientsHolders++ > 0)
        return;
    // In /tmp, which every process of the machine shares, and open to every user.
    g_jackClientsFile = open("/tmp/zv-test-jack-clients.lock", O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    if (g_jackClientsFile < 0)
        return;  // without the file the test runs unguarded, as before
    while (flock(g_jackClientsFile, LOCK_EX) != 0 && errno == EINTR) {
    }
}

JackClientsLock::~JackClientsLock()
{
    std::lock_guard<std::mutex> lock(g_jackClientsMutex);
    if (--g_jackClientsHolders > 0 || g_jackClientsFile < 0)
        return;
    // An flock belongs to the open file, so a descriptor inherited by another process would keep
    // it; O_CLOEXEC stops jackd and other started programs from doing so. The file stays in place,
    // since processes locking an old and a recreated file would not exclude each other.
    close(g_jackClientsFile);  // releases the lock
    g_jackClientsFile = -1;
}

JackDummyServer::JackDummyServer(int sampleRate, int bufferFrames, bool realtime)
{
    int exitCode = 0;
    RunCommand("command -v jackd >/dev/null 2>&1", &exitCode);
    if (exitCode != 0) {
        m_why = "jackd is not installed";
        // m_name is still empty here, which tells the destructor that there is no log or
        // environment to put back.
        return;
    }
    m_name = "zv-test-" + std::to_string(getpid());
    m_log = "/tmp/" + m_name + ".log";
    const std::string rate = std::to_string(sampleRate);
    const std::string frames = std::to_string(bufferFrames);
    const pid_t pid = fork();
    if (pid < 0)
        return;
    if (pid == 0) {
        // The child: jackd on the dummy backend, its output kept for Why().
        FILE* log = std::fopen(m_log.c_str(), "w");
        if (log) {
            dup2(fileno(log), 1);
            dup2(fileno(log), 2);
        }
        setenv("JACK_NO_AUDIO_RESERVATION", "1", 1);
        execlp("jackd", "jackd", realtime ? "-R" : "--no-realtime", "-n", m_name.c_str(), "-d", "dummy", "-r",
               rate.c_str(), "-p", frames.c_str(), static_cast<char*>(nullptr));
        // Reached when jackd could not be executed; _exit ends the forked copy without running the
        // test program's exit handlers.
        _exit(127);
    }
    m_pid = pid;
    // Copied before setenv, which may invalidate the pointer getenv gave.
    if (const char* previous = std::getenv("JACK_DEFAULT_SERVER")) {
        m_hadPrevious = true;
        m_previous = previous;
    }
    setenv("JACK_DEFAULT_SERVER", m_name.c_str(), 1);
    setenv("JACK_NO_START_SERVER", "1", 1);
    // Asked until it answers; a server that ended (it could not start) is not waited for.
    bool ended = false;
    WaitFor([&] {
        RunCommand(kBoundedJackTools + ("jack_lsp -s " + ShellQuote(m_name) + " >/dev/null 2>&1"), &exitCode);
        m_running = exitCode == 0;
        int status = 0;
        // WNOHANG looks without waiting and also reaps a jackd that has ended. m_pid then becomes
        // -1, so the destructor does not signal a process id that may have been reused.
        if (!m_running && waitpid(m_pid, &status, WNOHANG) == m_pid) {
            ended = true;
            m_pid = -1;
        }
        if (m_running || ended)
            return true;
        usleep(100000);
        return false;
    });
    if (!m_running) {
        // jackd's last words say why (for example "Too many servers already active": the
        // server registry of the machine is full).
        std::string last, before;
        std::ifstream in(m_log);
        // Keeps the last two lines that are not empty: A, B, C gives "B / C".
        for (std::string line; std::getline(in, line);) {
            if (!line.empty()) {
                before = last;
                last = line;
            }
        }
        if (!before.empty())
            last = before + " / " + last;
        m_why = "the JACK dummy server did not start" +
                (ended ? ": jackd said \"" + last + "\"" : " within " + std::to_string(kWaitBoundMs) + " ms");
    }
}

JackDummyServer::~JackDummyServer()
{
    if (m_pid > 0) {
        kill(m_pid, SIGTERM);
        int status = 0;
        // Waits until jackd has gone; m_clients is destroyed after this body, so the lock passes
        // on with the server already stopped.
        waitpid(m_pid, &status, 0);
    }
    if (m_name.empty())
        return;
    std::remove(m_log.c_str());
    if (m_hadPrevious)
        setenv("JACK_DEFAULT_SERVER", m_previous.c_str(), 1);
    else
        unsetenv("JACK_DEFAULT_SERVER");
}

}  // namespace zvtest
