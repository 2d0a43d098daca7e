// CString: the system's 8-bit (Windows-1252) text with value semantics.
// Copies are independent, so MIDI, audio and worker threads may copy strings freely.
// Case folding is ASCII only and compares are byte-wise, whatever the process locale.
#pragma once

#include <cstdarg>
#include <functional>
#include <string>
#include <vector>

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
// A byte of a text is a Windows-1252 letter, as designs store them, whatever bytes stand
// beside it. What a text takes in from the desktop and the disk that Windows-1252 has no byte
// for is kept in a form of its own, opened by the byte 0x81, which Windows-1252 leaves
// undefined, so that no Windows-1252 text can take it and nothing is ever guessed:
// - a letter Windows-1252 lacks (a typed 日, Ł, 🎹; U+0080..U+009F but the four C1 controls of
//   the other undefined bytes 8D, 8F, 90 and 9D, which are their bytes) is 0x81 followed by its
//   UTF-8: three to five bytes, one letter, which goes out again as that letter;
// - a byte 0x80..0xFF of a name on disk that is no UTF-8 (an old Latin-1 name) is 0x81
//   followed by the UTF-8 form of U+DC80..U+DCFF (ED B2..B3 80..BF): four bytes, one letter,
//   which goes back to the system as that byte, so that the name reaches that very file again
//   (PathFromDisk), and is shown as U+FFFD.
// A 0x81 not followed by such a form (a design's stray byte) is a byte like any other, shown
// as U+0081. Only these helpers read the form; every edge (controls, boxes, captions, drawn
// text, the clipboard, the choosers, names on disk, the settings, the database, MIDI port
// names, the web view, command lines) converts through them.
// The letter that starts at chars[i] of a run of `length` bytes (a line of an editor, which
// has no end mark of its own): its size in bytes (1, or 3 to 5 for a kept form), and the letter
// in Unicode into *letter when given; 1 and 0 outside the run.
int LetterIn(const char* chars, int length, int i, char32_t* letter = nullptr);
// The start of the letter that holds chars[i] (i itself at the start of a letter, and at or
// past the end). A kept form's bytes after its mark are all 0x80 and up, so the letters are
// read again from the nearest byte that surely starts one: the start, an ASCII byte or the
// byte after one, or a byte of 0xC0 and up that has no mark before it.
int LetterStartIn(const char* chars, int length, int i);
// The number of bytes (1, or 3 to 5) of the letter that starts at s[i]; 1 past the end.
int LetterSizeAt(const CString& s, int i);
// The letters of a text, each kept form counting one.
int LetterCount(const CString& s);
// The first `count` letters of a text (the whole text when it has no more): a text cut to a
// number of letters never ends in part of a kept form.
CString LeftLetters(const CString& s, int count);
// The byte position of the first place at or after byte `from` where `find` stands in the text
// as whole letters of the text, -1 when there is none or `find` is empty. A match never starts
// or ends inside a kept form: the bytes of a kept letter are Windows-1252 letters too ("日" is
// 0x81 then "æ—¥"), and a text holds none of them where it holds "日". The search goes on past
// such a place to the next, and takes time in proportion to the text, however many there are.
int FindLetters(const CString& text, const CString& find, int from = 0);
// The byte 0x80..0xFF of a name on disk that the kept byte at s[i] stands for, else -1.
int KeptByteAt(const CString& s, int i);
// The letter that starts at s[i] in Unicode: a byte's Windows-1252 letter, a kept letter, a
// kept byte's U+DC80..U+DCFF (never a letter of a text from the desktop); 0 past the end. The
// next letter is at i + LetterSizeAt(s, i).
char32_t LetterAt(const CString& s, int i);
// A letter as a text, the inverse of LetterAt: a Windows-1252 letter as its byte, any other
// letter in its kept form, U+DC80..U+DCFF as a kept byte; "?" for what is no letter (a
// surrogate of UTF-16, a number past U+10FFFF).
CString LetterText(char32_t letter);
// Whether a text holds no kept form: every byte is one Windows-1252 letter.
bool IsWindows1252Text(const CString& s);
// Whether a text holds a kept byte of a name that is no UTF-8.
bool HoldsKeptBytes(const CString& s);
// UTF-8 for the desktop (a control, a box, a caption, a drawn text, the clipboard, the
// terminal): every byte its Windows-1252 letter, kept letters as themselves, a kept byte as
// U+FFFD (the replacement character).
std::string AnsiToUtf8(const CString& s);
// A desktop's or a file's UTF-8 as a text: a letter of Windows-1252 becomes its byte, any other
// well-formed letter is kept; a byte that is no well-formed UTF-8 becomes '?'.
CString Utf8ToAnsi(const std::string& s);
// What the system names (a path, a folder's entry), as a text: as Utf8ToAnsi, except that a
// byte that is no well-formed UTF-8 becomes a kept byte, so that AnsiOrUtf8ToUtf8 gives the
// system's bytes back whatever they are.
CString SystemToAnsi(const std::string& s);
// A text as the system takes it, in UTF-8 (paths, a command line, a connect string): as
// AnsiToUtf8, except that a kept byte goes out as the byte it stands for.
std::string AnsiOrUtf8ToUtf8(const CString& s);
// Room for a text of `size` bytes in text, taken exactly (a string's own reserve may double
// it), in huge pages where the system gives them when asked and the text is large: fresh memory
// is paid for page by page when first touched, and a text of many megabytes (a paste, a file)
// otherwise spends more time on its pages than on its letters. Nothing where text has the room.
void ReserveText(std::string& text, size_t size);

// ----- text files -----
//
// "Text Save" writes a text so that "Text Load" gives that very text back, and "Text Load"
// reads a file another program wrote as the letters it holds, deciding for the file as a whole:
// - a file that opens with the byte order mark EF BB BF is UTF-8 after it, a byte that is no
//   UTF-8 being a kept byte (a listing of names that are no UTF-8 comes back as those names);
// - a file of UTF-8 throughout that holds a letter beyond ASCII which a Windows-1252 text does
//   not make by accident is UTF-8, whatever else it holds ("日本", "Łódź", "„Gruß“", "Bakı
//   şəhəri", "/ʃə/ ça va"); the letters made by accident, where an accented capital or ß stands
//   before a symbol, a quote or a no-break space ("CAFÉ…" is C9 85, the UTF-8 of "Ʌ"), are the
//   C1 control characters and the letters of U+0240..U+02AF and U+0700..U+07FF, all of two
//   bytes; any other letter beyond ASCII (of two bytes outside those ranges, of three or four)
//   is one a Windows-1252 text hardly makes but where it holds another text's UTF-8 read as
//   Windows-1252 ("Ã©"), and one a real text of nearly any language holds (ı, ş, ç, é, 日);
// - any other file (a Windows program's "« café » | „Gruß“ | CAFÉ…", one whose only letters
//   beyond ASCII are such accidents, ASCII) is its bytes.
// A text Windows-1252 holds whole is written as its bytes where they read back as themselves;
// else (a kept form, or Windows-1252 bytes that read as UTF-8 of other letters: "Ã©", "Fuß» Ã©")
// in UTF-8, after the byte order mark where the UTF-8 alone would not read back as itself: where
// its only letters beyond ASCII are ones taken for an accident ("/ʃə/", a pasted U+0085, N'Ko, a
// design's stray 0x81 as U+0081, which comes back in its kept form), where it opens with U+FEFF,
// and where it holds a kept byte (written as its own byte, as ls writes the name). A text whose
// kept bytes would run together into a letter (parts of two such names joined) is written as its
// own bytes.

// How a text file holds a text's letters: as "Text Load" reads a file, and as "Text Save" writes
// a text.
enum class EFileForm {
    Bytes,       // the text's own bytes, read as Windows-1252
    Utf8,        // UTF-8, read as such for being UTF-8 throughout with a letter of a real text
    MarkedUtf8,  // the byte order mark, then UTF-8
};

// A text as a text file holds it ("Text Save"), handed to put in pieces in order: the text's own
// bytes in one piece, or UTF-8 in pieces of up to 256 KiB, the byte order mark first where it is
// wanted. Answers false as soon as put does (a write that failed), true once every piece went.
bool PutFileText(const CString& s, const std::function<bool(const char*, size_t)>& put);
// The same bytes in one string.
std::string AnsiToFileText(const CString& s);

// A text file's bytes as a text ("Text Load"), read in two passes over the file in pieces of any
// size, each a buffer's worth: the file is looked at, then read again and its letters appended,
// so that the text is made at its size at once and the file is never held whole beside it. A
// letter a piece's end cuts is carried to the next piece (three bytes at most). The form is the
// first pass's: the second converts by it whatever bytes it is given, and tells whether those
// bytes have that form themselves (a file another program rewrote between the passes may not:
// its bytes were then converted by another version's form).
class CFileTextReader {
public:
    // textLines: the file's lines end as a text-mode reader ends them: the second pass writes
    // "\r\n" for a "\n" that no "\r" precedes, and the first pass's length counts the "\r"s.
    explicit CFileTextReader(bool textLines = false);
    CFileTextReader(const CFileTextReader&) = delete;
    CFileTextReader& operator=(const CFileTextReader&) = delete;

    // The first pass, piece by piece, then its end: answers the length of the text the file
    // makes (its letters, and the "\r"s of textLines).
    void Look(const char* bytes, size_t n);
    size_t EndLook();
    // After the first pass: how the file holds its letters.
    EFileForm Form() const;
    // The second pass: the file's bytes again from its start, in pieces of any size, their
    // letters appended to *text; then its end (the bytes of a letter the file's end cuts), which
    // answers whether the second pass's bytes have the first pass's form. Nothing of the first
    // pass's bytes is taken for the second's: UTF-8 is checked letter by letter as it is
    // converted (in runs of a vector's bytes, which cost next to nothing beside the conversion),
    // and bytes taken as they are are looked at again until their form is decided: once a byte
    // that is no UTF-8 was seen nothing more is to be learnt, and a piece of ASCII after whole
    // letters tells nothing.
    void Append(std::string* text, const char* bytes, size_t n);
    bool EndAppend(std::string* text);

private:
    // What a pass has seen of the file's bytes so far.
    struct SSight {
        bool marked = false;  // it opens with the byte order mark
        bool utf8 = true;     // UTF-8 throughout
        bool real = false;    // a letter beyond ASCII that no Windows-1252 text makes by accident
        EFileForm Form() const;
        bool Decided() const;  // no byte further on changes the form
    };
    // Where a pass stands between two pieces.
    struct SStand {
        SSight sight;
        unsigned char carry[3] = {};  // bytes whose letters wait for the next piece
        unsigned char carried = 0;
        bool started = false;  // the pass has taken the file's first three bytes
    };
    // A piece of either pass (the file's end after the last: none, `last`).
    void LookPiece(const unsigned char* p, size_t n, bool last);
    void AppendPiece(std::string* text, const unsigned char* p, size_t n, bool last);
    // The second pass's look at a piece of bytes taken as they are (`ascii`: all of them ASCII).
    void LookAgain(const unsigned char* p, size_t n, bool ascii);
    template <class Letters>
    void Walk(const unsigned char* p, size_t n, bool last, const Letters& letters);
    template <class Letters>
    void Carry(const unsigned char* p, size_t next, size_t n, const Letters& letters);

    const bool m_textLines;
    bool m_looked = false;  // the first pass has ended: the form stands
    SStand m_stand;         // the pass's
    SSight m_first;         // the first pass's: the form
    size_t m_size = 0;      // the text's length so far were it UTF-8
    size_t m_seen = 0;      // the file's bytes so far
    size_t m_lineEnds = 0;  // the "\r"s textLines adds
    unsigned char m_last = 0;  // the pass's last byte so far, for the line ends
};
// The same for a file's bytes held whole in *s, in place where nothing changes.
void FileTextToAnsi(std::string* s);
// UTF-16LE code units (from wide archive strings) to 8-bit text.
CString Utf16ToAnsi(const char16_t* s, size_t count);

// How the conversions and the text-file reader take letters: one by one, which is the plain
// reading of the rules, or in runs of many letters, sixteen bytes at a time (SSE2, which every
// x86-64 processor has) or thirty-two (AVX2). They take the runs of the processor's best by
// default.
enum class ELetterRuns { OneByOne, Sse2, Avx2 };
// For tests: takes letters so, or as by default (nullptr). Answers false, changing nothing, where
// the processor lacks the instructions.
bool SetLetterRuns(const ELetterRuns* runs);
// The processor's best.
ELetterRuns BestLetterRuns();
