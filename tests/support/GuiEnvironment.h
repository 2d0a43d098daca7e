// The display of test programs that open real windows: linked into such a program
// (tests/support/GuiEnvironment.cpp), it starts a virtual display (Xvfb) when the environment
// has none, and the application on it, before the first test; both stop after the last.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zvtest {

// Whether the application started (false without a display).
bool GuiStarted();

// Starts the application, and a virtual display for it when the environment names none: what
// a test program does before its first test, for a program without GoogleTest's run (a
// benchmark). False without a display. StopGui ends both.
bool StartGui();
void StopGui();

// Whether xdotool, which types and clicks on the display as a person would, is installed.
bool HaveXdotool();
// Runs xdotool with the arguments on our display; a failure fails the test.
void Xdo(const std::string& args);

// Presses the close box of each top-level window whose name is exactly name, times times in a
// row, as a window manager does (the message WM_DELETE_WINDOW, sent through a connection of its
// own): the toolkit reads the presses at its loop's next turns. Answers the windows found (none:
// nothing was sent). Needs xdotool (HaveXdotool), which finds them.
int PressCloseBox(const std::string& name, int times = 1);

// Whether a window manager manages the display (the tests pass with one and without).
bool WindowManagerRuns();
// Under a window manager, makes the top-level window whose name is exactly name the active one,
// as a person does with a click on its frame, and waits until the program has the focus: a
// manager gives the focus to a window it has just mapped in its own time, which may come after
// the test's first click and take the focus from what that click opened. Nothing to do on a bare
// display. False when the window did not become active. Needs xdotool.
bool ActivateWindow(const std::string& name);

// Whether xclip, another program that reads and sets the desktop's clipboard, is installed.
bool HaveXclip();
// The clipboard's text as xclip reads it (UTF-8 bytes), read while our event loop runs, since
// the program itself may own the clipboard; fails the test when xclip does not answer.
std::string XclipRead();
// xclip holding the text (UTF-8 bytes) on the clipboard, as another program that copied it:
// it serves the text until the object goes (then the clipboard has no owner) or another
// program takes the clipboard.
class XclipOwner {
public:
    explicit XclipOwner(const std::string& text);
    ~XclipOwner();
    XclipOwner(const XclipOwner&) = delete;
    XclipOwner& operator=(const XclipOwner&) = delete;
    // False when xclip did not take the clipboard.
    bool Serving() const { return m_serving; }

private:
    int m_pid = -1;
    bool m_serving = false;
};

// Keys for letters the display's keyboard lacks (é, 日, 🎹), as a keyboard layout of those letters
// has them: while the object lives each of the letters is on a key code no key used, and Type
// presses the keys of a text as a person would, through the display's test extension as
// xdotool does. xdotool's own typing of such a letter maps a key for the moment and takes it
// back at once, mostly before the toolkit has read the key's letter, which is then lost.
class LetterKeys {
public:
    // The letters of a UTF-8 text beyond ASCII.
    explicit LetterKeys(const std::string& utf8);
    ~LetterKeys();
    LetterKeys(const LetterKeys&) = delete;
    LetterKeys& operator=(const LetterKeys&) = delete;
    // False when the keyboard map could not be changed (the letters have no keys).
    bool Ready() const { return !m_codes.empty(); }
    // Presses and lets go the keys of a UTF-8 text's letters one after another, 40 ms apart
    // (ASCII letters on the keyboard's own keys); a failure fails the test.
    void Type(const std::string& utf8) const;

private:
    std::vector<std::string> m_codes;  // the key codes given a letter
};

}  // namespace zvtest

// Skips the test when no display could be had.
#define NEED_GUI()                                                \
    do {                                                          \
        if (!zvtest::GuiStarted())                                \
            GTEST_SKIP() << "no display for the window layer";   \
    } while (0)

// Skips the test, saying so, when a program it drives the display with or reads the clipboard
// with is not installed (CI refuses such a skip: its set-up installs both).
#define NEED_XDOTOOL()                                    \
    do {                                                  \
        if (!zvtest::HaveXdotool())                       \
            GTEST_SKIP() << "xdotool is not installed";  \
    } while (0)
#define NEED_XCLIP()                                    \
    do {                                                \
        if (!zvtest::HaveXclip())                       \
            GTEST_SKIP() << "xclip is not installed";  \
    } while (0)
