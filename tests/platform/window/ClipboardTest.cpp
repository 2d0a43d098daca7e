// The clipboard's text crossing to and from the desktop: the conversions, and xclip as the
// other program on a real X display.
#include <gtest/gtest.h>

#include <string>

#include "platform/window/App.h"
#include "platform/window/Clipboard.h"
#include "tests/support/GuiEnvironment.h"

using namespace gui;

// Program text (Windows-1252, "\r\n") to the desktop (UTF-8, "\n") and back.
TEST(Clipboard, TextCrossesAsUtf8WithNewlines)
{
    struct Out {
        const char* program;
        const char* desktop;
    };
    const Out out[] = {
        {"one\r\ntwo", "one\ntwo"},
        {"a\rb", "a\nb"},                        // a bare "\r" ends a line in the program too
        {"end\r\n", "end\n"},
        {"caf\xE9 \x80 \x96", "caf\xC3\xA9 \xE2\x82\xAC \xE2\x80\x93"},  // e acute, euro, en dash
        {"tab\there", "tab\there"},
        {"\x81\xE4\xB8\xAD \x81\xF0\x9F\x8E\xB9", "\xE4\xB8\xAD \xF0\x9F\x8E\xB9"},  // kept letters
        {"\x84Gru\xDF\x93 CAF\xC9\x85", "\xE2\x80\x9EGru\xC3\x9F\xE2\x80\x9C CAF\xC3\x89\xE2\x80\xA6"},
    };
    for (const Out& c : out) {
        SCOPED_TRACE(c.program);
        EXPECT_EQ(ClipboardTextToDesktop(c.program), c.desktop);
    }
    struct In {
        const char* desktop;
        const char* program;
    };
    const In in[] = {
        {"one\ntwo", "one\r\ntwo"},              // a bare "\n" becomes a line break
        {"one\r\ntwo", "one\r\ntwo"},
        {"\n\n", "\r\n\r\n"},
        {"a\rb", "a\rb"},
        {"caf\xC3\xA9 \xE2\x82\xAC", "caf\xE9 \x80"},
        {"\xE4\xB8\xAD", "\x81\xE4\xB8\xAD"},    // outside Windows-1252: kept
        {"\xE2\x80\x9EGru\xC3\x9F\xE2\x80\x9C", "\x84Gru\xDF\x93"},
    };
    for (const In& c : in) {
        SCOPED_TRACE(c.desktop);
        EXPECT_EQ(ClipboardTextFromDesktop(c.desktop), c.program);
    }
}

// Our text is read by another program while our loop runs; another program's text comes back
// in the program's form; with nobody holding text the clipboard answers false.
TEST(Clipboard, AnotherProgramReadsAndSetsIt)
{
    NEED_GUI();
    if (!zvtest::HaveXclip())
        GTEST_SKIP() << "xclip is not installed";
    EXPECT_FALSE(SetClipboardText(""));
    ASSERT_TRUE(SetClipboardText("first\r\nsecond \xE9"));
    EXPECT_TRUE(IsClipboardTextAvailable());
    EXPECT_EQ(zvtest::XclipRead(), "first\nsecond \xC3\xA9");
    CString back;
    ASSERT_TRUE(GetClipboardText(&back));  // our own text, without leaving the program
    EXPECT_EQ(back, "first\r\nsecond \xE9");

    {
        zvtest::XclipOwner other("from\nanother \xE2\x82\xAC program\n");
        ASSERT_TRUE(other.Serving());
        App::ProcessPendingEvents();  // the program hears that it no longer owns the clipboard
        EXPECT_TRUE(IsClipboardTextAvailable());
        CString text;
        ASSERT_TRUE(GetClipboardText(&text));
        EXPECT_EQ(text, "from\r\nanother \x80 program\r\n");
    }
    // xclip has gone and took its text along: nobody holds any.
    EXPECT_FALSE(IsClipboardTextAvailable());
    CString none = "stale";
    EXPECT_FALSE(GetClipboardText(&none));
    EXPECT_EQ(none, "");
}
