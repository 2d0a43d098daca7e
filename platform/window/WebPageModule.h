// The face between the window layer and the web view module (zv-htmlview.so, built from
// WebHtmlView.cpp): the one place the toolkit's web view, and the browser engine it brings
// (WebKitGTK, JavaScriptCore, GStreamer, ICU: nearly two hundred shared libraries), lives. The
// player links none of it; HtmlView.cpp opens the module with dlopen when the first HTML view
// is made, so a design without an HTML dialog never loads the browser.
//
// Only plain types cross: texts are UTF-8 and borrowed for the call, rectangles are ints. The
// module links the toolkit's libraries the player already has loaded and nothing of ours.
//
// The module exports one function, ZV_WEB_PAGE_ENTRY: the interface's version is in its name, so
// a module of another build with another face is refused at the look-up, in the loader's words.
// GUI thread only.
#pragma once

namespace gui {

// What a page reports to its owner; the owner outlives the page.
class WebPageEvents {
public:
    // A click on the page: the id of the innermost element round the point that has one.
    virtual void OnElementClick(const char* id) = 0;
    // The close box: the window stays; the owner decides (hides it, usually).
    virtual void OnClose() = 0;

protected:
    ~WebPageEvents() = default;
};

// A modeless top-level window showing one HTML page (see HtmlView.h for what each call does).
class WebPage {
public:
    virtual ~WebPage() = default;
    // Makes the window, hidden; (left, top) (0, 0): centred. width x height: its client area.
    virtual bool Create(const char* title, int left, int top, int width, int height, const char* html) = 0;
    virtual bool IsWindow() const = 0;
    virtual bool HasDocument() const = 0;
    virtual void WritePage(const char* html) = 0;
    // The text of the page now shown, kept by the page until its next call.
    virtual const char* GetPageText() = 0;
    virtual void Show(bool show) = 0;
    virtual bool IsVisible() const = 0;
    virtual void Minimize() = 0;
    virtual void Invalidate() = 0;
    virtual void GetClientScreenRect(int* left, int* top, int* right, int* bottom) const = 0;
};

// The module's file name: looked for beside the program file, then where the build made it.
constexpr const char kWebPageModuleFile[] = "zv-htmlview.so";
// The exported maker: a new page that reports to events (owned by the caller), or null.
#define ZV_WEB_PAGE_ENTRY zv_make_web_page_1
#define ZV_WEB_PAGE_NAME(entry) #entry
#define ZV_WEB_PAGE_NAME_OF(entry) ZV_WEB_PAGE_NAME(entry)
constexpr const char kWebPageEntry[] = ZV_WEB_PAGE_NAME_OF(ZV_WEB_PAGE_ENTRY);
using WebPageEntry = WebPage* (*)(WebPageEvents* events);

}  // namespace gui
