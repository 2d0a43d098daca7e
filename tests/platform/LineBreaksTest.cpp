// A text broken into lines no wider than a width, measured here in letters of fixed widths so
// that each case's lines are known: 10 units a letter, 20 a letter from U+1100 on (the CJK
// letters and emoji of the cases), a line 100 units wide. A line measured whole may be narrower
// or wider than its letters side by side (a font's kerning, its shaping): the wrap then ends it
// where the whole line's measure says, however far that is from where the letters' sum would.
// The wrap takes measures in proportion to the text, never to the square of a line.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <utility>
#include <vector>

#include "platform/LetterKinds.h"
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
        // Here a line is as wide as its letters side by side: the sum of the letters' widths
        // gives the same lines, and each line's width is its letters'.
        const CString text = Utf8ToAnsi(c.text);
        for (ELineWidth how : {ELineWidth::Measured, ELineWidth::LetterSum}) {
            SCOPED_TRACE(how == ELineWidth::Measured ? "measured" : "letter sum");
            std::vector<std::string> spans;
            for (const STextLine& line : WrapText(text, kWidest, FixedWidth, how)) {
                const CString part = text.Mid(line.start, line.length);
                spans.push_back(AnsiToUtf8(part));
                EXPECT_EQ(line.width, FixedWidth(part)) << AnsiToUtf8(part);
            }
            EXPECT_EQ(spans, c.lines);
        }
    }
}

// A text's own line ends, whichever they are ("\r\n" as designs and "Text Load" end lines, '\n',
// a lone '\r' of an old Mac file, U+2028 and U+2029, or all of them in turn), each end one
// line: the lines and their widths are those of the same text with '\n'. Two of them side by
// side are two ends ("\r\r\n", "\n\r": an empty line between), and bytes that read as a
// separator's kept form but are a kept letter's end and Windows-1252 letters ("сâ€¨", 81 D1 81
// E2 80 A8) end no line.
TEST(LineBreaks, EachOfATextsOwnLineEndsEndsOneLine)
{
    // The lines with '\n' as their ends: a paragraph wraps, an empty line, a last empty line.
    const std::string text = "one\ntwo three four five six\n\nあいうえおかきくけこさ\nlast\n";
    const std::vector<std::string> lines = {"one", "two three", "four five", "six", "", "あいうえお", "かきくけこ",
                                            "さ", "last", ""};
    const std::vector<std::string> ends = {"\n", "\r\n", "\r", "\u2028", "\u2029"};
    // The text with its line ends taken from ends: its first ends[first], each next `step` on.
    const auto withEnds = [&](size_t first, size_t step) {
        std::string out;
        size_t k = first;
        for (char c : text) {
            if (c != '\n') {
                out += c;
                continue;
            }
            out += ends[k % ends.size()];
            k += step;
        }
        return out;
    };
    std::vector<std::pair<std::string, std::string>> cases;  // what, the text
    for (size_t k = 0; k < ends.size(); ++k)
        cases.push_back({"line ends " + std::to_string(k), withEnds(k, 0)});
    cases.push_back({"each in turn", withEnds(0, 1)});
    for (const auto& [what, utf8] : cases) {
        SCOPED_TRACE(what);
        const CString line = Utf8ToAnsi(utf8);
        for (ELineWidth how : {ELineWidth::Measured, ELineWidth::LetterSum}) {
            SCOPED_TRACE(how == ELineWidth::Measured ? "measured" : "letter sum");
            std::vector<std::string> spans;
            for (const STextLine& wrapped : WrapText(line, kWidest, FixedWidth, how)) {
                const CString part = line.Mid(wrapped.start, wrapped.length);
                spans.push_back(AnsiToUtf8(part));
                EXPECT_EQ(wrapped.width, FixedWidth(part)) << AnsiToUtf8(part);
            }
            EXPECT_EQ(spans, lines);
        }
    }
    const struct {
        const char* what;
        const char* text;
        std::vector<std::string> lines;
    } edges[] = {
        {"a lone CR, then CR LF", "a\r\r\nb", {"a", "", "b"}},
        {"LF, then a lone CR", "a\n\rb", {"a", "", "b"}},
        {"a text that ends with a lone CR", "a\r", {"a", ""}},
        {"a kept letter's end and Windows-1252 letters", "xсâ€¨y", {"xсâ€¨y"}},
        {"Windows-1252 letters alone", "xâ€¨y", {"xâ€¨y"}},
    };
    for (const auto& e : edges) {
        SCOPED_TRACE(e.what);
        std::vector<std::string> got;
        for (const CString& part : WrappedLines(Utf8ToAnsi(e.text), kWidest, FixedWidth))
            got.push_back(AnsiToUtf8(part));
        EXPECT_EQ(got, e.lines);
    }
    // The kept letter's bytes are those the case means.
    EXPECT_EQ(Utf8ToAnsi("сâ€¨").str(), "\x81\xD1\x81\xE2\x80\xA8");
}

// The width of a line as a font lays out two letters side by side: each letter's, less 4 units
// for each "AV" or "VA" (kerned), more 3 for each "WW" (spaced).
int PairWidth(const CString& line)
{
    int width = FixedWidth(line);
    for (int i = 1; i < line.GetLength(); ++i) {
        const std::string pair = {line[i - 1], line[i]};
        width += pair == "AV" || pair == "VA" ? -4 : pair == "WW" ? 3 : 0;
    }
    return width;
}

// Lines whose letters a font lays out in pairs (kerned "AV", spaced "WW") and in threes (the
// ligature "ffi" 8 units narrower than its letters, "www" 6 units wider), in one word or between
// words: measured whole, each line ends at the furthest place its whole measure fits, places
// away from where its letters' widths put it; by the sum of its letters' widths and their pairs'
// kerning, the same where a font kerns in pairs alone, and where the sum fits otherwise.
TEST(LineBreaks, ALineMeasuredWholeEndsWhereItsWholeMeasureFits)
{
    const auto measure = [](const CString& line) {
        int width = PairWidth(line);
        for (int i = 2; i < line.GetLength(); ++i) {
            const std::string three = {line[i - 2], line[i - 1], line[i]};
            width += three == "ffi" ? -8 : three == "www" ? 6 : 0;
        }
        return width;
    };
    const struct {
        const char* what;
        const char* text;
        std::vector<std::string> measured, summed;
    } cases[] = {
        // 16 letters measure 6 * 16 + 4 = 100.
        {"kerned, one word", "AVAVAVAVAVAVAVAVAVAV", {"AVAVAVAVAVAVAVAV", "AVAV"}, {"AVAVAVAVAVAVAVAV", "AVAV"}},
        {"kerned, between words", "AVAV AVAVAV AVAV AV", {"AVAV AVAVAV", "AVAV AV"}, {"AVAV AVAVAV", "AVAV AV"}},
        {"kerned, a long word then short ones", "AVAVAVAVAVAV AV AVAV", {"AVAVAVAVAVAV", "AV AVAV"},
         {"AVAVAVAVAVAV", "AV AVAV"}},
        // 7 letters measure 13 * 7 - 3 = 88, 8 of them 101.
        {"spaced, one word", "WWWWWWWWWWWWWWWW", {"WWWWWWW", "WWWWWWW", "WW"}, {"WWWWWWW", "WWWWWWW", "WW"}},
        {"spaced, between words", "WWWW WWWW", {"WWWW", "WWWW"}, {"WWWW", "WWWW"}},
        {"spaced, one word then a short one", "WWWWWWWWWW W", {"WWWWWWW", "WWW W"}, {"WWWWWWW", "WWW W"}},
        // 13 letters measure 130 - 4 * 8 = 98; their letters 130.
        {"ligatures", "ffiffiffiffiffi", {"ffiffiffiffif", "fi"}, {"ffiffiffif", "fiffi"}},
        // 7 letters measure 70 + 5 * 6 = 100, 8 of them 116; their letters 70 and 80.
        {"wide threes", "wwwwwwwwwwwwwww", {"wwwwwww", "wwwwwww", "w"}, {"wwwwwwwwww", "wwwww"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const CString text(c.text);
        for (ELineWidth how : {ELineWidth::Measured, ELineWidth::LetterSum}) {
            std::vector<std::string> lines;
            for (const STextLine& line : WrapText(text, kWidest, measure, how)) {
                const CString part = text.Mid(line.start, line.length);
                lines.push_back(part.str());
                EXPECT_EQ(line.width, how == ELineWidth::Measured ? measure(part) : PairWidth(part)) << part.str();
            }
            EXPECT_EQ(lines, how == ELineWidth::Measured ? c.measured : c.summed);
        }
    }
}

// A long text, in words or in one word without spaces, in Latin letters or in Japanese: lines
// measured whole take a few measures a line, of about a line's letters each (a search that
// doubles and halves from the line's start measures some ten lines' letters for each); by the
// letters' sum the wrap measures each letter the text holds once, and each pair of narrow
// letters side by side, however long it is.
TEST(LineBreaks, AWrapMeasuresInProportionToTheText)
{
    const int kLetters = 40000;
    const int kWide = 560;  // 56 letters of ten units, a message box's line
    const struct {
        const char* what;
        std::u32string letters;  // repeated to kLetters
    } cases[] = {
        {"words", U"the quick brown fox jumps over the lazy dog, "},
        {"one word", U"abcdefghijklmnopqrstuvwxyz0123456789"},
        {"Japanese", U"音楽の設定を開き、出力を選んでください。"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        CString text;
        for (int k = 0; k < kLetters; ++k)
            text += LetterText(c.letters[size_t(k) % c.letters.size()]);
        const int distinct = int(std::set<char32_t>(c.letters.begin(), c.letters.end()).size());
        // The pairs of narrow letters side by side (the text repeats its letters whole).
        std::set<std::u32string> pairs;
        for (size_t k = 0; k < c.letters.size(); ++k) {
            const char32_t a = c.letters[k], b = c.letters[(k + 1) % c.letters.size()];
            if (!IsWideLetter(a) && !IsWideLetter(b))
                pairs.insert({a, b});
        }
        const int measured = distinct + int(pairs.size());
        long long calls = 0, lettersMeasured = 0;
        const auto counted = [&](const CString& line) {
            ++calls;
            lettersMeasured += LetterCount(line);
            return FixedWidth(line);
        };
        const size_t lines = WrappedLines(text, kWide, counted).size();
        EXPECT_GT(lines, size_t(kLetters * 10 / kWide));
        EXPECT_LE(calls, 4 * (long long)lines + measured);
        EXPECT_LE(lettersMeasured, 4LL * kLetters + 2 * measured) << calls << " measures";
        calls = lettersMeasured = 0;
        EXPECT_EQ(WrapText(text, kWide, counted, ELineWidth::LetterSum).size(), lines);
        EXPECT_EQ(calls, measured);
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
