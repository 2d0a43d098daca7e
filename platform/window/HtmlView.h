// A modeless top-level window showing an HTML page: the page can be replaced as a whole by
// an HTML text, its text read back, and a click on an element reported with the id of the
// innermost element round the click that has one.
//
// The window layer itself knows no browser: MakeHtmlView opens the web view module
// (WebPageModule.h) at its first call and makes its views there, so that only a program that
// shows HTML loads the browser engine. A module that cannot be loaded is said once, in a
// message box naming the file and the loader's reason; MakeHtmlView then answers null (the
// HTML dialog shows nothing and the program goes on). GUI thread only.
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "platform/Geometry.h"
#include "platform/String.h"

namespace gui {

class WebPage;
class WebPageEvents;

class HtmlView {
public:
    virtual ~HtmlView() = default;

    // Makes the window, hidden, with the page html; rect: its client area on the screen
    // ((0, 0) at the left and top: centred). False when no window could be made.
    virtual bool Create(const CString& title, const CRect& rect, const CString& html) = 0;
    virtual bool IsWindow() const = 0;
    // Whether a document is there to be written (the browser came up).
    virtual bool HasDocument() const = 0;
    // Replaces the whole page by html; the new page shows once the browser has laid it out.
    virtual void WritePage(const CString& html) = 0;
    // The text of the page now shown (no markup); empty before it has loaded.
    virtual CString GetPageText() = 0;
    virtual void Show(bool show) = 0;
    virtual bool IsVisible() const = 0;
    virtual void Minimize() = 0;
    virtual void Invalidate() = 0;
    // The client area on the screen.
    virtual CRect GetClientScreenRect() const = 0;

    // A click on the page: the id of the innermost element round the point that has one.
    std::function<void(const CString& id)> onElementClick;
    // The close box: the window stays; the handler decides (hide it, usually).
    std::function<void()> onClose;
    // Both are called only while the view exists (what the page and its window report after
    // the view's deletion, until the toolkit has destroyed the window, reaches nobody); each
    // may delete the view.
};

using HtmlViewMaker = std::function<std::unique_ptr<HtmlView>()>;
// A maker of the caller's own (tests); null: the web view module's views again.
void SetHtmlViewMaker(HtmlViewMaker maker);
// A new view of the installed maker, or of the web view module; null when the module cannot
// be loaded, which the first call has said (a maker of a test's own answers null for the same).
std::unique_ptr<HtmlView> MakeHtmlView();

// Where the web view module is looked for, in order: beside the program file (an exported
// program is a copy of the player: the module is shipped beside it), then where the build
// made it.
std::vector<CString> WebPageModulePaths();
// Other places to look for it (tests); until a module has loaded, the next view tries them.
void SetWebPageModulePaths(std::vector<CString> paths);
// The views of a web view module linked into the program itself instead of opened
// (tests/support/LinkedWebPages.cpp says which programs are built so).
void SetLinkedWebPageEntry(WebPage* (*entry)(WebPageEvents* events));

}  // namespace gui
