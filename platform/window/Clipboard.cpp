#include "platform/window/Clipboard.h"

#include <wx/app.h>
#include <wx/clipbrd.h>
#include <wx/dataobj.h>
#include <wx/utils.h>

namespace gui {

namespace {

// Line breaks as the desktop writes them: "\r\n" and a bare "\r" become "\n".
std::string DesktopLineBreaks(const std::string& in)
{
    std::string out;
    out.reserve(in.size());
    for (size_t i = 0; i < in.size(); ++i) {
        if (in[i] == '\r') {
            out += '\n';
            if (i + 1 < in.size() && in[i + 1] == '\n')
                ++i;
        } else {
            out += in[i];
        }
    }
    return out;
}

// Line breaks as the program writes them: a bare "\n" becomes "\r\n".
std::string ProgramLineBreaks(const std::string& in)
{
    std::string out;
    out.reserve(in.size() + in.size() / 16);
    for (size_t i = 0; i < in.size(); ++i) {
        if (in[i] == '\n' && (i == 0 || in[i - 1] != '\r'))
            out += '\r';
        out += in[i];
    }
    return out;
}

}  // namespace

std::string ClipboardTextToDesktop(const CString& text)
{
    return DesktopLineBreaks(AnsiToUtf8(text));
}

CString ClipboardTextFromDesktop(const std::string& utf8)
{
    return Utf8ToAnsi(ProgramLineBreaks(utf8));
}

CString ClipboardLineBreaks(const CString& text)
{
    // The breaks are ASCII, which no kept sequence holds: the letters stay byte for byte.
    return CString(ProgramLineBreaks(DesktopLineBreaks(text.str())));
}

bool SetClipboardText(const CString& text)
{
    if (text.IsEmpty() || !wxTheApp)
        return false;
    wxBusyCursor wait;
    wxClipboardLocker open;
    if (!open)
        return false;
    return wxTheClipboard->SetData(new wxTextDataObject(wxString::FromUTF8(ClipboardTextToDesktop(text))));
}

bool GetClipboardText(CString* text)
{
    if (!text)
        return false;
    text->Empty();
    if (!wxTheApp)
        return false;
    wxClipboardLocker open;
    if (!open || !wxTheClipboard->IsSupported(wxDF_UNICODETEXT))
        return false;
    wxTextDataObject data;
    if (!wxTheClipboard->GetData(data))
        return false;
    *text = ClipboardTextFromDesktop(std::string(data.GetText().utf8_str()));
    return !text->IsEmpty();
}

bool IsClipboardTextAvailable()
{
    if (!wxTheApp)
        return false;
    wxClipboardLocker open;
    return !!open && wxTheClipboard->IsSupported(wxDF_UNICODETEXT);
}

}  // namespace gui
