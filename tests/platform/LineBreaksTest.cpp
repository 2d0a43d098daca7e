// A text broken into lines no wider than a width, measured here in letters of fixed widths so
// that each case's lines are known: 10 units a letter, 20 a letter from U+1100 on (the CJK
// letters and emoji of the cases), a line 100 units wide.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/LineBreaks.h"

namespace {

const int kWidest = 100;

int FixedWidth(const CString& line)
{
    int width = 0;
    for (int i = 0; i < line.GetLength(); i += LetterSizeAt(line, i))
        width += LetterAt(line, i) >= 0x1100 ? 20 : 10;
    return width;
}

}  // namespace

// Each case's lines, the text and the lines in UTF-8.
TEST(LineBreaks, LinesBreakAtTheFurthestPlaceAReaderOfTheTextExpects)
{
    const struct {
        const char* what;
        const char* text;
        std::vector<std::string> lines;
    } cases[] = {
        {"between words, a break taking its space", "the quick brown fox jumps", {"the quick", "brown fox", "jumps"}},
        {"the text's own line breaks and empty lines", "one\n\ntwo three four five",
         {"one", "", "two three", "four five"}},
        {"between Japanese letters", "あいうえおかきくけこさしす", {"あいうえお", "かきくけこ", "さしす"}},
        // 。 would open the second line: the break comes a letter earlier.
        {"no line opens with 。", "あいうえお。かき", {"あいうえ", "お。かき"}},
        {"no line opens with 、 and small kana", "あいうえ、っかきく", {"あいう", "え、っかき", "く"}},
        {"no line ends with 「", "あいうえ「お」", {"あいうえ", "「お」"}},
        {"before and after a Latin word in Japanese", "音楽Zarvotuneの設定", {"音楽", "Zarvotune", "の設定"}},
        {"a word longer than a line, between letters", "see abcdefghijklmnopqrstuvwxyz",
         {"see", "abcdefghij", "klmnopqrst", "uvwxyz"}},
        // Inside the path, and beside its wide letters sooner than inside a word.
        {"a path with wide letters", "/home/josé/音楽/x.wav", {"/home/josé", "/音楽", "/x.wav"}},
        // No break before the combining acute accent (U+0301), 10 units here, nor before the
        // voicing mark of か (U+3099), nor after a zero-width joiner.
        {"a letter and its combining accent", "abcdefghie\u0301", {"abcdefghi", "e\u0301"}},
        {"a kana and its voicing mark", "あいうえか\u3099", {"あいうえ", "か\u3099"}},
        {"an emoji of several", "abcdefgh\U0001F469\u200D\U0001F4BB", {"abcdefgh", "\U0001F469\u200D\U0001F4BB"}},
        // Inside a word a no-break space holds its neighbours together.
        {"beside a no-break space", "xxxxxxxxx\u00A0\u00BByy", {"xxxxxxxx", "x\u00A0\u00BByy"}},
        {"punctuation longer than a line", "。。。。。。。。", {"。。。。。", "。。。"}},
        {"between emoji", "\U0001F3B9\U0001F3B9\U0001F3B9\U0001F3B9\U0001F3B9\U0001F3B9",
         {"\U0001F3B9\U0001F3B9\U0001F3B9\U0001F3B9\U0001F3B9", "\U0001F3B9"}},
        {"an empty text", "", {""}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::string> lines;
        for (const CString& line : WrappedLines(Utf8ToAnsi(c.text), kWidest, FixedWidth))
            lines.push_back(AnsiToUtf8(line));
        EXPECT_EQ(lines, c.lines);
    }
}

// A letter wider than the line has a line of its own.
TEST(LineBreaks, ALetterWiderThanTheLineHasALineOfItsOwn)
{
    std::vector<std::string> lines;
    for (const CString& line : WrappedLines(Utf8ToAnsi("あい\u3099う"), 15, FixedWidth))
        lines.push_back(AnsiToUtf8(line));
    EXPECT_EQ(lines, (std::vector<std::string>{"あ", "い\u3099", "う"}));
}
