#include "platform/window/WebHtmlView.h"

#include <wx/dialog.h>
#include <wx/sizer.h>
#include <wx/webview.h>

#include "platform/window/WindowInternal.h"

namespace gui {

namespace {

// Clicks reach us through the page's title: a script of ours, put into every page before its
// own, names the innermost element with an id round each click there, with a count so that
// two clicks on one element are two changes.
const char kClickPrefix[] = "\x01zv-click:";
const char kClickScript[] =
    "document.addEventListener('click', function (e) {"
    "  for (var n = e.target; n; n = n.parentNode)"
    "    if (n.id) {"
    "      window.zvClickCount = (window.zvClickCount || 0) + 1;"
    "      document.title = '\\u0001zv-click:' + window.zvClickCount + ':' + n.id;"
    "      return;"
    "    }"
    "}, true);";

class WebHtmlView : public HtmlView {
public:
    ~WebHtmlView() override
    {
        if (m_frame) {
            m_frame->Unbind(wxEVT_DESTROY, &WebHtmlView::OnFrameDestroy, this);
            m_frame->Destroy();
        }
    }

    bool Create(const CString& title, const CRect& rect, const CString& html) override
    {
        if (m_frame || !wxWebView::IsBackendAvailable(wxWebViewBackendDefault))
            return false;
        wxPoint pos = rect.left == 0 && rect.top == 0 ? wxDefaultPosition : wxPoint(rect.left, rect.top);
        m_frame = new wxDialog(nullptr, wxID_ANY, ToWx(title), pos, wxDefaultSize,
                               wxDEFAULT_DIALOG_STYLE | wxMINIMIZE_BOX);
        m_frame->Bind(wxEVT_DESTROY, &WebHtmlView::OnFrameDestroy, this);
        m_frame->Bind(wxEVT_CLOSE_WINDOW, [this](wxCloseEvent& e) {
            if (!e.CanVeto()) {
                e.Skip();
                return;
            }
            e.Veto();
            if (onClose)
                onClose();
        });
        m_web = wxWebView::New(m_frame, wxID_ANY, "about:blank");
        if (!m_web) {
            m_frame->Destroy();
            return false;
        }
        m_web->AddUserScript(kClickScript);
        m_web->Bind(wxEVT_WEBVIEW_TITLE_CHANGED, [this](wxWebViewEvent& e) { OnTitle(FromWx(e.GetString())); });
        auto* sizer = new wxBoxSizer(wxVERTICAL);
        sizer->Add(m_web, 1, wxEXPAND);
        m_frame->SetSizer(sizer);
        m_frame->SetClientSize(std::max(1, rect.Width()), std::max(1, rect.Height()));
        m_frame->Layout();
        if (pos == wxDefaultPosition)
            m_frame->Centre();
        WritePage(html);
        return true;
    }
    bool IsWindow() const override { return m_frame != nullptr; }
    bool HasDocument() const override { return m_web != nullptr; }
    void WritePage(const CString& html) override
    {
        if (m_web)
            m_web->SetPage(ToWx(html), "about:blank");
    }
    CString GetPageText() override
    {
        wxString text;
        if (!m_web || !m_web->RunScript("document.body ? document.body.innerText : ''", &text))
            return CString();
        return FromWx(text);
    }
    void Show(bool show) override
    {
        if (!m_frame)
            return;
        if (show && m_frame->IsIconized())
            m_frame->Iconize(false);
        m_frame->Show(show);
        if (show)
            m_frame->Raise();
    }
    bool IsVisible() const override { return m_frame && m_frame->IsShown(); }
    void Minimize() override
    {
        if (m_frame)
            m_frame->Iconize(true);
    }
    void Invalidate() override
    {
        if (m_web)
            m_web->Refresh();
    }
    CRect GetClientScreenRect() const override
    {
        if (!m_web)
            return CRect();
        wxPoint p = m_web->GetScreenPosition();
        wxSize s = m_web->GetSize();
        return CRect(p.x, p.y, p.x + s.x, p.y + s.y);
    }

private:
    void OnTitle(const CString& title)
    {
        const int prefix = int(sizeof kClickPrefix) - 1;
        if (title.GetLength() <= prefix || title.Left(prefix) != CString(kClickPrefix))
            return;
        CString rest = title.Mid(prefix);
        int colon = rest.Find(':');
        if (colon < 0 || !onElementClick)
            return;
        onElementClick(rest.Mid(colon + 1));
    }
    void OnFrameDestroy(wxWindowDestroyEvent& e)
    {
        if (e.GetEventObject() == m_frame) {
            m_frame = nullptr;
            m_web = nullptr;
        }
        e.Skip();
    }

    wxDialog* m_frame = nullptr;
    wxWebView* m_web = nullptr;
};

}  // namespace

std::unique_ptr<HtmlView> MakeWebHtmlView()
{
    return std::make_unique<WebHtmlView>();
}

void InstallWebHtmlView()
{
    SetHtmlViewMaker(&MakeWebHtmlView);
}

}  // namespace gui
