// CString: the system's 8-bit (Windows-1252) text with value semantics.
// Copies are independent, so MIDI, audio and worker threads may copy strings freely.
// Case folding is ASCII only and compares are byte-wise, whatever the process locale.
#pragma once

#include <cstdarg>
#include <string>

#include "platform/Types.h"

class CString {
public:
    CString() = default;
    CString(const char* s) : m_s(s ? s : "") {}
    CString(const char* s, int length) : m_s(s ? s : "", s && length > 0 ? size_t(length) : 0) {}
    CString(const std::string& s) : m_s(s) {}
    CString(std::string&& s) : m_s(std::move(s)) {}
    explicit CString(char ch, int repeat = 1) : m_s(repeat > 0 ? size_t(repeat) : 0, ch) {}

    int GetLength() const { return int(m_s.size()); }
    bool IsEmpty() const { return m_s.empty(); }
    void Empty() { m_s.clear(); }

    // Index outside 0..length-1 throws CIndexException.
    char GetAt(int i) const;
    void SetAt(int i, char ch);
    char operator[](int i) const { return GetAt(i); }

    operator const char*() const { return m_s.c_str(); }
    const char* c_str() const { return m_s.c_str(); }
    const std::string& str() const { return m_s; }
    std::string& str() { return m_s; }

    CString& operator=(const char* s) { m_s = s ? s : ""; return *this; }
    CString& operator=(char ch) { m_s.assign(1, ch); return *this; }
    CString& operator+=(const CString& s) { m_s += s.m_s; return *this; }
    CString& operator+=(const char* s) { if (s) m_s += s; return *this; }
    CString& operator+=(char ch) { m_s += ch; return *this; }

    int Compare(const char* s) const;          // byte-wise: <0, 0, >0
    int CompareNoCase(const char* s) const;    // ASCII case folded
    bool operator==(const CString& o) const { return m_s == o.m_s; }
    bool operator!=(const CString& o) const { return m_s != o.m_s; }
    bool operator<(const CString& o) const { return m_s < o.m_s; }

    CString Left(int count) const;
    CString Right(int count) const;
    CString Mid(int first) const;
    CString Mid(int first, int count) const;
    CString SpanIncluding(const char* set) const;
    CString SpanExcluding(const char* set) const;

    // Position of the first match at or after start, or -1.
    int Find(char ch, int start = 0) const;
    int Find(const char* sub, int start = 0) const;
    int FindOneOf(const char* set) const;
    int ReverseFind(char ch) const;

    CString& MakeUpper();
    CString& MakeLower();
    CString& MakeReverse();

    // White space is ' ', '\t', '\n', '\v', '\f', '\r'.
    CString& Trim();
    CString& TrimLeft();
    CString& TrimRight();
    CString& Trim(char ch);
    CString& TrimLeft(char ch);
    CString& TrimRight(char ch);
    CString& TrimLeft(const char* set);
    CString& TrimRight(const char* set);

    int Replace(char from, char to);                 // number replaced
    int Replace(const char* from, const char* to);   // number replaced; empty "from" does nothing
    int Remove(char ch);                             // number removed
    int Insert(int index, char ch);                  // new length
    int Insert(int index, const char* s);
    int Delete(int index, int count = 1);            // new length

    // printf with the original run time's texts in the "C" locale (see Format.h).
    void Format(const char* format, ...) __attribute__((format(printf, 2, 3)));
    void FormatV(const char* format, va_list args);
    void AppendFormat(const char* format, ...) __attribute__((format(printf, 2, 3)));

    // Raw access for code that fills a buffer; ReleaseBuffer cuts at the first NUL
    // (or at newLength when given).
    char* GetBuffer(int minLength);
    void ReleaseBuffer(int newLength = -1);

private:
    std::string m_s;
};

inline CString operator+(const CString& a, const CString& b) { CString r(a); r += b; return r; }
inline CString operator+(const CString& a, const char* b) { CString r(a); r += b; return r; }
inline CString operator+(const char* a, const CString& b) { CString r(a); r += b; return r; }
inline CString operator+(const CString& a, char b) { CString r(a); r += b; return r; }
inline CString operator+(char a, const CString& b) { CString r(a); r += b; return r; }
inline bool operator==(const CString& a, const char* b) { return a.Compare(b) == 0; }
inline bool operator==(const char* a, const CString& b) { return b.Compare(a) == 0; }
inline bool operator!=(const CString& a, const char* b) { return a.Compare(b) != 0; }
inline bool operator!=(const char* a, const CString& b) { return b.Compare(a) != 0; }

// printf-style text as a new string.
CString FormatString(const char* format, ...) __attribute__((format(printf, 1, 2)));

// A text as a message quotes it: the text itself when it has at most `most` letters (3 or more;
// LetterCount), else its first most - 3 letters and "...".
CString ShortenedText(const CString& text, int most);

// ----- letters the 8 bits lack -----
//
// A byte of a text is a Windows-1252 letter, as designs store them, with two exceptions that
// let a text keep what the desktop and the disk give it (a typed 日, a name on disk):
// - a well-formed UTF-8 sequence of two to four bytes is one letter, kept as it is: a letter
//   Windows-1252 lacks comes in as its UTF-8 and goes out again as the same letter;
// - the three bytes ED B2..B3 80..BF (the UTF-8 form of U+DC80..U+DCFF, which no well-formed
//   text holds) are one byte 0x80..0xFF of a name on disk that is no UTF-8 (an old Latin-1
//   name), kept so that the name reaches that very file again (PathFromDisk).
// What the rule cannot tell apart: Windows-1252 letters that happen to form UTF-8 (an accented
// capital followed by symbols of 0x80 to 0xBF: "Ã©" is read as "é") or a kept byte ("í²€"), as
// good as never a real text.
// The number of bytes (1 to 4) of the letter that starts at s[i]; 1 past the end.
int LetterSizeAt(const CString& s, int i);
// The letters of a text, each kept sequence counting one.
int LetterCount(const CString& s);
// The first `count` letters of a text (the whole text when it has no more): a text cut to a
// number of letters never ends in part of a kept sequence.
CString LeftLetters(const CString& s, int count);
// The byte 0x80..0xFF of a name on disk that the kept byte at s[i] stands for, else -1.
int KeptByteAt(const CString& s, int i);
// The letter that starts at s[i] in Unicode: a byte's Windows-1252 letter, a kept sequence's
// letter, a kept byte's U+DC80..U+DCFF (never a letter of a text from the desktop); 0 past the
// end. The next letter is at i + LetterSizeAt(s, i).
char32_t LetterAt(const CString& s, int i);
// A letter as a text, the inverse of LetterAt: a Windows-1252 letter as its byte, any other
// letter as its UTF-8 (kept), U+DC80..U+DCFF as its kept byte; "?" for what is no letter (a
// surrogate of UTF-16, a number past U+10FFFF).
CString LetterText(char32_t letter);
// UTF-8 for the desktop (a control, a box, a caption, a drawn text, the clipboard, the
// terminal): kept letters as they are, a kept byte as U+FFFD (the replacement character),
// every other byte its Windows-1252 letter.
std::string AnsiToUtf8(const CString& s);
// A desktop's or a file's UTF-8 as a text: a letter of Windows-1252 becomes its byte, any other
// well-formed letter is kept as its UTF-8; a byte that is no well-formed UTF-8 becomes '?'.
CString Utf8ToAnsi(const std::string& s);
// What the system names (a path, a folder's entry), as a text: as Utf8ToAnsi, except that a
// byte that is no well-formed UTF-8 becomes a kept byte, so that AnsiOrUtf8ToUtf8 gives the
// system's bytes back whatever they are.
CString SystemToAnsi(const std::string& s);
// A text as the system takes it, in UTF-8 (paths, a command line, a connect string): as
// AnsiToUtf8, except that a kept byte goes out as the byte it stands for.
std::string AnsiOrUtf8ToUtf8(const CString& s);
// UTF-16LE code units (from wide archive strings) to 8-bit text.
CString Utf16ToAnsi(const char16_t* s, size_t count);
