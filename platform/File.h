// Files under the framework's model: CFile on disk and CMemFile in memory share one
// interface, so an archive reads and writes either.
#pragma once

#include <cstdio>
#include <vector>

#include "platform/Object.h"
#include "platform/String.h"
#include "platform/Types.h"

class CFile : public CObject {
public:
    enum OpenFlags {
        modeRead = 0x0000,
        modeWrite = 0x0001,
        modeReadWrite = 0x0002,
        shareDenyNone = 0x0040,
        modeCreate = 0x1000,
        modeNoTruncate = 0x2000,
        typeBinary = 0x8000,
    };
    enum SeekPosition { begin = 0, current = 1, end = 2 };

    CFile() = default;
    // Opens or throws CFileException (its text says why).
    CFile(const char* path, UINT flags);
    ~CFile() override;
    CFile(const CFile&) = delete;
    CFile& operator=(const CFile&) = delete;

    // Opens a disk file; false (and nothing open) on failure. The path is the program's
    // (DiskPath reaches the file). Only a regular file opens, or a missing one that modeCreate
    // makes: a FIFO, a folder or a device is refused at once, never waited on.
    virtual bool Open(const char* path, UINT flags);
    virtual void Close();
    virtual bool IsOpen() const { return m_fp != nullptr; }

    // Reads up to count bytes; answers the number read (0 at the end).
    virtual UINT Read(void* buffer, UINT count);
    // Writes count bytes or throws CFileException.
    virtual void Write(const void* buffer, UINT count);
    // Answers the new position; a position before the start throws CFileException.
    virtual long long Seek(long long offset, SeekPosition from);
    long long SeekToBegin() { return Seek(0, begin); }
    long long SeekToEnd() { return Seek(0, end); }
    virtual long long GetPosition() const;
    virtual long long GetLength() const;
    // Cuts or extends the file to length bytes; throws CFileException on failure.
    virtual void SetLength(UINT length);
    // Writes buffered bytes out; throws CFileException when they cannot be written (disk full).
    virtual void Flush();

    const CString& GetFilePath() const { return m_path; }

protected:
    FILE* m_fp = nullptr;
    CString m_path;

private:
    // Open, with *why saying what is at the path when it is no regular file, or why it did not
    // open (OpenRegularFile's words; empty for a missing file).
    bool OpenDisk(const char* path, UINT flags, CString* why);
};

// A growable file in memory, or a read-only view of a caller's buffer (Attach).
class CMemFile : public CFile {
public:
    CMemFile() = default;
    // Read-only view of size bytes at data; the caller keeps the buffer alive.
    CMemFile(const BYTE* data, UINT size) { Attach(data, size); }
    ~CMemFile() override = default;

    void Attach(const BYTE* data, UINT size);
    // Hands out the bytes written so far and empties the file.
    std::vector<BYTE> Detach();

    bool Open(const char*, UINT) override { return false; }
    void Close() override;
    bool IsOpen() const override { return true; }
    UINT Read(void* buffer, UINT count) override;
    void Write(const void* buffer, UINT count) override;
    long long Seek(long long offset, SeekPosition from) override;
    long long GetPosition() const override { return (long long)m_pos; }
    long long GetLength() const override { return (long long)Size(); }
    void Flush() override {}
    void SetLength(UINT length) override;

    // The file's bytes (valid until the next write).
    const BYTE* Data() const { return m_attached ? m_attached : m_data.data(); }
    size_t Size() const { return m_attached ? m_attachedSize : m_data.size(); }

private:
    std::vector<BYTE> m_data;
    const BYTE* m_attached = nullptr;
    size_t m_attachedSize = 0;
    size_t m_pos = 0;
};
