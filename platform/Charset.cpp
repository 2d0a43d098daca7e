#include "platform/String.h"

#include <cstdint>
#include <cstring>

#include <sys/mman.h>

namespace {

// The mark that opens a kept letter (String.h, "letters the 8 bits lack").
constexpr unsigned char kKeepMark = 0x81;

// Unicode of the bytes 0x80 to 0x9F in Windows-1252; the five undefined bytes keep their C1 value.
const char16_t kHigh[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

// The UTF-8 of every byte's letter, for the desktop: up to three bytes and their count.
struct SByteUtf8 {
    unsigned char bytes[3];
    unsigned char size;
};

struct SByteTable {
    SByteUtf8 utf8[256];
    SByteTable()
    {
        for (int b = 0; b < 256; ++b) {
            const char32_t u = b >= 0x80 && b < 0xA0 ? kHigh[b - 0x80] : char32_t(b);
            SByteUtf8& e = utf8[b];
            if (u < 0x80) {
                e = {{(unsigned char)u, 0, 0}, 1};
            } else if (u < 0x800) {
                e = {{(unsigned char)(0xC0 | (u >> 6)), (unsigned char)(0x80 | (u & 0x3F)), 0}, 2};
            } else {
                e = {{(unsigned char)(0xE0 | (u >> 12)), (unsigned char)(0x80 | ((u >> 6) & 0x3F)),
                      (unsigned char)(0x80 | (u & 0x3F))},
                     3};
            }
        }
    }
};

const SByteTable& ByteTable()
{
    static const SByteTable table;
    return table;
}

char32_t ByteToUnicode(unsigned char b)
{
    if (b >= 0x80 && b < 0xA0)
        return kHigh[b - 0x80];
    return b;
}

// The byte of a letter that has one of its own, else -1: ASCII, U+00A0..U+00FF, the 27 letters
// of 0x80..0x9F, and the C1 controls of the four undefined bytes that are no mark. U+0081 has
// none: its byte is the mark, and a mark standing alone would run into what follows it.
int ByteOfLetter(char32_t u)
{
    if (u < 0x80 || (u >= 0xA0 && u <= 0xFF))
        return int(u);
    if (u > 0x2122)
        return -1;
    switch (u) {
    case 0x008D: return 0x8D;
    case 0x008F: return 0x8F;
    case 0x0090: return 0x90;
    case 0x009D: return 0x9D;
    case 0x0152: return 0x8C;
    case 0x0153: return 0x9C;
    case 0x0160: return 0x8A;
    case 0x0161: return 0x9A;
    case 0x0178: return 0x9F;
    case 0x017D: return 0x8E;
    case 0x017E: return 0x9E;
    case 0x0192: return 0x83;
    case 0x02C6: return 0x88;
    case 0x02DC: return 0x98;
    case 0x2013: return 0x96;
    case 0x2014: return 0x97;
    case 0x2018: return 0x91;
    case 0x2019: return 0x92;
    case 0x201A: return 0x82;
    case 0x201C: return 0x93;
    case 0x201D: return 0x94;
    case 0x201E: return 0x84;
    case 0x2020: return 0x86;
    case 0x2021: return 0x87;
    case 0x2022: return 0x95;
    case 0x2026: return 0x85;
    case 0x2030: return 0x89;
    case 0x2039: return 0x8B;
    case 0x203A: return 0x9B;
    case 0x20AC: return 0x80;
    case 0x2122: return 0x99;
    default: return -1;
    }
}

// The UTF-8 of a letter (U+DC80..U+DCFF too) into out, which has room for 4 bytes; its size.
size_t PutUtf8(char* out, char32_t u)
{
    if (u < 0x80) {
        out[0] = char(u);
        return 1;
    }
    if (u < 0x800) {
        out[0] = char(0xC0 | (u >> 6));
        out[1] = char(0x80 | (u & 0x3F));
        return 2;
    }
    if (u < 0x10000) {
        out[0] = char(0xE0 | (u >> 12));
        out[1] = char(0x80 | ((u >> 6) & 0x3F));
        out[2] = char(0x80 | (u & 0x3F));
        return 3;
    }
    out[0] = char(0xF0 | (u >> 18));
    out[1] = char(0x80 | ((u >> 12) & 0x3F));
    out[2] = char(0x80 | ((u >> 6) & 0x3F));
    out[3] = char(0x80 | (u & 0x3F));
    return 4;
}

// The length of the well-formed UTF-8 sequence of two to four bytes at p[0] (the Unicode
// standard's table: no overlong form, no surrogate, nothing past U+10FFFF) within `left` bytes,
// and its letter, else 0. keptBytes also takes ED B2..B3 80..BF, the form of U+DC80..U+DCFF
// that a kept byte has after its mark.
size_t SequenceAt(const unsigned char* p, size_t left, char32_t* letter, bool keptBytes)
{
    const auto follows = [](unsigned b) { return (b & 0xC0) == 0x80; };
    const unsigned b = p[0];
    if (b < 0xC2 || b > 0xF4 || left < 2)
        return 0;
    const unsigned c = p[1];
    if (b <= 0xDF) {
        if (!follows(c))
            return 0;
        *letter = char32_t(((b & 0x1F) << 6) | (c & 0x3F));
        return 2;
    }
    if (left < 3 || !follows(p[2]))
        return 0;
    if (b <= 0xEF) {
        const unsigned low = b == 0xE0 ? 0xA0 : 0x80;
        const unsigned high = b == 0xED && !(keptBytes && (c == 0xB2 || c == 0xB3)) ? 0x9F : 0xBF;
        if (c < low || c > high)
            return 0;
        *letter = char32_t(((b & 0x0F) << 12) | ((c & 0x3F) << 6) | (p[2] & 0x3F));
        return 3;
    }
    const unsigned low = b == 0xF0 ? 0x90 : 0x80, high = b == 0xF4 ? 0x8F : 0xBF;
    if (left < 4 || c < low || c > high || !follows(p[3]))
        return 0;
    *letter = char32_t(((b & 0x07) << 18) | ((c & 0x3F) << 12) | ((p[2] & 0x3F) << 6) | (p[3] & 0x3F));
    return 4;
}

bool IsKeptByteLetter(char32_t u)
{
    return u >= 0xDC80 && u <= 0xDCFF;
}

// The size (4 to 5 bytes with the mark) of the kept letter at p[0] within `left` bytes, and its
// letter, else 0: the mark, then the UTF-8 of a letter that has no byte of its own.
size_t KeptAt(const unsigned char* p, size_t left, char32_t* letter)
{
    if (left < 3 || p[0] != kKeepMark)
        return 0;
    char32_t u = 0;
    const size_t n = SequenceAt(p + 1, left - 1, &u, true);
    if (n == 0 || ByteOfLetter(u) >= 0)
        return 0;
    *letter = u;
    return n + 1;
}

const unsigned char* Bytes(const std::string& s)
{
    return reinterpret_cast<const unsigned char*>(s.data());
}

// The length of the run of ASCII bytes at p[0], at most n: eight bytes at a time.
size_t AsciiRun(const unsigned char* p, size_t n)
{
    size_t i = 0;
    for (; i + 8 <= n; i += 8) {
        uint64_t word;
        std::memcpy(&word, p + i, 8);
        if (word & 0x8080808080808080ull)
            break;
    }
    while (i < n && p[i] < 0x80)
        ++i;
    return i;
}

// Where a conversion puts its bytes: SMeasure counts them, SWrite writes them. A conversion
// runs once with each, so that its text is made at its size at once: one allocation, and each
// byte of it touched once (fresh memory costs more to touch than the conversion itself).
struct SMeasure {
    size_t size = 0;
    void Put(char) { ++size; }
    void Put(const void*, size_t count) { size += count; }
};

struct SWrite {
    char* p;
    void Put(char c) { *p++ = c; }
    void Put(const void* bytes, size_t count)
    {
        std::memcpy(p, bytes, count);
        p += count;
    }
};

// The bytes in[0..n) through a sink: runs of ASCII as they are, and from each byte of 0x80 and
// up, `high` (which puts what it makes of the letter there and answers the bytes it took).
template <class Sink, class High>
void PutLetters(Sink& out, const unsigned char* in, size_t n, High high)
{
    for (size_t i = 0; i < n;) {
        const size_t run = AsciiRun(in + i, n - i);
        out.Put(in + i, run);
        i += run;
        while (i < n && in[i] >= 0x80)
            i += high(i);
    }
}

// UTF-8 of a text: kept letters as their UTF-8, a kept byte as the byte itself (for the system)
// or as U+FFFD (to be shown), every other byte its Windows-1252 letter.
template <class Sink>
void PutUtf8OfText(Sink& out, const unsigned char* in, size_t n, bool keptBytesRaw)
{
    const SByteTable& table = ByteTable();
    PutLetters(out, in, n, [&](size_t i) -> size_t {
        char32_t u = 0;
        const size_t k = in[i] == kKeepMark ? KeptAt(in + i, n - i, &u) : 0;
        if (k == 0) {
            const SByteUtf8& e = table.utf8[in[i]];
            out.Put(e.bytes, e.size);
            return 1;
        }
        if (!IsKeptByteLetter(u))
            out.Put(in + i + 1, k - 1);
        else if (keptBytesRaw)
            out.Put(char(u - 0xDC00));
        else
            out.Put("\xEF\xBF\xBD", 3);  // U+FFFD
        return k;
    });
}

// A desktop's or the system's UTF-8 as a text, letter by letter: a letter with a byte of its
// own as that byte, any other as the mark and its UTF-8, and a byte that is no well-formed
// UTF-8 (a stray continuation, an invalid lead byte, a cut sequence) as a kept byte
// (keepIllFormed) or '?'.
template <class Sink>
void PutTextOfUtf8(Sink& out, const unsigned char* in, size_t n, bool keepIllFormed)
{
    PutLetters(out, in, n, [&](size_t i) -> size_t {
        char32_t u = 0;
        const size_t k = SequenceAt(in + i, n - i, &u, false);
        if (k == 0) {
            if (keepIllFormed) {
                char kept[4];
                out.Put(char(kKeepMark));
                out.Put(kept, PutUtf8(kept, 0xDC00 + in[i]));
            } else {
                out.Put('?');
            }
            return 1;
        }
        if (const int byte = ByteOfLetter(u); byte >= 0) {
            out.Put(char(byte));
        } else {
            out.Put(char(kKeepMark));
            out.Put(in + i, k);
        }
        return k;
    });
}

// Room for a text of `size` bytes, asked for in huge pages where it is large: fresh memory is
// paid for page by page when first touched, and a text of many megabytes (a paste, a file)
// otherwise spends more time on its pages than on its letters. Where the system gives huge
// pages only when asked (madvise), this asks; elsewhere it changes nothing.
void ReserveText(std::string& text, size_t size)
{
    const size_t kHugePage = size_t(2) << 20;
    if (size < 4 * kHugePage || text.capacity() >= size)
        return;
    text.reserve(size);
    const uintptr_t begin = (uintptr_t(text.data()) + kHugePage - 1) & ~uintptr_t(kHugePage - 1);
    const uintptr_t end = (uintptr_t(text.data()) + text.capacity()) & ~uintptr_t(kHugePage - 1);
    if (end > begin)
        ::madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
}

// What a conversion makes of in[0..n), appended to text: measured, then written in place.
template <class Convert>
void AppendConverted(std::string& text, const Convert& convert)
{
    SMeasure measure;
    convert(measure);
    const size_t from = text.size();
    ReserveText(text, from + measure.size);
    text.resize(from + measure.size);
    SWrite write{&text[0] + from};
    convert(write);
}

std::string TextToUtf8(const CString& s, bool keptBytesRaw)
{
    std::string out;
    AppendConverted(out, [&](auto& sink) { PutUtf8OfText(sink, Bytes(s.str()), s.str().size(), keptBytesRaw); });
    return out;
}

void AppendTextFromUtf8(std::string& out, const unsigned char* in, size_t n, bool keepIllFormed)
{
    AppendConverted(out, [&](auto& sink) { PutTextOfUtf8(sink, in, n, keepIllFormed); });
}

CString TextFromUtf8(const std::string& s, bool keepIllFormed)
{
    std::string out;
    AppendTextFromUtf8(out, Bytes(s), s.size(), keepIllFormed);
    return CString(std::move(out));
}

}  // namespace

int LetterIn(const char* chars, int length, int i, char32_t* letter)
{
    if (i < 0 || i >= length) {
        if (letter)
            *letter = 0;
        return 1;
    }
    const unsigned char* p = reinterpret_cast<const unsigned char*>(chars) + i;
    char32_t u = 0;
    const size_t k = p[0] == kKeepMark ? KeptAt(p, size_t(length - i), &u) : 0;
    if (letter)
        *letter = k ? u : ByteToUnicode(p[0]);
    return k ? int(k) : 1;
}

int LetterStartIn(const char* chars, int length, int i)
{
    if (i <= 0 || i >= length)
        return i;
    const unsigned char* p = reinterpret_cast<const unsigned char*>(chars);
    int from = i;
    while (from > 0 && p[from] >= 0x80 && p[from - 1] >= 0x80 && (p[from] < 0xC0 || p[from - 1] == kKeepMark))
        --from;
    while (true) {
        const int next = from + LetterIn(chars, length, from);
        if (next > i)
            return from;
        from = next;
    }
}

int LetterSizeAt(const CString& s, int i)
{
    return LetterIn(s.c_str(), s.GetLength(), i);
}

int LetterCount(const CString& s)
{
    int count = 0;
    for (int i = 0; i < s.GetLength(); ++count)
        i += LetterIn(s.c_str(), s.GetLength(), i);
    return count;
}

CString LeftLetters(const CString& s, int count)
{
    int end = 0;
    for (int k = 0; k < count && end < s.GetLength(); ++k)
        end += LetterIn(s.c_str(), s.GetLength(), end);
    return s.Left(end);
}

int FindLetters(const CString& text, const CString& find, int from)
{
    const int length = text.GetLength(), size = find.GetLength();
    if (size == 0)
        return -1;
    const char* chars = text.c_str();
    const char* pattern = find.c_str();
    // The find's letters that start kLongestLetter bytes or more before its end are whole
    // within it, and are the text's letters wherever its bytes stand at the start of one. A
    // letter from `tail` on may read on past the find's end in the text (a form the find holds
    // cut short is whole there), so from there the text's own letters are read.
    const int kLongestLetter = 5;  // the mark and four bytes of UTF-8
    int tail = 0;
    while (tail <= size - kLongestLetter)
        tail += LetterIn(pattern, size, tail);
    // The start of a letter of the text at or before every place still to be looked at: a
    // place's letter is read back to it at most, so each byte of the text is read a bounded
    // number of times however many places its bytes match at.
    int known = 0;
    for (int at = from < 0 ? 0 : from; at <= length - size;) {
        const void* hit = ::memmem(chars + at, size_t(length - at), pattern, size_t(size));
        if (!hit)
            return -1;
        at = int(static_cast<const char*>(hit) - chars);
        const int start = known + LetterStartIn(chars + known, length - known, at - known);
        if (start == at) {
            int end = at + tail;
            while (end < at + size)
                end += LetterIn(chars, length, end);
            if (end == at + size)
                return at;
        }
        // No match starts inside the letter that holds `at`, nor at its start now.
        known = start + LetterIn(chars, length, start);
        at = known;
    }
    return -1;
}

int KeptByteAt(const CString& s, int i)
{
    char32_t u = 0;
    return LetterIn(s.c_str(), s.GetLength(), i, &u) > 1 && IsKeptByteLetter(u) ? int(u - 0xDC00) : -1;
}

char32_t LetterAt(const CString& s, int i)
{
    char32_t u = 0;
    LetterIn(s.c_str(), s.GetLength(), i, &u);
    return u;
}

CString LetterText(char32_t letter)
{
    if ((letter >= 0xD800 && letter < 0xE000 && !IsKeptByteLetter(letter)) || letter > 0x10FFFF)
        return CString("?");
    if (const int byte = ByteOfLetter(letter); byte >= 0)
        return CString(char(byte));
    char kept[5] = {char(kKeepMark)};
    return CString(kept, int(1 + PutUtf8(kept + 1, letter)));
}

namespace {

// Whether a text holds a kept form whose letter passes the test.
template <class Test>
bool HoldsKept(const CString& s, Test test)
{
    const unsigned char* in = Bytes(s.str());
    const size_t n = s.str().size();
    for (const void* at = std::memchr(in, kKeepMark, n); at;) {
        const size_t i = size_t(static_cast<const unsigned char*>(at) - in);
        char32_t u = 0;
        if (KeptAt(in + i, n - i, &u) && test(u))
            return true;
        at = std::memchr(in + i + 1, kKeepMark, n - i - 1);
    }
    return false;
}

}  // namespace

bool IsWindows1252Text(const CString& s)
{
    return !HoldsKept(s, [](char32_t) { return true; });
}

bool HoldsKeptBytes(const CString& s)
{
    return HoldsKept(s, IsKeptByteLetter);
}

std::string AnsiOrUtf8ToUtf8(const CString& s)
{
    return TextToUtf8(s, true);
}

std::string AnsiToUtf8(const CString& s)
{
    return TextToUtf8(s, false);
}

CString Utf8ToAnsi(const std::string& s)
{
    return TextFromUtf8(s, false);
}

CString SystemToAnsi(const std::string& s)
{
    return TextFromUtf8(s, true);
}

namespace {

const char kByteOrderMark[] = "\xEF\xBB\xBF";

bool StartsWithByteOrderMark(const std::string& s, size_t from)
{
    return s.compare(from, 3, kByteOrderMark) == 0;
}

// Letters that a Windows-1252 text makes by accident when an accented capital or ß stands
// before a symbol, a quote or a no-break space ("CAFÉ…" is C9 85, "Ʌ"; "weiß…" DF 85, "߅";
// "ÉTÉ !" C9 A0, "ɠ"), and that real texts hardly hold: the C1 control characters, the rare
// Latin letters and phonetic signs of U+0240..U+02AF, and the letters of U+0700..U+07FF
// (Syriac, Thaana, N'Ko). Only two-byte letters: three bytes of Windows-1252 that form one are
// as good as never a text.
bool IsAccidentalLetter(char32_t u)
{
    return (u >= 0x80 && u <= 0x9F) || (u >= 0x240 && u <= 0x2AF) || (u >= 0x700 && u <= 0x7FF);
}

// Whether a file's bytes (after any byte order mark) read as UTF-8: they hold a byte of 0x80 or
// up, are UTF-8 throughout, and hold no letter a Windows-1252 text makes by accident.
bool ReadsAsUtf8(const unsigned char* in, size_t n)
{
    bool high = false;
    for (size_t i = 0; i < n;) {
        i += AsciiRun(in + i, n - i);
        if (i == n)
            break;
        char32_t u = 0;
        const size_t k = SequenceAt(in + i, n - i, &u, false);
        if (k == 0 || (k == 2 && IsAccidentalLetter(u)))
            return false;
        high = true;
        i += k;
    }
    return high;
}

}  // namespace

std::string AnsiToFileText(const CString& s)
{
    const std::string& bytes = s.str();
    // Windows-1252 bytes that would read back as other letters ("Ã©" is the UTF-8 of "é") go
    // out in UTF-8 instead, so that a "Text Load" of the file gives the same text.
    if (IsWindows1252Text(s) && !StartsWithByteOrderMark(bytes, 0) && !ReadsAsUtf8(Bytes(bytes), bytes.size()))
        return bytes;
    if (HoldsKeptBytes(s))
        return kByteOrderMark + AnsiOrUtf8ToUtf8(s);
    return AnsiOrUtf8ToUtf8(s);
}

void FileTextToAnsi(std::string* s, size_t from)
{
    if (from >= s->size())
        return;
    const bool marked = StartsWithByteOrderMark(*s, from);
    const size_t body = from + (marked ? 3 : 0);
    const unsigned char* in = Bytes(*s) + body;
    const size_t n = s->size() - body;
    if (!marked && !ReadsAsUtf8(in, n))
        return;  // ASCII, or Windows-1252 bytes as they are
    // A file's text may be near 1 GiB: it is held twice meanwhile, the new one at its size.
    std::string text(*s, 0, from);
    AppendTextFromUtf8(text, in, n, true);
    s->swap(text);
}

CString Utf16ToAnsi(const char16_t* s, size_t count)
{
    std::string out;
    out.reserve(count);
    for (size_t i = 0; i < count; ++i) {
        char32_t u = s[i];
        if (u >= 0xD800 && u < 0xDC00 && i + 1 < count && s[i + 1] >= 0xDC00 && s[i + 1] < 0xE000) {
            u = 0x10000 + ((u - 0xD800) << 10) + (s[i + 1] - 0xDC00);
            ++i;
        }
        const int byte = ByteOfLetter(u);
        out += byte >= 0 ? char(byte) : '?';
    }
    return CString(std::move(out));
}
