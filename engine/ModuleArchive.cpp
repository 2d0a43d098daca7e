#include "engine/ModuleArchive.h"

#include <algorithm>
#include <climits>
#include <cstring>

#include "platform/Exceptions.h"
#include "platform/FileSystem.h"
#include "platform/MessageBox.h"

const char* const kModuleEntryName = "mod.zve";

namespace {

// Said after "Invalid signature" of a file that ends in no archive's trailer: one sentence, in
// a line of its own.
const char kNoArchiveText[] =
    "This program holds no module: a program that plays one is a copy of the player with a module appended to it, "
    "as ./scripts/run-demo makes the demo program and as the README's \"A program with a module of one's own\" "
    "shows.";

const char kTrailer[4] = {'Q', 'R', 'V', 'Z'};
// Entry bytes are copied from their source in chunks of this many bytes.
const UINT kCopyChunkBytes = 1000;

// Only entries whose names end exactly in ".zve" are module streams for this program.
bool IsModuleEntryName(const CString& name)
{
    return name.GetLength() >= 4 && name.Right(4) == ".zve";
}

// Reads count bytes at an absolute position; false when the file has fewer.
bool ReadAt(CFile* file, long long position, void* buffer, UINT count)
{
    file->Seek(position, CFile::begin);
    return file->Read(buffer, count) == count;
}

bool ReadInt32At(CFile* file, long long position, LONG* value)
{
    BYTE b[4];
    if (!ReadAt(file, position, b, 4))
        return false;
    *value = LONG(DWORD(b[0]) | DWORD(b[1]) << 8 | DWORD(b[2]) << 16 | DWORD(b[3]) << 24);
    return true;
}

const CArchiveEntry& EntryAt(const CArchiveEntry* entries, int count, int k)
{
    if (k < 0 || k >= count)
        throw CIndexException(k, count);
    return entries[k];
}

// What the user hears of an archive whose entries are all of other kinds (a plug-in's
// "mod.vst"): their names (the first five, each cut at 60 characters) and what a module's
// name is. Empty when an entry is named as a module (its bytes could not be read: the file
// changed meanwhile).
CString NoModuleText(const CArchiveEntry* entries, int count)
{
    const int kNamesShown = 5;
    const int kNameChars = 60;
    CString names;
    for (int k = 0; k < count; ++k) {
        if (IsModuleEntryName(entries[k].m_strName))
            return CString();
        if (k >= kNamesShown)
            continue;
        names += (k > 0 ? ", \"" : "\"") + ShortenedText(entries[k].m_strName, kNameChars) + "\"";
    }
    if (count > kNamesShown)
        names += FormatString(" and %d more", count - kNamesShown);
    return FormatString("The program holds no module the player can use: the archive appended to it holds %s "
                        "%s, and a module is an entry whose name ends in \".zve\".",
                        count == 1 ? "one entry," : FormatString("%d entries,", count).c_str(), names.c_str());
}

void WriteInt32(CFile* file, LONG value)
{
    const DWORD v = DWORD(value);
    const BYTE b[4] = {BYTE(v), BYTE(v >> 8), BYTE(v >> 16), BYTE(v >> 24)};
    file->Write(b, 4);
}

}  // namespace

// ---------------------------------------------------------------------------------------
// Reader

CEXEArchive::CEXEArchive() : m_nCount(0), m_bRead(false) {}

CEXEArchive::~CEXEArchive() = default;

const CArchiveEntry& CEXEArchive::GetEntry(int k) const
{
    return EntryAt(m_entries, m_nCount, k);
}

void CEXEArchive::Reset()
{
    for (CArchiveEntry& e : m_entries)
        e.Clear();
    m_nCount = 0;
    m_moduleFiles.clear();
    m_bRead = false;
}

std::vector<CMemFile*> CEXEArchive::Open(const CString& path)
{
    if (m_bRead && path == m_strPath)
        return m_moduleFiles;
    Reset();
    const int code = ReadDirectory(path);
    // A damaged directory is as unusable as a missing trailer: the user hears the same. A file
    // without the trailer (the bare player, nothing appended) is told what it lacks and how a
    // program with a module is made.
    if (code == ARCHIVE_BAD_SIGNATURE)
        ShowMessageBox(CString("Invalid signature\n") + kNoArchiveText, MB_OK | MB_ICONERROR);
    else if (code == ARCHIVE_BAD_DIRECTORY)
        ShowMessageBox("Invalid signature", MB_OK | MB_ICONERROR);
    else if (code == ARCHIVE_NOTHING_TO_DO)
        ShowMessageBox("Nothing to do", MB_OK | MB_ICONERROR);
    m_strPath = path;
    ExtractAll();  // a bad file fails again there and extracts nothing
    m_bRead = true;
    // Entries of other kinds only: the player would otherwise start empty without a word.
    if (code == ARCHIVE_OK && m_moduleFiles.empty()) {
        const CString text = NoModuleText(m_entries, m_nCount);
        if (!text.IsEmpty())
            ShowMessageBox(text, MB_OK | MB_ICONERROR);
    }
    return m_moduleFiles;
}

int CEXEArchive::ReadDirectory(const CString& path)
{
    Reset();
    CFile file;
    if (!file.Open(path, CFile::modeRead | CFile::shareDenyNone | CFile::typeBinary))
        return ARCHIVE_OPEN_FAILED;
    return ReadDirectory(&file);
}

int CEXEArchive::ReadDirectory(CFile* file)
{
    Reset();
    try {
        const long long length = file->GetLength();
        char trailer[4];
        if (length < 4 || !ReadAt(file, length - 4, trailer, 4) || std::memcmp(trailer, kTrailer, 4) != 0)
            return ARCHIVE_BAD_SIGNATURE;
        LONG count;
        if (length < 8 || !ReadInt32At(file, length - 8, &count))
            return ARCHIVE_BAD_DIRECTORY;
        if (count == 0)
            return ARCHIVE_NOTHING_TO_DO;
        // Count, name lengths, offsets and sizes come from the file: each is checked against
        // the table, the name buffer and the file's length before it is used, so a damaged
        // file can neither overrun the table nor make the reader allocate beyond the file.
        if (count < 0 || count > kMaxArchiveEntries)
            return ARCHIVE_BAD_DIRECTORY;
        long long d = 8;  // distance from the end of the file to the field read next
        for (int k = count - 1; k >= 0; --k) {
            LONG nameLength, size, offset;
            d += 4;
            if (d > length || !ReadInt32At(file, length - d, &nameLength) || nameLength < 0 ||
                nameLength >= kMaxArchiveNameLength) {
                Reset();
                return ARCHIVE_BAD_DIRECTORY;
            }
            char name[kMaxArchiveNameLength];
            d += nameLength;
            if (d > length || !ReadAt(file, length - d, name, UINT(nameLength))) {
                Reset();
                return ARCHIVE_BAD_DIRECTORY;
            }
            d += 4;
            const bool haveSize = d <= length && ReadInt32At(file, length - d, &size);
            d += 4;
            const bool haveOffset = d <= length && ReadInt32At(file, length - d, &offset);
            if (!haveSize || !haveOffset || size < 0 || offset < 0 ||
                (long long)offset + size > length) {
                Reset();
                return ARCHIVE_BAD_DIRECTORY;
            }
            CArchiveEntry& e = m_entries[k];
            e.m_strName = CString(name, nameLength);
            e.m_nSize = size;
            e.m_nOffset = offset;
        }
        m_nCount = count;
        return ARCHIVE_OK;
    } catch (const CFileException&) {
        Reset();
        return ARCHIVE_BAD_DIRECTORY;
    }
}

int CEXEArchive::ExtractAll()
{
    const int code = ReadDirectory(m_strPath);
    if (code != ARCHIVE_OK)
        return code;
    CFile file;
    if (!file.Open(m_strPath, CFile::modeRead | CFile::shareDenyNone | CFile::typeBinary))
        return ARCHIVE_REOPEN_FAILED;
    for (int k = m_nCount - 1; k >= 0; --k)
        ExtractEntry(&file, k);
    return ARCHIVE_OK;
}

int CEXEArchive::ExtractAll(CFile* file)
{
    const int code = ReadDirectory(file);
    if (code != ARCHIVE_OK)
        return code;
    for (int k = m_nCount - 1; k >= 0; --k)
        ExtractEntry(file, k);
    return ARCHIVE_OK;
}

int CEXEArchive::ExtractEntry(CFile* file, int k)
{
    if (k < 0 || k >= m_nCount)
        return ARCHIVE_BAD_DIRECTORY;
    const CArchiveEntry& e = m_entries[k];
    // Other entries (a plug-in's "mod.vst") are of no use to this program and are not read.
    if (!IsModuleEntryName(e.m_strName))
        return ARCHIVE_OK;
    try {
        // The directory was checked against the file when it was read; the file may have
        // been opened again since, so the bytes are allocated only when the file holds them.
        if ((long long)e.m_nOffset + e.m_nSize > file->GetLength())
            return ARCHIVE_BAD_DIRECTORY;
        std::vector<BYTE> buffer(size_t(e.m_nSize));
        if (!ReadAt(file, e.m_nOffset, buffer.data(), UINT(e.m_nSize)))
            return ARCHIVE_BAD_DIRECTORY;
        CMemFile* module = new CMemFile;
        module->Write(buffer.data(), UINT(buffer.size()));
        module->SeekToBegin();
        m_moduleFiles.push_back(module);
        return ARCHIVE_OK;
    } catch (const CFileException&) {
        return ARCHIVE_BAD_DIRECTORY;
    }
}

// ---------------------------------------------------------------------------------------
// Writer

CModuleArchiveWriter::CModuleArchiveWriter() : m_nCount(0) {}

const CArchiveEntry& CModuleArchiveWriter::GetEntry(int k) const
{
    return EntryAt(m_entries, m_nCount, k);
}

void CModuleArchiveWriter::Reset()
{
    for (CArchiveEntry& e : m_entries)
        e.Clear();
    m_nCount = 0;
}

int CModuleArchiveWriter::AddEntry(CFile* file, const CString& name)
{
    if (!file || m_nCount >= kMaxArchiveEntries)
        return 0;
    // What the reader refuses is not written: a long name or a size beyond 32-bit offsets.
    const long long length = file->GetLength();
    if (name.GetLength() >= kMaxArchiveNameLength || length > INT_MAX)
        return 0;
    CArchiveEntry& e = m_entries[m_nCount++];
    e.m_pFile = file;
    e.m_strName = name;
    e.m_nSize = LONG(length);
    e.m_nOffset = 0;
    return 1;
}

int CModuleArchiveWriter::ExportWithArchive(const CString& templatePath, const CString& targetPath)
{
    if (m_nCount < 1)
        return ARCHIVE_NOTHING_TO_DO;
    if (!CopyFileOver(templatePath, targetPath))
        return ARCHIVE_COPY_FAILED;
    CFile target;
    if (!target.Open(targetPath, CFile::modeWrite | CFile::modeNoTruncate | CFile::typeBinary))
        return ARCHIVE_TARGET_FAILED;
    bool written = false;
    try {
        target.SeekToEnd();
        written = WriteArchive(&target);
    } catch (const CFileException&) {
    }
    target.Close();
    // A target left incomplete is not reported as done (the caller shows nothing for it).
    return written ? ARCHIVE_OK : ARCHIVE_TARGET_FAILED;
}

bool CModuleArchiveWriter::WriteArchive(CFile* target)
{
    try {
        BYTE chunk[kCopyChunkBytes];
        for (int k = 0; k < m_nCount; ++k) {
            CArchiveEntry& e = m_entries[k];
            const long long offset = target->GetPosition();
            // Offsets and sizes are stored in 32 bits.
            if (offset + e.m_nSize > INT_MAX)
                return false;
            e.m_nOffset = LONG(offset);
            // A source that ends before its size (not rewound, or shortened since it was
            // added) must not stall the copy: the directory records the bytes copied.
            LONG copied = 0;
            while (copied < e.m_nSize) {
                const UINT want = UINT(std::min<LONG>(LONG(kCopyChunkBytes), e.m_nSize - copied));
                const UINT got = e.m_pFile->Read(chunk, want);
                if (got == 0)
                    break;
                target->Write(chunk, got);
                copied += LONG(got);
            }
            e.m_nSize = copied;
        }
        for (int k = 0; k < m_nCount; ++k) {
            const CArchiveEntry& e = m_entries[k];
            WriteInt32(target, e.m_nOffset);
            WriteInt32(target, e.m_nSize);
            target->Write(e.m_strName.c_str(), UINT(e.m_strName.GetLength()));
            WriteInt32(target, e.m_strName.GetLength());
        }
        WriteInt32(target, m_nCount);
        target->Write(kTrailer, 4);
        target->Flush();
        return true;
    } catch (const CFileException&) {
        return false;
    }
}
