#include "text_editor/TextLetters.h"

#include <algorithm>
#include <iterator>
#include <string>

namespace {

// The letters of East Asian width W (wide) and F (fullwidth) of Unicode 14, from U+0100 on (the
// letters below are all narrow), with the CJK ideograph blocks and planes 2 and 3 whole, as the
// standard gives their unassigned code points: first and last of each range, in order.
const struct SRange {
    char32_t first, last;
} kWide[] = {
    {0x1100, 0x115F}, {0x231A, 0x231B}, {0x2329, 0x232A}, {0x23E9, 0x23EC}, {0x23F0, 0x23F0},
    {0x23F3, 0x23F3}, {0x25FD, 0x25FE}, {0x2614, 0x2615}, {0x2648, 0x2653}, {0x267F, 0x267F},
    {0x2693, 0x2693}, {0x26A1, 0x26A1}, {0x26AA, 0x26AB}, {0x26BD, 0x26BE}, {0x26C4, 0x26C5},
    {0x26CE, 0x26CE}, {0x26D4, 0x26D4}, {0x26EA, 0x26EA}, {0x26F2, 0x26F3}, {0x26F5, 0x26F5},
    {0x26FA, 0x26FA}, {0x26FD, 0x26FD}, {0x2705, 0x2705}, {0x270A, 0x270B}, {0x2728, 0x2728},
    {0x274C, 0x274C}, {0x274E, 0x274E}, {0x2753, 0x2755}, {0x2757, 0x2757}, {0x2795, 0x2797},
    {0x27B0, 0x27B0}, {0x27BF, 0x27BF}, {0x2B1B, 0x2B1C}, {0x2B50, 0x2B50}, {0x2B55, 0x2B55},
    {0x2E80, 0x2E99}, {0x2E9B, 0x2EF3}, {0x2F00, 0x2FD5}, {0x2FF0, 0x2FFB}, {0x3000, 0x303E},
    {0x3041, 0x3096}, {0x3099, 0x30FF}, {0x3105, 0x312F}, {0x3131, 0x318E}, {0x3190, 0x31E3},
    {0x31F0, 0x321E}, {0x3220, 0x3247}, {0x3250, 0x4DBF}, {0x4E00, 0xA48C}, {0xA490, 0xA4C6},
    {0xA960, 0xA97C}, {0xAC00, 0xD7A3}, {0xF900, 0xFAFF}, {0xFE10, 0xFE19}, {0xFE30, 0xFE52},
    {0xFE54, 0xFE66}, {0xFE68, 0xFE6B}, {0xFF01, 0xFF60}, {0xFFE0, 0xFFE6}, {0x16FE0, 0x16FE4},
    {0x16FF0, 0x16FF1}, {0x17000, 0x187F7}, {0x18800, 0x18CD5}, {0x18D00, 0x18D08}, {0x1AFF0, 0x1AFF3},
    {0x1AFF5, 0x1AFFB}, {0x1AFFD, 0x1AFFE}, {0x1B000, 0x1B122}, {0x1B150, 0x1B152}, {0x1B164, 0x1B167},
    {0x1B170, 0x1B2FB}, {0x1F004, 0x1F004}, {0x1F0CF, 0x1F0CF}, {0x1F18E, 0x1F18E}, {0x1F191, 0x1F19A},
    {0x1F200, 0x1F202}, {0x1F210, 0x1F23B}, {0x1F240, 0x1F248}, {0x1F250, 0x1F251}, {0x1F260, 0x1F265},
    {0x1F300, 0x1F320}, {0x1F32D, 0x1F335}, {0x1F337, 0x1F37C}, {0x1F37E, 0x1F393}, {0x1F3A0, 0x1F3CA},
    {0x1F3CF, 0x1F3D3}, {0x1F3E0, 0x1F3F0}, {0x1F3F4, 0x1F3F4}, {0x1F3F8, 0x1F43E}, {0x1F440, 0x1F440},
    {0x1F442, 0x1F4FC}, {0x1F4FF, 0x1F53D}, {0x1F54B, 0x1F54E}, {0x1F550, 0x1F567}, {0x1F57A, 0x1F57A},
    {0x1F595, 0x1F596}, {0x1F5A4, 0x1F5A4}, {0x1F5FB, 0x1F64F}, {0x1F680, 0x1F6C5}, {0x1F6CC, 0x1F6CC},
    {0x1F6D0, 0x1F6D2}, {0x1F6D5, 0x1F6D7}, {0x1F6DD, 0x1F6DF}, {0x1F6EB, 0x1F6EC}, {0x1F6F4, 0x1F6FC},
    {0x1F7E0, 0x1F7EB}, {0x1F7F0, 0x1F7F0}, {0x1F90C, 0x1F93A}, {0x1F93C, 0x1F945}, {0x1F947, 0x1F9FF},
    {0x1FA70, 0x1FA74}, {0x1FA78, 0x1FA7C}, {0x1FA80, 0x1FA86}, {0x1FA90, 0x1FAAC}, {0x1FAB0, 0x1FABA},
    {0x1FAC0, 0x1FAC5}, {0x1FAD0, 0x1FAD9}, {0x1FAE0, 0x1FAE7}, {0x1FAF0, 0x1FAF6}, {0x20000, 0x2FFFD},
    {0x30000, 0x3FFFD},
};

// A letter's bytes as a text of their own: at most 4 bytes, which the string holds in place.
CString LetterBytes(const char* chars, int length, int i)
{
    return CString(chars + i, std::min(4, length - i));
}

}  // namespace

int LineLetterSize(const char* chars, int length, int i)
{
    if (i < 0 || i >= length || static_cast<unsigned char>(chars[i]) < 0x80)
        return 1;
    return LetterSizeAt(LetterBytes(chars, length, i), 0);
}

char32_t LineLetterAt(const char* chars, int length, int i)
{
    if (i < 0 || i >= length)
        return 0;
    if (static_cast<unsigned char>(chars[i]) < 0x80)
        return char32_t(chars[i]);
    return LetterAt(LetterBytes(chars, length, i), 0);
}

int LineLetterBefore(const char* chars, int length, int i)
{
    if (i <= 0)
        return 0;
    for (int size = 2; size <= 4 && size <= i; ++size) {
        if (static_cast<unsigned char>(chars[i - size]) >= 0xC0 && LineLetterSize(chars, length, i - size) == size)
            return i - size;
    }
    return i - 1;
}

int LineLetterStart(const char* chars, int length, int i)
{
    for (int back = 1; back <= 3 && back <= i; ++back) {
        if (static_cast<unsigned char>(chars[i - back]) >= 0xC0)
            return LineLetterSize(chars, length, i - back) > back ? i - back : i;
    }
    return i;
}

int LetterCells(char32_t letter)
{
    if (letter < kWide[0].first)
        return 1;
    const SRange* after = std::upper_bound(std::begin(kWide), std::end(kWide), letter,
                                           [](char32_t u, const SRange& r) { return u < r.first; });
    return letter <= after[-1].last ? 2 : 1;
}

int StepLetter(const char* chars, int length, int& i, int column, int tabSize)
{
    const unsigned char c = static_cast<unsigned char>(chars[i]);
    if (c < 0x80) {
        ++i;
        return c == '\t' ? column + tabSize - column % tabSize : column + 1;
    }
    const int size = LineLetterSize(chars, length, i);
    const int cells = size > 1 ? LetterCells(LineLetterAt(chars, length, i)) : 1;
    i += size;
    return column + cells;
}

CString LettersApart(const char* chars, int length, int pos, const CString& text)
{
    std::string out = text.str();
    const auto apart = [&out](int at) { out.replace(size_t(at), 1, AnsiToUtf8(CString(out[size_t(at)]))); };
    const auto high = [&out](int at) { return static_cast<unsigned char>(out[size_t(at)]) >= 0x80; };
    if (out.empty())
        return text;
    // The text's last letter and the letters after it.
    const int last = LineLetterBefore(out.data(), int(out.size()), int(out.size()));
    if (last == int(out.size()) - 1 && high(last)) {
        const std::string probe = out.substr(size_t(last)) + std::string(chars + pos, size_t(std::min(3, length - pos)));
        if (LineLetterSize(probe.data(), int(probe.size()), 0) > 1)
            apart(last);
    }
    // The letters before the text and its first letter: a letter of those bytes that reaches
    // past them took the text's first byte in.
    if (LineLetterSize(out.data(), int(out.size()), 0) == 1 && high(0)) {
        const int from = std::max(0, pos - 3);
        const std::string probe = std::string(chars + from, size_t(pos - from)) + out.substr(0, 1);
        int i = 0;
        while (i < pos - from)
            i += LineLetterSize(probe.data(), int(probe.size()), i);
        if (i != pos - from)
            apart(0);
    }
    return CString(std::move(out));
}
