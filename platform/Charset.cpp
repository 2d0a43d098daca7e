#include "platform/String.h"

#include <emmintrin.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>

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
inline size_t SequenceAt(const unsigned char* p, size_t left, char32_t* letter, bool keptBytes)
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

// Whether p[0..3), within `left` bytes, is the UTF-8 of a letter from U+3000 on (E3..EC or
// EE..EF, then two continuation bytes): CJK, kana and their punctuation, the letters of a
// Japanese text. Such a sequence is well-formed, no surrogate, and its letter has no byte of its
// own, which is known here without reading the letter.
inline bool IsWideLetterAt(const unsigned char* p, size_t left)
{
    return left >= 3 && p[0] >= 0xE3 && p[0] <= 0xEF && p[0] != 0xED && (p[1] & 0xC0) == 0x80 &&
           (p[2] & 0xC0) == 0x80;
}

bool IsKeptByteLetter(char32_t u)
{
    return u >= 0xDC80 && u <= 0xDCFF;
}

// The size (4 to 5 bytes with the mark) of the kept letter at p[0] within `left` bytes, and its
// letter, else 0: the mark, then the UTF-8 of a letter that has no byte of its own.
inline size_t KeptAt(const unsigned char* p, size_t left, char32_t* letter)
{
    if (left < 3 || p[0] != kKeepMark)
        return 0;
    if (IsWideLetterAt(p + 1, left - 1)) {
        *letter = char32_t(((p[1] & 0x0F) << 12) | ((p[2] & 0x3F) << 6) | (p[3] & 0x3F));
        return 4;
    }
    char32_t u = 0;
    const size_t n = SequenceAt(p + 1, left - 1, &u, true);
    if (n == 0 || ByteOfLetter(u) >= 0)
        return 0;
    *letter = u;
    return n + 1;
}

const unsigned char* Bytes(const char* s)
{
    return reinterpret_cast<const unsigned char*>(s);
}

const unsigned char* Bytes(const std::string& s)
{
    return Bytes(s.data());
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

// Whether p[0..n) is ASCII throughout: sixty-four bytes at a time, all of them read (for pieces
// of a file, where the bytes are in the cache and a byte of 0x80 and up is rare).
bool IsAscii(const unsigned char* p, size_t n)
{
    const auto at = [p](size_t i) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i)); };
    __m128i high = _mm_setzero_si128();
    size_t i = 0;
    for (; i + 64 <= n; i += 64)
        high = _mm_or_si128(high, _mm_or_si128(_mm_or_si128(at(i), at(i + 16)), _mm_or_si128(at(i + 32), at(i + 48))));
    for (; i + 16 <= n; i += 16)
        high = _mm_or_si128(high, at(i));
    bool any = _mm_movemask_epi8(high) != 0;
    for (; i < n; ++i)
        any = any || p[i] >= 0x80;
    return !any;
}

// Where a conversion puts its bytes: SMeasure counts them, SWrite writes them, SWriteNoting
// writes them and notes what UTF-8 it read. A sink takes bytes as they are, a letter's UTF-8
// (two to four bytes), and a Windows-1252 letter's UTF-8 from the table; a conversion of UTF-8
// tells it of each letter beyond ASCII that a real text holds and of each byte that is no
// UTF-8, which only SWriteNoting keeps.
struct SMeasure {
    size_t size = 0;
    void Put(char) { ++size; }
    void Put(const void*, size_t count) { size += count; }
    void PutShort(const void*, size_t count) { size += count; }
    void PutLetter(const SByteUtf8& e) { size += e.size; }
    void NoteRealLetter() {}
    void NoteIllFormed() {}
};

struct SWrite {
    char* p;
    void Put(char c) { *p++ = c; }
    void Put(const void* bytes, size_t count)
    {
        std::memcpy(p, bytes, count);
        p += count;
    }
    // Four bytes written, the letter's size kept: the room behind a sink's end allows it.
    void PutLetter(const SByteUtf8& e)
    {
        std::memcpy(p, &e, 4);
        p += e.size;
    }
    void PutShort(const void* utf8, size_t count)
    {
        // Copies of a size the compiler knows: no call for each letter.
        switch (count) {
        case 2: std::memcpy(p, utf8, 2); break;
        case 3: std::memcpy(p, utf8, 3); break;
        default: std::memcpy(p, utf8, 4); break;
        }
        p += count;
    }
    void NoteRealLetter() {}
    void NoteIllFormed() {}
};

struct SWriteNoting : SWrite {
    bool real = false;       // a letter beyond ASCII that no Windows-1252 text makes by accident
    bool illFormed = false;  // a byte that is no UTF-8
    void NoteRealLetter() { real = true; }
    void NoteIllFormed() { illFormed = true; }
};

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

// Where a run of eight bytes of ASCII or more starts at in[*i] (before stop), puts it at once
// and moves *i past it; else answers false.
template <class Sink>
bool PutAsciiRun(Sink& out, const unsigned char* in, size_t* i, size_t stop)
{
    if (stop - *i < 8)
        return false;
    uint64_t word;
    std::memcpy(&word, in + *i, 8);
    if (word & 0x8080808080808080ull)
        return false;
    const size_t run = 8 + AsciiRun(in + *i + 8, stop - *i - 8);
    out.Put(in + *i, run);
    *i += run;
    return true;
}

// The letters of in[i..n) that start before `stop` through a sink: runs of ASCII as they are
// (eight bytes at a time, a run of eight or more at once), and from each byte of 0x80 and up,
// high(sink, at) (which puts what it makes of the letter there and answers the bytes it took,
// looking as far as n). Answers where the next letter starts: stop, or past it where the last
// letter crosses it. The sink works as a copy of its own: a byte written through a char
// pointer may be any object to the compiler, which would read a sink it can reach again after
// every byte.
template <class Sink, class High>
size_t PutLetters(Sink& to, const unsigned char* in, size_t i, size_t stop, High high)
{
    Sink out = to;
    while (i < stop) {
        if (PutAsciiRun(out, in, &i, stop))
            continue;
        if (in[i] < 0x80)
            out.Put(char(in[i++]));
        else
            i += high(out, i);
    }
    to = out;
    return i;
}

// UTF-8 of a text: kept letters as their UTF-8, a kept byte as the byte itself (for the system)
// or as U+FFFD (to be shown), every other byte its Windows-1252 letter. At most three bytes for
// each byte of the text. A French or German text has a letter of 0x80 and up every few bytes:
// where eight bytes are not all ASCII, each of them, ASCII or not, is taken from the table; a run
// of ASCII of eight or more goes at once.
template <class Sink>
size_t PutUtf8OfText(Sink& to, const unsigned char* in, size_t i, size_t stop, size_t n, bool keptBytesRaw)
{
    const SByteTable& table = ByteTable();
    Sink out = to;  // as in PutLetters
    while (i < stop) {
        if (PutAsciiRun(out, in, &i, stop))
            continue;
        for (const size_t end = std::min(stop, i + 8); i < end;) {
            if (in[i] != kKeepMark) {
                out.PutLetter(table.utf8[in[i++]]);
                continue;
            }
            char32_t u = 0;
            const size_t k = KeptAt(in + i, n - i, &u);
            if (k == 0)
                out.PutLetter(table.utf8[kKeepMark]);
            else if (!IsKeptByteLetter(u))
                out.PutShort(in + i + 1, k - 1);
            else if (keptBytesRaw)
                out.Put(char(u - 0xDC00));
            else
                out.Put("\xEF\xBF\xBD", 3);  // U+FFFD
            i += k ? k : 1;
        }
    }
    to = out;
    return i;
}

// A desktop's or the system's UTF-8 as a text, letter by letter: a letter with a byte of its
// own as that byte, any other as the mark and its UTF-8, and a byte that is no well-formed
// UTF-8 (a stray continuation, an invalid lead byte, a cut sequence) as a kept byte
// (keepIllFormed) or '?'. At most four bytes for each byte of UTF-8.
template <class Sink>
size_t PutTextOfUtf8(Sink& out, const unsigned char* in, size_t i, size_t stop, size_t n, bool keepIllFormed)
{
    return PutLetters(out, in, i, stop, [&](Sink& out, size_t at) -> size_t {
        const unsigned b = in[at];
        if (IsWideLetterAt(in + at, n - at)) {
            out.Put(char(kKeepMark));
            out.PutShort(in + at, 3);
            out.NoteRealLetter();
            return 3;
        }
        // The letters of U+00A0..U+00FF (C2 A0..BF, C3 80..BF), a French or German text's
        // accented letters: their byte, at once.
        if ((b == 0xC2 || b == 0xC3) && at + 1 < n) {
            const unsigned c = in[at + 1];
            if ((c & 0xC0) == 0x80 && (b == 0xC3 || c >= 0xA0)) {
                out.Put(char(((b & 0x03) << 6) | (c & 0x3F)));
                out.NoteRealLetter();
                return 2;
            }
        }
        char32_t u = 0;
        const size_t k = SequenceAt(in + at, n - at, &u, false);
        if (k == 0) {
            out.NoteIllFormed();
            if (keepIllFormed) {
                char kept[4];
                out.Put(char(kKeepMark));
                out.Put(kept, PutUtf8(kept, 0xDC00 + b));
            } else {
                out.Put('?');
            }
            return 1;
        }
        if (const int byte = ByteOfLetter(u); byte >= 0) {
            out.Put(char(byte));
        } else {
            out.Put(char(kKeepMark));
            out.PutShort(in + at, k);
        }
        if (k > 2 || !IsAccidentalLetter(u))
            out.NoteRealLetter();
        return k;
    });
}

// A conversion's input is taken a piece at a time, converted into a buffer on the stack that
// the cache holds, and appended from there: the text's own memory is written once, and never
// cleared before it is written.
constexpr size_t kPiece = 4096;
// Room for what a piece makes: four bytes for each, and a letter that crosses the piece's end.
constexpr size_t kPieceRoom = 4 * kPiece + 16;

// What `convert` makes of the letters of an input that start in [i, stop), appended to text,
// piece by piece; answers where the next letter starts. convert(sink, from, to) puts the letters
// that start in [from, to) and answers where the next one starts; what the sink noted is added
// to *real and *illFormed. Room is the caller's: the string grows as strings do where it has too
// little.
template <class Convert>
size_t AppendPieces(std::string& text, size_t i, size_t stop, bool* real, bool* illFormed, const Convert& convert)
{
    char piece[kPieceRoom];
    while (i < stop) {
        SWriteNoting write{{piece}};
        i = convert(write, i, std::min(stop, i + kPiece));
        text.append(piece, size_t(write.p - piece));
        *real = *real || write.real;
        *illFormed = *illFormed || write.illFormed;
    }
    return i;
}

}  // namespace

void ReserveText(std::string& text, size_t size)
{
    if (text.capacity() >= size)
        return;
    // A fresh string gets the capacity it asks for exactly; a reserve of text's own doubles it
    // where that is more.
    std::string room;
    room.reserve(size);
    const size_t kHugePage = size_t(2) << 20;
    if (size >= 4 * kHugePage) {
        const uintptr_t begin = (uintptr_t(room.data()) + kHugePage - 1) & ~uintptr_t(kHugePage - 1);
        const uintptr_t end = (uintptr_t(room.data()) + room.capacity()) & ~uintptr_t(kHugePage - 1);
        if (end > begin)
            ::madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
    }
    room.append(text);
    text.swap(room);
}

namespace {

// What a conversion makes of an input of n bytes, appended to text at the size it comes to,
// reading the input once: room is taken at the first piece's rate and a thirty-second more (the
// input's size at most where the first piece did not grow: an ASCII text takes its own size),
// so that a text of one kind throughout (Japanese from the desktop, a Windows-1252 text going
// out in UTF-8) fits. Should a later piece not fit (a text that grows only further on), the rest
// is measured then and the text moved once into room of its size; should more than a sixteenth
// of the room be left (one that shrinks further on), the text is moved once into room of its
// size at the end.
template <class Convert>
void AppendConverted(std::string& text, size_t n, const Convert& convert)
{
    const auto measure = [&](size_t from) {
        SMeasure size;
        convert(size, from, n);
        return size.size;
    };
    char piece[kPieceRoom];
    bool first = true;
    for (size_t i = 0; i < n;) {
        SWrite write{piece};
        const size_t next = convert(write, i, std::min(n, i + kPiece));
        const size_t size = size_t(write.p - piece);
        if (first && next < n) {
            const size_t rest = n - next;
            const size_t read = next - i;
            const size_t room = size_t(double(rest) * double(size) / double(read)) + rest / 32 + 16;
            ReserveText(text, text.size() + size + (size > read ? room : std::min(rest, room)));
        } else if (text.size() + size > text.capacity()) {
            ReserveText(text, text.size() + size + measure(next));
        }
        first = false;
        text.append(piece, size);
        i = next;
    }
    if (text.capacity() - text.size() > text.size() / 16 + 64)
        text.shrink_to_fit();
}

std::string TextToUtf8(const CString& s, bool keptBytesRaw)
{
    const unsigned char* in = Bytes(s.str());
    const size_t n = s.str().size();
    std::string out;
    AppendConverted(out, n, [&](auto& sink, size_t from, size_t to) {
        return PutUtf8OfText(sink, in, from, to, n, keptBytesRaw);
    });
    return out;
}

CString TextFromUtf8(const std::string& s, bool keepIllFormed)
{
    const unsigned char* in = Bytes(s);
    const size_t n = s.size();
    std::string out;
    AppendConverted(out, n, [&](auto& sink, size_t from, size_t to) {
        return PutTextOfUtf8(sink, in, from, to, n, keepIllFormed);
    });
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

bool StartsWithByteOrderMark(const unsigned char* in, size_t n)
{
    return n >= 3 && std::memcmp(in, kByteOrderMark, 3) == 0;
}

// Whether the kept byte b, whose kept form ends at in[i], would run into the kept bytes right
// after it once each goes out as its own byte, and be read back as part of one letter with
// them ("\xE6" then "\x97\xA5", parts of two names joined, are "日").
bool RunsIntoKeptBytes(const unsigned char* in, size_t i, size_t n, unsigned char b)
{
    if (b < 0xC2 || b > 0xF4)
        return false;
    unsigned char bytes[4] = {b};
    size_t count = 1;
    for (; count < 4 && i < n; ++count) {
        char32_t u = 0;
        const size_t k = in[i] == kKeepMark ? KeptAt(in + i, n - i, &u) : 0;
        if (k == 0 || !IsKeptByteLetter(u))
            break;
        bytes[count] = (unsigned char)(u - 0xDC00);
        i += k;
    }
    char32_t u = 0;
    return SequenceAt(bytes, count, &u, false) != 0;
}

// How "Text Save" writes a text: the form in which "Text Load" gives that very text back, from a
// pass over its letters and, for a text of Windows-1252 letters beyond ASCII, the reader's look
// at its bytes; neither allocates. A text that Windows-1252 holds whole goes out as its bytes
// where the reader takes them as they are; else (a kept form, or Windows-1252 bytes that read as
// UTF-8 of other letters: "Ã©") in UTF-8, with the byte order mark where the UTF-8 alone would
// not read back as itself: where its only letters beyond ASCII are ones the reader takes for a
// Windows-1252 text's accident ("ə", U+0085, N'Ko; a design's stray 0x81 goes out as U+0081 and
// comes back in its kept form), where it opens with the mark's own bytes (a typed U+FEFF), and
// where it holds a kept byte (which only the mark lets the reader take back). Kept bytes that
// would run into one another as a letter are no UTF-8 a reader could tell from that letter: such
// a text goes out as its own bytes, which the reader takes back as they are (no other program
// reads its letters), unless those bytes open with the mark's, the one text no file gives back
// whole.
EFileForm FileFormOf(const CString& s)
{
    const unsigned char* in = Bytes(s.str());
    const size_t n = s.str().size();
    bool kept = false;
    bool marked = false;  // by a kept byte or a leading U+FEFF, whatever else the text holds
    bool high = false;
    bool real = false;  // a letter beyond ASCII that no Windows-1252 text makes by accident
    for (size_t i = 0; i < n;) {
        i += AsciiRun(in + i, n - i);
        if (i == n)
            break;
        high = true;
        char32_t u = 0;
        size_t k = in[i] == kKeepMark ? KeptAt(in + i, n - i, &u) : 0;
        if (k > 0) {
            kept = true;
        } else {
            u = ByteToUnicode(in[i]);
            k = 1;
        }
        if (IsKeptByteLetter(u)) {
            if (RunsIntoKeptBytes(in, i + k, n, (unsigned char)(u - 0xDC00)))
                return StartsWithByteOrderMark(in, n) ? EFileForm::MarkedUtf8 : EFileForm::Bytes;
            marked = true;
        } else if (i == 0 && u == 0xFEFF) {
            marked = true;
        } else {
            real = real || !IsAccidentalLetter(u);
        }
        i += k;
    }
    if (!high)
        return EFileForm::Bytes;  // ASCII
    if (!kept) {
        CFileTextReader reader;
        reader.Look(s.c_str(), n);
        reader.EndLook();
        if (reader.Form() == EFileForm::Bytes)
            return EFileForm::Bytes;
    }
    return marked || !real ? EFileForm::MarkedUtf8 : EFileForm::Utf8;
}

}  // namespace

bool PutFileText(const CString& s, const std::function<bool(const char*, size_t)>& put)
{
    const size_t n = s.str().size();
    const EFileForm form = FileFormOf(s);
    if (form == EFileForm::Bytes)
        return n == 0 || put(s.c_str(), n);
    if (form == EFileForm::MarkedUtf8 && !put(kByteOrderMark, 3))
        return false;
    // Pieces of the text in UTF-8, as many as a buffer holds before each goes out.
    constexpr size_t kBuffer = size_t(256) << 10;
    const std::unique_ptr<char[]> buffer(new char[kBuffer]);
    const unsigned char* in = Bytes(s.str());
    for (size_t i = 0; i < n;) {
        SWrite write{buffer.get()};
        while (i < n && size_t(write.p - buffer.get()) <= kBuffer - kPieceRoom)
            i = PutUtf8OfText(write, in, i, std::min(n, i + kPiece), n, true);
        if (!put(buffer.get(), size_t(write.p - buffer.get())))
            return false;
    }
    return true;
}

std::string AnsiToFileText(const CString& s)
{
    std::string file;
    PutFileText(s, [&file](const char* bytes, size_t n) {
        file.append(bytes, n);
        return true;
    });
    return file;
}

// ----- CFileTextReader -----

namespace {

const unsigned char kNoBytes[1] = {};  // the piece after the last: none

}  // namespace

EFileForm CFileTextReader::SSight::Form() const
{
    if (marked)
        return EFileForm::MarkedUtf8;
    return utf8 && real ? EFileForm::Utf8 : EFileForm::Bytes;
}

bool CFileTextReader::SSight::Decided() const
{
    return marked || !utf8;
}

void CFileTextReader::Look(const char* bytes, size_t n)
{
    m_seen += n;
    if (m_started && m_first.Decided() && !m_first.marked)
        return;  // Windows-1252: the rest is its bytes whatever they are
    LookPiece(m_first, Bytes(bytes), n, false);
}

size_t CFileTextReader::EndLook()
{
    LookPiece(m_first, kNoBytes, 0, true);
    m_looked = true;
    m_started = false;  // the second pass reads the file from its start again
    m_carried = 0;
    return Form() == EFileForm::Bytes ? m_seen : m_size;
}

EFileForm CFileTextReader::Form() const
{
    return m_first.Form();
}

void CFileTextReader::Append(std::string* text, const char* bytes, size_t n)
{
    if (Form() != EFileForm::Bytes) {
        AppendPiece(text, Bytes(bytes), n, false);
        return;
    }
    text->append(bytes, n);
    // The bytes as they are: looked at as the first pass looked, as far as it takes to tell
    // that they are no UTF-8 of a real text. A piece of ASCII after bytes of ASCII carried
    // tells nothing.
    if (m_started && m_second.Decided())
        return;
    if (m_started && IsAscii(m_carry, m_carried) && IsAscii(Bytes(bytes), n)) {
        m_carried = 0;
        return;
    }
    LookPiece(m_second, Bytes(bytes), n, false);
}

bool CFileTextReader::EndAppend(std::string* text)
{
    if (Form() != EFileForm::Bytes)
        AppendPiece(text, kNoBytes, 0, true);
    else
        LookPiece(m_second, kNoBytes, 0, true);
    return m_second.Form() == Form();
}

void CFileTextReader::LookPiece(SSight& sight, const unsigned char* p, size_t n, bool last)
{
    Walk(p, n, last, [this, &sight](const unsigned char* in, size_t i, size_t stop, size_t size) {
        return LookAt(sight, in, i, stop, size);
    });
}

void CFileTextReader::AppendPiece(std::string* text, const unsigned char* p, size_t n, bool last)
{
    Walk(p, n, last, [this, text](const unsigned char* in, size_t i, size_t stop, size_t size) {
        bool illFormed = false;
        const auto convert = [&](auto& sink, size_t from, size_t to) {
            return PutTextOfUtf8(sink, in, from, to, size, true);
        };
        const size_t next = AppendPieces(*text, i, stop, &m_second.real, &illFormed, convert);
        m_second.utf8 = m_second.utf8 && !illFormed;
        return next;
    });
}

size_t CFileTextReader::LookAt(SSight& sight, const unsigned char* in, size_t i, size_t stop, size_t n)
{
    // The text's length is measured in the first pass only.
    size_t size = 0;
    while (i < stop) {
        const size_t run = AsciiRun(in + i, stop - i);
        size += run;
        i += run;
        while (i < stop && in[i] >= 0x80) {
            if (IsWideLetterAt(in + i, n - i)) {
                sight.real = true;
                size += 4;
                i += 3;
                continue;
            }
            char32_t u = 0;
            const size_t k = SequenceAt(in + i, n - i, &u, false);
            if (k == 0 && !sight.marked) {
                sight.utf8 = false;  // Windows-1252: nothing more to learn
                return stop;
            }
            sight.real = sight.real || (k > 0 && !IsAccidentalLetter(u));
            // As PutTextOfUtf8 writes it: a kept byte, a letter's byte, or the mark and the letter.
            size += k == 0 ? 4 : ByteOfLetter(u) >= 0 ? 1 : 1 + k;
            i += k == 0 ? 1 : k;
        }
    }
    if (!m_looked)
        m_size += size;
    return i;
}

template <class Letters>
void CFileTextReader::Walk(const unsigned char* p, size_t n, bool last, const Letters& letters)
{
    // The file's first three bytes tell whether it opens with the byte order mark. The second
    // pass drops the mark where the first found it, whatever bytes it is given, and notes whether
    // they are the mark.
    if (!m_started) {
        const size_t take = std::min(n, 3 - m_carried);
        if (take > 0)
            std::memcpy(m_carry + m_carried, p, take);
        m_carried += take;
        p += take;
        n -= take;
        if (m_carried < 3 && !last)
            return;
        m_started = true;
        SSight& sight = m_looked ? m_second : m_first;
        sight.marked = StartsWithByteOrderMark(m_carry, m_carried);
        if (m_first.marked)
            m_carried = 0;
    }
    // A letter takes at most four bytes: one that starts three bytes or more before the end of
    // what is there is whole or no UTF-8 whatever follows; one closer to the end waits, carried,
    // for the next piece (or the file's end).
    size_t from = 0;
    if (m_carried > 0 || n < 3) {
        unsigned char joined[sizeof m_carry + 3];
        const size_t take = n < 3 ? n : 3;
        std::memcpy(joined, m_carry, m_carried);
        if (take > 0)
            std::memcpy(joined + m_carried, p, take);
        const size_t size = m_carried + take;
        // With three of the piece's bytes after them, the carried bytes' letters; with fewer
        // (a piece of one or two bytes), those far enough from the end, or all at the file's end.
        const size_t stop = n >= 3 ? m_carried : last ? size : size > 3 ? size - 3 : 0;
        const size_t next = letters(joined, 0, stop, size);
        if (n < 3) {
            m_carried = size - next;
            std::memmove(m_carry, joined + next, m_carried);
            return;
        }
        from = next - m_carried;
        m_carried = 0;
    }
    const size_t next = letters(p, from, last ? n : n - 3, n);
    m_carried = n - next;
    if (m_carried > 0)
        std::memcpy(m_carry, p + next, m_carried);
}

void FileTextToAnsi(std::string* s)
{
    CFileTextReader reader;
    reader.Look(s->data(), s->size());
    const size_t size = reader.EndLook();
    if (reader.Form() == EFileForm::Bytes)
        return;  // ASCII, or Windows-1252 bytes as they are
    std::string text;
    ReserveText(text, size);
    reader.Append(&text, s->data(), s->size());
    reader.EndAppend(&text);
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
