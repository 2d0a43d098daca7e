// The desktop's clipboard, for text.
//
// Inside the program text is Windows-1252 with "\r\n" between lines; on the desktop it is
// UTF-8 with "\n". Text put on the clipboard crosses one way, text taken from it the other, by
// the text rule of platform/String.h: a Windows-1252 letter is its byte, a letter Windows-1252
// lacks is kept and goes out as itself; and a bare "\n" from another program becomes "\r\n",
// since the program's texts break lines only at "\r".
//
// The clipboard belongs to the program that last put text on it, and that program answers
// the others' requests from its message loop: what we put there is readable while our loop
// runs. Reading waits (inside a loop of its own) for the owner's answer.
//
// GUI thread only.
#pragma once

#include <string>

#include "platform/String.h"

namespace gui {

// Puts the text on the clipboard in place of what it held. False for an empty text, before
// the application has started, or when the clipboard cannot be opened.
bool SetClipboardText(const CString& text);
// The clipboard's text. False (and text emptied) when it holds no text, only an empty one, or
// cannot be opened.
bool GetClipboardText(CString* text);
// Whether the clipboard offers text.
bool IsClipboardTextAvailable();

// The conversions of the crossing (no display needed): "\r\n" and a bare "\r" become "\n"
// on the way out; on the way in a bare "\n" becomes "\r\n" and the rest stays. Text dragged
// and dropped, and the text of a native box of several lines, cross the same way.
std::string ClipboardTextToDesktop(const CString& text);
CString ClipboardTextFromDesktop(const std::string& utf8);
// The text as a crossing out and back in gives it, its letters left as they are: every line
// break ("\r\n", a bare "\r" or "\n") as "\r\n".
CString ClipboardLineBreaks(const CString& text);

}  // namespace gui
