/*
 * Moves strings, counts and raw bytes between memory and the archive's file. Each transfer ends in
 * Read or Write, which check the direction first, so a wrong-mode call throws before the file is
 * touched. Loading a string checks its length against the bytes left before allocating; ReadCount
 * leaves that check to its caller.
 */
#include "platform/Archive.h"

#include <string>
#include <vector>

#include "platform/Exceptions.h"

void CArchive::Read(void* buffer, UINT count)
{
    if (m_mode != load)
        throw CArchiveException(CArchiveException::writeOnly, "read from a storing archive");
    if (count == 0)
        return;
    if (m_pFile->Read(buffer, count) != count)
        throw CArchiveException(CArchiveException::endOfFile, "unexpected end of archive");
}

void CArchive::Write(const void* buffer, UINT count)
{
    if (m_mode != store)
        throw CArchiveException(CArchiveException::readOnly, "write to a loading archive");
    m_pFile->Write(buffer, count);
}

long long CArchive::BytesLeft() const
{
    long long left = m_pFile->GetLength() - m_pFile->GetPosition();
    return left < 0 ? 0 : left;
}

void CArchive::CheckCount(long long count, long long minItemBytes) const
{
    // Dividing avoids the overflow that multiplying a huge count could cause: with 10 bytes left
    // and 4-byte items, 10 / 4 gives 2, so a count of 3 is refused.
    if (count < 0 || (minItemBytes > 0 && count > BytesLeft() / minItemBytes))
        throw CArchiveException(CArchiveException::badCount,
                                "count " + std::to_string(count) + " exceeds the bytes left");
}

CArchive& CArchive::operator<<(const CString& s)
{
    DWORD length = DWORD(s.GetLength());
    // Length 0xFFFE must take the u32 form, since as a u16 it would read back as the wide marker.
    if (length < 0xFF) {
        *this << BYTE(length);
    } else if (length < 0xFFFE) {
        *this << BYTE(0xFF) << WORD(length);
    } else {
        *this << BYTE(0xFF) << WORD(0xFFFF) << unsigned(length);
    }
    Write(s.c_str(), length);
    return *this;
}

DWORD CArchive::ReadStringLength(bool& wide)
{
    wide = false;
    BYTE b;
    *this >> b;
    if (b < 0xFF)
        return b;
    WORD w;
    *this >> w;
    // After the marker the length starts over at its one-byte form, and a second 0xFFFE counts as
    // a plain length.
    if (w == 0xFFFE) {
        wide = true;
        *this >> b;
        if (b < 0xFF)
            return b;
        *this >> w;
    }
    if (w < 0xFFFF)
        return w;
    unsigned d;
    *this >> d;
    return d;
}

CArchive& CArchive::operator>>(CString& s)
{
    bool wide;
    DWORD length = ReadStringLength(wide);
    CheckCount(length, wide ? 2 : 1);
    if (wide) {
        std::vector<char16_t> units(length);
        for (DWORD i = 0; i < length; ++i) {
            WORD u;
            *this >> u;
            units[i] = char16_t(u);
        }
        s = Utf16ToAnsi(units.data(), units.size());
    } else {
        std::string text(length, '\0');
        Read(text.empty() ? nullptr : &text[0], length);
        s = CString(std::move(text));
    }
    return *this;
}

void CArchive::WriteCount(DWORD count)
{
    // Unlike string lengths, 0xFFFE is an ordinary count here; 0xFFFF is stored as FF FF, then FF
    // FF 00 00.
    if (count < 0xFFFF) {
        *this << WORD(count);
    } else {
        *this << WORD(0xFFFF) << unsigned(count);
    }
}

DWORD CArchive::ReadCount()
{
    WORD w;
    *this >> w;
    if (w != 0xFFFF)
        return w;
    unsigned d;
    *this >> d;
    return d;
}
