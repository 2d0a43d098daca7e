// The conversions and looks at bytes that the text-file reader (CFileTextReader, FileTextReader.cpp)
// calls a piece at a time, in the way of taking letters SetLetterRuns chose (Charset.cpp): each
// checks every letter it takes, whatever the bytes.
#pragma once

#include <cstddef>
#include <string>

namespace letters {

// What PutLineEnds may write beyond the bytes it keeps.
constexpr size_t kRunRoom = 64;

bool StartsWithByteOrderMark(const unsigned char* in, size_t n);
// The length of the run of ASCII bytes at p[0], at most n.
size_t AsciiRun(const unsigned char* p, size_t n);
// Whether p[0..n) is ASCII throughout.
bool IsAscii(const unsigned char* p, size_t n);
// The "\n" of text[0..length) that no "\r" precedes (`before` is the byte before text[0], 0 at a
// file's start).
size_t CountBareLineFeeds(const unsigned char* text, size_t length, unsigned char before);
// The bytes in[0..n) into out (room for 2n + kRunRoom bytes) with a "\r" before each "\n" that no
// "\r" precedes (*last is the byte before in[0], and becomes in[n - 1]); answers the bytes written.
// *ascii becomes false where a byte is 0x80 or up.
size_t PutLineEnds(char* out, const unsigned char* in, size_t n, unsigned char* last, bool* ascii);

// What a look at UTF-8, or its conversion, learnt of the letters it took.
struct SUtf8Sight {
    size_t size = 0;         // the length of the text they make (the look only)
    bool real = false;       // a letter beyond ASCII that no Windows-1252 text makes by accident
    bool illFormed = false;  // a byte that is no UTF-8
};
// The letters of UTF-8 that start in in[i..stop) (n readable), looked at as the conversion makes
// them, a byte that is no UTF-8 kept after the mark: their length and what they hold are added to
// *sight. Stops at the first byte that is no UTF-8 where stopAtIllFormed. Answers where the next
// letter starts: stop, or past it where the last letter crosses it, or at that byte.
size_t LookAtUtf8(SUtf8Sight* sight, const unsigned char* in, size_t i, size_t stop, size_t n, bool stopAtIllFormed);
// The text of the same letters, each checked as it is converted, appended to text; what they hold
// is added to *sight. Answers where the next letter starts.
size_t AppendTextOfUtf8(std::string& text, const unsigned char* in, size_t i, size_t stop, size_t n, SUtf8Sight* sight);

}  // namespace letters
