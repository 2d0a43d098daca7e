/*
 * Implements the out-of-line part of a string class held in one std::string, plus two free
 * functions that build new strings. Positions and lengths count bytes, except in ShortenedText,
 * which counts letters. Extracting methods return new strings, while the Make and Trim families
 * edit in place and return the object, so calls can be chained. Out-of-range positions are clamped
 * or answered with -1 or an empty string; GetAt and SetAt throw instead. Raw writing goes through
 * GetBuffer, then ReleaseBuffer, which settles the length.
 */
#include "platform/String.h"

#include <cstring>

#include "platform/Exceptions.h"
#include "platform/Format.h"

namespace {

// Bytes from 0x80 up fall outside the range tested and pass unchanged, so an accented letter keeps
// its case.
char AsciiUpper(char c) { return (c >= 'a' && c <= 'z') ? char(c - 'a' + 'A') : c; }
char AsciiLower(char c) { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c; }
bool IsSpace(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

}  // namespace

char CString::GetAt(int i) const
{
    if (i < 0 || size_t(i) >= m_s.size())
        throw CIndexException(i, (long long)m_s.size());
    return m_s[size_t(i)];
}

void CString::SetAt(int i, char ch)
{
    if (i < 0 || size_t(i) >= m_s.size())
        throw CIndexException(i, (long long)m_s.size());
    m_s[size_t(i)] = ch;
}

// Null compares as an empty string. strcmp stops at the first NUL, whereas operator== between two
// CStrings compares the full length, embedded NULs included.
int CString::Compare(const char* s) const
{
    int r = std::strcmp(m_s.c_str(), s ? s : "");
    return r < 0 ? -1 : (r > 0 ? 1 : 0);
}

int CString::CompareNoCase(const char* s) const
{
    // Unsigned bytes make 0xE9 sort after 'z'; as signed char it would be negative and sort before
    // every ASCII letter.
    const unsigned char* a = reinterpret_cast<const unsigned char*>(m_s.c_str());
    const unsigned char* b = reinterpret_cast<const unsigned char*>(s ? s : "");
    for (;; ++a, ++b) {
        unsigned char ca = (unsigned char)AsciiLower(char(*a));
        unsigned char cb = (unsigned char)AsciiLower(char(*b));
        if (ca != cb)
            return ca < cb ? -1 : 1;
        // Both bytes are equal here, so a zero means both strings ended together. A shorter string
        // has already lost above, its NUL being the smaller byte.
        if (ca == 0)
            return 0;
    }
}

// Cuts by bytes, so it can split a kept multi-byte letter; LeftLetters cuts between letters.
CString CString::Left(int count) const
{
    if (count <= 0)
        return CString();
    return CString(m_s.substr(0, size_t(count)));
}

CString CString::Right(int count) const
{
    if (count <= 0)
        return CString();
    if (size_t(count) >= m_s.size())
        return *this;
    return CString(m_s.substr(m_s.size() - size_t(count)));
}

CString CString::Mid(int first) const
{
    if (first < 0)
        first = 0;
    if (size_t(first) >= m_s.size())
        return CString();
    return CString(m_s.substr(size_t(first)));
}

CString CString::Mid(int first, int count) const
{
    // Moving a negative start to 0 leaves count as it was: Mid(-2, 3) of "abcdef" gives "abc".
    if (first < 0)
        first = 0;
    if (count <= 0 || size_t(first) >= m_s.size())
        return CString();
    return CString(m_s.substr(size_t(first), size_t(count)));
}

CString CString::SpanIncluding(const char* set) const
{
    return Left(int(std::strspn(m_s.c_str(), set ? set : "")));
}

// A null set excludes nothing, so the result runs to the first NUL; in SpanIncluding a null set
// gives an empty string.
CString CString::SpanExcluding(const char* set) const
{
    return Left(int(std::strcspn(m_s.c_str(), set ? set : "")));
}

int CString::Find(char ch, int start) const
{
    if (start < 0 || size_t(start) >= m_s.size())
        return -1;
    size_t p = m_s.find(ch, size_t(start));
    return p == std::string::npos ? -1 : int(p);
}

int CString::Find(const char* sub, int start) const
{
    // Unlike the char overload, start may equal the length: an empty sub is then found at the end.
    if (!sub || start < 0 || size_t(start) > m_s.size())
        return -1;
    size_t p = m_s.find(sub, size_t(start));
    return p == std::string::npos ? -1 : int(p);
}

int CString::FindOneOf(const char* set) const
{
    size_t p = m_s.find_first_of(set ? set : "");
    return p == std::string::npos ? -1 : int(p);
}

int CString::ReverseFind(char ch) const
{
    size_t p = m_s.rfind(ch);
    return p == std::string::npos ? -1 : int(p);
}

CString& CString::MakeUpper()
{
    for (char& c : m_s)
        c = AsciiUpper(c);
    return *this;
}

CString& CString::MakeLower()
{
    for (char& c : m_s)
        c = AsciiLower(c);
    return *this;
}

CString& CString::MakeReverse()
{
    m_s.assign(m_s.rbegin(), m_s.rend());
    return *this;
}

// Cutting the tail first leaves fewer bytes for the front erase to move.
CString& CString::Trim() { return TrimRight().TrimLeft(); }

CString& CString::TrimLeft()
{
    size_t i = 0;
    while (i < m_s.size() && IsSpace(m_s[i]))
        ++i;
    m_s.erase(0, i);
    return *this;
}

CString& CString::TrimRight()
{
    size_t n = m_s.size();
    while (n > 0 && IsSpace(m_s[n - 1]))
        --n;
    m_s.resize(n);
    return *this;
}

CString& CString::Trim(char ch) { return TrimRight(ch).TrimLeft(ch); }

CString& CString::TrimLeft(char ch)
{
    size_t i = 0;
    while (i < m_s.size() && m_s[i] == ch)
        ++i;
    m_s.erase(0, i);
    return *this;
}

CString& CString::TrimRight(char ch)
{
    size_t n = m_s.size();
    while (n > 0 && m_s[n - 1] == ch)
        --n;
    m_s.resize(n);
    return *this;
}

CString& CString::TrimLeft(const char* set)
{
    size_t p = m_s.find_first_not_of(set ? set : "");
    // npos means every byte is in the set, or the text is empty, so all of it goes. A null set
    // matches nothing and removes nothing.
    m_s.erase(0, p == std::string::npos ? m_s.size() : p);
    return *this;
}

CString& CString::TrimRight(const char* set)
{
    size_t p = m_s.find_last_not_of(set ? set : "");
    // p is the last byte to keep: "ab--" trimmed of "-" gives p = 1 and length 2.
    m_s.resize(p == std::string::npos ? 0 : p + 1);
    return *this;
}

int CString::Replace(char from, char to)
{
    int n = 0;
    for (char& c : m_s)
        if (c == from) {
            c = to;
            ++n;
        }
    return n;
}

// Matches are taken left to right without overlap, and inserted text is never searched again, so
// replacing "a" with "aa" ends. "aaa" with "aa" to "b": one match at 0, pos becomes 2, the rest
// "a" is appended, giving "ba" and 1.
int CString::Replace(const char* from, const char* to)
{
    if (!from || !*from)
        return 0;
    const size_t fromLen = std::strlen(from);
    const std::string repl = to ? to : "";
    int n = 0;
    std::string out;
    size_t pos = 0;
    for (;;) {
        size_t p = m_s.find(from, pos);
        if (p == std::string::npos)
            break;
        out.append(m_s, pos, p - pos);
        out += repl;
        pos = p + fromLen;
        ++n;
    }
    if (n) {
        out.append(m_s, pos, std::string::npos);
        m_s.swap(out);
    }
    return n;
}

int CString::Remove(char ch)
{
    size_t before = m_s.size();
    std::string out;
    out.reserve(before);
    for (char c : m_s)
        if (c != ch)
            out += c;
    m_s.swap(out);
    return int(before - m_s.size());
}

int CString::Insert(int index, char ch)
{
    if (index < 0)
        index = 0;
    if (size_t(index) > m_s.size())
        index = int(m_s.size());
    m_s.insert(size_t(index), 1, ch);
    return GetLength();
}

int CString::Insert(int index, const char* s)
{
    if (index < 0)
        index = 0;
    // An index past the end appends.
    if (size_t(index) > m_s.size())
        index = int(m_s.size());
    m_s.insert(size_t(index), s ? s : "");
    return GetLength();
}

int CString::Delete(int index, int count)
{
    if (index < 0)
        index = 0;
    // erase stops at the end by itself: Delete(1, 100) on "abcd" leaves "a" and returns 1.
    if (count > 0 && size_t(index) < m_s.size())
        m_s.erase(size_t(index), size_t(count));
    return GetLength();
}

void CString::Format(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    // The new text is complete before m_s changes, so an argument may point into this string's own
    // text.
    m_s = FormatToStd(format, args);
    va_end(args);
}

void CString::FormatV(const char* format, va_list args)
{
    m_s = FormatToStd(format, args);
}

void CString::AppendFormat(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    m_s += FormatToStd(format, args);
    va_end(args);
}

// Grows but never shrinks the text, padding with NULs that let ReleaseBuffer find where a shorter
// write ended. The pointer holds only until the string is next resized or reassigned.
char* CString::GetBuffer(int minLength)
{
    if (minLength > 0 && size_t(minLength) > m_s.size())
        m_s.resize(size_t(minLength));
    return &m_s[0];
}

void CString::ReleaseBuffer(int newLength)
{
    if (newLength < 0) {
        size_t n = std::strlen(m_s.c_str());
        // After GetBuffer(10) on an empty string and a write of "abc", the first NUL is at 3, so
        // the length becomes 3.
        m_s.resize(n);
    } else if (size_t(newLength) <= m_s.size()) {
        // A newLength beyond the current size is ignored and the length stays.
        m_s.resize(size_t(newLength));
    }
}

CString ShortenedText(const CString& text, int most)
{
    // The three dots count towards the limit: ten letters with most = 8 become five letters and
    // "...".
    return LetterCount(text) <= most ? text : LeftLetters(text, most - 3) + "...";
}

CString FormatString(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    CString r(FormatToStd(format, args));
    va_end(args);
    return r;
}
