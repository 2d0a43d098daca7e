// The module archive appended to a program file. An exported application is a copy of the
// player with its module streams appended:
//
//   template bytes | entry data 0..n-1 | directory entry 0..n-1 | count n | "QRVZ"
//
// where each directory entry is { int32 offset, int32 size, name bytes (no terminator),
// int32 name length }, all little-endian, offsets absolute in the file. The reader walks the
// directory backwards from the end of the file, so it never needs the template's length.
// CModuleArchiveWriter builds such a file from a template; CEXEArchive finds the archive in
// a file and extracts the module entries (names ending in ".zve") into memory files.
#pragma once

#include <vector>

#include "platform/File.h"
#include "platform/String.h"
#include "platform/Types.h"

// Result codes of reader and writer; callers choose the message from them.
enum {
    ARCHIVE_OPEN_FAILED = 1000,     // opening the file for reading failed
    ARCHIVE_BAD_SIGNATURE = 1001,   // the last 4 bytes of the file are not "QRVZ"
    ARCHIVE_OK = 1002,
    ARCHIVE_COPY_FAILED = 1003,     // copying the template to the target failed
    ARCHIVE_NOTHING_TO_DO = 1004,   // the count read is 0, or the writer holds no entries
    ARCHIVE_TARGET_FAILED = 1005,   // the target could not be opened (or written) for writing
    ARCHIVE_REOPEN_FAILED = 1006,   // opening the file again to extract the entries failed
    ARCHIVE_BAD_DIRECTORY = 1007,   // count, name length, offset or size do not fit the file
};

// At most this many entries in one archive (the reader's table).
const int kMaxArchiveEntries = 256;
// Entry names are shorter than this many bytes.
const int kMaxArchiveNameLength = 1000;
// The name of the module entry of an exported application (a plug-in export uses "mod.vst").
extern const char* const kModuleEntryName;

// One directory entry in memory.
struct CArchiveEntry {
    CFile* m_pFile = nullptr;   // writer: the source of the entry's bytes (not owned)
    CString m_strName;
    LONG m_nSize = 0;           // bytes of the entry
    LONG m_nOffset = 0;         // writer: position of the data in the target; reader: as read

    void Clear() { *this = CArchiveEntry(); }
};

// The reader. Used once at start-up on the program file, on the GUI thread.
class CEXEArchive {
public:
    CEXEArchive();
    // Frees the table and the list's storage, not the memory files in it.
    ~CEXEArchive();
    CEXEArchive(const CEXEArchive&) = delete;
    CEXEArchive& operator=(const CEXEArchive&) = delete;

    // The module memory files of the archive appended to the file at path, the last ".zve"
    // entry of the directory first; empty when there is none. Shows "Invalid signature" when
    // the file carries no valid archive (and, in a line of its own, how a program with a
    // module is made when it ends in no archive's trailer at all: the bare player), "Nothing to
    // do" when it holds no entries, and the names of its entries when none is a module (each
    // box with the error icon). The caller owns the memory files; opening the same path again
    // on this reader answers the same files without reading the file again.
    std::vector<CMemFile*> Open(const CString& path);

    // Reads the directory of the file at path into the table and the count.
    int ReadDirectory(const CString& path);
    // The same on an open file (disk or memory); the file's position is left undefined.
    int ReadDirectory(CFile* file);
    // Reads the directory of the stored path again and extracts every module entry.
    int ExtractAll();
    // The same on an open file: reads its directory and extracts its module entries.
    int ExtractAll(CFile* file);
    // Reads entry k of the table from the open file; a module entry becomes a memory file
    // appended to the list. ARCHIVE_OK, or ARCHIVE_BAD_DIRECTORY when k is not in the table or
    // the file no longer holds the entry's bytes (nothing is appended then).
    int ExtractEntry(CFile* file, int k);
    // Empties the table and the list (without deleting its files) and clears the read flag.
    void Reset();

    int GetCount() const { return m_nCount; }
    // Entry k of the table; k outside 0 .. GetCount()-1 throws CIndexException.
    const CArchiveEntry& GetEntry(int k) const;
    // The memory files extracted so far (not owned by the reader).
    const std::vector<CMemFile*>& GetModuleFiles() const { return m_moduleFiles; }

private:
    CArchiveEntry m_entries[kMaxArchiveEntries];
    int m_nCount;
    std::vector<CMemFile*> m_moduleFiles;
    bool m_bRead;
    CString m_strPath;
};

// The writer: Reset, AddEntry for each entry, then ExportWithArchive. Export runs on the
// GUI thread.
class CModuleArchiveWriter {
public:
    CModuleArchiveWriter();
    CModuleArchiveWriter(const CModuleArchiveWriter&) = delete;
    CModuleArchiveWriter& operator=(const CModuleArchiveWriter&) = delete;

    // Clears all entries.
    void Reset();
    // 1 when added, 0 when refused (no file, a 257th entry, a name the reader would refuse,
    // a file of 2 GiB or more). The size is the file's length now; the bytes are read later
    // from the file's position then, so the caller rewinds the file first.
    int AddEntry(CFile* file, const CString& name);
    // Copies the template to the target and appends the archive: ARCHIVE_OK,
    // ARCHIVE_NOTHING_TO_DO (target untouched), ARCHIVE_COPY_FAILED or ARCHIVE_TARGET_FAILED.
    // Paths may use "\" separators.
    int ExportWithArchive(const CString& templatePath, const CString& targetPath);
    // Appends every entry's data and the directory at the target's position. False when
    // writing failed; the target then holds what was written so far.
    bool WriteArchive(CFile* target);

    int GetCount() const { return m_nCount; }
    // Entry k; k outside 0 .. GetCount()-1 throws CIndexException.
    const CArchiveEntry& GetEntry(int k) const;

private:
    CArchiveEntry m_entries[kMaxArchiveEntries];
    int m_nCount;
};
