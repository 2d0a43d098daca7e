#include "platform/FileSystem.h"

#include <dirent.h>
#include <emmintrin.h>
#include <fcntl.h>
#include <locale.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

CString NativePath(const CString& path)
{
    CString p(path);
    p.Replace('\\', '/');
    return p;
}

CString JoinPath(const CString& folder, const CString& name)
{
    CString a = NativePath(folder);
    CString b = NativePath(name);
    if (a.IsEmpty())
        return b;
    a.TrimRight('/');
    b.TrimLeft('/');
    return a + "/" + b;
}

bool FileExists(const CString& path)
{
    struct stat st;
    return ::stat(DiskPath(path).c_str(), &st) == 0;
}

bool IsDirectory(const CString& path)
{
    struct stat st;
    return ::stat(DiskPath(path).c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool MakeFolderPath(const CString& path)
{
    const std::string p = DiskPath(path);
    struct stat st;
    if (::stat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode))
        return true;
    for (size_t i = p.find('/', 1); i != std::string::npos; i = p.find('/', i + 1)) {
        const std::string part = p.substr(0, i);
        if (::stat(part.c_str(), &st) != 0)
            ::mkdir(part.c_str(), 0777);
    }
    ::mkdir(p.c_str(), 0777);
    return false;
}

namespace {

// Writes all count bytes, going on after an interrupted or partial write.
bool WriteAll(int fd, const char* bytes, size_t count)
{
    while (count > 0) {
        const ssize_t n = ::write(fd, bytes, count);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        bytes += n;
        count -= size_t(n);
    }
    return true;
}

}  // namespace

bool CopyFileOver(const CString& from, const CString& to)
{
    struct stat st;
    CString why;
    const int in = OpenRegularFile(DiskPath(from), &st, &why);
    if (in < 0)
        return false;
    // Emptied only once it is known to be another file: a copy onto the file itself (the same
    // path, a symbolic or hard link to it) would empty the source before reading it.
    struct stat target;
    const int out = OpenRegularFile(DiskPath(to), O_WRONLY | O_CREAT, &target, &why);
    if (out < 0) {
        ::close(in);
        return false;
    }
    if ((target.st_dev == st.st_dev && target.st_ino == st.st_ino) || ::ftruncate(out, 0) != 0) {
        ::close(in);
        ::close(out);
        return false;
    }
    std::vector<char> buf(1 << 16);
    bool ok = true;
    for (;;) {
        const ssize_t n = ::read(in, buf.data(), buf.size());
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            ok = false;
        if (n <= 0)
            break;
        if (!WriteAll(out, buf.data(), size_t(n))) {
            ok = false;
            break;
        }
    }
    ::close(in);
    if (ok)
        ::fchmod(out, st.st_mode & 07777);
    if (::close(out) != 0)
        ok = false;
    return ok;
}

bool MoveFileOver(const CString& from, const CString& to)
{
    return ::rename(DiskPath(from).c_str(), DiskPath(to).c_str()) == 0;
}

bool DeleteFileAt(const CString& path)
{
    return ::unlink(DiskPath(path).c_str()) == 0;
}

CString GetProgramPath()
{
    std::vector<char> buf(4096);
    ssize_t n = ::readlink("/proc/self/exe", buf.data(), buf.size() - 1);
    if (n <= 0)
        return CString();
    return PathFromDisk(std::string(buf.data(), size_t(n)));
}

CString OwnProgramFile()
{
    return "/proc/self/exe";
}

CString HomeFolder()
{
    const char* home = std::getenv("HOME");
    return home && *home ? PathFromDisk(home) : CString();
}

CString MakeScratchFolder(const char* prefix)
{
    std::string pattern = std::string("/tmp/") + prefix + "XXXXXX";
    return ::mkdtemp(&pattern[0]) ? PathFromDisk(pattern) : CString();
}

bool MakeExecutable(const CString& path)
{
    return ::chmod(DiskPath(path).c_str(), 0755) == 0;
}

std::string DiskPath(const CString& path)
{
    std::string disk = AnsiOrUtf8ToUtf8(path);
    // ("\" is one byte in UTF-8, never part of another character's bytes.)
    std::replace(disk.begin(), disk.end(), '\\', '/');
    return disk;
}

CString PathFromDisk(const std::string& diskPath)
{
    return SystemToAnsi(diskPath);
}

CString SystemErrorText(int error)
{
    // The "C" locale's words: the toolkit sets the user's locale, whose words (in its own
    // encoding) would not fit the program's 8-bit texts.
    static const locale_t english = newlocale(LC_ALL_MASK, "C", locale_t(0));
    return english ? CString(strerror_l(error, english)) : FormatString("error %d", error);
}

namespace {

// What a path that is no regular file is, as a message says it after the path.
CString NotRegularWords(mode_t mode)
{
    if (S_ISDIR(mode))
        return "is a folder, not a regular file";
    if (S_ISFIFO(mode))
        return "is a FIFO (a named pipe), not a regular file";
    if (S_ISCHR(mode) || S_ISBLK(mode))
        return "is a device, not a regular file";
    if (S_ISSOCK(mode))
        return "is a socket, not a regular file";
    return "is not a regular file";
}

// Why a path could not be looked at or opened, for errno; empty when nothing is there (a
// missing file is no fault of a reader's), unless a write was to make it there.
CString FailureWords(int error, bool writing, bool creating)
{
    if ((error == ENOENT || error == ENOTDIR) && !creating)
        return CString();
    if (error == ELOOP)
        return "is a loop of symbolic links";
    return FormatString(writing ? "cannot be written (%s)" : "cannot be read (%s)", SystemErrorText(error).c_str());
}

}  // namespace

bool LookAtRegularFile(const std::string& diskPath, struct stat* st, CString* why)
{
    why->Empty();
    if (::stat(diskPath.c_str(), st) != 0) {
        *why = FailureWords(errno, false, false);
        std::memset(st, 0, sizeof *st);
        return false;
    }
    if (!S_ISREG(st->st_mode)) {
        *why = NotRegularWords(st->st_mode);
        return false;
    }
    return true;
}

int OpenRegularFile(const std::string& diskPath, struct stat* st, CString* why)
{
    return OpenRegularFile(diskPath, O_RDONLY, st, why);
}

int OpenRegularFile(const std::string& diskPath, int flags, struct stat* st, CString* why)
{
    const bool writing = (flags & O_ACCMODE) != O_RDONLY;
    const bool creating = (flags & O_CREAT) != 0;
    // What is there is looked at first: a FIFO is refused before an open could wait for its
    // other end. Nothing there is refused unless the open is to make the file.
    why->Empty();
    if (::stat(diskPath.c_str(), st) != 0) {
        const int error = errno;
        std::memset(st, 0, sizeof *st);
        if (!creating || error != ENOENT) {
            *why = FailureWords(error, writing, creating);
            errno = error;
            return -1;
        }
    } else if (!S_ISREG(st->st_mode)) {
        *why = NotRegularWords(st->st_mode);
        errno = 0;
        return -1;
    }
    // O_NONBLOCK: should a FIFO have taken the file's place since, the open does not wait for
    // its other end; a regular file's reads and writes ignore it.
    const int fd = ::open(diskPath.c_str(), flags | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0666);
    if (fd < 0) {
        const int error = errno;
        *why = FailureWords(error, writing, creating);
        errno = error;
        return -1;
    }
    const bool looked = ::fstat(fd, st) == 0;
    if (!looked || !S_ISREG(st->st_mode)) {
        const int error = looked ? 0 : errno;
        *why = error ? FailureWords(error, writing, creating) : NotRegularWords(st->st_mode);
        ::close(fd);
        errno = error;
        return -1;
    }
    return fd;
}

namespace {

// What a text file is read in, bytes at a time: pieces the cache holds while their letters and
// line ends are looked at, few enough for the calls to cost nothing beside the bytes.
constexpr size_t kReadPiece = size_t(128) << 10;

// What a read of a text file found: the length of its text as a text-mode reader makes it
// (CFileTextReader), its bytes and its last byte.
struct STextLook {
    CFileTextReader letters{true};
    size_t size = 0;
    size_t bytes = 0;
    char last = 0;

    void Look(const char* p, size_t n)
    {
        letters.Look(p, n);
        last = p[n - 1];
        bytes += n;
    }
    void End() { size = letters.EndLook(); }
    // The text's length, and a final line end where the file has none.
    size_t TextSize() const { return size + (size > 0 && last != '\n' ? 2 : 0); }
};

std::mutex g_textReadHookMutex;
TextReadHook g_textReadHook;

// A text file's bytes from its start, a piece at a time (kReadPiece bytes into a buffer): the
// file itself, or a copy of it held whole once it kept changing.
class CTextFileBytes {
public:
    CTextFileBytes(int fd, const std::string& diskPath, char* piece) : m_fd(fd), m_path(diskPath), m_piece(piece) {}

    // Hands every piece to take(bytes, n) until the end, or kMaxTextFileBytes + 1 bytes; false
    // when a read fails or take answers false. *changed: whether the file's size or times moved
    // while it was read (another program wrote it meanwhile); never for the copy.
    template <class Take>
    bool Read(const Take& take, bool* changed)
    {
        *changed = false;
        if (m_holding) {
            for (size_t i = 0; i < m_held.size(); i += kReadPiece) {
                if (!take(m_held.data() + i, std::min(kReadPiece, m_held.size() - i)))
                    return false;
            }
            return true;
        }
        struct stat before, after;
        const bool ok = Sweep(take, &before) && ::fstat(m_fd, &after) == 0;
        *changed = ok && !SameVersion(before, after);
        return ok;
    }
    // Reads the file once more, whole, into memory, as few reads of the system as it takes (one
    // where it does not grow meanwhile), so that as little time as may be passes between its
    // first byte and its last: the reads after it take that copy.
    bool Hold()
    {
        const TextReadHook hook = HookForRead();
        if (hook)
            hook(m_path, m_reads, 0);
        struct stat st;
        if (::fstat(m_fd, &st) != 0)
            return false;
        std::string& held = m_held;
        while (held.size() <= kMaxTextFileBytes) {
            // The size the file had and a piece more: a file that grew meanwhile comes in pieces
            // after, in room that doubles.
            const size_t left = size_t(st.st_size) > held.size() ? size_t(st.st_size) - held.size() : 0;
            const size_t want = std::min(left + kReadPiece, kMaxTextFileBytes + 1 - held.size());
            if (held.capacity() < held.size() + want)
                ReserveText(held, std::max(held.size() + want, 2 * held.size()));
            const size_t at = held.size();
            held.resize(at + want);
            const ssize_t n = ::pread(m_fd, held.data() + at, want, off_t(at));
            held.resize(at + (n > 0 ? size_t(n) : 0));
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0)
                return false;
            if (n == 0)
                break;
        }
        m_holding = true;
        return true;
    }
    bool Holding() const { return m_holding; }

private:
    // The hook for the read about to start, which counts it: none for the first.
    TextReadHook HookForRead()
    {
        if (++m_reads < 2)
            return nullptr;
        std::lock_guard<std::mutex> lock(g_textReadHookMutex);
        return g_textReadHook;
    }
    // The file from its start; *before gets its status as the read starts.
    template <class Take>
    bool Sweep(const Take& take, struct stat* before)
    {
        const TextReadHook hook = HookForRead();
        for (size_t got = 0; got <= kMaxTextFileBytes;) {
            if (hook)
                hook(m_path, m_reads, got);
            if (got == 0 && ::fstat(m_fd, before) != 0)
                return false;
            const ssize_t n = ::pread(m_fd, m_piece, std::min(kReadPiece, kMaxTextFileBytes + 1 - got), off_t(got));
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0)
                return false;
            if (n == 0)
                break;
            got += size_t(n);
            if (!take(m_piece, size_t(n)))
                return false;
        }
        return true;
    }
    // A write changes the size or the modification time, a change of the file's status the
    // change time; times are kept in nanoseconds where the file system keeps them.
    static bool SameVersion(const struct stat& a, const struct stat& b)
    {
        return a.st_size == b.st_size && a.st_mtim.tv_sec == b.st_mtim.tv_sec &&
               a.st_mtim.tv_nsec == b.st_mtim.tv_nsec && a.st_ctim.tv_sec == b.st_ctim.tv_sec &&
               a.st_ctim.tv_nsec == b.st_ctim.tv_nsec;
    }

    const int m_fd;
    const std::string& m_path;
    char* const m_piece;
    int m_reads = 0;  // of the file, so far
    bool m_holding = false;
    std::string m_held;
};

// How often a file is read, a look and a conversion each time, before it is held whole when it
// keeps changing.
constexpr int kMostRounds = 2;

// Appends the file's text to s (which held `start` bytes), in rounds of two reads: one looks at
// the file, the next converts the bytes it reads by the form the look found and tells whether
// they have that form themselves. The text stands once they have it and the file stayed as it
// was while they were read: the text is then what those very bytes make, however the file
// changed before (a file rewritten in place or emptied and written again in the other form is
// not read by the form of the version before; a /proc file, made anew at each read, is read to
// its end). Otherwise another round begins. The form is checked on the bytes themselves since a
// file's times move only with the file system's clock, in ticks of some milliseconds: a rewrite
// of the same size in the same tick leaves them as they were. The times tell what the form
// cannot: a rewrite during a read, whose bytes are then partly one version's and partly
// another's. After kMostRounds the file (a log being written, one rewritten without pause) is
// held whole, read at once, and its text made of that copy, which changes no more: its letters
// are decided on the very bytes converted.
bool AppendFileText(CTextFileBytes& file, std::string& s, size_t start)
{
    for (int round = 1;; ++round) {
        STextLook look;
        bool changed = false;
        if (!file.Read(
                [&look](const char* p, size_t n) {
                    look.Look(p, n);
                    return true;
                },
                &changed))
            return false;
        look.End();
        if (look.bytes > kMaxTextFileBytes || look.TextSize() > size_t(INT_MAX) - start)
            return false;
        const size_t size = start + look.TextSize();
        ReserveText(s, size);
        size_t bytes = 0;
        const bool ok = file.Read(
            [&](const char* p, size_t n) {
                look.letters.Append(&s, p, n);
                bytes += n;
                return s.size() <= size_t(INT_MAX);
            },
            &changed);
        const bool ownForm = look.letters.EndAppend(&s);
        if (s.size() > start && s.back() != '\n')
            s += "\r\n";
        if (!ok || bytes > kMaxTextFileBytes || s.size() > size_t(INT_MAX))
            return false;
        if (ownForm && !changed) {
            // A file that changed length between the reads: the room taken for the look's.
            if (s.size() != size && s.capacity() - s.size() > s.size() / 16 + 64)
                s.shrink_to_fit();
            return true;
        }
        s.resize(start);
        if (round >= kMostRounds && !file.Holding() && !file.Hold())
            return false;
    }
}

}  // namespace

void SetTextReadHook(TextReadHook hook)
{
    std::lock_guard<std::mutex> lock(g_textReadHookMutex);
    g_textReadHook = std::move(hook);
}

bool ReadTextLines(const CString& path, CString* text)
{
    const std::string diskPath = DiskPath(path);
    struct stat st;
    CString why;
    const int fd = OpenRegularFile(diskPath, &st, &why);
    if (fd < 0)
        return false;
    // A file larger than a text can come from is refused before any of it is read. A file that
    // gives no size (those of /proc say 0) is read as far as the limit.
    if (st.st_size > off_t(kMaxTextFileBytes)) {
        ::close(fd);
        return false;
    }
    // Read a piece at a time, a file on the disk would come in reads of the system's read-ahead,
    // far smaller than one read of the whole file takes: it is asked for whole at once.
    if (st.st_size > 0)
        ::posix_fadvise(fd, 0, st.st_size, POSIX_FADV_WILLNEED);
    const std::unique_ptr<char[]> buffer(new char[kReadPiece]);
    std::string& s = text->str();
    const size_t start = s.size();
    CTextFileBytes file(fd, diskPath, buffer.get());
    const bool ok = AppendFileText(file, s, start);
    ::close(fd);
    if (!ok)
        s.resize(start);
    return ok;
}

bool WriteTextFile(const CString& path, const CString& text)
{
    struct stat st;
    CString why;
    const int fd = OpenRegularFile(DiskPath(path), O_WRONLY | O_CREAT | O_TRUNC, &st, &why);
    if (fd < 0)
        return false;
    bool ok = PutFileText(text, [fd](const char* bytes, size_t n) { return WriteAll(fd, bytes, n); });
    if (::close(fd) != 0)
        ok = false;
    return ok;
}

namespace {

// A letter as a name search compares it: the Windows-1252 letters fold as the system's
// case-insensitive compare folds them (ASCII, the accented Latin-1 capitals, Š, Œ, Ž and Ÿ);
// every other letter, a kept one or a kept byte, stays itself.
char32_t FoldedLetter(char32_t u)
{
    if ((u >= 'A' && u <= 'Z') || (u >= 0xC0 && u <= 0xDE && u != 0xD7))
        return u + 32;
    if (u == 0x160 || u == 0x152 || u == 0x17D)  // Š Œ Ž
        return u + 1;
    if (u == 0x178)  // Ÿ
        return 0xFF;
    return u;
}

// The letters of a text, folded, into *letters: a kept letter or a kept byte is one letter.
void FoldLetters(const CString& s, std::u32string* letters)
{
    letters->clear();
    const char* chars = s.c_str();
    const int length = s.GetLength();
    for (int i = 0; i < length;) {
        char32_t letter = 0;
        i += LetterIn(chars, length, i, &letter);
        *letters += FoldedLetter(letter);
    }
}

// A pattern's letters, folded once for all the names it is matched against.
class CFilePattern {
public:
    explicit CFilePattern(const CString& pattern) { FoldLetters(pattern, &m_pattern); }
    bool Matches(const CString& name);

private:
    std::u32string m_pattern;
    std::u32string m_name;  // the name's letters, room kept from one name to the next
};

bool Match(const std::u32string& name, const std::u32string& pattern)
{
    // Iterative wildcard match with one back-track point for the last "*".
    size_t n = 0, p = 0;
    size_t star = std::u32string::npos, resume = 0;
    while (n < name.size()) {
        if (p < pattern.size() && pattern[p] == U'*') {
            star = ++p;
            resume = n;
        } else if (p < pattern.size() && (pattern[p] == U'?' || pattern[p] == name[n])) {
            ++p;
            ++n;
        } else if (star != std::u32string::npos) {
            p = star;
            n = ++resume;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == U'*')
        ++p;
    return p == pattern.size();
}

bool CFilePattern::Matches(const CString& name)
{
    FoldLetters(name, &m_name);
    if (Match(m_name, m_pattern))
        return true;
    // A name without an extension matches as though it ended with an empty one.
    if (m_name.find(U'.') == std::u32string::npos) {
        m_name += U'.';
        return Match(m_name, m_pattern);
    }
    return false;
}

// The entries of a folder (in the system's form) whose names match the pattern, "." and ".."
// only when dots is set.
bool ListMatchingNames(const std::string& diskFolder, const CString& pattern, bool dots, CStringArray* names)
{
    DIR* dir = ::opendir(diskFolder.c_str());
    if (!dir)
        return false;
    CFilePattern matcher(pattern);
    while (struct dirent* e = ::readdir(dir)) {
        const CString name = PathFromDisk(e->d_name);
        if (!dots && (name == "." || name == ".."))
            continue;
        if (matcher.Matches(name))
            names->Add(name);
    }
    ::closedir(dir);
    return true;
}

}  // namespace

bool MatchesFilePattern(const CString& name, const CString& pattern)
{
    return CFilePattern(pattern).Matches(name);
}

bool ListFolder(const CString& folder, const CString& pattern, CStringArray* names)
{
    return ListMatchingNames(folder.IsEmpty() ? std::string(".") : DiskPath(folder),
                             pattern.IsEmpty() ? CString("*") : pattern, false, names);
}

bool FindMatchingFiles(const CString& pattern, CStringArray* names)
{
    const CString native = NativePath(pattern);
    const int slash = native.ReverseFind('/');
    CString folder = slash < 0 ? CString(".") : native.Left(slash);
    if (slash == 0)
        folder = "/";
    const CString wildcard = slash < 0 ? native : native.Mid(slash + 1);
    if (wildcard.IsEmpty())
        return false;
    return ListMatchingNames(DiskPath(folder), wildcard, true, names);
}
