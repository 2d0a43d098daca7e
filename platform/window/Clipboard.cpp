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

// Line breaks as the program writes them: a bare "\n" becomes "\r\n". Copied a line at a time
// into a string of its final size: a paste may be many megabytes.
std::string ProgramLineBreaks(const std::string& in)
{
    size_t bare = 0;
    for (size_t at = in.find('\n'); at != std::string::npos; at = in.find('\n', at + 1))
        bare += at == 0 || in[at - 1] != '\r';
    if (bare == 0)
        return in;
    std::string out;
    out.reserve(in.size() + bare);
    size_t from = 0;
    for (size_t at = in.find('\n'); at != std::string::npos; at = in.find('\n', at + 1)) {
        if (at > 0 && in[at - 1] == '\r')
            continue;
        out.append(in, from, at - from);
        out += "\r\n";
        from = at + 1;
    }
    out.append(in, from, std::string::npos);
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
