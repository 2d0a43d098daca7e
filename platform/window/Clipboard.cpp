#include "platform/window/Clipboard.h"

#include <wx/app.h>
#include <wx/clipbrd.h>
#include <wx/dataobj.h>
#include <wx/utils.h>

namespace gui {

std::string ClipboardTextToDesktop(const CString& text)
{
    const std::string utf8 = AnsiToUtf8(text);
    std::string out;
    out.reserve(utf8.size());
    for (size_t i = 0; i < utf8.size(); ++i) {
        if (utf8[i] == '\r') {
            out += '\n';
            if (i + 1 < utf8.size() && utf8[i + 1] == '\n')
                ++i;
        } else {
            out += utf8[i];
        }
    }
    return out;
}

CString ClipboardTextFromDesktop(const std::string& utf8)
{
    std::string lines;
    lines.reserve(utf8.size() + utf8.size() / 16);
    for (size_t i = 0; i < utf8.size(); ++i) {
        if (utf8[i] == '\n' && (i == 0 || utf8[i - 1] != '\r'))
            lines += '\r';
        lines += utf8[i];
    }
    return Utf8ToAnsi(lines);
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
