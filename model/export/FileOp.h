// CFileOp: the silent file copy of the export path. It collects the "from" and "to" paths
// as lists of zero-terminated paths ended by an extra zero, the way the platform's shell copy
// takes them, and copies.
//
// Threads: GUI thread.
#pragma once

#include <vector>

#include "platform/String.h"
#include "platform/Types.h"

// Operation flags (the shell's values).
enum : WORD {
    FOF_MULTIDESTFILES = 0x0001,   // the "to" list names one target per "from" path
    FOF_SILENT = 0x0004,
    FOF_NOCONFIRMATION = 0x0010,
    FOF_FILESONLY = 0x0080,
};
// Operation kinds.
enum : UINT { FO_MOVE = 1, FO_COPY = 2, FO_DELETE = 3, FO_RENAME = 4 };

class CFileOp {
public:
    enum EList { kFrom, kTo };

    CFileOp();

    // Appends a path to the list; the buffer grows to the used length plus the path plus two,
    // keeping the text. An empty path is ignored (it would end the list).
    void AddPath(EList list, const CString& path);
    void SetFlags(WORD flags) { m_flags = flags; }
    // Clears the aborted flag and copies: each "from" path to its own target with
    // FOF_MULTIDESTFILES, else to the one "to" path; a target that is a folder receives the
    // file under its own name. Existing files are replaced without asking. Answers 0 when
    // every file was copied, else a non-zero code.
    int Copy();

    // The paths of a list, in order.
    std::vector<CString> GetPaths(EList list) const;
    // The list's bytes as the shell reads them: each path and its zero, then one more zero.
    const std::vector<char>& GetBuffer(EList list) const { return list == kFrom ? m_from : m_to; }

    UINT m_func = 0;               // FO_COPY once Copy has run
    WORD m_flags = 0;
    BOOL m_anyOperationsAborted = FALSE;

private:
    std::vector<char> m_from;      // "a\0b\0\0"
    std::vector<char> m_to;
};
