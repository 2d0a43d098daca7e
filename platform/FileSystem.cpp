#include "platform/FileSystem.h"

#include <dirent.h>
#include <fcntl.h>
#include <fnmatch.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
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
    return ::stat(NativePath(path), &st) == 0;
}

bool IsDirectory(const CString& path)
{
    struct stat st;
    return ::stat(NativePath(path), &st) == 0 && S_ISDIR(st.st_mode);
}

bool MakeFolderPath(const CString& path)
{
    CString p = NativePath(path);
    if (IsDirectory(p))
        return true;
    for (int i = p.Find('/', 1); i >= 0; i = p.Find('/', i + 1)) {
        CString part = p.Left(i);
        if (!FileExists(part))
            ::mkdir(part, 0777);
    }
    ::mkdir(p, 0777);
    return false;
}

bool CopyFileOver(const CString& from, const CString& to)
{
    FILE* in = std::fopen(NativePath(from), "rb");
    if (!in)
        return false;
    FILE* out = std::fopen(NativePath(to), "wb");
    if (!out) {
        std::fclose(in);
        return false;
    }
    std::vector<char> buf(1 << 16);
    bool ok = true;
    for (;;) {
        size_t n = std::fread(buf.data(), 1, buf.size(), in);
        if (n == 0)
            break;
        if (std::fwrite(buf.data(), 1, n, out) != n) {
            ok = false;
            break;
        }
    }
    if (std::ferror(in))
        ok = false;
    std::fclose(in);
    if (std::fclose(out) != 0)
        ok = false;
    if (ok) {
        struct stat st;
        if (::stat(NativePath(from), &st) == 0)
            ::chmod(NativePath(to), st.st_mode & 07777);
    }
    return ok;
}

bool DeleteFileAt(const CString& path)
{
    return ::unlink(NativePath(path)) == 0;
}

CString GetProgramPath()
{
    std::vector<char> buf(4096);
    ssize_t n = ::readlink("/proc/self/exe", buf.data(), buf.size() - 1);
    if (n <= 0)
        return CString();
    return CString(buf.data(), int(n));
}

bool ListFolder(const CString& folder, const CString& pattern, CStringArray* names)
{
    DIR* dir = ::opendir(NativePath(folder).IsEmpty() ? "." : NativePath(folder).c_str());
    if (!dir)
        return false;
    while (struct dirent* e = ::readdir(dir)) {
        CString name(e->d_name);
        if (name == "." || name == "..")
            continue;
        if (::fnmatch(pattern.IsEmpty() ? "*" : pattern.c_str(), name, FNM_CASEFOLD) == 0)
            names->Add(name);
    }
    ::closedir(dir);
    return true;
}

std::string DiskPath(const CString& path)
{
    return AnsiToUtf8(NativePath(path));
}

namespace {

// The most bytes a text file may hold: every byte may become two ("\n" -> "\r\n") and the text
// gains a final line end, and a text's length is an int.
constexpr size_t kMaxTextFileBytes = (size_t(INT_MAX) - 2) / 2;

// The whole of a regular file, or false. Only a regular file is read: a folder holds no text,
// and a FIFO or a device (a terminal, /dev/zero) would keep the reader waiting or feed it
// without end. The path is looked at before the open, so that no FIFO or device is opened
// (an open of a FIFO waits for a writer), and what opened is looked at again (the path may
// have changed in between); the open does not wait either way.
bool ReadRegularFile(const std::string& diskPath, std::string* all)
{
    struct stat st;
    if (::stat(diskPath.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
        return false;
    const int fd = ::open(diskPath.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return false;
    bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && size_t(st.st_size) <= kMaxTextFileBytes;
    if (ok)
        all->reserve(size_t(st.st_size));
    char buffer[65536];
    while (ok) {
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got == 0)
            break;
        if (got < 0) {
            ok = errno == EINTR;
            continue;
        }
        // A file still growing while it is read stops at the bound like one that was larger.
        ok = all->size() + size_t(got) <= kMaxTextFileBytes;
        if (ok)
            all->append(buffer, size_t(got));
    }
    ::close(fd);
    return ok;
}

}  // namespace

bool ReadTextLines(const CString& path, CString* text)
{
    std::string all;
    if (!ReadRegularFile(DiskPath(path), &all))
        return false;
    std::string out;
    out.reserve(all.size() + all.size() / 16 + 2);
    size_t start = 0;
    while (start < all.size()) {
        size_t end = all.find('\n', start);
        const bool lineEnd = end != std::string::npos;
        if (!lineEnd)
            end = all.size();
        size_t stop = end;
        if (lineEnd && stop > start && all[stop - 1] == '\r')
            --stop;
        out.append(all, start, stop - start);
        out += "\r\n";
        start = end + 1;
    }
    *text += CString(out.c_str(), int(out.size()));
    return true;
}

namespace {

// Windows-1252 letters fold as the system's case-insensitive compare folds them.
unsigned char FoldCase(unsigned char c)
{
    if (c >= 'A' && c <= 'Z')
        return c + 32;
    if (c >= 0xC0 && c <= 0xDE && c != 0xD7)
        return c + 32;
    if (c == 0x8A || c == 0x8C || c == 0x8E)
        return c + 16;
    if (c == 0x9F)
        return 0xFF;
    return c;
}

bool Match(const unsigned char* n, const unsigned char* p)
{
    // Iterative wildcard match with one back-track point for the last "*".
    const unsigned char* star = nullptr;
    const unsigned char* resume = nullptr;
    while (*n) {
        if (*p == '*') {
            star = ++p;
            resume = n;
        } else if (*p && (*p == '?' || FoldCase(*p) == FoldCase(*n))) {
            ++p;
            ++n;
        } else if (star) {
            p = star;
            n = ++resume;
        } else {
            return false;
        }
    }
    while (*p == '*')
        ++p;
    return *p == 0;
}

}  // namespace

bool MatchesFilePattern(const CString& name, const CString& pattern)
{
    const auto* p = reinterpret_cast<const unsigned char*>(pattern.c_str());
    if (Match(reinterpret_cast<const unsigned char*>(name.c_str()), p))
        return true;
    // A name without an extension matches as though it ended with an empty one.
    if (name.Find('.') < 0) {
        const CString dotted = name + ".";
        return Match(reinterpret_cast<const unsigned char*>(dotted.c_str()), p);
    }
    return false;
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
    DIR* dir = ::opendir(AnsiToUtf8(folder).c_str());
    if (!dir)
        return false;
    while (struct dirent* e = ::readdir(dir)) {
        const CString name = Utf8ToAnsi(e->d_name);
        if (MatchesFilePattern(name, wildcard))
            names->Add(name);
    }
    ::closedir(dir);
    return true;
}
