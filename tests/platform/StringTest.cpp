#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "platform/Exceptions.h"
#include "platform/String.h"
#include "tests/support/TestSupport.h"
#include "tests/support/TextFileRule.h"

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

// A letter Windows-1252 lacks is kept in its own form, 0x81 and its UTF-8, in and out, and
// counts as one letter; a Windows-1252 letter is its one byte whatever stands beside it. The
// expected texts are Python's: each letter's cp1252 byte, or 0x81 and its UTF-8 where cp1252
// has none.
TEST(String, LettersWindows1252LacksAreKept)
{
    const struct {
        const char* what;
        const char* desktop;  // UTF-8, as typed or shown
        const char* text;     // the program's text
        int letters;
    } cases[] = {
        {"ASCII", "kick.wav", "kick.wav", 8},
        {"Polish", "\u0141\u00f3d\u017a \u20ac", "\x81\xC5\x81\xF3" "d\x81\xC5\xBA \x80", 6},
        {"CJK", "\u65e5\u8a18.txt", "\x81\xE6\x97\xA5\x81\xE8\xA8\x98.txt", 6},
        {"mixed", "caf\u00e9-\u97f3 \U0001F3B9", "caf\xE9-\x81\xE9\x9F\xB3 \x81\xF0\x9F\x8E\xB9", 8},
        {"French and German", "\u00ab\u00a0caf\u00e9\u00a0\u00bb \u201eGru\u00df\u201c CAF\u00c9\u2026",
         "\xAB\xA0" "caf\xE9\xA0\xBB \x84" "Gru\xDF\x93 CAF\xC9\x85", 21},
        {"\u00c3 before \u00a9", "\u00c3\u00a9", "\xC3\xA9", 2},
        {"\u00ed before \u00b2\u20ac", "\u00ed\u00b2\u20ac", "\xED\xB2\x80", 3},
        {"U+0081, whose byte is the mark", "\u0081\u00c5\u201a", "\x81\xC2\x81\xC5\x82", 3},
        {"the other undefined bytes", "\u008d\u008f\u0090\u009d", "\x8D\x8F\x90\x9D", 4},
        {"a C1 control", "\u0080", "\x81\xC2\x80", 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const CString text = Utf8ToAnsi(c.desktop);
        EXPECT_EQ(std::string(text.c_str()), std::string(c.text));
        EXPECT_EQ(SystemToAnsi(c.desktop), text);
        EXPECT_EQ(AnsiToUtf8(text), std::string(c.desktop));
        EXPECT_EQ(AnsiOrUtf8ToUtf8(text), std::string(c.desktop));
        EXPECT_EQ(LetterCount(text), c.letters);
        EXPECT_EQ(IsWindows1252Text(text), text.Find('\x81') < 0);
    }
}

// Every text of a byte that can start a UTF-8 sequence (0xC2..0xF4) and one to three bytes
// 0x80..0xBF after it, the five bytes Windows-1252 leaves undefined aside, is its Windows-1252
// letters: shown as them, given back by the desktop as it was, named on disk by their UTF-8, each
// byte one letter. All of them in one text, each case followed by a blank, against Python's cp1252
// codec; a case at the text's end too.
TEST(String, Windows1252TextsAreTheirLettersWhateverBytesFollow)
{
    std::vector<unsigned char> follow;
    for (int b = 0x80; b <= 0xBF; ++b)
        if (b != 0x81 && b != 0x8D && b != 0x8F && b != 0x90 && b != 0x9D)
            follow.push_back((unsigned char)b);
    const size_t n = follow.size();
    const int cases = int(51 * (n + n * n + n * n * n));
    std::string all(size_t(51) * (3 * n + 4 * n * n + 5 * n * n * n), ' ');
    char* p = &all[0];
    for (int lead = 0xC2; lead <= 0xF4; ++lead) {
        for (unsigned char b1 : follow) {
            *p++ = char(lead), *p++ = char(b1), ++p;
            for (unsigned char b2 : follow) {
                *p++ = char(lead), *p++ = char(b1), *p++ = char(b2), ++p;
                for (unsigned char b3 : follow)
                    *p++ = char(lead), *p++ = char(b1), *p++ = char(b2), *p++ = char(b3), ++p;
            }
        }
    }
    ASSERT_EQ(p, all.data() + all.size());
    ASSERT_EQ(cases, 51 * (59 + 59 * 59 + 59 * 59 * 59));
    zvtest::TempDir dir;
    const std::string in = dir.File("texts"), out = dir.File("letters");
    // Whole blocks at a time: the test's own files are some 50 MB.
    FILE* f = std::fopen(in.c_str(), "wb");
    ASSERT_TRUE(f && std::fwrite(all.data(), 1, all.size(), f) == all.size());
    std::fclose(f);
    zvtest::RunPython("import sys\n"
                      "open(sys.argv[2], 'wb').write(open(sys.argv[1], 'rb').read().decode('cp1252').encode('utf-8'))\n",
                      {in, out});
    std::string letters(3 * all.size(), '\0');
    f = std::fopen(out.c_str(), "rb");
    ASSERT_TRUE(f);
    letters.resize(std::fread(&letters[0], 1, letters.size(), f));
    std::fclose(f);
    ASSERT_FALSE(letters.empty());
    const CString text(all);
    EXPECT_TRUE(AnsiToUtf8(text) == letters);
    EXPECT_TRUE(AnsiOrUtf8ToUtf8(text) == letters);
    EXPECT_TRUE(Utf8ToAnsi(letters) == text);
    EXPECT_TRUE(SystemToAnsi(letters) == text);
    EXPECT_EQ(LetterCount(text), text.GetLength());
    EXPECT_TRUE(IsWindows1252Text(text));
    // At the text's end, where no blank follows: the last bytes' cases.
    for (const char* end : {"\xC3\xA9", "\xDF\xBB", "\xE2\x80\x9E", "\xF0\x9F\x8E\xB9", "\xED\xB2\x80"}) {
        const CString t(end);
        EXPECT_EQ(LetterCount(t), t.GetLength());
        EXPECT_EQ(Utf8ToAnsi(AnsiToUtf8(t)), t);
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
        {U'a', "a"}, {0xE9, "\xE9"}, {0x20AC, "\x80"}, {0x81, "\x81\xC2\x81"}, {0x8D, "\x8D"},
        {0x141, "\x81\xC5\x81"}, {0x65E5, "\x81\xE6\x97\xA5"}, {0x1F3B9, "\x81\xF0\x9F\x8E\xB9"},
        {0x80, "\x81\xC2\x80"},
        {0xDCE9, "\x81\xED\xB3\xA9"},  // a kept byte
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
        if (c.letter < 0xD800 || c.letter > 0xDFFF) {
            EXPECT_EQ(Utf8ToAnsi(AnsiToUtf8(text)), text);
        }
    }
}

// A 0x81 that opens no kept form (a design's stray byte, a form cut short) is a byte of its own;
// a mark before a letter that has a byte (0x81 C3 A9) opens no form either, so that each text has
// one form only.
TEST(String, AMarkOpeningNoFormIsAByte)
{
    const struct {
        const char* text;
        int letters;
        const char* shown;
    } cases[] = {
        {"\x81", 1, "\u0081"},
        {"\x81" "a", 2, "\u0081a"},
        {"\x81\xC5", 2, "\u0081\u00c5"},
        {"\x81\xE6\x97", 3, "\u0081\u00e6\u2014"},
        {"\x81\xC3\xA9", 3, "\u0081\u00c3\u00a9"},
        {"\x81\x81\xC5\x81", 2, "\u0081\u0141"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.shown);
        EXPECT_EQ(LetterCount(c.text), c.letters);
        EXPECT_EQ(AnsiToUtf8(c.text), std::string(c.shown));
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
        {"the mark's byte", "\x81", "\uFFFD", 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const CString text = SystemToAnsi(c.system);
        EXPECT_EQ(AnsiOrUtf8ToUtf8(text), std::string(c.system));
        EXPECT_EQ(AnsiToUtf8(text), std::string(c.shown));
        EXPECT_EQ(LetterCount(text), c.letters);
        EXPECT_TRUE(HoldsKeptBytes(text));
        EXPECT_GE(Utf8ToAnsi(c.system).Find('?'), 0);  // no kept bytes but from the system
    }
    EXPECT_EQ(KeptByteAt(SystemToAnsi("\xE9"), 0), 0xE9);
    EXPECT_EQ(KeptByteAt(CString("\xE9"), 0), -1);
    EXPECT_FALSE(HoldsKeptBytes(Utf8ToAnsi("\u65e5")));
}

// The letters of a run of bytes read from anywhere inside it: the start of the letter that holds
// a byte is the start the letters read from the run's start give, also in runs where a kept
// form's last byte is 0x81 and what follows could be read as a form of its own.
TEST(String, ALetterIsFoundFromAnyOfItsBytes)
{
    const CString texts[] = {
        Utf8ToAnsi("\u0141\u00c5\u201a\u0141\u00c5\u201a"),  // 81 C5 81 | C5 | 82 ...
        Utf8ToAnsi("\u65e5\u672c\u8a9e \U0001F3B9\u0141x\u00e9"),
        SystemToAnsi("caf\xE9\xE8-\xE6\x97\xA5\xC5\x81"),
        CString("\x81\xC3\xA9\x81\x81\xC5\x81\xC5"),
    };
    for (const CString& t : texts) {
        SCOPED_TRACE(AnsiToUtf8(t));
        std::vector<int> starts;
        for (int i = 0; i < t.GetLength(); i += LetterSizeAt(t, i))
            starts.push_back(i);
        int letter = 0;
        for (int i = 0; i < t.GetLength(); ++i) {
            if (letter + 1 < int(starts.size()) && starts[size_t(letter + 1)] <= i)
                ++letter;
            EXPECT_EQ(LetterStartIn(t.c_str(), t.GetLength(), i), starts[size_t(letter)]) << "byte " << i;
        }
        EXPECT_EQ(LetterStartIn(t.c_str(), t.GetLength(), t.GetLength()), t.GetLength());
    }
}

// A search finds whole letters of the text: the bytes of a kept form after its mark are
// Windows-1252 letters too ("日" is 0x81 and "æ—¥"), yet a text that holds "日" holds no "æ". The
// oracle is Python's: both texts cut into their letters (a kept form where Python's UTF-8
// decoder reads a letter without a Windows-1252 byte after the mark, else one byte), the find's
// letters looked for among the text's from the first letter at or after `from`, that letter's
// byte answered; every `from` of each case, from before the text's start to past its end.
TEST(String, FindLettersFindsWholeLettersOnly)
{
    struct Case {
        std::string what;
        CString text;
        CString find;
    };
    std::vector<Case> cases = {
        {"\u00e9 in \u97f3\u697d", Utf8ToAnsi("\u97f3\u697d"), "\xE9"},
        {"\u00e8 in \u65e5\u8a18", Utf8ToAnsi("\u65e5\u8a18"), "\xE8"},
        {"\u2014 in \u65e5\u672c", Utf8ToAnsi("\u65e5\u672c"), "\x97"},
        {"\u00a5 in \u65e5\u672c", Utf8ToAnsi("\u65e5\u672c"), "\xA5"},
        {"\u00c5 in \u0141\u00f3d\u017a", Utf8ToAnsi("\u0141\u00f3d\u017a"), "\xC5"},
        {"\u00e9 after \u97f3\u697d", Utf8ToAnsi("\u97f3\u697d caf\u00e9"), "\xE9"},
        {"\u00e3 in \u3042", Utf8ToAnsi("\u3042"), "\xE3"},
        {"\u00b9 in \U0001F3B9", Utf8ToAnsi("Klavier \U0001F3B9"), "\xB9"},
        {"the mark in \u65e5\u672c", Utf8ToAnsi("\u65e5\u672c"), "\x81"},
        {"Gru\u00df", Utf8ToAnsi("\u201eGru\u00df\u201c"), Utf8ToAnsi("Gru\u00df")},
        {"caf\u00e9", "caf\xE9", "\xE9"},
        {"\u672c in \u65e5\u672c", Utf8ToAnsi("\u65e5\u672c"), Utf8ToAnsi("\u672c")},
        {"\U0001F3B9 after text", Utf8ToAnsi("Klavier \U0001F3B9"), Utf8ToAnsi("\U0001F3B9")},
        {"\u65e5\u672c\u8a9e, twice over", Utf8ToAnsi("\u65e5\u672c\u65e5\u672c\u8a9e"),
         Utf8ToAnsi("\u65e5\u672c\u8a9e")},
        {"\u97f3\u97f3, overlapping", Utf8ToAnsi("\u97f3\u97f3\u97f3"), Utf8ToAnsi("\u97f3\u97f3")},
        {"\u0141 after \u0141", Utf8ToAnsi("\u0141\u0141"), Utf8ToAnsi("\u0141")},
        {"two marks across \u0141\u0141", Utf8ToAnsi("\u0141\u0141"), "\x81\x81"},
        {"\u00e9 in a Latin-1 name", SystemToAnsi("caf\xE9.wav"), "\xE9"},
        {"\u00a9 in a Latin-1 name", SystemToAnsi("caf\xE9.wav"), "\xA9"},
        {"a kept byte", SystemToAnsi("caf\xE9.wav"), SystemToAnsi("\xE9.")},
        {"a cut mark and lead", Utf8ToAnsi("\u65e5\u672c"), "\x81\xE6"},
        {"a letter's UTF-8 without its mark", Utf8ToAnsi("\u65e5\u672c\u65e5"), "\xE6\x97\xA5"},
        {"a cut form the text holds as bytes", Utf8ToAnsi("\u65e5") + "\x81\xE6", "\x81\xE6"},
        {"UTF-8 the text holds as letters", Utf8ToAnsi("\u97f3") + "\xE9\x9F\xB3", "\xE9\x9F\xB3"},
        {"a find ending in a cut form", Utf8ToAnsi("x\u65e5"), "x\x81\xE6\x97"},
        {"the same as the text's letters", "x\x81\xE6\x97", "x\x81\xE6\x97"},
        {"a stray mark", "a\x81" "b", "\x81"},
        {"a stray mark before \u0141", "\x81\x81\xC5\x81", "\x81"},
        {"a stray mark and the next mark", "\x81\x81\xC5\x81", "\x81\x81"},
        {"a stray mark and a cut \u0141", "\x81\x81\xC5\x81", "\x81\xC5"},
        {"U+0081 kept, a stray mark looked for", "a\x81\xC2\x81", "\x81"},
        {"U+0081 kept, looked for", "a\x81\xC2\x81", "\x81\xC2\x81"},
        {"ASCII", "aaab", "ab"},
        {"not there", Utf8ToAnsi("\u65e5\u672c"), "x"},
        {"an empty find", "abc", ""},
        {"an empty text", "", "a"},
    };
    // Texts of letters and pieces of letters picked at random (the same each run), each searched
    // for a run of its own bytes (a piece of a letter as often as not) or for a few pieces.
    const CString pieces[] = {
        "a", "\xE9", "\x81", "\x97", "\xE6", "\xA5", "\x9C", "\x81\xC2\x81", Utf8ToAnsi("\u65e5"),
        Utf8ToAnsi("\u672c"), Utf8ToAnsi("\u0141"), Utf8ToAnsi("\U0001F3B9"), SystemToAnsi("\xE9"),
    };
    std::mt19937 pick(20261);
    const auto any = [&](int n) { return int(pick() % unsigned(n)); };
    for (int k = 0; k < 400; ++k) {
        Case c{"random " + std::to_string(k), "", ""};
        for (int n = 3 + any(10); n > 0; --n)
            c.text += pieces[any(int(std::size(pieces)))];
        if (k % 2 == 0) {
            const int first = any(c.text.GetLength());
            c.find = c.text.Mid(first, 1 + any(8));
        } else {
            for (int n = 1 + any(3); n > 0; --n)
                c.find += pieces[any(int(std::size(pieces)))];
        }
        cases.push_back(c);
    }
    const char* const oracle = R"(
import sys
def has_byte(c):
    if c < 0x80 or c in (0x8D, 0x8F, 0x90, 0x9D):
        return True
    try:
        chr(c).encode('cp1252')
        return True
    except UnicodeEncodeError:
        return False
def letters(b):
    out, i = [], 0
    while i < len(b):
        size = 1
        if b[i] == 0x81 and i + 1 < len(b):
            lead = b[i + 1]
            k = 2 if 0xC2 <= lead <= 0xDF else 3 if 0xE0 <= lead <= 0xEF else 4 if 0xF0 <= lead <= 0xF4 else 0
            try:
                u = b[i + 1:i + 1 + k].decode('utf-8', 'surrogatepass') if k and i + 1 + k <= len(b) else ''
            except UnicodeDecodeError:
                u = ''
            if len(u) == 1 and not (0xD800 <= ord(u) <= 0xDFFF and not 0xDC80 <= ord(u) <= 0xDCFF) \
                    and not has_byte(ord(u)):
                size = 1 + k
        out.append((i, b[i:i + size]))
        i += size
    return out
def find(t, f, start):
    tl, fl = letters(t), [x for _, x in letters(f)]
    for k, (at, _) in enumerate(tl):
        if fl and at >= start and [x for _, x in tl[k:k + len(fl)]] == fl:
            return at
    return -1
for a in sys.argv[1:]:
    t, f = (bytes.fromhex(x) for x in a.split('/'))
    print(' '.join(str(find(t, f, start)) for start in range(-1, len(t) + 2)))
)";
    std::vector<std::string> args;
    for (const auto& c : cases)
        args.push_back(zvtest::Hex(std::vector<BYTE>(c.text.str().begin(), c.text.str().end())) + "/" +
                       zvtest::Hex(std::vector<BYTE>(c.find.str().begin(), c.find.str().end())));
    const std::string expected = zvtest::RunPython(oracle, args);
    size_t at = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const size_t end = expected.find('\n', at);
        ASSERT_NE(end, std::string::npos);
        std::string got;
        for (int from = -1; from <= c.text.GetLength() + 1; ++from)
            got += std::to_string(FindLetters(c.text, c.find, from)) + (from <= c.text.GetLength() ? " " : "");
        EXPECT_EQ(got, expected.substr(at, end - at)) << "from -1 to " << c.text.GetLength() + 1;
        at = end + 1;
    }
}

// A text cut to a number of letters (a message's quote, a name's limit) ends on a whole letter:
// a kept form or kept byte cut in part would show as other letters.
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

// A text file's letters: "Text Save" writes a text Windows-1252 holds whole as its bytes and any
// other in UTF-8, after the byte order mark where the UTF-8 alone would not read back as itself
// (a kept byte as its own byte; letters beyond ASCII that are all ones a Windows-1252 text makes
// by accident; a design's stray 0x81, which comes back as the kept U+0081 it is shown as), and
// reading the file back gives the same letters; files that other programs write are read as the
// letters they hold, UTF-8 where the file is UTF-8 throughout and holds a letter beyond ASCII
// that no Windows-1252 text makes by accident (whatever else it holds), Windows-1252 otherwise.
// Python's codecs write the expected bytes and the files of other programs.
TEST(String, TextFilesReadBackAsTheTextsWrittenAndOthersAsTheirLetters)
{
    const struct {
        const char* what;
        CString text;
        const char* python;  // the expected file: an expression over t, the text's letters
    } saved[] = {
        {"ASCII", "kick.wav\r\n", "t.encode('cp1252')"},
        {"French and German", Utf8ToAnsi("\u00ab\u00a0caf\u00e9\u00a0\u00bb | \u201eGru\u00df\u201c | Fu\u00df\u00bb"),
         "t.encode('cp1252')"},
        // Windows-1252 whose bytes are UTF-8 too, of letters no real text holds: as they are.
        {"CAF\u00c9\u2026", Utf8ToAnsi("CAF\u00c9\u2026"), "t.encode('cp1252')"},
        {"wei\u00df\u2026", Utf8ToAnsi("wei\u00df\u2026"), "t.encode('cp1252')"},
        {"\u00c9T\u00c9\u00a0!", Utf8ToAnsi("\u00c9T\u00c9\u00a0!"), "t.encode('cp1252')"},
        {"\u00c2\u20ac", Utf8ToAnsi("\u00c2\u20ac"), "t.encode('cp1252')"},
        // Windows-1252 whose bytes are the UTF-8 of other real letters ("é", "ą"): in UTF-8.
        {"\u00c3\u00a9", Utf8ToAnsi("\u00c3\u00a9"), "t.encode('utf-8')"},
        {"\u00c4\u2026", Utf8ToAnsi("\u00c4\u2026"), "t.encode('utf-8')"},
        {"a text opening as the mark does", Utf8ToAnsi("\u00ef\u00bb\u00bf\u00e9"), "t.encode('utf-8')"},
        {"letters Windows-1252 lacks", Utf8ToAnsi("\u65e5\u8a18 \u0141\u00f3d\u017a \U0001F3B9"), "t.encode('utf-8')"},
        {"kept bytes", SystemToAnsi("lat\xE9.txt\r\n\xE6\x97\xA5.txt\r\n"),
         "b'\\xef\\xbb\\xbf' + t.encode('utf-8', 'surrogateescape')"},
        // Windows-1252 whose bytes are the UTF-8 of other letters and whose own UTF-8 holds a C1
        // letter beside a letter of a real text: "Ä" and the undefined byte 0x8D (C4 8D is "č");
        // "Ã" and a stray 0x81.
        {"\u00c4 and 0x8D", "\xC4\x8D", "t.encode('utf-8')"},
        {"\u00c3 and a stray 0x81", "\xC3\x81", "t.encode('utf-8')"},
        // Windows-1252 whose bytes are the UTF-8 of a letter of an accident ("ß»", N'Ko) and of
        // a real letter ("Ã©", é): in UTF-8, which reads back for the é alone.
        {"Fu\u00df\u00bb \u00c3\u00a9", Utf8ToAnsi("Fu\u00df\u00bb \u00c3\u00a9"), "t.encode('utf-8')"},
        {"Fu\u00df\u00bb CAF\u00c9\u2026 wei\u00df\u2026", Utf8ToAnsi("Fu\u00df\u00bb CAF\u00c9\u2026 wei\u00df\u2026"),
         "t.encode('cp1252')"},
        // Letters of an accident's ranges beside a real text's letter read back without the mark;
        // alone (beside ASCII) they need it.
        {"\u0259 beside \u015f", Utf8ToAnsi("\u015f\u0259h\u0259r"), "t.encode('utf-8')"},
        {"\u0259 beside CAF\u00c9\u2026", Utf8ToAnsi("\u0259 CAF\u00c9\u2026"), "t.encode('utf-8')"},
        {"\u0259 alone", Utf8ToAnsi("/\u0283\u0259/"), "t.encode('utf-8-sig')"},
        {"N'Ko and U+0085 alone", Utf8ToAnsi("\u07d2\u07de \u0085"), "t.encode('utf-8-sig')"},
        {"U+FEFF first", Utf8ToAnsi("\ufeff\u65e5"), "t.encode('utf-8-sig')"},
        // Kept bytes that would run together into a letter ("\xE6" and "\x97\xA5", parts of
        // two names that are no UTF-8, joined) go out as the text's own bytes.
        {"kept bytes that run together", SystemToAnsi("x\xE6") + SystemToAnsi("\x97\xA5y"), "own"},
    };
    for (const auto& c : saved) {
        SCOPED_TRACE(c.what);
        const std::string file = AnsiToFileText(c.text);
        const std::string expected = zvtest::RunPython(
            "import sys\n"
            "t = sys.argv[1].encode('utf-8', 'surrogateescape').decode('utf-8', 'surrogateescape')\n"
            "own = bytes.fromhex(sys.argv[2])\n"
            "sys.stdout.buffer.write(" + std::string(c.python) + ")\n",
            {AnsiOrUtf8ToUtf8(c.text), zvtest::Hex(c.text.str())});
        EXPECT_TRUE(file == expected) << zvtest::Hex(file);
        std::string back = file;
        FileTextToAnsi(&back);
        EXPECT_TRUE(zvtest::LettersOfText(CString(back)) == zvtest::LettersOfText(c.text)) << zvtest::Hex(back);
        EXPECT_EQ(AnsiToUtf8(CString(back)), AnsiToUtf8(c.text));
    }
    const struct {
        const char* what;
        const char* python;  // the file's bytes
        CString text;
    } others[] = {
        {"UTF-8", "'\u65e5\u672c \u0141\u00f3d\u017a \u201eGru\u00df\u201c'.encode('utf-8')",
         Utf8ToAnsi("\u65e5\u672c \u0141\u00f3d\u017a \u201eGru\u00df\u201c")},
        {"UTF-8 with the byte order mark", "'\u00e9t\u00e9 \u97f3'.encode('utf-8-sig')", Utf8ToAnsi("\u00e9t\u00e9 \u97f3")},
        {"UTF-8 of French", "'CAF\u00c9\u2026 \u00ab\u00a0\u00e9t\u00e9\u00a0\u00bb'.encode('utf-8')",
         Utf8ToAnsi("CAF\u00c9\u2026 \u00ab\u00a0\u00e9t\u00e9\u00a0\u00bb")},
        {"Windows-1252 that is UTF-8 too", "'CAF\u00c9\u2026 Fu\u00df\u00bb'.encode('cp1252')",
         Utf8ToAnsi("CAF\u00c9\u2026 Fu\u00df\u00bb")},
        {"UTF-8 of Azerbaijani", "'Bak\u0131 \u015f\u0259h\u0259ri g\u00f6z\u0259ldir.'.encode('utf-8')",
         Utf8ToAnsi("Bak\u0131 \u015f\u0259h\u0259ri g\u00f6z\u0259ldir.")},
        {"UTF-8 of phonetic signs and French", "'/\u0283\u0259/ bonjour, \u00e7a va'.encode('utf-8')",
         Utf8ToAnsi("/\u0283\u0259/ bonjour, \u00e7a va")},
        {"UTF-8 of Japanese and phonetic signs", "'\u65e5\u672c /\u0283\u0259/ caf\u00e9'.encode('utf-8')",
         Utf8ToAnsi("\u65e5\u672c /\u0283\u0259/ caf\u00e9")},
        {"UTF-8 of phonetic signs alone", "'/\u0283\u0259/'.encode('utf-8')", Utf8ToAnsi("/\u00ca\u0192\u00c9\u2122/")},
        {"Windows-1252",
         "'\u00ab\u00a0caf\u00e9\u00a0\u00bb | \u201eGru\u00df\u201c | CAF\u00c9\u2026 | Fu\u00df\u00bb | \u00c3\u00a9'"
         ".encode('cp1252')",
         Utf8ToAnsi("\u00ab\u00a0caf\u00e9\u00a0\u00bb | \u201eGru\u00df\u201c | CAF\u00c9\u2026 | Fu\u00df\u00bb | "
                    "\u00c3\u00a9")},
    };
    for (const auto& c : others) {
        SCOPED_TRACE(c.what);
        std::string file = zvtest::RunPython("import sys\nsys.stdout.buffer.write(" + std::string(c.python) + ")\n");
        FileTextToAnsi(&file);
        EXPECT_EQ(AnsiToUtf8(CString(file)), AnsiToUtf8(c.text));
    }
}

// A text file read in pieces of any size (a read that stops short, a piece's end inside a
// letter, inside the byte order mark, before the byte that makes a file Windows-1252) gives the
// letters the file gives read whole, and the length the first pass measured. Python's codecs say
// what each file holds, by the rule of String.h.
TEST(String, TextFilesReadInPiecesOfAnySize)
{
    const std::string japanese = "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E\xE2\x80\xA6\n";  // 日本語…
    const std::string files[] = {
        "",
        "\xEF\xBB",
        "\xEF\xBB\xBF",
        "\xEF\xBB\xBF" "a",
        japanese + japanese + "\xF0\x9F\x8E\xB9 caf\xC3\xA9",
        "\xEF\xBB\xBF" + japanese + "x\xE9y \xE6\x97",  // kept bytes, and a letter the end cuts
        japanese + japanese + "CAF\xC9\x85",  // an accident's letter last
        japanese + japanese + "\xE9",  // a byte that is no UTF-8 last
        japanese + "\xE6\x97",  // a letter the end cuts
        "CAF\xC9\x85 \x84Gru\xDF\x93\r\n",
        "tab\tand\r\n",
        "/\xCA\x83\xC9\x99/ \xC9\x99",  // an accident's letters alone
        "/\xCA\x83\xC9\x99/ " + japanese,  // a real letter after them
        "/\xCA\x83\xC9\x99/ \xC3\xA7" + japanese + "\xE9",  // then a byte that is no UTF-8
    };
    std::vector<std::string> args;
    for (const std::string& f : files)
        args.push_back(zvtest::Hex(f));
    // Per file, its letters' code points in hex, one line.
    std::istringstream lines(zvtest::RunPython(
        "import sys\n" + std::string(zvtest::kPythonTextFileRule) +
        "for a in sys.argv[1:]:\n"
        "    print(' '.join('%x' % ord(c) for c in letters(bytes.fromhex(a))) or '-')\n",
        args));
    for (const std::string& f : files) {
        SCOPED_TRACE(zvtest::Hex(f));
        std::string line;
        std::getline(lines, line);
        std::u32string expected;
        std::istringstream codes(line == "-" ? "" : line);
        for (std::string code; codes >> code;)
            expected += char32_t(std::stoul(code, nullptr, 16));
        for (size_t piece : {size_t(1), size_t(2), size_t(3), size_t(4), size_t(5), size_t(7), size_t(4096)}) {
            SCOPED_TRACE(piece);
            CFileTextReader reader;
            for (size_t i = 0; i < f.size(); i += piece)
                reader.Look(f.data() + i, std::min(piece, f.size() - i));
            const size_t size = reader.EndLook();
            std::string text;
            for (size_t i = 0; i < f.size(); i += piece)
                reader.Append(&text, f.data() + i, std::min(piece, f.size() - i));
            reader.EndAppend(&text);
            EXPECT_EQ(text.size(), size);
            EXPECT_TRUE(zvtest::LettersOfText(CString(text)) == expected) << zvtest::Hex(text);
        }
    }
}

// The second pass converts whatever bytes it is given by the first pass's form, and tells whether
// they have that form themselves: for every pair of files (the first looked at, the second
// converted), in pieces of any size, the answer is whether the two files' forms are the same,
// and where they are the text made is the second file's own. The files: empty, ASCII,
// Windows-1252, UTF-8 of real letters (one after an accident's letters, one cut by its end),
// UTF-8 of an accident's letters alone, the byte order mark with UTF-8 and with bytes that are
// no UTF-8, a mark cut short. Python says each file's form by the rule of String.h.
TEST(String, TheSecondPassTellsWhetherItsBytesHaveTheFirstPassesForm)
{
    const std::string files[] = {
        "",
        "kick.wav\r\n",
        "\xAB caf\xE9 \xBB | \x84Gru\xDF\x93",
        "CAF\xC9\x85 Fu\xDF\xBB",
        "\xC2\xAB caf\xC3\xA9 \xC2\xBB \xE6\x97\xA5\xE6\x9C\xAC",
        "/\xCA\x83\xC9\x99/ \xC3\xA7" "a va",
        "/\xCA\x83\xC9\x99/",
        "\xE6\x97\xA5\xE6\x9C\xAC \xE6\x97",
        "\xEF\xBB\xBF" "caf\xC3\xA9",
        "\xEF\xBB\xBF" "caf\xE9",
        "\xEF\xBB",
    };
    std::vector<std::string> args;
    for (const std::string& f : files)
        args.push_back(zvtest::Hex(f));
    std::istringstream forms(zvtest::RunPython(
        "import sys\n" + std::string(zvtest::kPythonTextFileRule) +
        "for a in sys.argv[1:]:\n"
        "    print(form(bytes.fromhex(a)))\n",
        args));
    std::vector<std::string> formOf;
    for (std::string form; forms >> form;)
        formOf.push_back(form);
    ASSERT_EQ(formOf.size(), std::size(files));
    for (size_t a = 0; a < std::size(files); ++a) {
        for (size_t b = 0; b < std::size(files); ++b) {
            SCOPED_TRACE(zvtest::Hex(files[a]) + " then " + zvtest::Hex(files[b]));
            const std::string& first = files[a];
            const std::string& second = files[b];
            std::string own = second;
            FileTextToAnsi(&own);
            for (size_t piece : {size_t(1), size_t(2), size_t(3), size_t(5), size_t(4096)}) {
                SCOPED_TRACE(piece);
                CFileTextReader reader;
                for (size_t i = 0; i < first.size(); i += piece)
                    reader.Look(first.data() + i, std::min(piece, first.size() - i));
                reader.EndLook();
                std::string text;
                for (size_t i = 0; i < second.size(); i += piece)
                    reader.Append(&text, second.data() + i, std::min(piece, second.size() - i));
                const bool same = reader.EndAppend(&text);
                EXPECT_EQ(same, formOf[a] == formOf[b]);
                if (same) {
                    EXPECT_EQ(zvtest::Hex(text), zvtest::Hex(own));
                }
            }
        }
    }
}

// Texts of many pieces convert as their lines do one by one, whatever follows the first piece:
// ASCII, then Japanese (a text that grows only further on), Japanese then ASCII (one that
// shrinks further on), French and German, kept bytes. The result holds little unused room: a
// sixteenth of its size at most.
TEST(String, LargeTextsConvertAsTheirLines)
{
    const auto repeat = [](const std::string& line, size_t count) {
        std::string s;
        for (size_t k = 0; k < count; ++k)
            s += line;
        return s;
    };
    const std::string ascii = repeat("kick.wav and snare.wav at 44100 Hz\n", 400);
    const std::string japanese = repeat("\u65e5\u672c\u8a9e\u306e\u30c6\u30ad\u30b9\u30c8\u2026\n", 600);
    const std::string european = repeat("\u00ab\u00a0\u00c7a va ?\u00a0\u00bb \u201eGr\u00fc\u00dfe\u201c \u0153uvre\n", 500);
    const std::string latin1 = repeat("caf\xE9 \xE6\x97 na\xEFve\n", 500);  // no UTF-8: kept bytes
    const std::string inputs[] = {ascii + japanese, japanese + ascii, european + ascii + japanese, ascii + latin1};
    const auto lines = [](const std::string& s) {
        std::vector<std::string> parts;
        for (size_t from = 0, end; from < s.size(); from = end + 1) {
            end = s.find('\n', from);
            parts.push_back(s.substr(from, end - from + 1));
        }
        return parts;
    };
    const auto roomy = [](const std::string& s) { return s.capacity() > s.size() + s.size() / 16 + 64; };
    for (const std::string& utf8 : inputs) {
        SCOPED_TRACE(utf8.substr(0, 40));
        std::string system, desktop, shown, disk;
        for (const std::string& line : lines(utf8)) {
            system += SystemToAnsi(line).str();
            desktop += Utf8ToAnsi(line).str();
        }
        const CString text = SystemToAnsi(utf8);
        EXPECT_TRUE(text.str() == system);
        EXPECT_FALSE(roomy(text.str()));
        EXPECT_TRUE(Utf8ToAnsi(utf8).str() == desktop);
        for (const std::string& line : lines(system)) {
            shown += AnsiToUtf8(CString(line));
            disk += AnsiOrUtf8ToUtf8(CString(line));
        }
        EXPECT_TRUE(AnsiToUtf8(text) == shown);
        EXPECT_TRUE(AnsiOrUtf8ToUtf8(text) == disk);
        EXPECT_TRUE(disk == utf8);
        EXPECT_FALSE(roomy(AnsiToUtf8(text)));
    }
}
