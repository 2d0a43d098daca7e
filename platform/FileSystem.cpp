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

// The most bytes a text file may hold: every byte may become two ("\n" -> "\r\n") and the text
// gains a final line end, and a text's length is an int.
constexpr size_t kMaxTextFileBytes = (size_t(INT_MAX) - 2) / 2;

// What a file that goes on past the size it had when it opened (it grows while it is read, or
// it is one of the kernel's files that say 0) is read in, bytes at a time.
constexpr size_t kGrowthBlock = 65536;

// Appends the whole of a regular file to *out, or answers false (leaving bytes of it there).
// The file's bytes are read straight into *out, in one read of the size it has when it opens
// where the system allows; room is reserved once for them and for the line ends EndLines adds
// to a text of lines of 16 bytes or more on average.
bool AppendRegularFile(const std::string& diskPath, std::string* out)
{
    struct stat st;
    CString why;
    const int fd = OpenRegularFile(diskPath, &st, &why);
    if (fd < 0)
        return false;
    bool ok = size_t(st.st_size) <= kMaxTextFileBytes;
    const size_t base = out->size();
    if (ok) {
        const size_t size = size_t(st.st_size);
        out->reserve(base + size + size / 16 + 2);
        out->resize(base + size);
    }
    size_t got = 0;  // bytes of the file in *out
    while (ok) {
        if (base + got == out->size()) {
            // Full: the file may go on. One byte past the bound is room enough to see that it does.
            const size_t room = std::min(kGrowthBlock, kMaxTextFileBytes + 1 - got);
            if (room == 0) {
                ok = false;  // larger than a text can hold, or grown past it while read
                break;
            }
            out->resize(base + got + room);
        }
        const ssize_t n = ::read(fd, &(*out)[base + got], out->size() - base - got);
        if (n == 0)
            break;
        if (n < 0) {
            ok = errno == EINTR;
            continue;
        }
        got += size_t(n);
    }
    ::close(fd);
    out->resize(base + got);
    return ok;
}

// The "\n" of text[0...length) that no "\r" precedes, sixteen bytes at a time: lines are short,
// and a search call for each would cost more than the compare of every byte. Each byte lane
// counts its matches (a compare gives -1) for at most 255 rounds before the lanes are summed.
size_t CountBareLineFeeds(const char* text, size_t length)
{
    if (length == 0)
        return 0;
    size_t count = text[0] == '\n';
    size_t k = 1;
    const __m128i lf = _mm_set1_epi8('\n');
    const __m128i cr = _mm_set1_epi8('\r');
    const __m128i zero = _mm_setzero_si128();
    __m128i sums = zero;  // two 64-bit sums
    while (k + 16 <= length) {
        __m128i lanes = zero;
        for (int round = 0; round < 255 && k + 16 <= length; ++round, k += 16) {
            const __m128i here = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + k));
            const __m128i before = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + k - 1));
            lanes = _mm_sub_epi8(lanes, _mm_andnot_si128(_mm_cmpeq_epi8(before, cr), _mm_cmpeq_epi8(here, lf)));
        }
        sums = _mm_add_epi64(sums, _mm_sad_epu8(lanes, zero));
    }
    count += size_t(_mm_cvtsi128_si64(sums)) + size_t(_mm_cvtsi128_si64(_mm_unpackhi_epi64(sums, sums)));
    for (; k < length; ++k)
        count += text[k] == '\n' && text[k - 1] != '\r';
    return count;
}

// The last "\n" of text[0...length), or null, sixteen bytes at a time from the end. Our own
// rather than memrchr: a sanitizer's memrchr looks at the whole range it is given on every
// call, which made a text's line ends cost the square of its lines under AddressSanitizer.
const char* FindLastLineFeed(const char* text, size_t length)
{
    const __m128i lf = _mm_set1_epi8('\n');
    while (length >= 16) {
        const __m128i lanes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + length - 16));
        const unsigned mask = unsigned(_mm_movemask_epi8(_mm_cmpeq_epi8(lanes, lf)));
        if (mask != 0)
            return text + length - 16 + (31 - __builtin_clz(mask));
        length -= 16;
    }
    while (length > 0)
        if (text[--length] == '\n')
            return text + length;
    return nullptr;
}

// Ends every line of the text from byte `from` of *s as a text-mode reader does, in place: a
// "\n" becomes "\r\n" unless a "\r" is before it already, and a text whose last byte is not
// "\n" gains "\r\n". The line ends to add are counted first; the text is then moved towards its
// end from the back, each line once, so the string holds the file's bytes and their line ends
// and nothing more. Only a text of lines too short for the room AppendRegularFile reserved is
// copied once more, into a string of its final size. False (*s unchanged) when the result
// would be longer than a text can be.
bool EndLines(std::string* s, size_t from)
{
    const size_t n = s->size();
    const char* data = s->data();
    const size_t added = CountBareLineFeeds(data + from, n - from);
    const bool tail = n > from && data[n - 1] != '\n';
    const size_t size = n + added + (tail ? 2 : 0);
    if (size > size_t(INT_MAX))
        return false;
    if (size > s->capacity()) {
        // A fresh string gets the capacity asked for exactly; reserve on *s would double it.
        std::string exact;
        exact.reserve(size);
        exact.append(*s);
        s->swap(exact);
    }
    s->resize(size);
    char* text = &(*s)[0];
    size_t src = n;     // the bytes before src are still where the file put them
    size_t dst = size;  // the bytes from dst on are final
    if (tail) {
        text[--dst] = '\n';
        text[--dst] = '\r';
    }
    // While dst is past src, a "\n" that needs its "\r" lies before src; from there on the text
    // is where it belongs.
    while (dst > src) {
        const char* found = FindLastLineFeed(text + from, src - from);
        if (!found)
            break;  // cannot be: every "\r" added above is owed to a "\n" before src
        const size_t lf = size_t(found - text);
        const bool cr = lf == from || text[lf - 1] != '\r';
        const size_t line = src - lf - 1;
        dst -= line;
        std::memmove(text + dst, text + lf + 1, line);
        text[--dst] = '\n';
        if (cr)
            text[--dst] = '\r';
        src = lf;
    }
    return true;
}

}  // namespace

bool ReadTextLines(const CString& path, CString* text)
{
    std::string& s = text->str();
    const size_t before = s.size();
    if (!AppendRegularFile(DiskPath(path), &s)) {
        s.resize(before);
        return false;
    }
    FileTextToAnsi(&s, before);
    if (!EndLines(&s, before)) {
        s.resize(before);
        return false;
    }
    return true;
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
