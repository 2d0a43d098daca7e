#include "platform/window/HtmlView.h"

#include "platform/FileSystem.h"
#include "platform/MessageBox.h"
#include "platform/SharedLibrary.h"
#include "platform/window/WebPageModule.h"

namespace gui {

namespace {

HtmlViewMaker& Maker()
{
    static HtmlViewMaker maker;
    return maker;
}

// The web view module, opened once: never closed again, since the browser engine it brings
// starts threads and registers types with the toolkit that outlive any view.
struct WebPageModule {
    std::vector<CString> paths;  // empty: WebPageModulePaths()
    WebPageEntry entry = nullptr;
    bool tried = false;
};

WebPageModule& Module()
{
    static WebPageModule module;
    return module;
}

// The entry of the module, loaded at the first call; null, after one message, when it does not load.
WebPageEntry LoadWebPageModule()
{
    WebPageModule& module = Module();
    if (module.entry || module.tried)
        return module.entry;
    module.tried = true;
    const std::vector<CString> paths = module.paths.empty() ? WebPageModulePaths() : module.paths;
    CString failedPath, why;
    bool anyFile = false;
    for (const CString& path : paths) {
        auto library = std::make_unique<CSharedLibrary>();
        const bool exists = FileExists(path);
        // The browser engine never runs on the audio thread: nothing of it is brought in.
        const bool loaded = library->Load(path, CSharedLibrary::Runs::OffTheAudioThread);
        void* entry = loaded ? library->GetProc(kWebPageEntry) : nullptr;
        // The reason shown is that of the first file that is there, else of the first place.
        if (!entry && (failedPath.IsEmpty() || (exists && !anyFile))) {
            failedPath = path;
            why = library->GetError();
        }
        anyFile = anyFile || exists;
        // What loaded stays loaded for the process's life.
        KeepLoadedForLife(std::move(library));
        if (entry) {
            module.entry = reinterpret_cast<WebPageEntry>(entry);
            return module.entry;
        }
    }
    CString text = "The HTML dialog shows nothing: its web view module " + failedPath +
                   " could not be loaded (" + why + ").";
    if (!anyFile && !paths.empty()) {
        text += " The module " + CString(kWebPageModuleFile) + " is looked for beside the program file";
        for (size_t k = 1; k < paths.size(); ++k)
            text += ", then at " + paths[k];
        text += ".";
    }
    ShowMessageBox(text, MB_OK | MB_ICONERROR);
    return nullptr;
}

// An HTML view on a page of the module: texts cross in UTF-8.
class ModuleHtmlView : public HtmlView, private WebPageEvents {
public:
    explicit ModuleHtmlView(WebPageEntry entry) : m_page(entry(this)) {}

    bool Create(const CString& title, const CRect& rect, const CString& html) override
    {
        return m_page && m_page->Create(AnsiToUtf8(title).c_str(), rect.left, rect.top, rect.Width(), rect.Height(),
                                        AnsiToUtf8(html).c_str());
    }
    bool IsWindow() const override { return m_page && m_page->IsWindow(); }
    bool HasDocument() const override { return m_page && m_page->HasDocument(); }
    void WritePage(const CString& html) override
    {
        if (m_page)
            m_page->WritePage(AnsiToUtf8(html).c_str());
    }
    CString GetPageText() override { return m_page ? Utf8ToAnsi(m_page->GetPageText()) : CString(); }
    void Show(bool show) override
    {
        if (m_page)
            m_page->Show(show);
    }
    bool IsVisible() const override { return m_page && m_page->IsVisible(); }
    void Minimize() override
    {
        if (m_page)
            m_page->Minimize();
    }
    void Invalidate() override
    {
        if (m_page)
            m_page->Invalidate();
    }
    CRect GetClientScreenRect() const override
    {
        CRect r;
        if (m_page)
            m_page->GetClientScreenRect(&r.left, &r.top, &r.right, &r.bottom);
        return r;
    }

private:
    // Each handler is called from a copy: it may delete this view (with its owner), which
    // takes the handlers with it; nothing of the view is touched after the call.
    void OnElementClick(const char* id) override
    {
        if (std::function<void(const CString&)> handler = onElementClick)
            handler(Utf8ToAnsi(id));
    }
    void OnClose() override
    {
        if (std::function<void()> handler = onClose)
            handler();
    }

    std::unique_ptr<WebPage> m_page;
};

}  // namespace

void SetHtmlViewMaker(HtmlViewMaker maker)
{
    Maker() = std::move(maker);
}

std::unique_ptr<HtmlView> MakeHtmlView()
{
    if (Maker())
        return Maker()();
    WebPageEntry entry = LoadWebPageModule();
    if (!entry)
        return nullptr;
    return std::make_unique<ModuleHtmlView>(entry);
}

std::vector<CString> WebPageModulePaths()
{
    std::vector<CString> paths;
    const CString program = GetProgramPath();
    const int slash = program.ReverseFind('/');
    if (slash >= 0)
        paths.push_back(JoinPath(program.Left(slash), kWebPageModuleFile));
#ifdef ZV_WEB_PAGE_MODULE_BUILT_AT
    if (paths.empty() || paths[0] != CString(ZV_WEB_PAGE_MODULE_BUILT_AT))
        paths.push_back(ZV_WEB_PAGE_MODULE_BUILT_AT);
#endif
    return paths;
}

void SetWebPageModulePaths(std::vector<CString> paths)
{
    WebPageModule& module = Module();
    module.paths = std::move(paths);
    module.tried = false;
}

void SetLinkedWebPageEntry(WebPage* (*entry)(WebPageEvents* events))
{
    Module().entry = entry;
}

}  // namespace gui
