// The web view module (zv-htmlview.so): an HTML page in a dialog of its own on the toolkit's web
// view (WebKitGTK), behind the plain face of WebPageModule.h. It links the toolkit's web view
// and nothing of ours; the window layer opens it when the first HTML view is made.
#include <wx/dialog.h>
#include <wx/sizer.h>
#include <wx/webview.h>

#include <dlfcn.h>

#include <algorithm>
#include <csignal>
#include <string>

#include "platform/window/WebPageModule.h"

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

// The browser engine's JavaScript engine stops its threads for garbage collection with a
// signal, SIGUSR1 unless told another before it starts, and takes that signal's handler from
// whoever held it: the player's SIGUSR1 (its callback times) would be gone, and the next one
// would end the player in the engine's handler. Before the first page it is told SIGUSR2,
// which nothing in the program means anything by: the player handles SIGTERM, SIGINT, SIGHUP
// and SIGUSR1 and ignores SIGXFSZ and SIGPIPE; JACK's and PortAudio's client libraries handle no
// signal and ALSA's only SIGIO; the sanitizers take SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT and SIGTRAP;
// glibc keeps the first real-time signals for its threads; no test sends it. (The engine's
// environment variable JSC_SIGNAL_FOR_GC would do the same, but each of the engine's processes
// then calls it an invalid option on the standard error, and setenv is not safe once threads
// run.) Its configuration call is looked up past this module, in the libraries it brought
// (RTLD_NEXT: the module's own dependencies when it is opened, the program's when it is linked
// in); an engine that has started already keeps its signal.
void GiveTheScriptEngineSigusr2()
{
    static const bool given = [] {
        using ConfigureSignal = bool (*)(int);
        auto configure = reinterpret_cast<ConfigureSignal>(dlsym(RTLD_NEXT, "JSConfigureSignalForGC"));
        return configure && configure(SIGUSR2);
    }();
    (void)given;
}

// The dialog's windows outlive the view: the toolkit destroys a top-level window at a later turn
// of the loop, and the browser engine goes on reporting the page's title changes (its clicks)
// and the window system its close box until then (the player's last pass over the pending
// events at its exit delivers them). Every handler the view binds is a method of its own,
// unbound when the view lets its window go (LetFrameGo, which its destructor calls): nothing
// reaches the view, nor through it its owner, once it is deleted.
class WebHtmlView : public WebPage {
public:
    explicit WebHtmlView(WebPageEvents* events) : m_events(events) {}
    ~WebHtmlView() override
    {
        if (m_frame)
            LetFrameGo();
    }

    bool Create(const char* title, int left, int top, int width, int height, const char* html) override
    {
        if (m_frame || !wxWebView::IsBackendAvailable(wxWebViewBackendDefault))
            return false;
        wxPoint pos = left == 0 && top == 0 ? wxDefaultPosition : wxPoint(left, top);
        m_frame = new wxDialog(nullptr, wxID_ANY, wxString::FromUTF8(title), pos, wxDefaultSize,
                               wxDEFAULT_DIALOG_STYLE | wxMINIMIZE_BOX);
        m_frame->Bind(wxEVT_DESTROY, &WebHtmlView::OnFrameDestroy, this);
        m_frame->Bind(wxEVT_CLOSE_WINDOW, &WebHtmlView::OnFrameClose, this);
        m_web = wxWebView::New(m_frame, wxID_ANY, "about:blank");
        if (!m_web) {
            LetFrameGo();
            return false;
        }
        m_web->AddUserScript(kClickScript);
        m_web->Bind(wxEVT_WEBVIEW_TITLE_CHANGED, &WebHtmlView::OnTitleChanged, this);
        auto* sizer = new wxBoxSizer(wxVERTICAL);
        sizer->Add(m_web, 1, wxEXPAND);
        m_frame->SetSizer(sizer);
        m_frame->SetClientSize(std::max(1, width), std::max(1, height));
        m_frame->Layout();
        if (pos == wxDefaultPosition)
            m_frame->Centre();
        WritePage(html);
        return true;
    }
    bool IsWindow() const override { return m_frame != nullptr; }
    bool HasDocument() const override { return m_web != nullptr; }
    void WritePage(const char* html) override
    {
        if (m_web)
            m_web->SetPage(wxString::FromUTF8(html), "about:blank");
    }
    const char* GetPageText() override
    {
        wxString text;
        if (!m_web || !m_web->RunScript("document.body ? document.body.innerText : ''", &text))
            m_text.clear();
        else
            m_text = text.utf8_string();
        return m_text.c_str();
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
    void GetClientScreenRect(int* left, int* top, int* right, int* bottom) const override
    {
        *left = *top = *right = *bottom = 0;
        if (!m_web)
            return;
        wxPoint p = m_web->GetScreenPosition();
        wxSize s = m_web->GetSize();
        *left = p.x;
        *top = p.y;
        *right = p.x + s.x;
        *bottom = p.y + s.y;
    }

private:
    // Unbinds every handler of the view and has the toolkit destroy the window (with the web
    // view in it) at the loop's next turn.
    void LetFrameGo()
    {
        if (m_web)
            m_web->Unbind(wxEVT_WEBVIEW_TITLE_CHANGED, &WebHtmlView::OnTitleChanged, this);
        m_frame->Unbind(wxEVT_CLOSE_WINDOW, &WebHtmlView::OnFrameClose, this);
        m_frame->Unbind(wxEVT_DESTROY, &WebHtmlView::OnFrameDestroy, this);
        m_frame->Destroy();
        m_frame = nullptr;
        m_web = nullptr;
    }
    // The close box: the window stays, its owner decides; a close that cannot be refused (the
    // toolkit's own at its end) goes on.
    void OnFrameClose(wxCloseEvent& e)
    {
        if (!e.CanVeto()) {
            e.Skip();
            return;
        }
        e.Veto();
        m_events->OnClose();
    }
    void OnTitleChanged(wxWebViewEvent& e) { OnTitle(e.GetString().utf8_string()); }
    void OnTitle(const std::string& title)
    {
        const size_t prefix = sizeof kClickPrefix - 1;
        if (title.size() <= prefix || title.compare(0, prefix, kClickPrefix) != 0)
            return;
        const size_t colon = title.find(':', prefix);
        if (colon == std::string::npos)
            return;
        m_events->OnElementClick(title.c_str() + colon + 1);
    }
    void OnFrameDestroy(wxWindowDestroyEvent& e)
    {
        if (e.GetEventObject() == m_frame) {
            m_frame = nullptr;
            m_web = nullptr;
        }
        e.Skip();
    }

    WebPageEvents* m_events;
    wxDialog* m_frame = nullptr;
    wxWebView* m_web = nullptr;
    std::string m_text;
};

}  // namespace

}  // namespace gui

extern "C" __attribute__((visibility("default"))) gui::WebPage* ZV_WEB_PAGE_ENTRY(gui::WebPageEvents* events)
{
    gui::GiveTheScriptEngineSigusr2();
    return new gui::WebHtmlView(events);
}
