#include "platform/FileSystem.h"

#include <dirent.h>
#include <fnmatch.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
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
