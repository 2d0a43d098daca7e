/*
 * Collects source and target paths in two zero-separated byte lists, then copies the files one by
 * one. AddPath packs the text, GetPaths unpacks it, and Copy works on the unpacked paths, so lists
 * and flags must be set before Copy runs. Copy leaves both lists filled.
 */
#include "model/export/FileOp.h"

#include <cstring>

#include "platform/FileSystem.h"

// A lone zero is the empty list, so AddPath can always subtract 1 from the size.
CFileOp::CFileOp() : m_from(1, '\0'), m_to(1, '\0') {}

void CFileOp::AddPath(EList list, const CString& path)
{
    // An empty path would read as the end of the list.
    if (path.IsEmpty())
        return;
    std::vector<char>& buffer = list == kFrom ? m_from : m_to;
    const size_t used = buffer.size() - 1;  // the list's closing zero is overwritten
    const size_t length = size_t(path.GetLength());
    // Adding "c" to "ab\0\0" gives used 3 and size 6: "ab\0c\0\0".
    buffer.resize(used + length + 2, '\0');
    std::memcpy(&buffer[used], path.c_str(), length);
    buffer[used + length] = '\0';
    buffer[used + length + 1] = '\0';
}

std::vector<CString> CFileOp::GetPaths(EList list) const
{
    const std::vector<char>& buffer = GetBuffer(list);
    std::vector<CString> paths;
    size_t k = 0;
    while (k < buffer.size() && buffer[k] != '\0') {
        paths.emplace_back(&buffer[k]);
        k += std::strlen(&buffer[k]) + 1;
    }
    return paths;
}

int CFileOp::Copy()
{
    m_anyOperationsAborted = FALSE;
    m_func = FO_COPY;
    std::vector<CString> from = GetPaths(kFrom);
    std::vector<CString> to = GetPaths(kTo);
    if (from.empty() || to.empty())
        return 1;
    const bool multi = (m_flags & FOF_MULTIDESTFILES) != 0;
    // Refusing unequal lists before anything is copied keeps to[k] in range below.
    if (multi && to.size() != from.size())
        return 1;
    int failures = 0;
    // A failed file does not stop the rest; it only turns the answer into 1.
    for (size_t k = 0; k < from.size(); ++k) {
        CString target = multi ? to[k] : to[0];
        if (IsDirectory(target)) {
            CString name = NativePath(from[k]);
            int slash = name.ReverseFind('/');
            target = JoinPath(target, slash >= 0 ? name.Mid(slash + 1) : name);
        }
        if (!CopyFileOver(from[k], target))
            ++failures;
    }
    return failures == 0 ? 0 : 1;
}
