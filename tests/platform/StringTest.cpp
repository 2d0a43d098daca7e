#include <gtest/gtest.h>

#include "platform/Exceptions.h"
#include "platform/String.h"

TEST(String, SlicingAndSearch)
{
    CString s("Hello, World");
    EXPECT_EQ(s.Left(5), "Hello");
    EXPECT_EQ(s.Left(100), "Hello, World");
    EXPECT_EQ(s.Left(-1), "");
    EXPECT_EQ(s.Right(5), "World");
    EXPECT_EQ(s.Mid(7), "World");
    EXPECT_EQ(s.Mid(7, 2), "Wo");
    EXPECT_EQ(s.Mid(20), "");
    EXPECT_EQ(s.Find('o'), 4);
    EXPECT_EQ(s.Find('o', 5), 8);
    EXPECT_EQ(s.Find("World"), 7);
    EXPECT_EQ(s.Find("xyz"), -1);
    EXPECT_EQ(s.Find('H', 99), -1);
    EXPECT_EQ(s.ReverseFind('o'), 8);
    EXPECT_EQ(s.SpanExcluding(","), "Hello");
}

TEST(String, CaseFoldingIsAsciiOnly)
{
    // 0xE9 (e acute in Windows-1252) must stay as it is whatever the locale says.
    CString s("abc\xE9XYZ");
    CString upper(s);
    upper.MakeUpper();
    EXPECT_EQ(upper, "ABC\xE9XYZ");
    CString lower(s);
    lower.MakeLower();
    EXPECT_EQ(lower, "abc\xE9xyz");
    EXPECT_EQ(CString("TRUE").CompareNoCase("true"), 0);
    EXPECT_LT(CString("a").Compare("b"), 0);
    EXPECT_GT(CString("\xE9").Compare("a"), 0);  // byte-wise: unsigned bytes
}

TEST(String, TrimReplaceEdit)
{
    CString s(" \t line \r\n");
    s.Trim();
    EXPECT_EQ(s, "line");
    CString r("a--b--c");
    EXPECT_EQ(r.Replace("--", "+"), 2);
    EXPECT_EQ(r, "a+b+c");
    EXPECT_EQ(r.Replace("", "x"), 0);
    EXPECT_EQ(r.Replace('+', '-'), 2);
    EXPECT_EQ(r.Remove('-'), 2);
    EXPECT_EQ(r, "abc");
    r.Insert(1, "XY");
    EXPECT_EQ(r, "aXYbc");
    r.Delete(1, 2);
    EXPECT_EQ(r, "abc");
    r.Insert(99, '!');
    EXPECT_EQ(r, "abc!");
}

TEST(String, IndexOutsideThrows)
{
    CString s("ab");
    EXPECT_EQ(s[1], 'b');
    EXPECT_THROW(s.GetAt(2), CIndexException);
    EXPECT_THROW(s.SetAt(-1, 'x'), CIndexException);
}

TEST(String, Windows1252AndUtf8)
{
    CString ansi("\x80 \xE9 \x9F");
    std::string utf8 = AnsiToUtf8(ansi);
    EXPECT_EQ(utf8, "\xE2\x82\xAC \xC3\xA9 \xC5\xB8");
    EXPECT_EQ(Utf8ToAnsi(utf8), ansi);
    EXPECT_EQ(Utf8ToAnsi("a\xC3"), "a?");  // truncated sequence
    const char16_t wide[] = {u'A', 0x20AC, 0x4E2D};
    EXPECT_EQ(Utf16ToAnsi(wide, 3), "A\x80?");
}

// A letter Windows-1252 lacks is kept as its UTF-8, in and out, and counts as one letter; the
// text reads back letter for letter, also where Windows-1252 letters would run into the bytes
// after them ("Ã" before "©"). The expected texts are Python's: each letter's cp1252 byte, or
// its UTF-8 where cp1252 has none.
TEST(String, LettersWindows1252LacksAreKept)
{
    const struct {
        const char* what;
        const char* desktop;  // UTF-8, as typed or shown
        const char* text;     // the program's text
        int letters;
    } cases[] = {
        {"ASCII", "kick.wav", "kick.wav", 8},
        {"Polish", "\u0141\u00f3d\u017a \u20ac", "\xC5\x81\xF3" "d\xC5\xBA \x80", 6},
        {"CJK", "\u65e5\u8a18.txt", "\xE6\x97\xA5\xE8\xA8\x98.txt", 6},
        {"mixed", "caf\u00e9-\u97f3 \U0001F3B9", "caf\xE9-\xE9\x9F\xB3 \xF0\x9F\x8E\xB9", 8},
        {"\u00c3 before \u00e9", "\u00c3\u00e9", "\xC3\xE9", 2},
        // Windows-1252 bytes that would read as one UTF-8 letter or a kept byte.
        {"\u00c3 before \u00a9", "\u00c3\u00a9", "\xC3\x83\xA9", 2},
        {"\u00ed before \u00b2\u20ac", "\u00ed\u00b2\u20ac", "\xC3\xAD\xB2\x80", 3},
        {"\u00e2 before \u20ac\u2122", "\u00e2\u20ac\u2122", "\xC3\xA2\x80\x99", 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const CString text = Utf8ToAnsi(c.desktop);
        EXPECT_EQ(std::string(text.c_str()), std::string(c.text));
        EXPECT_EQ(AnsiToUtf8(text), std::string(c.desktop));
        EXPECT_EQ(AnsiOrUtf8ToUtf8(text), std::string(c.desktop));
        EXPECT_EQ(LetterCount(text), c.letters);
    }
}

// LetterText makes the text of one letter, as a character message brings it: the inverse of
// LetterAt, and the text Utf8ToAnsi makes of the letter's UTF-8; what is no letter is "?".
TEST(String, LetterTextIsTheInverseOfLetterAt)
{
    const struct {
        char32_t letter;
        const char* text;
    } cases[] = {
        {U'a', "a"}, {0xE9, "\xE9"}, {0x20AC, "\x80"}, {0x81, "\x81"}, {0x141, "\xC5\x81"},
        {0x65E5, "\xE6\x97\xA5"}, {0x1F3B9, "\xF0\x9F\x8E\xB9"}, {0x80, "\xC2\x80"},
        {0xDCE9, "\xED\xB3\xA9"},  // a kept byte
        {U'?', "?"}, {0xD800, "?"}, {0xDFFF, "?"}, {0x110000, "?"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << unsigned(c.letter));
        const CString text = LetterText(c.letter);
        EXPECT_EQ(std::string(text.c_str()), std::string(c.text));
        if (text == "?" && c.letter != U'?')
            continue;
        EXPECT_EQ(LetterAt(text, 0), c.letter);
        EXPECT_EQ(LetterSizeAt(text, 0), text.GetLength());
        if (c.letter < 0xD800 || c.letter > 0xDFFF)
            EXPECT_EQ(Utf8ToAnsi(AnsiToUtf8(text)), text);
    }
}

// A name on disk that is no UTF-8 keeps its bytes as kept bytes: they go back to the system as
// they were, are shown as U+FFFD, and each counts as one letter.
TEST(String, BytesOfNamesThatAreNoUtf8AreKept)
{
    const struct {
        const char* what;
        const char* system;
        const char* shown;
        int letters;
    } cases[] = {
        {"Latin-1", "caf\xE9.txt", "caf\uFFFD.txt", 8},
        {"Latin-1 beside UTF-8", "lat\xE9-\xC3\xA9-\xE6\x97\xA5", "lat\uFFFD-\u00e9-\u65e5", 8},
        {"a cut sequence", "a\xE6\x97", "a\uFFFD\uFFFD", 3},
        {"a surrogate's bytes", "\xED\xB2\x80", "\uFFFD\uFFFD\uFFFD", 3},
        {"every high byte", "\x80\xBF\xC0\xFF", "\uFFFD\uFFFD\uFFFD\uFFFD", 4},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const CString text = SystemToAnsi(c.system);
        EXPECT_EQ(AnsiOrUtf8ToUtf8(text), std::string(c.system));
        EXPECT_EQ(AnsiToUtf8(text), std::string(c.shown));
        EXPECT_EQ(LetterCount(text), c.letters);
        EXPECT_GE(Utf8ToAnsi(c.system).Find('?'), 0);  // no kept bytes but from the system
    }
    EXPECT_EQ(KeptByteAt(SystemToAnsi("\xE9"), 0), 0xE9);
    EXPECT_EQ(KeptByteAt(CString("\xE9"), 0), -1);
}

// A text cut to a number of letters (a message's quote, a name's limit) ends on a whole letter:
// a kept sequence or kept byte cut in part would show as other letters.
TEST(String, TextsAreCutBetweenLetters)
{
    const struct {
        const char* what;
        CString text;
        int most;
        const char* shown;  // ShortenedText, in UTF-8 as a box shows it
    } cases[] = {
        {"Windows-1252", "caf\xE9 \x80 bar", 7, "caf\u00e9..."},
        {"CJK letters", Utf8ToAnsi("\u65e5\u672c\u8a9e\u30c6\u30ad\u30b9\u30c8"), 5, "\u65e5\u672c..."},
        {"an emoji", Utf8ToAnsi("a\U0001F3B9\U0001F3B9\U0001F3B9\U0001F3B9"), 4, "a..."},
        {"fits whole", Utf8ToAnsi("\u65e5\u672c\u8a9e"), 3, "\u65e5\u672c\u8a9e"},
        {"kept bytes", SystemToAnsi("\xE9\xE8\xE7\xE6\xE5"), 4, "\uFFFD..."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(AnsiToUtf8(ShortenedText(c.text, c.most)), c.shown);
        for (int n = 0; n <= LetterCount(c.text); ++n) {
            const CString left = LeftLetters(c.text, n);
            EXPECT_EQ(LetterCount(left), n);
            EXPECT_EQ(c.text.Left(left.GetLength()), left);
        }
    }
}
