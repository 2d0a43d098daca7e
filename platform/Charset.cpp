#include "platform/String.h"

#include <immintrin.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <memory>

#include <sys/mman.h>

#include "platform/LetterConversions.h"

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

// The byte of the letter of E2 at letter (two bytes more readable), else -1 (ByteOfLetter, without
// a search of its table: some of U+2000..U+203F, E2 80 .., and U+20AC and U+2122). A letter that is
// no UTF-8 has none.
struct SE2Bytes {
    short of80[64];  // E2 80 80..BF
    SE2Bytes()
    {
        for (char32_t u = 0x2000; u < 0x2040; ++u)
            of80[u - 0x2000] = short(ByteOfLetter(u));
    }
};

const SE2Bytes kE2Bytes;

inline int E2LetterByte(const unsigned char* letter)
{
    const unsigned second = letter[1], third = letter[2];
    if ((third & 0xC0) != 0x80)
        return -1;
    if (second == 0x80)
        return kE2Bytes.of80[third & 0x3F];
    if (second == 0x82 && third == 0xAC)
        return 0x80;
    return second == 0x84 && third == 0xA2 ? 0x99 : -1;
}

inline bool E2LetterHasByte(const unsigned char* letter)
{
    return E2LetterByte(letter) >= 0;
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

// What the look's vector steps with shuffles (LetterRuns.inc, LookRunsShuffled) count for the lead
// at letter, by the same rules, before its next bytes, which may lie in the next vector, are
// checked: one for the lead and one for the mark, but none where its next byte makes it one of
// the leads of letters that have a byte (C3; C2 but before 80..9F; C5 before 92, 93, A0, A1, B8,
// BD, BE), and less its bytes for the few others that have a byte (C2 80..9F, C6, CB, E2 80..84).
// The look takes it back for the letter its last vector leaves unfinished, whatever its next
// bytes are.
int64_t LeadCounted(const unsigned char* letter, const SPairTable& pairs)
{
    const unsigned lead = letter[0], next = letter[1], pairNext = next & 0xFE;
    const bool nextLow = next >= 0x80 && next < 0xA0;
    const bool byteLead = lead == 0xC3 || (lead == 0xC2 && !nextLow) ||
                          (lead == 0xC5 && (pairNext == 0x92 || pairNext == 0xA0 || next == 0xB8 || next == 0xBD ||
                                            next == 0xBE));
    int64_t counted = byteLead ? 0 : 2;
    if ((lead == 0xC2 && nextLow) || lead == 0xC6 || lead == 0xCB)
        counted -= PairSize(PairAt(pairs, letter)) == 1 ? 2 : 0;
    else if (lead == 0xE2 && (next & 0xF9) == 0x80)
        counted -= E2LetterHasByte(letter) ? 3 : 0;
    return counted;
}

// Where a conversion puts its bytes: SMeasure counts them, SWrite writes them, SWriteNoting
// writes them and notes what UTF-8 it read, SLook counts them and notes it (the text-file
// reader's look). A sink takes bytes as they are, a letter's UTF-8 (two to four bytes), a
// Windows-1252 letter's UTF-8 from the table, a letter of two bytes from the pair table, one of
// three after the mark; the runs write a writing sink's bytes themselves, a vector at a time, and
// Skip past what they keep. A conversion of UTF-8 tells it of each letter beyond ASCII that a real
// text holds and of each byte that is no UTF-8, which only SWriteNoting and SLook keep; SLook may
// ask the conversion to stop (Done) at the first byte that is no UTF-8. kLooks: it only counts,
// so that the runs may count letters without making them.
struct SMeasure {
    static constexpr bool kWrites = false;
    static constexpr bool kLooks = false;
    size_t size = 0;
    void Put(char) { ++size; }
    void Put(const void*, size_t count) { size += count; }
    void PutShort(const void*, size_t count) { size += count; }
    void PutLetter(const SByteUtf8& e) { size += e.size; }
    void PutPair(uint32_t e) { size += PairSize(e); }
    void PutMarkedThree(const unsigned char*) { size += 4; }
    void Skip(size_t count) { size += count; }
    void NoteRealLetter() {}
    void NotePair(uint32_t) {}  // a letter of two bytes from the pair table
    void NoteIllFormed() {}
    bool Done() const { return false; }
};

struct SLook : SMeasure {
    static constexpr bool kLooks = true;
    bool real = false;             // a letter beyond ASCII that no Windows-1252 text makes by accident
    bool illFormed = false;        // a byte that is no UTF-8
    bool stopAtIllFormed = false;  // at the first, nothing more is to be learnt
    void NoteRealLetter() { real = true; }
    void NotePair(uint32_t e) { real = real || e >> 31; }
    void NoteIllFormed() { illFormed = true; }
    bool Done() const { return illFormed && stopAtIllFormed; }
};

// The room behind a writing sink's end takes what a write of four bytes, or a run's vectors,
// write beyond the bytes they keep (kRunRoom).
struct SWrite {
    static constexpr bool kWrites = true;
    static constexpr bool kLooks = false;
    char* p;
    void Put(char c) { *p++ = c; }
    void Put(const void* bytes, size_t count)
    {
        std::memcpy(p, bytes, count);
        p += count;
    }
    // Four bytes written, the letter's size kept.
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
    void PutPair(uint32_t e)
    {
        std::memcpy(p, &e, 4);
        p += PairSize(e);
    }
    // A letter of three bytes at utf8 (a byte more readable) after the mark.
    void PutMarkedThree(const unsigned char* utf8)
    {
        const uint32_t kept = Load32(utf8) << 8 | kKeepMark;
        std::memcpy(p, &kept, 4);
        p += 4;
    }
    void Skip(size_t count) { p += count; }
    void NoteRealLetter() {}
    void NotePair(uint32_t) {}
    void NoteIllFormed() {}
    bool Done() const { return false; }
};

struct SWriteNoting : SWrite {
    bool real = false;       // a letter beyond ASCII that no Windows-1252 text makes by accident
    bool illFormed = false;  // a byte that is no UTF-8
    void NoteRealLetter() { real = true; }
    void NotePair(uint32_t e) { real = real || e >> 31; }
    void NoteIllFormed() { illFormed = true; }
};

// ----- runs of letters many bytes at a time -----
//
// The conversions and the text-file reader take long runs of letters many bytes at a time
// (LetterRuns.inc): a vector of ASCII; letters of three bytes (CJK, kana, Hangul, Devanagari,
// Thai) five or ten at once; the letters of a vector of any letters at fixed steps, for the look
// checked as UTF-8 and counted (its size, whether it holds a letter of a real text, a text of an
// accident's letters by quicker compares), for the conversions checked as UTF-8 as they are taken,
// each letter of two bytes through the pair table, each of three after the mark. Whatever the
// bytes, a run gives what the letters one by one give: no run trusts bytes it did not check, nor
// takes a step that bytes other than it expects would make wrong. What no run takes (a letter of four bytes in a conversion, a byte that
// is no UTF-8, the last bytes) goes letter by letter, as every letter goes where the runs are
// turned off (SetLetterRuns): the runs give the very bytes the letters one by one give. They go
// sixteen bytes at a time with SSE2, which every x86-64 processor has, and thirty-two with AVX2
// where the processor has it, whose shuffles check UTF-8 by table lookups and put the mark in.

// What a run's vectors write beyond the bytes they keep (ten letters of three bytes written whole
// after the mark): letters::kRunRoom.
using letters::kRunRoom;

// The lanes of the letters of three bytes the runs take at once from UTF-8: a lead E0..EF, two
// continuation bytes; and of the kept ones of a text: the mark first. The last lanes of a vector
// are no letter's.
alignas(32) const unsigned char kThreeLow[32] = {
    0xE0, 0x80, 0x80, 0xE0, 0x80, 0x80, 0xE0, 0x80, 0x80, 0xE0, 0x80, 0x80, 0xE0, 0x80, 0x80, 0xE0,
    0x80, 0x80, 0xE0, 0x80, 0x80, 0xE0, 0x80, 0x80, 0xE0, 0x80, 0x80, 0xE0, 0x80, 0x80, 0x00, 0x00};
alignas(32) const unsigned char kThreeHigh[32] = {
    0xEF, 0xBF, 0xBF, 0xEF, 0xBF, 0xBF, 0xEF, 0xBF, 0xBF, 0xEF, 0xBF, 0xBF, 0xEF, 0xBF, 0xBF, 0xEF,
    0xBF, 0xBF, 0xEF, 0xBF, 0xBF, 0xEF, 0xBF, 0xBF, 0xEF, 0xBF, 0xBF, 0xEF, 0xBF, 0xBF, 0x00, 0x00};
alignas(32) const unsigned char kThreeLeads[32] = {
    0xFF, 0, 0, 0xFF, 0, 0, 0xFF, 0, 0, 0xFF, 0, 0, 0xFF, 0, 0, 0xFF,
    0, 0, 0xFF, 0, 0, 0xFF, 0, 0, 0xFF, 0, 0, 0xFF, 0, 0, 0, 0};
alignas(32) const unsigned char kKeptThreeLow[32] = {
    kKeepMark, 0xE0, 0x80, 0x80, kKeepMark, 0xE0, 0x80, 0x80, kKeepMark, 0xE0, 0x80, 0x80, kKeepMark, 0xE0, 0x80, 0x80,
    kKeepMark, 0xE0, 0x80, 0x80, kKeepMark, 0xE0, 0x80, 0x80, kKeepMark, 0xE0, 0x80, 0x80, kKeepMark, 0xE0, 0x80, 0x80};
alignas(32) const unsigned char kKeptThreeHigh[32] = {
    kKeepMark, 0xEF, 0xBF, 0xBF, kKeepMark, 0xEF, 0xBF, 0xBF, kKeepMark, 0xEF, 0xBF, 0xBF, kKeepMark, 0xEF, 0xBF, 0xBF,
    kKeepMark, 0xEF, 0xBF, 0xBF, kKeepMark, 0xEF, 0xBF, 0xBF, kKeepMark, 0xEF, 0xBF, 0xBF, kKeepMark, 0xEF, 0xBF, 0xBF};
alignas(32) const unsigned char kKeptThreeLeads[32] = {
    0, 0xFF, 0, 0, 0, 0xFF, 0, 0, 0, 0xFF, 0, 0, 0, 0xFF, 0, 0,
    0, 0xFF, 0, 0, 0, 0xFF, 0, 0, 0, 0xFF, 0, 0, 0, 0xFF, 0, 0};
// What may be wrong where a byte follows another, by the first byte's high and low four bits and
// the second's high four (the validation of UTF-8 by table lookups of Keiser and Lemire, "Validating
// UTF-8 in less than one instruction per byte", 2021): a bit for each fault, set in all three
// where the two bytes make it. Each table twice, for each half of a vector of AVX2.
enum : unsigned char {
    kTooShort = 1 << 0,      // a lead, then no continuation byte
    kTooLong = 1 << 1,       // ASCII, then a continuation byte
    kOverlong3 = 1 << 2,     // E0 80..9F
    kTooLarge = 1 << 3,      // F4 90..BF, F5..FF 90..BF
    kSurrogate = 1 << 4,     // ED A0..BF
    kOverlong2 = 1 << 5,     // C0 or C1, then a continuation byte
    kTooLarge1000 = 1 << 6,  // F5..FF 80..8F
    kOverlong4 = 1 << 6,     // F0 80..8F
    kTwoConts = 1 << 7,      // a continuation byte, then another: wrong but within a letter
    kCarry = kTooShort | kTooLong | kTwoConts,
};
#define ZV_TWICE(...) {__VA_ARGS__, __VA_ARGS__}
alignas(32) const unsigned char kFirstHigh[32] = ZV_TWICE(
    kTooLong, kTooLong, kTooLong, kTooLong, kTooLong, kTooLong, kTooLong, kTooLong,
    kTwoConts, kTwoConts, kTwoConts, kTwoConts, kTooShort | kOverlong2, kTooShort,
    kTooShort | kOverlong3 | kSurrogate, kTooShort | kTooLarge | kTooLarge1000 | kOverlong4);
alignas(32) const unsigned char kFirstLow[32] = ZV_TWICE(
    kCarry | kOverlong3 | kOverlong2 | kOverlong4, kCarry | kOverlong2, kCarry, kCarry, kCarry | kTooLarge,
    kCarry | kTooLarge | kTooLarge1000, kCarry | kTooLarge | kTooLarge1000, kCarry | kTooLarge | kTooLarge1000,
    kCarry | kTooLarge | kTooLarge1000, kCarry | kTooLarge | kTooLarge1000, kCarry | kTooLarge | kTooLarge1000,
    kCarry | kTooLarge | kTooLarge1000, kCarry | kTooLarge | kTooLarge1000,
    kCarry | kTooLarge | kTooLarge1000 | kSurrogate, kCarry | kTooLarge | kTooLarge1000,
    kCarry | kTooLarge | kTooLarge1000);
alignas(32) const unsigned char kSecondHigh[32] = ZV_TWICE(
    kTooShort, kTooShort, kTooShort, kTooShort, kTooShort, kTooShort, kTooShort, kTooShort,
    kTooLong | kOverlong2 | kTwoConts | kOverlong3 | kTooLarge1000 | kOverlong4,
    kTooLong | kOverlong2 | kTwoConts | kOverlong3 | kTooLarge,
    kTooLong | kOverlong2 | kTwoConts | kSurrogate | kTooLarge, kTooLong | kOverlong2 | kTwoConts | kSurrogate | kTooLarge,
    kTooShort, kTooShort, kTooShort, kTooShort);
#undef ZV_TWICE

// The third bytes of E2 80's letters that have a byte (U+2013 U+2014 U+2018..U+201A U+201C..U+201E
// U+2020..U+2022 U+2026 U+2030 U+2039 U+203A), by their low and high four bits: a bit for each
// high four bits (9, A, B), set in both where the byte is one. Each table twice, for each half of
// a vector of AVX2.
alignas(32) const unsigned char kE280Low[32] = {
    6, 2, 2, 1, 1, 0, 2, 0, 1, 5, 5, 0, 1, 1, 1, 0, 6, 2, 2, 1, 1, 0, 2, 0, 1, 5, 5, 0, 1, 1, 1, 0};
alignas(32) const unsigned char kE280High[32] = {
    0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 2, 4, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 2, 4, 0, 0, 0, 0};

// How the conversion puts the mark before each lead among eight bytes (V256::PutMarkedLeads): for
// each set of leads, a bit each, the shuffle that spreads the bytes out, the mark (lane 15 of the
// bytes shuffled) before each lead; 0x80 takes nothing.
struct SMarkSpread {
    alignas(16) unsigned char shuffle[256][16];
};

constexpr SMarkSpread MakeMarkSpread()
{
    SMarkSpread t{};
    for (int leads = 0; leads < 256; ++leads) {
        int j = 0;
        for (int b = 0; b < 8; ++b) {
            if (leads >> b & 1)
                t.shuffle[leads][j++] = 15;
            t.shuffle[leads][j++] = (unsigned char)b;
        }
        while (j < 16)
            t.shuffle[leads][j++] = 0x80;
    }
    return t;
}

constexpr SMarkSpread kMarkSpread = MakeMarkSpread();

// Sixteen bytes at a time, with SSE2.
struct V128 {
    using T = __m128i;
    static constexpr size_t kLanes = 16;
    static constexpr bool kShuffles = false;  // SSE2 has no shuffle of bytes by a vector
    static T Load(const unsigned char* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }
    static void Store(char* p, T v) { _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v); }
    static T Zero() { return _mm_setzero_si128(); }
    static T Bytes(unsigned char b) { return _mm_set1_epi8(char(b)); }
    // A vector of the byte b made once before a loop: the compiler reads such a vector from its
    // constants in the instruction that uses it.
    static T Constant(unsigned char b) { return Bytes(b); }
    static uint32_t Bits(T v) { return uint32_t(_mm_movemask_epi8(v)); }
    static T Eq(T a, T b) { return _mm_cmpeq_epi8(a, b); }
    static T Gt(T a, T b) { return _mm_cmpgt_epi8(a, b); }  // of signed bytes
    static T And(T a, T b) { return _mm_and_si128(a, b); }
    static T Or(T a, T b) { return _mm_or_si128(a, b); }
    static T Xor(T a, T b) { return _mm_xor_si128(a, b); }
    static T AndNot(T a, T b) { return _mm_andnot_si128(a, b); }  // b where a is not
    static T Add8(T a, T b) { return _mm_add_epi8(a, b); }
    static T Sub8(T a, T b) { return _mm_sub_epi8(a, b); }
    static T MinU8(T a, T b) { return _mm_min_epu8(a, b); }
    static T MaxU8(T a, T b) { return _mm_max_epu8(a, b); }
    // Each eight bytes' sum, in 64 bits.
    static T Sad(T v) { return _mm_sad_epu8(v, Zero()); }
    static T Add64(T a, T b) { return _mm_add_epi64(a, b); }
    static size_t Sum64(T v) { return size_t(_mm_cvtsi128_si64(v)) + size_t(_mm_cvtsi128_si64(_mm_unpackhi_epi64(v, v))); }
    // Five letters of three bytes at utf8 (16 readable), each after the mark: 20 bytes.
    static void PutMarkedThrees(char* out, const unsigned char* utf8)
    {
        for (size_t k = 0; k < 5; ++k) {
            const uint32_t kept = Load32(utf8 + 3 * k) << 8 | kKeepMark;
            std::memcpy(out + 4 * k, &kept, 4);
        }
    }
    // Four kept letters of three bytes at kept, each without its mark: 12 bytes, 16 written.
    static void PutUnmarkedThrees(char* out, const unsigned char* kept)
    {
        for (size_t k = 0; k < 4; ++k) {
            const uint32_t utf8 = Load32(kept + 4 * k) >> 8;
            std::memcpy(out + 3 * k, &utf8, 4);
        }
    }
};

namespace sse2 {
using V = V128;
#include "platform/LetterRuns.inc"
}  // namespace sse2

// Thirty-two bytes at a time, with AVX2: compiled for it, and called only where the processor has
// it (Runs).
#if defined(__clang__)
#pragma clang attribute push(__attribute__((target("avx2,popcnt"))), apply_to = function)
#else
#pragma GCC push_options
#pragma GCC target("avx2,popcnt")
#endif

struct V256 {
    using T = __m256i;
    static constexpr size_t kLanes = 32;
    static constexpr bool kShuffles = true;
    static T Load(const unsigned char* p) { return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)); }
    static void Store(char* p, T v) { _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), v); }
    static T Zero() { return _mm256_setzero_si256(); }
    static T Bytes(unsigned char b) { return _mm256_set1_epi8(char(b)); }
    // A vector of the byte b made once before a loop, hidden from the compiler, which would make
    // it again in each step (three instructions each time) rather than keep it in a register or
    // read it back from where it put it.
    static T Constant(unsigned char b)
    {
        T v = Bytes(b);
        asm("" : "+x"(v));
        return v;
    }
    static uint32_t Bits(T v) { return uint32_t(_mm256_movemask_epi8(v)); }
    static T Eq(T a, T b) { return _mm256_cmpeq_epi8(a, b); }
    static T Gt(T a, T b) { return _mm256_cmpgt_epi8(a, b); }
    static T And(T a, T b) { return _mm256_and_si256(a, b); }
    static T Or(T a, T b) { return _mm256_or_si256(a, b); }
    static T Xor(T a, T b) { return _mm256_xor_si256(a, b); }
    static T AndNot(T a, T b) { return _mm256_andnot_si256(a, b); }
    static T Add8(T a, T b) { return _mm256_add_epi8(a, b); }
    static T Sub8(T a, T b) { return _mm256_sub_epi8(a, b); }
    static T MinU8(T a, T b) { return _mm256_min_epu8(a, b); }
    static T MaxU8(T a, T b) { return _mm256_max_epu8(a, b); }
    static T Sad(T v) { return _mm256_sad_epu8(v, Zero()); }
    static T Add64(T a, T b) { return _mm256_add_epi64(a, b); }
    static size_t Sum64(T v)
    {
        const __m128i halves = _mm_add_epi64(_mm256_castsi256_si128(v), _mm256_extracti128_si256(v, 1));
        return size_t(_mm_cvtsi128_si64(halves)) + size_t(_mm_cvtsi128_si64(_mm_unpackhi_epi64(halves, halves)));
    }
    // Ten letters of three bytes at utf8 (32 readable), each after the mark: 40 bytes. Four at a
    // time in each half of a vector: the mark shuffled in before each letter's three bytes.
    static void PutMarkedThrees(char* out, const unsigned char* utf8)
    {
        const __m256i spread = _mm256_setr_epi8(-1, 0, 1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11,
                                                -1, 0, 1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11);
        const __m256i marks = _mm256_setr_epi32(kKeepMark, kKeepMark, kKeepMark, kKeepMark, kKeepMark, kKeepMark,
                                                kKeepMark, kKeepMark);
        const __m256i bytes = _mm256_inserti128_si256(
            _mm256_castsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(utf8))),
            _mm_loadu_si128(reinterpret_cast<const __m128i*>(utf8 + 12)), 1);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out), _mm256_or_si256(_mm256_shuffle_epi8(bytes, spread), marks));
        for (size_t k = 8; k < 10; ++k) {
            const uint32_t kept = Load32(utf8 + 3 * k) << 8 | kKeepMark;
            std::memcpy(out + 4 * k, &kept, 4);
        }
    }
    // Eight bytes at in, the mark put before each of them in `leads` (a bit each): 16 bytes
    // written, eight and one for each lead kept.
    static void PutMarkedLeads(char* out, const unsigned char* in, unsigned leads)
    {
        const __m128i mark = _mm_setr_epi8(0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, char(kKeepMark));
        const __m128i bytes = _mm_or_si128(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(in)), mark);
        const __m128i spread = _mm_load_si128(reinterpret_cast<const __m128i*>(kMarkSpread.shuffle[leads]));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_shuffle_epi8(bytes, spread));
    }
    // Each byte's 16-byte table's entry by its low four bits (AVX2 shuffles each half of a
    // vector by itself: the table is in both halves).
    static T Lookup(const unsigned char* table, T index) { return _mm256_shuffle_epi8(Load(table), index); }
    // Each 16 bits shifted right by N.
    template <int N>
    static T Right16(T v)
    {
        return _mm256_srli_epi16(v, N);
    }
    static T SubsU8(T a, T b) { return _mm256_subs_epu8(a, b); }
    // The bytes of v each moved up by N lanes, those of `before` (the vector before) coming in.
    template <int N>
    static T Before(T v, T before)
    {
        return _mm256_alignr_epi8(v, _mm256_permute2x128_si256(before, v, 0x21), 16 - N);
    }
    // Eight kept letters of three bytes at kept, each without its mark: 24 bytes, 28 written.
    static void PutUnmarkedThrees(char* out, const unsigned char* kept)
    {
        const __m256i gather = _mm256_setr_epi8(1, 2, 3, 5, 6, 7, 9, 10, 11, 13, 14, 15, -1, -1, -1, -1,
                                                1, 2, 3, 5, 6, 7, 9, 10, 11, 13, 14, 15, -1, -1, -1, -1);
        const __m256i utf8 = _mm256_shuffle_epi8(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(kept)), gather);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm256_castsi256_si128(utf8));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 12), _mm256_extracti128_si256(utf8, 1));
    }
};

namespace avx2 {
using V = V256;
#include "platform/LetterRuns.inc"
}  // namespace avx2

#if defined(__clang__)
#pragma clang attribute pop
#else
#pragma GCC pop_options
#endif

// How the conversions and the reader take letters: one by one, or in runs of a vector's bytes.
std::atomic<int> g_runs{-1};

ELetterRuns BestRuns()
{
    static const ELetterRuns best = __builtin_cpu_supports("avx2") && __builtin_cpu_supports("popcnt")
                                        ? ELetterRuns::Avx2
                                        : ELetterRuns::Sse2;
    return best;
}

ELetterRuns Runs()
{
    const int runs = g_runs.load(std::memory_order_relaxed);
    return runs < 0 ? BestRuns() : ELetterRuns(runs);
}

template <class Sink>
size_t PutRunsOfUtf8(ELetterRuns runs, Sink& out, const unsigned char* in, size_t i, size_t stop, size_t n,
                     const SPairTable& pairs)
{
    return runs == ELetterRuns::Avx2 ? avx2::PutRunsOfUtf8(out, in, i, stop, n, pairs)
                                     : sse2::PutRunsOfUtf8(out, in, i, stop, n, pairs);
}

template <class Sink>
size_t PutRunsOfText(ELetterRuns runs, Sink& out, const unsigned char* in, size_t i, size_t stop, size_t n,
                     const SByteTable& table, const SPairTable& pairs)
{
    return runs == ELetterRuns::Avx2 ? avx2::PutRunsOfText(out, in, i, stop, n, table, pairs)
                                     : sse2::PutRunsOfText(out, in, i, stop, n, table, pairs);
}

}  // namespace

namespace letters {

size_t AsciiRun(const unsigned char* p, size_t n)
{
    return Runs() == ELetterRuns::Avx2 ? avx2::AsciiRun(p, n) : sse2::AsciiRun(p, n);
}

bool IsAscii(const unsigned char* p, size_t n)
{
    return Runs() == ELetterRuns::Avx2 ? avx2::IsAscii(p, n) : sse2::IsAscii(p, n);
}

size_t CountBareLineFeeds(const unsigned char* text, size_t length, unsigned char before)
{
    return Runs() == ELetterRuns::Avx2 ? avx2::CountBareLineFeeds(text, length, before)
                                       : sse2::CountBareLineFeeds(text, length, before);
}

size_t PutLineEnds(char* out, const unsigned char* in, size_t n, unsigned char* last, bool* ascii)
{
    return Runs() == ELetterRuns::Avx2 ? avx2::PutLineEnds(out, in, n, last, ascii)
                                       : sse2::PutLineEnds(out, in, n, last, ascii);
}

}  // namespace letters

using letters::AsciiRun;
using letters::IsAscii;

namespace {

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

// UTF-8 of a text: kept letters as their UTF-8, a kept byte as the byte itself (for the system)
// or as U+FFFD (to be shown), every other byte its Windows-1252 letter. At most three bytes for
// each byte of the text. Runs go many bytes at a time (PutRunsOfText); letter by letter, a French
// or German text has a letter of 0x80 and up every few bytes: where eight bytes are not all
// ASCII, each of them, ASCII or not, is taken from the table; a run of ASCII of eight or more
// goes at once.
template <class Sink>
size_t PutUtf8OfText(Sink& to, const unsigned char* in, size_t i, size_t stop, size_t n, bool keptBytesRaw,
                     ELetterRuns runs)
{
    const SByteTable& table = ByteTable();
    const SPairTable& pairs = PairTable();
    Sink out = to;  // as in PutTextOfUtf8
    while (i < stop) {
        if (runs != ELetterRuns::OneByOne && (i = PutRunsOfText(runs, out, in, i, stop, n, table, pairs)) >= stop)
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
size_t PutTextOfUtf8(Sink& to, const unsigned char* in, size_t i, size_t stop, size_t n, bool keepIllFormed,
                     ELetterRuns runs)
{
    const SPairTable& pairs = PairTable();
    Sink out = to;
    while (i < stop && !out.Done()) {
        if (runs != ELetterRuns::OneByOne && (i = PutRunsOfUtf8(runs, out, in, i, stop, n, pairs)) >= stop)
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

// A conversion's input is taken a piece at a time, converted into a buffer on the stack that
// the cache holds, and appended from there: the text's own memory is written once, and never
// cleared before it is written.
constexpr size_t kPiece = 4096;
// Room for what a piece makes: four bytes for each, a letter that crosses the piece's end, and
// what a run writes beyond the bytes it keeps.
constexpr size_t kPieceRoom = 4 * kPiece + 8 + kRunRoom;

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
    const ELetterRuns runs = Runs();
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
    const ELetterRuns runs = Runs();
    std::string out;
    AppendConverted(out, n, [&](auto& sink, size_t from, size_t to) {
        return PutTextOfUtf8(sink, in, from, to, n, keepIllFormed, runs);
    });
    return CString(std::move(out));
}

}  // namespace

size_t letters::LookAtUtf8(SUtf8Sight* sight, const unsigned char* in, size_t i, size_t stop, size_t n,
                           bool stopAtIllFormed)
{
    SLook look;
    look.real = sight->real;
    look.stopAtIllFormed = stopAtIllFormed;
    const size_t next = PutTextOfUtf8(look, in, i, stop, n, true, Runs());
    sight->size += look.size;
    sight->real = look.real;
    sight->illFormed = sight->illFormed || look.illFormed;
    return next;
}

size_t letters::AppendTextOfUtf8(std::string& text, const unsigned char* in, size_t i, size_t stop, size_t n,
                                 SUtf8Sight* sight)
{
    const ELetterRuns runs = Runs();
    return AppendPieces(text, i, stop, &sight->real, &sight->illFormed, [&](auto& sink, size_t from, size_t to) {
        return PutTextOfUtf8(sink, in, from, to, n, true, runs);
    });
}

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

}  // namespace

bool letters::StartsWithByteOrderMark(const unsigned char* in, size_t n)
{
    return n >= 3 && std::memcmp(in, kByteOrderMark, 3) == 0;
}

using letters::StartsWithByteOrderMark;

namespace {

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
    PutTextOfUtf8(look, in, 0, n, n, true, Runs());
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
    const ELetterRuns level = Runs();
    const bool runs = level != ELetterRuns::OneByOne;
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
        // Once the text holds a kept letter and one of a real text, only a kept byte may change
        // its form: each place its bytes stand at is read again for a letter that starts there.
        if (runs && kept && real && i > 0) {
            const auto next = level == ELetterRuns::Avx2 ? avx2::NextKeptByteForm : sse2::NextKeptByteForm;
            for (size_t at = next(in, i, n); at < n; at = next(in, at + 1, n)) {
                char32_t u = 0;
                const size_t k = KeptAt(in + at, n - at, &u);
                if (k == 0 || !IsKeptByteLetter(u) || size_t(LetterStartIn(s.c_str(), int(n), int(at))) != at)
                    continue;
                if (RunsIntoKeptBytes(in, at + k, n, (unsigned char)(u - 0xDC00)))
                    return StartsWithByteOrderMark(in, n) ? EFileForm::MarkedUtf8 : EFileForm::Bytes;
                marked = true;
            }
            break;
        }
        // Runs: bytes before a mark, each a letter (ASCII, or a Windows-1252 letter of a real text
        // but the undefined five, whose C1 letters are an accident's), up to sixteen at a time; up
        // to four kept letters of three bytes (none the leading U+FEFF); a kept letter of two.
        if (runs && n - i >= 17) {
            using sse2::Is;
            const __m128i v = V128::Load(in + i);
            const unsigned marks = V128::Bits(Is(v, kKeepMark));
            if (const size_t single = marks ? size_t(__builtin_ctz(marks)) : 16) {
                if (const unsigned bits = V128::Bits(v) & ((1u << single) - 1)) {
                    high = true;
                    const __m128i undefined = V128::Or(V128::Or(Is(v, 0x8D), Is(v, 0x8F)), V128::Or(Is(v, 0x90), Is(v, 0x9D)));
                    real = real || (bits & ~V128::Bits(undefined)) != 0;
                }
                i += single;
                continue;
            }
            high = true;
            if (const size_t threes = i > 0 && in[i + 1] >= 0xE0 ? sse2::KeptThreesOpening(sse2::KeptThreesAt(in + i), 16) : 0) {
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
    const ELetterRuns runs = Runs();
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

bool SetLetterRuns(const ELetterRuns* runs)
{
    if (runs && *runs == ELetterRuns::Avx2 && BestRuns() != ELetterRuns::Avx2)
        return false;
    g_runs.store(runs ? int(*runs) : -1, std::memory_order_relaxed);
    return true;
}

ELetterRuns BestLetterRuns()
{
    return BestRuns();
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
