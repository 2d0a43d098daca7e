#include "platform/String.h"

#include <vector>

namespace {

// Unicode of the bytes 0x80 to 0x9F in Windows-1252; the five undefined bytes keep their C1 value.
const char16_t kHigh[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

char32_t ByteToUnicode(unsigned char b)
{
    if (b >= 0x80 && b < 0xA0)
        return kHigh[b - 0x80];
    return b;
}

char UnicodeToByte(char32_t u)
{
    if (u < 0x80 || (u >= 0xA0 && u <= 0xFF))
        return char(u);
    for (int i = 0; i < 32; ++i)
        if (kHigh[i] == u)
            return char(0x80 + i);
    return '?';
}

void AppendUtf8(std::string& out, char32_t u)
{
    if (u < 0x80) {
        out += char(u);
    } else if (u < 0x800) {
        out += char(0xC0 | (u >> 6));
        out += char(0x80 | (u & 0x3F));
    } else if (u < 0x10000) {
        out += char(0xE0 | (u >> 12));
        out += char(0x80 | ((u >> 6) & 0x3F));
        out += char(0x80 | (u & 0x3F));
    } else {
        out += char(0xF0 | (u >> 18));
        out += char(0x80 | ((u >> 12) & 0x3F));
        out += char(0x80 | ((u >> 6) & 0x3F));
        out += char(0x80 | (u & 0x3F));
    }
}

// The length of the well-formed UTF-8 sequence of two to four bytes at s[i] (the Unicode
// standard's table: no overlong form, no surrogate, nothing past U+10FFFF), else 0.
size_t Utf8SequenceAt(const std::string& s, size_t i)
{
    const auto at = [&s](size_t k) { return k < s.size() ? (unsigned char)s[k] : 0u; };
    const auto follows = [](unsigned b) { return (b & 0xC0) == 0x80; };
    const unsigned b = at(i), c = at(i + 1);
    if (b >= 0xC2 && b <= 0xDF)
        return follows(c) ? 2 : 0;
    if (b >= 0xE0 && b <= 0xEF) {
        const unsigned low = b == 0xE0 ? 0xA0 : 0x80, high = b == 0xED ? 0x9F : 0xBF;
        return c >= low && c <= high && follows(at(i + 2)) ? 3 : 0;
    }
    if (b >= 0xF0 && b <= 0xF4) {
        const unsigned low = b == 0xF0 ? 0x90 : 0x80, high = b == 0xF4 ? 0x8F : 0xBF;
        return c >= low && c <= high && follows(at(i + 2)) && follows(at(i + 3)) ? 4 : 0;
    }
    return 0;
}

// The letter of the well-formed UTF-8 sequence of n bytes (1 to 4) at s[i].
char32_t DecodeUtf8(const std::string& s, size_t i, size_t n)
{
    const unsigned char b = (unsigned char)s[i];
    char32_t u = n == 1 ? b : b & (n == 2 ? 0x1F : n == 3 ? 0x0F : 0x07);
    for (size_t k = 1; k < n; ++k)
        u = (u << 6) | ((unsigned char)s[i + k] & 0x3F);
    return u;
}

// The byte a kept byte of a name on disk stands for (ED B2..B3 80..BF: U+DC80..U+DCFF), else -1.
int KeptByte(const std::string& s, size_t i)
{
    if (i + 2 >= s.size() || (unsigned char)s[i] != 0xED)
        return -1;
    const unsigned b = (unsigned char)s[i + 1], c = (unsigned char)s[i + 2];
    if ((b != 0xB2 && b != 0xB3) || (c & 0xC0) != 0x80)
        return -1;
    return int(((b & 0x01) << 6) | (c & 0x3F)) + 0x80;
}

// UTF-8 of a text: kept sequences as they are, a kept byte as the byte itself (for the system)
// or as U+FFFD (to be shown), every other byte its Windows-1252 letter.
std::string TextToUtf8(const CString& s, bool keptBytesRaw)
{
    const std::string& in = s.str();
    std::string out;
    out.reserve(in.size() + 8);
    for (size_t i = 0; i < in.size();) {
        const unsigned char b = (unsigned char)in[i];
        if (b < 0x80) {
            out += char(b);
            ++i;
        } else if (const size_t n = Utf8SequenceAt(in, i)) {
            out.append(in, i, n);
            i += n;
        } else if (const int kept = KeptByte(in, i); kept >= 0) {
            if (keptBytesRaw)
                out += char(kept);
            else
                AppendUtf8(out, 0xFFFD);
            i += 3;
        } else {
            AppendUtf8(out, ByteToUnicode(b));
            ++i;
        }
    }
    return out;
}

}  // namespace

int LetterSizeAt(const CString& s, int i)
{
    const std::string& in = s.str();
    if (i < 0 || size_t(i) >= in.size() || (unsigned char)in[size_t(i)] < 0x80)
        return 1;
    if (const size_t n = Utf8SequenceAt(in, size_t(i)))
        return int(n);
    return KeptByte(in, size_t(i)) >= 0 ? 3 : 1;
}

int LetterCount(const CString& s)
{
    int count = 0;
    for (int i = 0; i < s.GetLength(); i += LetterSizeAt(s, i))
        ++count;
    return count;
}

CString LeftLetters(const CString& s, int count)
{
    int end = 0;
    for (int k = 0; k < count && end < s.GetLength(); ++k)
        end += LetterSizeAt(s, end);
    return s.Left(end);
}

int KeptByteAt(const CString& s, int i)
{
    return i < 0 ? -1 : KeptByte(s.str(), size_t(i));
}

char32_t LetterAt(const CString& s, int i)
{
    const std::string& in = s.str();
    if (i < 0 || size_t(i) >= in.size())
        return 0;
    const unsigned char b = (unsigned char)in[size_t(i)];
    if (b < 0x80)
        return b;
    if (const size_t n = Utf8SequenceAt(in, size_t(i)))
        return DecodeUtf8(in, size_t(i), n);
    if (const int kept = KeptByte(in, size_t(i)); kept >= 0)
        return char32_t(0xDC00 + kept);
    return ByteToUnicode(b);
}

CString LetterText(char32_t letter)
{
    if (letter >= 0xD800 && letter < 0xE000 && !(letter >= 0xDC80 && letter <= 0xDCFF))
        return CString("?");
    if (letter > 0x10FFFF)
        return CString("?");
    const char byte = UnicodeToByte(letter);
    if (byte != '?' || letter == U'?')
        return CString(byte);
    std::string utf8;
    AppendUtf8(utf8, letter);
    return CString(std::move(utf8));
}

std::string AnsiOrUtf8ToUtf8(const CString& s)
{
    return TextToUtf8(s, true);
}

std::string AnsiToUtf8(const CString& s)
{
    return TextToUtf8(s, false);
}

namespace {

// Letter by letter: a byte of Windows-1252, a kept sequence, and for a byte that is no
// well-formed UTF-8 (a stray continuation, an invalid lead byte, a cut sequence) a kept byte
// (keepIllFormed) or '?'.
CString TextFromUtf8(const std::string& s, bool keepIllFormed)
{
    struct Letter {
        char32_t code;
        std::string bytes;
    };
    std::vector<Letter> letters;
    letters.reserve(s.size());
    for (size_t i = 0; i < s.size();) {
        const unsigned char b = (unsigned char)s[i];
        const size_t n = b < 0x80 ? 1 : Utf8SequenceAt(s, i);
        if (n == 0) {
            if (keepIllFormed) {
                Letter kept{char32_t(0xDC00 + b), {}};
                AppendUtf8(kept.bytes, kept.code);  // ED B2..B3 80..BF
                letters.push_back(kept);
            } else
                letters.push_back({U'?', "?"});
            ++i;
            continue;
        }
        const char32_t u = DecodeUtf8(s, i, n);
        const char byte = UnicodeToByte(u);
        letters.push_back({u, byte != '?' || u == U'?' ? std::string(1, byte) : s.substr(i, n)});
        i += n;
    }
    // A Windows-1252 byte that would run into the bytes after it as a UTF-8 sequence or a kept
    // byte ("Ã" before "©", "í" before "²€") is kept as its UTF-8 instead, so that the text
    // reads back letter for letter. From the end: what follows a letter is settled first.
    std::string after;
    for (size_t k = letters.size(); k-- > 0;) {
        Letter& l = letters[k];
        if (l.bytes.size() == 1 && (unsigned char)l.bytes[0] >= 0x80) {
            const std::string probe = l.bytes + after.substr(0, 3);
            if (Utf8SequenceAt(probe, 0) || KeptByte(probe, 0) >= 0) {
                l.bytes.clear();
                AppendUtf8(l.bytes, l.code);
            }
        }
        after = l.bytes + after.substr(0, 3);
    }
    std::string out;
    out.reserve(s.size());
    for (const Letter& l : letters)
        out += l.bytes;
    return CString(std::move(out));
}

}  // namespace

CString Utf8ToAnsi(const std::string& s)
{
    return TextFromUtf8(s, false);
}

CString SystemToAnsi(const std::string& s)
{
    return TextFromUtf8(s, true);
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
        out += UnicodeToByte(u);
    }
    return CString(std::move(out));
}
