// CArchive: the framework's byte format over a CFile (disk or memory).
// Little-endian 8/16/32/64-bit integers, 4-byte floats, 8-byte doubles; strings with a
// length prefix (below 255: one byte; else 0xFF and a u16 below 0xFFFE; else 0xFF, 0xFFFF
// and a u32), then the bytes without terminator. Reading also accepts the wide-string
// marker 0xFF 0xFFFE (then the length again, counting UTF-16LE units) and converts to 8-bit.
// Reading past the end throws CArchiveException(endOfFile); nothing is read out of bounds.
#pragma once

#include "platform/File.h"
#include "platform/String.h"
#include "platform/Types.h"

class CArchive {
public:
    enum Mode { store = 0, load = 1 };

    CArchive(CFile* file, Mode mode) : m_pFile(file), m_mode(mode) {}
    CArchive(const CArchive&) = delete;
    CArchive& operator=(const CArchive&) = delete;

    bool IsLoading() const { return m_mode == load; }
    bool IsStoring() const { return m_mode == store; }
    CFile* GetFile() const { return m_pFile; }
    void Flush() { m_pFile->Flush(); }
    void Close() { Flush(); }

    // Exactly count bytes or CArchiveException(endOfFile).
    void Read(void* buffer, UINT count);
    void Write(const void* buffer, UINT count);

    // Bytes between the read position and the end of the file.
    long long BytesLeft() const;
    // Refuses (CArchiveException(badCount)) a count read from a file when count items of at
    // least minItemBytes each cannot fit in the bytes left: a damaged file must not make
    // the reader allocate gigabytes.
    void CheckCount(long long count, long long minItemBytes = 1) const;

    CArchive& operator<<(BYTE v) { return Put(&v, 1); }
    CArchive& operator<<(char v) { return Put(&v, 1); }
    CArchive& operator<<(signed char v) { return Put(&v, 1); }
    CArchive& operator<<(WORD v) { return Put(&v, 2); }
    CArchive& operator<<(short v) { return Put(&v, 2); }
    CArchive& operator<<(int v) { return Put(&v, 4); }
    CArchive& operator<<(unsigned v) { return Put(&v, 4); }
    CArchive& operator<<(long long v) { return Put(&v, 8); }
    CArchive& operator<<(unsigned long long v) { return Put(&v, 8); }
    CArchive& operator<<(float v) { return Put(&v, 4); }
    CArchive& operator<<(double v) { return Put(&v, 8); }
    CArchive& operator<<(const CString& s);
    CArchive& operator<<(const char* s) { return *this << CString(s); }

    CArchive& operator>>(BYTE& v) { return Get(&v, 1); }
    CArchive& operator>>(char& v) { return Get(&v, 1); }
    CArchive& operator>>(signed char& v) { return Get(&v, 1); }
    CArchive& operator>>(WORD& v) { return Get(&v, 2); }
    CArchive& operator>>(short& v) { return Get(&v, 2); }
    CArchive& operator>>(int& v) { return Get(&v, 4); }
    CArchive& operator>>(unsigned& v) { return Get(&v, 4); }
    CArchive& operator>>(long long& v) { return Get(&v, 8); }
    CArchive& operator>>(unsigned long long& v) { return Get(&v, 8); }
    CArchive& operator>>(float& v) { return Get(&v, 4); }
    CArchive& operator>>(double& v) { return Get(&v, 8); }
    CArchive& operator>>(CString& s);

    // Element counts of object arrays: a u16 below 0xFFFF, else 0xFFFF and a u32.
    void WriteCount(DWORD count);
    DWORD ReadCount();

private:
    CArchive& Put(const void* p, UINT n) { Write(p, n); return *this; }
    CArchive& Get(void* p, UINT n) { Read(p, n); return *this; }
    // Length of a stored string; sets wide when the 16-bit marker announced UTF-16 units.
    DWORD ReadStringLength(bool& wide);

    CFile* m_pFile;
    Mode m_mode;
};
