#include "platform/LineBreaks.h"

#include <algorithm>

#include "platform/LetterKinds.h"

namespace {

// How freely a line may break between two letters, from never to wherever a line must.
enum class EBreak {
    Never,     // inside a letter with what joins it
    Letters,   // between any letters (before a closing letter, after an opening one, beside a
               // no-break space)
    Word,      // inside a word
    Line,      // at a space, beside a wide letter
};

bool IsNoBreakSpace(char32_t letter)
{
    return letter == 0xA0 || letter == 0x2007 || letter == 0x202F || letter == 0x2060 || letter == 0xFEFF;
}

// The break between the letters before and at.
EBreak BreakBetween(char32_t before, char32_t at)
{
    if (IsJoiningLetter(at) || before == 0x200D)
        return EBreak::Never;
    if (at == ' ')
        return EBreak::Line;
    // After a space the break at the space is the one to take (it takes the space).
    if (before == ' ' || IsClosingLetter(at) || IsOpeningLetter(before) || IsNoBreakSpace(before) ||
        IsNoBreakSpace(at))
        return EBreak::Letters;
    return IsWideLetter(before) || IsWideLetter(at) ? EBreak::Line : EBreak::Word;
}

// Appends the lines of a text without line breaks (WrappedLines).
void WrapParagraph(const CString& text, int widest, const std::function<int(const CString&)>& width,
                   std::vector<CString>& lines)
{
    // The letters, where each starts in bytes (and the end after them), and the kind of break
    // before each (the text's end a line's end).
    std::vector<char32_t> letters;
    std::vector<int> at;
    for (int i = 0; i < text.GetLength(); i += LetterSizeAt(text, i)) {
        letters.push_back(LetterAt(text, i));
        at.push_back(i);
    }
    const int n = int(letters.size());
    if (n == 0) {
        lines.emplace_back();
        return;
    }
    at.push_back(text.GetLength());
    std::vector<EBreak> breaks(n + 1, EBreak::Line);
    std::vector<int> places;  // where a line may end, in order: every break but the Never ones
    for (int i = 1; i <= n; ++i) {
        if (i < n)
            breaks[i] = BreakBetween(letters[i - 1], letters[i]);
        if (breaks[i] != EBreak::Never)
            places.push_back(i);
    }
    const auto part = [&](int first, int end) { return text.Mid(at[first], at[end] - at[first]); };
    int start = 0;
    do {
        // The furthest place whose line fits, found in a number of measures that grows with the
        // logarithm of the line's letters, not with the paragraph's: doubling, then halving.
        const auto fits = [&](size_t k) { return width(part(start, places[k])) <= widest; };
        const size_t first = size_t(std::upper_bound(places.begin(), places.end(), start) - places.begin());
        size_t fit = first, over = places.size();  // places[fit - 1] fits (or none), places[over] does not
        for (size_t step = 1; fit < over; step *= 2) {
            const size_t k = std::min(fit + step - 1, over - 1);
            if (!fits(k)) {
                over = k;
                break;
            }
            fit = k + 1;
        }
        while (fit < over) {
            const size_t k = fit + (over - fit) / 2;
            if (fits(k))
                fit = k + 1;
            else
                over = k;
        }
        const int reach = fit > first ? places[fit - 1] : start;
        // The line's end: the furthest break within reach of the most natural kind there is
        // (the text's end a line break); one letter with what joins it when nothing fits.
        int end = reach;
        if (reach == start) {
            end = places[first];
        } else if (reach < n) {
            for (EBreak kind : {EBreak::Line, EBreak::Word}) {
                int p = reach;
                while (p > start && breaks[p] < kind)
                    --p;
                if (p > start) {
                    end = p;
                    break;
                }
            }
        }
        lines.push_back(part(start, end));
        start = end < n && letters[end] == ' ' ? end + 1 : end;
    } while (start < n);
}

}  // namespace

std::vector<CString> WrappedLines(const CString& text, int widest, const std::function<int(const CString& line)>& width)
{
    std::vector<CString> lines;
    for (int start = 0;;) {
        const int end = text.Find('\n', start);
        WrapParagraph(text.Mid(start, (end < 0 ? text.GetLength() : end) - start), widest, width, lines);
        if (end < 0)
            return lines;
        start = end + 1;
    }
}
