#include "platform/String.h"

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

}  // namespace

std::string AnsiOrUtf8ToUtf8(const CString& s)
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
        } else {
            AppendUtf8(out, ByteToUnicode(b));
            ++i;
        }
    }
    return out;
}

std::string AnsiToUtf8(const CString& s)
{
    std::string out;
    out.reserve(size_t(s.GetLength()) + 8);
    for (unsigned char b : s.str())
        AppendUtf8(out, ByteToUnicode(b));
    return out;
}

CString Utf8ToAnsi(const std::string& s)
{
    std::string out;
    out.reserve(s.size());
    size_t i = 0;
    while (i < s.size()) {
        unsigned char b = (unsigned char)s[i];
        char32_t u;
        size_t extra;
        if (b < 0x80) { u = b; extra = 0; }
        else if ((b & 0xE0) == 0xC0) { u = b & 0x1F; extra = 1; }
        else if ((b & 0xF0) == 0xE0) { u = b & 0x0F; extra = 2; }
        else if ((b & 0xF8) == 0xF0) { u = b & 0x07; extra = 3; }
        else { out += '?'; ++i; continue; }  // stray continuation or invalid lead byte
        bool ok = true;
        for (size_t k = 1; k <= extra; ++k) {
            if (i + k >= s.size() || ((unsigned char)s[i + k] & 0xC0) != 0x80) { ok = false; break; }
            u = (u << 6) | ((unsigned char)s[i + k] & 0x3F);
        }
        if (!ok) {
            out += '?';
            ++i;
            continue;
        }
        out += UnicodeToByte(u);
        i += extra + 1;
    }
    return CString(std::move(out));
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
