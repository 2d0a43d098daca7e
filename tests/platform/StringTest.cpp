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
    EXPECT_EQ(Utf8ToAnsi("\xE4\xB8\xAD"), "?");  // not in Windows-1252
    EXPECT_EQ(Utf8ToAnsi("a\xC3"), "a?");         // truncated sequence
    const char16_t wide[] = {u'A', 0x20AC, 0x4E2D};
    EXPECT_EQ(Utf16ToAnsi(wide, 3), "A\x80?");
}
