#include "platform/String.h"

#include <emmintrin.h>

#include <algorithm>
#include <atomic>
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

// ----- runs of letters many bytes at a time -----
//
// The conversions and the text-file reader take long runs of letters of a kind many bytes at a
// time, with SSE2 (which every x86-64 processor has): ASCII sixteen bytes at a time, five letters
// of three bytes at once (CJK, kana, Hangul, Devanagari, Thai), a letter of two bytes through a
// table, and for the reader's look sixteen bytes of letters of one and two bytes at once. What no
// run takes (a letter of four bytes, one of U+2000..U+2FFF, a byte that is no UTF-8, the last
// sixteen bytes) goes letter by letter, as every letter goes where the runs are turned off
// (SetLetterByLetter): the runs give the very bytes the letters one by one give.

std::atomic<bool> g_letterByLetter{false};

bool TakesRuns()
{
    return !g_letterByLetter.load(std::memory_order_relaxed);
}

__m128i Load16(const unsigned char* p)
{
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}

__m128i Bytes16(unsigned char b)
{
    return _mm_set1_epi8(char(b));
}

// The bytes 0x80 and up of 16 bytes, a bit each.
unsigned HighBits(__m128i v)
{
    return unsigned(_mm_movemask_epi8(v));
}

// The ASCII bytes that open 16 bytes (16 where all are).
size_t AsciiOpening(unsigned high)
{
    return high ? size_t(__builtin_ctz(high)) : 16;
}

// The length of the run of ASCII bytes at p[0], at most n: sixteen bytes at a time.
size_t AsciiRun(const unsigned char* p, size_t n)
{
    size_t i = 0;
    for (; i + 16 <= n; i += 16) {
        if (const unsigned high = HighBits(Load16(p + i)))
            return i + AsciiOpening(high);
    }
    while (i < n && p[i] < 0x80)
        ++i;
    return i;
}

// Whether p[0..n) is ASCII throughout: sixty-four bytes at a time, all of them read (for pieces
// of a file, where the bytes are in the cache and a byte of 0x80 and up is rare).
bool IsAscii(const unsigned char* p, size_t n)
{
    __m128i high = _mm_setzero_si128();
    size_t i = 0;
    for (; i + 64 <= n; i += 64)
        high = _mm_or_si128(high, _mm_or_si128(_mm_or_si128(Load16(p + i), Load16(p + i + 16)),
                                               _mm_or_si128(Load16(p + i + 32), Load16(p + i + 48))));
    for (; i + 16 <= n; i += 16)
        high = _mm_or_si128(high, Load16(p + i));
    bool any = HighBits(high) != 0;
    for (; i < n; ++i)
        any = any || p[i] >= 0x80;
    return !any;
}

// The lanes of v that hold letters of three bytes as a run takes them, a bit each: every lane
// within lo..hi (a lead byte E0..EF in the lanes of `leads`, a continuation byte 80..BF, or what
// the run wants there), and no lead E2, whose letters U+2000..U+2FFF include Windows-1252's
// punctuation (which has bytes of its own), nor E0 or ED whose next byte leaves UTF-8 (E0 80..9F
// an overlong form, ED A0..BF a surrogate or a kept byte's form). Every other letter of three
// bytes has no byte of its own and is well-formed: the text keeps it with the mark.
[[gnu::always_inline]] inline unsigned ThreesAt(__m128i v, __m128i lo, __m128i hi, __m128i leads)
{
    const __m128i within = _mm_cmpeq_epi8(_mm_max_epu8(_mm_min_epu8(v, hi), lo), v);
    // Below A0 as signed bytes: 80..9F are -128..-97.
    const __m128i nextLow = _mm_cmplt_epi8(_mm_srli_si128(v, 1), Bytes16(0xA0));
    const __m128i e0 = _mm_and_si128(_mm_cmpeq_epi8(v, Bytes16(0xE0)), nextLow);
    const __m128i ed = _mm_andnot_si128(nextLow, _mm_cmpeq_epi8(v, Bytes16(0xED)));
    const __m128i bad = _mm_and_si128(leads, _mm_or_si128(_mm_cmpeq_epi8(v, Bytes16(0xE2)), _mm_or_si128(e0, ed)));
    return HighBits(_mm_andnot_si128(bad, within));
}

// The lanes of 16 bytes that hold five letters of three bytes of UTF-8 that a text keeps with the
// mark (ThreesAt), a bit each: 0x7FFF where all five are.
[[gnu::always_inline]] inline unsigned ThreesAt(__m128i v)
{
    const __m128i lo = _mm_setr_epi8(char(0xE0), char(0x80), char(0x80), char(0xE0), char(0x80), char(0x80),
                                     char(0xE0), char(0x80), char(0x80), char(0xE0), char(0x80), char(0x80),
                                     char(0xE0), char(0x80), char(0x80), 0);
    const __m128i hi = _mm_setr_epi8(char(0xEF), char(0xBF), char(0xBF), char(0xEF), char(0xBF), char(0xBF),
                                     char(0xEF), char(0xBF), char(0xBF), char(0xEF), char(0xBF), char(0xBF),
                                     char(0xEF), char(0xBF), char(0xBF), 0);
    const __m128i leads = _mm_setr_epi8(-1, 0, 0, -1, 0, 0, -1, 0, 0, -1, 0, 0, -1, 0, 0, 0);
    return ThreesAt(v, lo, hi, leads);
}

// How many letters of ThreesAt's lanes open their 16 bytes, of those that start in the first
// `lanes`.
size_t ThreesOpening(unsigned lanesHeld, size_t lanes)
{
    return std::min(size_t(__builtin_ctz(~lanesHeld | 0x8000)), lanes + 2) / 3;
}

// The lanes of 16 bytes of a text that hold four kept letters of three bytes (the mark, then
// such a letter), a bit each: 0xFFFF where all four are.
[[gnu::always_inline]] inline unsigned KeptThreesAt(__m128i v)
{
    const __m128i lo = _mm_setr_epi8(char(kKeepMark), char(0xE0), char(0x80), char(0x80), char(kKeepMark),
                                     char(0xE0), char(0x80), char(0x80), char(kKeepMark), char(0xE0), char(0x80),
                                     char(0x80), char(kKeepMark), char(0xE0), char(0x80), char(0x80));
    const __m128i hi = _mm_setr_epi8(char(kKeepMark), char(0xEF), char(0xBF), char(0xBF), char(kKeepMark),
                                     char(0xEF), char(0xBF), char(0xBF), char(kKeepMark), char(0xEF), char(0xBF),
                                     char(0xBF), char(kKeepMark), char(0xEF), char(0xBF), char(0xBF));
    const __m128i leads = _mm_setr_epi8(0, -1, 0, 0, 0, -1, 0, 0, 0, -1, 0, 0, 0, -1, 0, 0);
    return ThreesAt(v, lo, hi, leads);
}

// How many kept letters of KeptThreesAt's lanes open their 16 bytes, of those that start in the
// first `lanes`.
size_t KeptThreesOpening(unsigned lanesHeld, size_t lanes)
{
    return std::min(size_t(__builtin_ctz(~lanesHeld | 0x10000)), lanes + 3) / 4;
}

uint32_t Load32(const unsigned char* p)
{
    uint32_t word;
    std::memcpy(&word, p, 4);
    return word;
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

// What a text makes of each letter of two bytes of UTF-8 (U+0080..U+07FF), by the letter: its
// byte, or the mark and its UTF-8 (bytes 0 to 2 of a word), their number (bits 24 and 25), and
// bit 31 where the letter is one a real text holds (no accident's).
struct SPairTable {
    uint32_t letter[0x800];
    SPairTable()
    {
        for (char32_t u = 0x80; u < 0x800; ++u) {
            const uint32_t lead = 0xC0 | (u >> 6), next = 0x80 | (u & 0x3F);
            const int byte = ByteOfLetter(u);
            uint32_t e = byte >= 0 ? uint32_t(byte) | 1u << 24 : kKeepMark | lead << 8 | next << 16 | 3u << 24;
            if (!IsAccidentalLetter(u))
                e |= 1u << 31;
            letter[u] = e;
        }
    }
};

const SPairTable& PairTable()
{
    static const SPairTable table;
    return table;
}

// The table's word for the letter of two bytes at p (a lead C2..DF and a continuation byte).
uint32_t PairAt(const SPairTable& pairs, const unsigned char* p)
{
    return pairs.letter[((p[0] & 0x1F) << 6) | (p[1] & 0x3F)];
}

size_t PairSize(uint32_t e)
{
    return (e >> 24) & 3;
}

bool IsPairAt(const unsigned char* p, size_t left)
{
    return left >= 2 && p[0] >= 0xC2 && p[0] <= 0xDF && (p[1] & 0xC0) == 0x80;
}

// Where a conversion puts its bytes: SMeasure counts them, SWrite writes them, SWriteNoting
// writes them and notes what UTF-8 it read, SLook counts them and notes it (the text-file
// reader's look). A sink takes bytes as they are, a letter's UTF-8 (two to four bytes), a
// Windows-1252 letter's UTF-8 from the table, and the runs: up to sixteen bytes as they are,
// a letter of two bytes from the pair table, letters of three bytes given the mark or stripped
// of it. A conversion of UTF-8 tells it of each letter beyond ASCII that a real text holds and of
// each byte that is no UTF-8, which only SWriteNoting and SLook keep; SLook may ask the
// conversion to stop (Done) at the first byte that is no UTF-8. kLooks: it only counts, so that
// the runs may count letters of one and two bytes without making them.
struct SMeasure {
    static constexpr bool kLooks = false;
    size_t size = 0;
    void Put(char) { ++size; }
    void Put(const void*, size_t count) { size += count; }
    void PutShort(const void*, size_t count) { size += count; }
    void PutLetter(const SByteUtf8& e) { size += e.size; }
    void PutRun(__m128i, size_t count) { size += count; }
    void PutPair(uint32_t e) { size += PairSize(e); }
    void PutMarkedThrees(const unsigned char*, size_t count) { size += 4 * count; }
    void PutMarkedThree(const unsigned char*) { size += 4; }
    void PutUnmarkedThrees(const unsigned char*, size_t count) { size += 3 * count; }
    void NoteRealLetter() {}
    void NoteIllFormed() {}
    bool Done() const { return false; }
};

struct SLook : SMeasure {
    static constexpr bool kLooks = true;
    bool real = false;             // a letter beyond ASCII that no Windows-1252 text makes by accident
    bool illFormed = false;        // a byte that is no UTF-8
    bool stopAtIllFormed = false;  // at the first, nothing more is to be learnt
    void NoteRealLetter() { real = true; }
    void NoteIllFormed() { illFormed = true; }
    bool Done() const { return illFormed && stopAtIllFormed; }
};

struct SWrite {
    static constexpr bool kLooks = false;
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
    // The runs write 16 or 4 bytes at a time, whatever they keep: sixteen bytes of room behind
    // the sink's end allow it.
    void PutRun(__m128i bytes, size_t count)
    {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(p), bytes);
        p += count;
    }
    void PutPair(uint32_t e)
    {
        std::memcpy(p, &e, 4);
        p += PairSize(e);
    }
    // `count` letters of three bytes at utf8, among the five its 16 bytes hold, each after the
    // mark: all five written, `count` kept.
    void PutMarkedThrees(const unsigned char* utf8, size_t count)
    {
        const auto put = [this, utf8](size_t k) {
            const uint32_t kept = Load32(utf8 + 3 * k) << 8 | kKeepMark;
            std::memcpy(p + 4 * k, &kept, 4);
        };
        put(0), put(1), put(2), put(3), put(4);
        p += 4 * count;
    }
    // A letter of three bytes at utf8 (a byte more readable) after the mark.
    void PutMarkedThree(const unsigned char* utf8)
    {
        const uint32_t kept = Load32(utf8) << 8 | kKeepMark;
        std::memcpy(p, &kept, 4);
        p += 4;
    }
    // `count` kept letters of three bytes at kept, among the four its 16 bytes hold, each without
    // its mark: all four written, `count` kept.
    void PutUnmarkedThrees(const unsigned char* kept, size_t count)
    {
        const auto put = [this, kept](size_t k) {
            const uint32_t utf8 = Load32(kept + 4 * k) >> 8;
            std::memcpy(p + 3 * k, &utf8, 4);
        };
        put(0), put(1), put(2), put(3);
        p += 3 * count;
    }
    void NoteRealLetter() {}
    void NoteIllFormed() {}
    bool Done() const { return false; }
};

struct SWriteNoting : SWrite {
    bool real = false;       // a letter beyond ASCII that no Windows-1252 text makes by accident
    bool illFormed = false;  // a byte that is no UTF-8
    void NoteRealLetter() { real = true; }
    void NoteIllFormed() { illFormed = true; }
};

// Where a run of eight bytes of ASCII or more starts at in[i] (before stop), puts it at once and
// answers where it ends; else answers i.
template <class Sink>
[[gnu::always_inline]] inline size_t PutAsciiRun(Sink& out, const unsigned char* in, size_t i, size_t stop)
{
    if (stop - i < 8)
        return i;
    uint64_t word;
    std::memcpy(&word, in + i, 8);
    if (word & 0x8080808080808080ull)
        return i;
    const size_t run = 8 + AsciiRun(in + i + 8, stop - i - 8);
    out.Put(in + i, run);
    return i + run;
}

// Runs of a text's letters that start at in[i], before stop, into UTF-8 (PutUtf8OfText): ASCII
// sixteen bytes at a time, four kept letters of three bytes at once, a kept letter of two bytes
// from the pair table, a Windows-1252 letter from the byte table. Answers where the runs end: at
// stop, or at what PutUtf8OfText takes letter by letter (a kept letter of three bytes alone or of
// four, a kept byte, a stray mark, the last sixteen bytes of the input).
template <class Sink>
size_t PutRunsOfText(Sink& out, const unsigned char* in, size_t i, size_t stop, size_t n, const SByteTable& table,
                     const SPairTable& pairs)
{
    while (i < stop && n - i >= 16) {
        const size_t ascii = std::min(AsciiOpening(HighBits(Load16(in + i))), stop - i);
        out.PutRun(Load16(in + i), ascii);
        i += ascii;
        if (ascii == 16 || i >= stop)
            continue;
        if (in[i] != kKeepMark) {
            out.PutLetter(table.utf8[in[i++]]);
            continue;
        }
        if (n - i >= 16 && in[i + 1] >= 0xE0) {
            // Four at a step of its own size, as PutRunsOfUtf8 takes five.
            const unsigned threes = KeptThreesAt(Load16(in + i));
            if (threes == 0xFFFF && stop - i > 12) {
                out.PutUnmarkedThrees(in + i, 4);
                i += 16;
                continue;
            }
            if (const size_t count = KeptThreesOpening(threes, stop - i)) {
                out.PutUnmarkedThrees(in + i, count);
                i += 4 * count;
                continue;
            }
        }
        if (!IsPairAt(in + i + 1, n - i - 1) || PairSize(PairAt(pairs, in + i + 1)) != 3)
            break;
        out.PutShort(in + i + 1, 2);
        i += 3;
    }
    return i;
}

// UTF-8 of a text: kept letters as their UTF-8, a kept byte as the byte itself (for the system)
// or as U+FFFD (to be shown), every other byte its Windows-1252 letter. At most three bytes for
// each byte of the text. Runs go many bytes at a time (PutRunsOfText); letter by letter, a French
// or German text has a letter of 0x80 and up every few bytes: where eight bytes are not all
// ASCII, each of them, ASCII or not, is taken from the table; a run of ASCII of eight or more
// goes at once.
template <class Sink>
size_t PutUtf8OfText(Sink& to, const unsigned char* in, size_t i, size_t stop, size_t n, bool keptBytesRaw, bool runs)
{
    const SByteTable& table = ByteTable();
    const SPairTable& pairs = PairTable();
    Sink out = to;  // as in PutTextOfUtf8
    while (i < stop) {
        if (runs && (i = PutRunsOfText(out, in, i, stop, n, table, pairs)) >= stop)
            break;
        if (const size_t next = PutAsciiRun(out, in, i, stop); next != i) {
            i = next;
            continue;
        }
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

// Runs of UTF-8's letters that start at in[i], before stop, into a text (PutTextOfUtf8): ASCII
// sixteen bytes at a time, five letters of three bytes at once, a letter of two bytes from the
// pair table; for a sink that only looks, sixteen bytes of letters of one and two bytes at once
// (LookAtOnesAndTwos). Answers where the runs end: at stop, or at what PutTextOfUtf8 takes letter
// by letter (a letter of four bytes, one of E2's, a byte that is no UTF-8, the last bytes).
template <class Sink>
size_t PutRunsOfUtf8(Sink& out, const unsigned char* in, size_t i, size_t stop, size_t n, const SPairTable& pairs);

// A desktop's or the system's UTF-8 as a text, letter by letter: a letter with a byte of its
// own as that byte, any other as the mark and its UTF-8, and a byte that is no well-formed
// UTF-8 (a stray continuation, an invalid lead byte, a cut sequence) as a kept byte
// (keepIllFormed) or '?'. At most four bytes for each byte of UTF-8. Runs of ASCII as they are
// (a run of eight or more at once), and runs of other letters many bytes at a time where `runs`
// (PutRunsOfUtf8). Answers where the next letter starts: stop, or past it where the last letter
// crosses it, or where the sink asked to stop. The sink works as a copy of its own: a byte
// written through a char pointer may be any object to the compiler, which would read a sink it
// can reach again after every byte.
template <class Sink>
size_t PutTextOfUtf8(Sink& to, const unsigned char* in, size_t i, size_t stop, size_t n, bool keepIllFormed, bool runs)
{
    const SPairTable& pairs = PairTable();
    Sink out = to;
    while (i < stop && !out.Done()) {
        if (runs && (i = PutRunsOfUtf8(out, in, i, stop, n, pairs)) >= stop)
            break;
        if (const size_t next = PutAsciiRun(out, in, i, stop); next != i) {
            i = next;
            continue;
        }
        const unsigned b = in[i];
        if (b < 0x80) {
            out.Put(char(b));
            ++i;
            continue;
        }
        if (IsWideLetterAt(in + i, n - i)) {
            out.Put(char(kKeepMark));
            out.PutShort(in + i, 3);
            out.NoteRealLetter();
            i += 3;
            continue;
        }
        // The letters of U+00A0..U+00FF (C2 A0..BF, C3 80..BF), a French or German text's
        // accented letters: their byte, at once.
        if ((b == 0xC2 || b == 0xC3) && i + 1 < n) {
            const unsigned c = in[i + 1];
            if ((c & 0xC0) == 0x80 && (b == 0xC3 || c >= 0xA0)) {
                out.Put(char(((b & 0x03) << 6) | (c & 0x3F)));
                out.NoteRealLetter();
                i += 2;
                continue;
            }
        }
        char32_t u = 0;
        const size_t k = SequenceAt(in + i, n - i, &u, false);
        if (k == 0) {
            out.NoteIllFormed();
            if (keepIllFormed) {
                char kept[4];
                out.Put(char(kKeepMark));
                out.Put(kept, PutUtf8(kept, 0xDC00 + b));
            } else {
                out.Put('?');
            }
            ++i;
            continue;
        }
        if (const int byte = ByteOfLetter(u); byte >= 0) {
            out.Put(char(byte));
        } else {
            out.Put(char(kKeepMark));
            out.PutShort(in + i, k);
        }
        if (k > 2 || !IsAccidentalLetter(u))
            out.NoteRealLetter();
        i += k;
    }
    to = out;
    return i;
}

// Sixteen bytes of UTF-8 as the runs at fixed steps take them: each letter where it starts, the
// bytes after it read ahead (they may lie in the next sixteen, which take them as claimed), so
// that no step waits for the one before it to tell where it starts. Signed, ASCII is 0..127, a
// continuation byte -128..-65, a lead C2.. -62 and up.
struct SSixteen {
    __m128i bytes;
    __m128i next;       // each byte's next
    unsigned leads;     // C2..F4, a bit each
    unsigned threes;    // E0..F4
    unsigned fours;     // F0..F4
    unsigned claims;    // the continuation bytes the leads claim, bits 16..18 in the next sixteen
    bool wellFormed;    // every byte ASCII, a lead whose letter is well-formed, or claimed
};

// The sixteen bytes at in (19 readable), the first `carried` bytes claimed by a letter before.
[[gnu::always_inline]] inline SSixteen SixteenAt(const unsigned char* in, size_t carried)
{
    const auto is = [](__m128i x, unsigned char b) { return _mm_cmpeq_epi8(x, Bytes16(b)); };
    const auto below = [](__m128i x, unsigned char b) { return _mm_cmplt_epi8(x, Bytes16(b)); };
    const auto above = [](__m128i x, unsigned char b) { return _mm_cmpgt_epi8(x, Bytes16(b)); };
    SSixteen s;
    const __m128i v = s.bytes = Load16(in);
    s.next = Load16(in + 1);
    const unsigned high = HighBits(v);
    const unsigned cont = HighBits(below(v, 0xC0));
    s.leads = HighBits(above(v, 0xC1)) & high;
    s.threes = HighBits(above(v, 0xDF)) & high;
    s.fours = HighBits(above(v, 0xEF)) & high;
    s.claims = s.leads << 1 | s.threes << 2 | s.fours << 3 | ((1u << carried) - 1);
    const unsigned claimedNext = HighBits(below(Load16(in + 3), 0xC0)) >> 13;
    // No F5..FF, C0 or C1, and continuation bytes where the leads claim them and nowhere else.
    s.wellFormed = (HighBits(above(v, 0xF4)) & high) == 0 && (high & ~(cont | s.leads)) == 0 &&
                   (s.claims & 0xFFFF) == cont && (s.claims >> 16 & ~claimedNext) == 0;
    // The second byte's range after E0 (A0..BF), ED (80..9F), F0 (90..BF), F4 (80..8F).
    if (s.wellFormed && (s.threes & HighBits(_mm_or_si128(_mm_or_si128(is(v, 0xE0), is(v, 0xED)),
                                                          _mm_or_si128(is(v, 0xF0), is(v, 0xF4)))))) {
        const __m128i belowA0 = below(s.next, 0xA0), below90 = below(s.next, 0x90);
        const __m128i out = _mm_or_si128(
            _mm_or_si128(_mm_and_si128(is(v, 0xE0), belowA0), _mm_andnot_si128(belowA0, is(v, 0xED))),
            _mm_or_si128(_mm_and_si128(is(v, 0xF0), below90), _mm_andnot_si128(below90, is(v, 0xF4))));
        s.wellFormed = HighBits(out) == 0;
    }
    return s;
}

// Where the letters of sixteen bytes leave off in the next: 0 to 3 bytes into them.
size_t CarriedPast(const SSixteen& s)
{
    return size_t(__builtin_ctz(~(s.claims >> 16)));
}

// The text-file reader's look at runs of letters that start at in[i] before stop (n readable),
// sixteen bytes at a time at fixed steps. What the text makes of them is counted into *size by
// weights: an ASCII byte one; a letter of two bytes three (the mark and its two), but one where
// it has a byte (C3's, C2 A0..BF); of three bytes four; of four five; the few others that have a
// byte (some of C2's, C5's, C6's, CB's and E2's) go by the letter. A letter of a real text is
// noted into *real (while none was: every letter of three bytes and more, and of two bytes but
// the accident's, C1 controls, U+0240..U+02AF, U+0700..U+07FF). Stops at sixteen bytes that hold
// a byte that is no UTF-8, or near the end; answers where the next letter starts.
size_t LookRuns(const unsigned char* in, size_t i, size_t stop, size_t n, const SPairTable& pairs, size_t* size,
                bool* real)
{
    const __m128i zero = _mm_setzero_si128();
    const auto is = [](__m128i x, unsigned char b) { return _mm_cmpeq_epi8(x, Bytes16(b)); };
    const auto below = [](__m128i x, unsigned char b) { return _mm_cmplt_epi8(x, Bytes16(b)); };
    __m128i sums = zero;
    size_t counted = 0;
    size_t carried = 0;
    while (i + 19 <= n && i + 16 <= stop) {
        // Sixteen bytes of ASCII, five letters of three bytes kept with the mark (four bytes each),
        // at steps of their own size.
        const __m128i v = Load16(in + i);
        if (carried == 0 && HighBits(v) == 0) {
            counted += 16;
            i += 16;
            continue;
        }
        if (carried == 0 && in[i] >= 0xE0 && (ThreesAt(v) & 0x7FFF) == 0x7FFF) {
            counted += 20;
            *real = true;
            i += 15;
            continue;
        }
        // Before a letter of a real text: ASCII and an accident's letters of two bytes (C2 80..9F,
        // C9, CA 80..AF, DC..DF), all a file read as its bytes holds but for a byte that is no
        // UTF-8. Each letter makes three bytes (the mark and its two), but the C1 controls of the
        // four undefined bytes (C2 8D, 8F, 90, 9D), which make one.
        if (!*real && carried <= 1) {
            const unsigned high = HighBits(v);
            const __m128i conts = below(v, 0xC0);
            const unsigned cont = HighBits(conts);
            const __m128i c2 = is(v, 0xC2), ca = is(v, 0xCA);
            const __m128i accidental =
                _mm_or_si128(_mm_or_si128(c2, ca), _mm_or_si128(is(v, 0xC9), is(_mm_and_si128(v, Bytes16(0xFC)), 0xDC)));
            const unsigned leads = HighBits(accidental);
            bool taken = (high & ~(cont | leads)) == 0 && ((leads << 1 | unsigned(carried)) & 0xFFFF) == cont;
            size_t ones = 0;
            if (taken && HighBits(_mm_or_si128(c2, ca)) != 0) {
                const __m128i next = Load16(in + i + 1);
                taken = HighBits(_mm_or_si128(_mm_andnot_si128(below(next, 0xA0), c2),
                                              _mm_andnot_si128(below(next, 0xB0), ca))) == 0;
                const __m128i undefined = _mm_or_si128(_mm_or_si128(is(next, 0x8D), is(next, 0x8F)),
                                                       _mm_or_si128(is(next, 0x90), is(next, 0x9D)));
                for (unsigned bits = HighBits(_mm_and_si128(c2, undefined)); bits; bits &= bits - 1)
                    ++ones;
            }
            if (taken) {
                // A lead last takes its continuation byte, the next sixteen's first, as claimed: it
                // was read ahead.
                if (leads >> 15 && (in[i + 16] & 0xC0) != 0x80)
                    break;
                // As the weights below: one for ASCII, three for a lead, none for what it claims.
                const __m128i weights = _mm_sub_epi8(_mm_add_epi8(Bytes16(1), _mm_and_si128(accidental, Bytes16(2))),
                                                     _mm_and_si128(conts, Bytes16(1)));
                sums = _mm_add_epi64(sums, _mm_sad_epu8(weights, zero));
                counted -= 2 * ones;
                carried = leads >> 15;
                i += 16;
                continue;
            }
        }
        const SSixteen s = SixteenAt(in + i, carried);
        if (!s.wellFormed)
            break;
        const __m128i negative = below(v, 0);
        const __m128i leads = _mm_and_si128(_mm_cmpgt_epi8(v, Bytes16(0xC1)), negative);
        const __m128i threes = _mm_and_si128(_mm_cmpgt_epi8(v, Bytes16(0xDF)), negative);
        const __m128i fours = _mm_and_si128(_mm_cmpgt_epi8(v, Bytes16(0xEF)), negative);
        // One for ASCII, three for a lead, one more for a lead of three bytes and two for four.
        __m128i weights = _mm_add_epi8(_mm_andnot_si128(negative, Bytes16(1)), _mm_and_si128(leads, Bytes16(3)));
        weights = _mm_sub_epi8(weights, _mm_add_epi8(threes, fours));
        const __m128i belowA0 = below(s.next, 0xA0);
        const __m128i c2 = is(v, 0xC2);
        weights = _mm_sub_epi8(weights, _mm_and_si128(_mm_or_si128(is(v, 0xC3), _mm_andnot_si128(belowA0, c2)), Bytes16(2)));
        const __m128i odd = _mm_or_si128(_mm_or_si128(_mm_or_si128(is(v, 0xC5), is(v, 0xC6)), is(v, 0xCB)),
                                         _mm_or_si128(_mm_and_si128(c2, belowA0),
                                                      _mm_and_si128(is(v, 0xE2), is(_mm_and_si128(s.next, Bytes16(0xF9)), 0x80))));
        if (unsigned bits = HighBits(odd)) {
            weights = _mm_andnot_si128(odd, weights);
            for (; bits; bits &= bits - 1) {
                const unsigned char* letter = in + i + __builtin_ctz(bits);
                if (letter[0] != 0xE2) {
                    counted += PairSize(PairAt(pairs, letter));
                } else {
                    char32_t u = 0;
                    SequenceAt(letter, 3, &u, false);
                    counted += ByteOfLetter(u) >= 0 ? 1 : 4;
                }
            }
        }
        sums = _mm_add_epi64(sums, _mm_sad_epu8(weights, zero));
        if (!*real) {
            const __m128i accidental =
                _mm_or_si128(_mm_or_si128(is(v, 0xC9), is(_mm_and_si128(v, Bytes16(0xFC)), 0xDC)),
                             _mm_or_si128(_mm_and_si128(is(v, 0xCA), below(s.next, 0xB0)), _mm_and_si128(c2, belowA0)));
            *real = (s.leads & ~HighBits(accidental)) != 0;
        }
        carried = CarriedPast(s);
        i += 16;
    }
    *size += counted + size_t(_mm_cvtsi128_si64(sums)) + size_t(_mm_cvtsi128_si64(_mm_unpackhi_epi64(sums, sums)));
    return i + carried;
}

// The letters of sixteen bytes at in (32 readable) of one to three bytes, well-formed (s), from
// `from` on (the bytes before it claimed by a letter before), through the sink: the ASCII between
// two letters sixteen bytes at a time, a letter of two bytes from the table, one of three after
// the mark, but for the few of E2's that have a byte. Answers where the next letter starts, 16 to
// 18.
template <class Sink>
[[gnu::always_inline]] inline size_t PutSixteenOfUtf8(Sink& out, const unsigned char* in, const SSixteen& s,
                                                       size_t from, const SPairTable& pairs)
{
    size_t at = from;
    for (unsigned bits = s.leads; bits; bits &= bits - 1) {
        const size_t j = size_t(__builtin_ctz(bits));
        out.PutRun(Load16(in + at), j - at);
        const unsigned char* letter = in + j;
        if (letter[0] < 0xE0) {
            const uint32_t e = PairAt(pairs, letter);
            out.PutPair(e);
            if (e >> 31)
                out.NoteRealLetter();
            at = j + 2;
            continue;
        }
        if (letter[0] == 0xE2) {
            char32_t u = 0;
            SequenceAt(letter, 3, &u, false);
            if (const int byte = ByteOfLetter(u); byte >= 0)
                out.Put(char(byte));
            else
                out.PutMarkedThree(letter);
        } else {
            out.PutMarkedThree(letter);
        }
        out.NoteRealLetter();
        at = j + 3;
    }
    if (at < 16)
        out.PutRun(Load16(in + at), 16 - at);
    return at < 16 ? 16 : at;
}

template <class Sink>
size_t PutRunsOfUtf8(Sink& out, const unsigned char* in, size_t i, size_t stop, size_t n, const SPairTable& pairs)
{
    if constexpr (Sink::kLooks)
        return LookRuns(in, i, stop, n, pairs, &out.size, &out.real);
    // Whole runs of sixteen bytes, of five letters of three bytes, and of letters of one to three
    // bytes in sixteen, at fixed steps.
    size_t carried = 0;
    while (i + 32 <= n && i + 16 <= stop) {
        const __m128i v = Load16(in + i);
        if (carried == 0 && HighBits(v) == 0) {
            out.PutRun(v, 16);
            i += 16;
            continue;
        }
        if (carried == 0 && in[i] >= 0xE0 && (ThreesAt(v) & 0x7FFF) == 0x7FFF) {
            out.PutMarkedThrees(in + i, 5);
            out.NoteRealLetter();
            i += 15;
            continue;
        }
        const SSixteen s = SixteenAt(in + i, carried);
        if (!s.wellFormed || s.fours)
            break;
        carried = PutSixteenOfUtf8(out, in + i, s, carried, pairs) - 16;
        i += 16;
    }
    i += carried;
    // Near the end: ASCII, letters of three bytes and of two, each run as far as it goes.
    while (i < stop) {
        if (n - i >= 16) {
            const __m128i v = Load16(in + i);
            if (const size_t ascii = std::min(AsciiOpening(HighBits(v)), stop - i)) {
                out.PutRun(v, ascii);
                i += ascii;
                continue;
            }
            if (in[i] >= 0xE0) {
                const size_t count = ThreesOpening(ThreesAt(v), stop - i);
                if (count == 0)
                    break;
                out.PutMarkedThrees(in + i, count);
                out.NoteRealLetter();
                i += 3 * count;
                continue;
            }
        }
        if (!IsPairAt(in + i, n - i))
            break;
        const uint32_t e = PairAt(pairs, in + i);
        out.PutPair(e);
        if (e >> 31)
            out.NoteRealLetter();
        i += 2;
    }
    return i;
}

// A conversion's input is taken a piece at a time, converted into a buffer on the stack that
// the cache holds, and appended from there: the text's own memory is written once, and never
// cleared before it is written.
constexpr size_t kPiece = 4096;
// Room for what a piece makes: four bytes for each, a letter that crosses the piece's end, and
// the sixteen bytes a run writes at a time.
constexpr size_t kPieceRoom = 4 * kPiece + 32;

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
    const bool runs = TakesRuns();
    std::string out;
    AppendConverted(out, n, [&](auto& sink, size_t from, size_t to) {
        return PutUtf8OfText(sink, in, from, to, n, keptBytesRaw, runs);
    });
    return out;
}

CString TextFromUtf8(const std::string& s, bool keepIllFormed)
{
    const unsigned char* in = Bytes(s);
    const size_t n = s.size();
    const bool runs = TakesRuns();
    std::string out;
    AppendConverted(out, n, [&](auto& sink, size_t from, size_t to) {
        return PutTextOfUtf8(sink, in, from, to, n, keepIllFormed, runs);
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

// The form of a file whose bytes are in[0..n), held whole, as CFileTextReader's look decides it.
EFileForm FormOfFile(const unsigned char* in, size_t n)
{
    if (StartsWithByteOrderMark(in, n))
        return EFileForm::MarkedUtf8;
    SLook look;
    look.stopAtIllFormed = true;
    PutTextOfUtf8(look, in, 0, n, n, true, TakesRuns());
    return !look.illFormed && look.real ? EFileForm::Utf8 : EFileForm::Bytes;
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
    const bool runs = TakesRuns();
    const SPairTable& pairs = PairTable();
    bool kept = false;
    bool marked = false;  // by a kept byte or a leading U+FEFF, whatever else the text holds
    bool high = false;
    bool real = false;  // a letter beyond ASCII that no Windows-1252 text makes by accident
    // A text without a mark keeps nothing: its bytes go as they are where they read back so, else
    // in UTF-8 without the mark (a byte that reads as part of UTF-8 is one of a real text).
    if (runs && IsAscii(in, n))
        return EFileForm::Bytes;
    if (runs && !std::memchr(in, kKeepMark, n))
        return FormOfFile(in, n) == EFileForm::Bytes ? EFileForm::Bytes : EFileForm::Utf8;
    for (size_t i = 0; i < n;) {
        // Runs: bytes before a mark, each a letter (ASCII, or a Windows-1252 letter of a real text
        // but the undefined five, whose C1 letters are an accident's), up to sixteen at a time; up
        // to four kept letters of three bytes (none the leading U+FEFF); a kept letter of two.
        if (runs && n - i >= 16) {
            const __m128i v = Load16(in + i);
            const auto is = [v](unsigned char b) { return _mm_cmpeq_epi8(v, Bytes16(b)); };
            const unsigned marks = HighBits(is(kKeepMark));
            if (const size_t single = marks ? size_t(__builtin_ctz(marks)) : 16) {
                if (const unsigned bits = HighBits(v) & ((1u << single) - 1)) {
                    high = true;
                    const __m128i undefined = _mm_or_si128(_mm_or_si128(is(0x8D), is(0x8F)), _mm_or_si128(is(0x90), is(0x9D)));
                    real = real || (bits & ~HighBits(undefined)) != 0;
                }
                i += single;
                continue;
            }
            high = true;
            if (const size_t threes = i > 0 && in[i + 1] >= 0xE0 ? KeptThreesOpening(KeptThreesAt(v), 16) : 0) {
                kept = real = true;
                i += 4 * threes;
                continue;
            }
            if (IsPairAt(in + i + 1, 2) && PairSize(PairAt(pairs, in + i + 1)) == 3) {
                kept = true;
                real = real || PairAt(pairs, in + i + 1) >> 31;
                i += 3;
                continue;
            }
        }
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
    if (!kept && FormOfFile(in, n) == EFileForm::Bytes)
        return EFileForm::Bytes;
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
    const bool runs = TakesRuns();
    for (size_t i = 0; i < n;) {
        SWrite write{buffer.get()};
        while (i < n && size_t(write.p - buffer.get()) <= kBuffer - kPieceRoom)
            i = PutUtf8OfText(write, in, i, std::min(n, i + kPiece), n, true, runs);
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

// A text-mode reader's lines are made a piece of at most this many bytes at a time, in a buffer
// on the stack.
constexpr size_t kLinePiece = size_t(8) << 10;

// The "\n" of text[0...length) that no "\r" precedes (`before` is the byte before text[0], 0 at
// the file's start), sixteen bytes at a time: lines are short, and a search call for each would
// cost more than the compare of every byte. Each byte lane counts its matches (a compare gives
// -1) for at most 255 rounds before the lanes are summed.
size_t CountBareLineFeeds(const unsigned char* text, size_t length, unsigned char before)
{
    if (length == 0)
        return 0;
    size_t count = text[0] == '\n' && before != '\r';
    size_t k = 1;
    const __m128i lf = Bytes16('\n');
    const __m128i cr = Bytes16('\r');
    const __m128i zero = _mm_setzero_si128();
    __m128i sums = zero;  // two 64-bit sums
    while (k + 16 <= length) {
        __m128i lanes = zero;
        for (int round = 0; round < 255 && k + 16 <= length; ++round, k += 16) {
            const __m128i here = Load16(text + k);
            const __m128i prior = Load16(text + k - 1);
            lanes = _mm_sub_epi8(lanes, _mm_andnot_si128(_mm_cmpeq_epi8(prior, cr), _mm_cmpeq_epi8(here, lf)));
        }
        sums = _mm_add_epi64(sums, _mm_sad_epu8(lanes, zero));
    }
    count += size_t(_mm_cvtsi128_si64(sums)) + size_t(_mm_cvtsi128_si64(_mm_unpackhi_epi64(sums, sums)));
    for (; k < length; ++k)
        count += text[k] == '\n' && text[k - 1] != '\r';
    return count;
}

// The bytes in[0...n) into out (room for 2n + 16 bytes) as a text-mode reader ends their lines: a
// "\n" that no "\r" precedes (*last is the byte before in[0], and becomes in[n - 1]) becomes
// "\r\n". Sixteen bytes at a time: each is written whole, and again from a "\n" on. Answers the
// bytes written; *ascii becomes false where a byte is 0x80 or up.
size_t PutLineEnds(char* out, const unsigned char* in, size_t n, unsigned char* last, bool* ascii)
{
    if (n == 0)
        return 0;
    char* const start = out;
    __m128i high = _mm_setzero_si128();
    const unsigned char before = *last;
    size_t i = 0;
    while (i + 16 <= n) {
        const __m128i v = Load16(in + i);
        high = _mm_or_si128(high, v);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out), v);
        const unsigned lf = HighBits(_mm_cmpeq_epi8(v, Bytes16('\n')));
        if (lf == 0) {
            out += 16;
            i += 16;
            continue;
        }
        const size_t at = i + size_t(__builtin_ctz(lf));
        out += at - i;
        if ((at > 0 ? in[at - 1] : before) != '\r')
            *out++ = '\r';
        *out++ = '\n';
        i = at + 1;
    }
    unsigned tail = 0;
    for (; i < n; ++i) {
        if (in[i] == '\n' && (i > 0 ? in[i - 1] : before) != '\r')
            *out++ = '\r';
        *out++ = char(in[i]);
        tail |= in[i];
    }
    *last = in[n - 1];
    *ascii = *ascii && HighBits(high) == 0 && tail < 0x80;
    return size_t(out - start);
}

// A digest of a piece of a file, by which the second pass knows the very bytes the first looked
// at: sums of the products of the bytes' halves, each lane's bytes first mixed with a key for
// its place in a stripe of 128 bytes and the sums stirred after each stripe, and a plain sum of
// the bytes. A change of some bytes, or bytes that trade places, leaves it as it was only by a
// chance of the order of 2^-64 (it is no defence against a file made to that end). Sixteen bytes
// at a time; the last ones padded with zeros, the size telling them apart.
struct SDigest {
    uint64_t word[4] = {};
};

SDigest DigestOf(const unsigned char* p, size_t n)
{
    alignas(16) static const uint64_t kKeys[16] = {
        0x9E3779B97F4A7C15, 0xC2B2AE3D27D4EB4F, 0x165667B19E3779F9, 0x85EBCA77C2B2AE63,
        0x27D4EB2F165667C5, 0xFF51AFD7ED558CCD, 0xC4CEB9FE1A85EC53, 0x2545F4914F6CDD1D,
        0xD6E8FEB86659FD93, 0xA0761D6478BD642F, 0xE7037ED1A0B428DB, 0x8EBC6AF09C88C6E3,
        0x589965CC75374CC3, 0x1D8E4E27C47D124F, 0xBF58476D1CE4E5B9, 0x94D049BB133111EB,
    };
    const __m128i* keys = reinterpret_cast<const __m128i*>(kKeys);
    __m128i products = _mm_setzero_si128();
    __m128i sum = _mm_setzero_si128();
    const auto take = [&](__m128i v, size_t lane) {
        const __m128i mixed = _mm_xor_si128(v, _mm_load_si128(keys + lane));
        products = _mm_add_epi64(products, _mm_mul_epu32(mixed, _mm_srli_epi64(mixed, 32)));
        sum = _mm_add_epi64(sum, v);
    };
    const auto stir = [&] {
        products = _mm_xor_si128(products, _mm_srli_epi64(products, 29));
        products = _mm_add_epi64(products, _mm_slli_epi64(products, 17));
        products = _mm_xor_si128(products, _mm_shuffle_epi32(products, _MM_SHUFFLE(1, 0, 3, 2)));
    };
    size_t i = 0;
    for (; i + 128 <= n; i += 128) {
        for (size_t lane = 0; lane < 8; ++lane)
            take(Load16(p + i + 16 * lane), lane);
        stir();
    }
    for (size_t lane = 0; i < n; i += 16, ++lane) {
        unsigned char last[16] = {};
        std::memcpy(last, p + i, std::min<size_t>(16, n - i));
        take(Load16(last), lane);
    }
    stir();
    SDigest digest;
    _mm_storeu_si128(reinterpret_cast<__m128i*>(digest.word), products);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(digest.word + 2), sum);
    return digest;
}

}  // namespace

// What the first pass saw of a piece it looked at: its size, whether it is ASCII, its digest
// (DigestOf) where it is not, and where the pass stood after it.
struct CFileTextReader::SPiece {
    size_t size;
    bool ascii;
    uint64_t digest[4];
    SStand after;
};

CFileTextReader::CFileTextReader(bool textLines) : m_textLines(textLines) {}

CFileTextReader::~CFileTextReader() = default;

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

bool CFileTextReader::SStand::operator==(const SStand& o) const
{
    return sight.marked == o.sight.marked && sight.utf8 == o.sight.utf8 && sight.real == o.sight.real &&
           carried == o.carried && std::memcmp(carry, o.carry, carried) == 0 && started == o.started;
}

void CFileTextReader::Look(const char* bytes, size_t n)
{
    const unsigned char* p = Bytes(bytes);
    m_seen += n;
    if (m_textLines && n > 0) {
        m_lineEnds += CountBareLineFeeds(p, n, m_last);
        m_last = p[n - 1];
    }
    if (m_stand.started && m_stand.sight.Decided() && !m_stand.sight.marked)
        return;  // Windows-1252: the rest is its bytes whatever they are
    // A piece is taken again by the second pass where it is given the same bytes, as long as the
    // file may be bytes taken as they are. A file after the mark is converted, and the conversion
    // tells the form itself; so is one of UTF-8 with a letter of a real text, unless a byte that
    // is no UTF-8 comes after (the second pass then looks again at the pieces before).
    const bool again = !m_stand.sight.marked && !(m_stand.sight.utf8 && m_stand.sight.real);
    SPiece piece{n, IsAscii(p, n), {}, {}};
    if (piece.ascii && m_stand.started && m_stand.carried == 0) {
        m_size += n;  // whole letters of a byte each, which tell nothing
    } else {
        if (again && !piece.ascii)
            std::memcpy(piece.digest, DigestOf(p, n).word, sizeof piece.digest);
        LookPiece(p, n, false);
    }
    piece.after = m_stand;
    if (again || piece.ascii)
        m_pieces.push_back(piece);
    else
        m_pieces.push_back({size_t(-1), false, {}, m_stand});  // looked at again, whatever it holds
}

size_t CFileTextReader::EndLook()
{
    LookPiece(kNoBytes, 0, true);
    m_first = m_stand.sight;
    m_looked = true;
    m_stand = SStand();  // the second pass reads the file from its start again
    m_last = 0;
    return (Form() == EFileForm::Bytes ? m_seen : m_size) + m_lineEnds;
}

EFileForm CFileTextReader::Form() const
{
    return m_first.Form();
}

void CFileTextReader::Append(std::string* text, const char* bytes, size_t n)
{
    const unsigned char* p = Bytes(bytes);
    const bool converts = Form() != EFileForm::Bytes;
    bool ascii = true;
    if (!m_textLines) {
        if (converts)
            AppendPiece(text, p, n, false);
        else
            text->append(bytes, n);
        ascii = !converts && IsAscii(p, n);
    } else {
        // "\r" added before a "\n" changes none of the letters around it: neither is ever part
        // of one.
        char ended[2 * kLinePiece + 16];
        for (size_t i = 0; i < n; i += kLinePiece) {
            const size_t size = PutLineEnds(ended, p + i, std::min(kLinePiece, n - i), &m_last, &ascii);
            if (converts)
                AppendPiece(text, Bytes(ended), size, false);
            else
                text->append(ended, size);
        }
    }
    if (!converts)
        LookAgain(p, n, ascii);
}

bool CFileTextReader::EndAppend(std::string* text)
{
    if (Form() != EFileForm::Bytes)
        AppendPiece(text, kNoBytes, 0, true);
    else
        LookPiece(kNoBytes, 0, true);
    return m_stand.sight.Form() == Form();
}

void CFileTextReader::LookAgain(const unsigned char* p, size_t n, bool ascii)
{
    const size_t k = m_piece++;
    if (m_stand.started && m_stand.sight.Decided())
        return;
    if (ascii && m_stand.started && m_stand.carried == 0)
        return;  // whole letters of a byte each, which tell nothing
    if (k < m_pieces.size() && TakesRuns()) {
        const SPiece& piece = m_pieces[k];
        if (piece.size == n && !piece.ascii && m_stand == (k > 0 ? m_pieces[k - 1].after : SStand()) &&
            std::memcmp(piece.digest, DigestOf(p, n).word, sizeof piece.digest) == 0) {
            m_stand = piece.after;
            return;
        }
    }
    LookPiece(p, n, false);
}

void CFileTextReader::LookPiece(const unsigned char* p, size_t n, bool last)
{
    SSight& sight = m_stand.sight;
    const bool runs = TakesRuns();
    Walk(p, n, last, [this, &sight, runs](const unsigned char* in, size_t i, size_t stop, size_t size) {
        if (!sight.utf8 && !sight.marked)
            return stop;  // Windows-1252: nothing more to learn
        // As the conversion makes it: a byte that is no UTF-8 kept after the mark.
        SLook look;
        look.real = sight.real;
        look.stopAtIllFormed = !sight.marked;
        const size_t next = PutTextOfUtf8(look, in, i, stop, size, true, runs);
        sight.real = look.real;
        if (look.Done()) {
            sight.utf8 = false;
            return stop;
        }
        // The text's length is measured in the first pass only.
        if (!m_looked)
            m_size += look.size;
        return next;
    });
}

void CFileTextReader::AppendPiece(std::string* text, const unsigned char* p, size_t n, bool last)
{
    const bool runs = TakesRuns();
    Walk(p, n, last, [this, text, runs](const unsigned char* in, size_t i, size_t stop, size_t size) {
        bool illFormed = false;
        const auto convert = [&](auto& sink, size_t from, size_t to) {
            return PutTextOfUtf8(sink, in, from, to, size, true, runs);
        };
        const size_t next = AppendPieces(*text, i, stop, &m_stand.sight.real, &illFormed, convert);
        m_stand.sight.utf8 = m_stand.sight.utf8 && !illFormed;
        return next;
    });
}

template <class Letters>
void CFileTextReader::Walk(const unsigned char* p, size_t n, bool last, const Letters& letters)
{
    SStand& at = m_stand;
    // The file's first three bytes tell whether it opens with the byte order mark. The second
    // pass drops the mark where the first found it, whatever bytes it is given, and notes whether
    // they are the mark.
    if (!at.started) {
        const size_t take = std::min(n, 3 - size_t(at.carried));
        if (take > 0)
            std::memcpy(at.carry + at.carried, p, take);
        at.carried = (unsigned char)(at.carried + take);
        p += take;
        n -= take;
        if (at.carried < 3 && !last)
            return;
        at.started = true;
        at.sight.marked = StartsWithByteOrderMark(at.carry, at.carried);
        if (m_looked ? m_first.marked : at.sight.marked)
            at.carried = 0;
    }
    // A letter takes at most four bytes: one that starts three bytes or more before the end of
    // what is there is whole or no UTF-8 whatever follows; one closer to the end waits, carried,
    // for the next piece (or the file's end).
    size_t from = 0;
    if (at.carried > 0 || n < 3) {
        unsigned char joined[sizeof at.carry + 3];
        const size_t take = n < 3 ? n : 3;
        std::memcpy(joined, at.carry, at.carried);
        if (take > 0)
            std::memcpy(joined + at.carried, p, take);
        const size_t size = at.carried + take;
        // With three of the piece's bytes after them, the carried bytes' letters; with fewer
        // (a piece of one or two bytes), those far enough from the end, or all at the file's end.
        const size_t stop = n >= 3 ? at.carried : last ? size : size > 3 ? size - 3 : 0;
        const size_t next = letters(joined, 0, stop, size);
        if (n < 3) {
            Carry(joined, next, size, letters);
            return;
        }
        from = next - at.carried;
        at.carried = 0;
    }
    Carry(p, letters(p, from, last ? n : n - 3, n), n, letters);
}

template <class Letters>
void CFileTextReader::Carry(const unsigned char* p, size_t next, size_t n, const Letters& letters)
{
    // ASCII is whole letters whatever follows: only the bytes from one of 0x80 and up wait, so
    // that a pass stands between pieces after whole letters wherever it can.
    if (const size_t ascii = AsciiRun(p + next, n - next))
        next = letters(p, next, next + ascii, n);
    m_stand.carried = (unsigned char)(n - next);
    std::memmove(m_stand.carry, p + next, n - next);
}

void SetLetterByLetter(bool on)
{
    g_letterByLetter.store(on, std::memory_order_relaxed);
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
