// A modeless top-level window showing an HTML page: the page can be replaced as a whole by
// an HTML text, its text read back, and a click on an element reported with the id of the
// innermost element round the click that has one.
//
// The window layer itself knows no browser: the library that has one (zv_htmlview, the
// toolkit's web view) installs its maker at start-up (InstallWebHtmlView); without a maker
// MakeHtmlView answers null. GUI thread only.
#pragma once

#include <functional>
#include <memory>

#include "platform/Geometry.h"
#include "platform/String.h"

namespace gui {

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
};

using HtmlViewMaker = std::function<std::unique_ptr<HtmlView>()>;
void SetHtmlViewMaker(HtmlViewMaker maker);
// A new view of the installed maker; null when none is installed.
std::unique_ptr<HtmlView> MakeHtmlView();

}  // namespace gui
