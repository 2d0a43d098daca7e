// The HTML view on the real web view module, deleted while its page and its window have
// reports on their way: the page's own script clicks an element every few milliseconds, and
// the window's close box is pressed as a window manager presses it. The toolkit destroys the
// view's window only at a later turn of the loop and delivers until then what was on its way;
// none of it may reach the deleted view or, through it, its owner (AddressSanitizer reports
// any touch; the plain build reads a freed view's pointers and crashes). The player met this at
// its exit, whose last pass over the pending events delivered a page's click to a view that the
// design's close had deleted.
#include <gtest/gtest.h>

#include <wx/event.h>
#include <wx/eventfilter.h>
#include <wx/toplevel.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <thread>

#include "platform/window/App.h"
#include "platform/window/HtmlView.h"
#include "tests/support/GuiEnvironment.h"
#include "tests/support/GuiWait.h"

namespace {

// The prefix of the page title through which the web view module reports a click.
const char kClickTitle[] = "\x01zv-click:";

// Counts what the toolkit delivers for one view's window: the page's click reports (its title
// changes) and the presses of its close box, whoever handles them.
class DeliveryCount : public wxEventFilter {
public:
    explicit DeliveryCount(const char* title) : m_title(wxString::FromUTF8(title)) { wxEvtHandler::AddFilter(this); }
    ~DeliveryCount() override { wxEvtHandler::RemoveFilter(this); }

    int FilterEvent(wxEvent& e) override
    {
        auto* command = dynamic_cast<wxCommandEvent*>(&e);
        if (command && wxString(e.GetClassInfo()->GetClassName()) == "wxWebViewEvent" &&
            command->GetString().StartsWith(kClickTitle))
            ++clicks;
        auto* window = dynamic_cast<wxTopLevelWindow*>(e.GetEventObject());
        if (e.GetEventType() == wxEVT_CLOSE_WINDOW && window && window->GetTitle() == m_title)
            ++closes;
        return Event_Skip;
    }

    int clicks = 0;
    int closes = 0;

private:
    wxString m_title;
};

// What the view's handlers reach: deleted with the view, as a dialog that owns its view is.
struct Owner {
    int clicks = 0;
    int closes = 0;
};

// A page whose script clicks its element "ButtonOK" every 5 ms, for as long as it is shown.
const char kClickingPage[] =
    "<html><body><button id='ButtonOK'>OK</button>"
    "<script>setInterval(function () { document.getElementById('ButtonOK').click(); }, 5);</script>"
    "</body></html>";

enum class Report { Click, Close };

// What one run saw after the delete.
struct SAfterDelete {
    int delivered = -1;  // reports of the case's kind the pass delivered (-1: the run failed first)
    int calls = 0;       // calls of the view's handlers
    bool windowGone = false;
};

// Makes a view of the page (titled title), checks that its page's clicks and, for Report::Close,
// its close box reach its owner, has reports of the case's kind on their way while the loop stands
// (the page clicking on for standMs, or the close box pressed three times more), deletes the view
// and its owner, and makes one pass over the pending events, as the player's last at its exit.
void DeleteWithReportsOnTheirWay(Report report, const std::string& title, int standMs, SAfterDelete* after)
{
    std::unique_ptr<gui::HtmlView> view = gui::MakeHtmlView();
    ASSERT_NE(view, nullptr) << "the web view module did not load";
    auto* owner = new Owner;
    // A call after the delete is counted before the owner is touched.
    bool deleted = false;
    view->onElementClick = [owner, &deleted, after](const CString& id) {
        after->calls += deleted;
        if (id == "ButtonOK")
            ++owner->clicks;
    };
    view->onClose = [owner, &deleted, after] {
        after->calls += deleted;
        ++owner->closes;
    };
    ASSERT_TRUE(view->Create(title.c_str(), CRect(40, 40, 360, 240), kClickingPage));
    view->Show(true);

    // Both routes reach the owner while the view lives.
    ASSERT_TRUE(zvtest::RunGuiUntil([&] { return owner->clicks >= 10; })) << owner->clicks << " clicks";
    if (report == Report::Close) {
        ASSERT_EQ(zvtest::PressCloseBox(title), 1);
        ASSERT_TRUE(zvtest::RunGuiUntil([&] { return owner->closes >= 1; }));
        EXPECT_TRUE(view->IsVisible()) << "the close box hides nothing by itself";
        ASSERT_EQ(zvtest::PressCloseBox(title, 3), 1);
    }
    // The page clicks on in the browser's own process meanwhile.
    std::this_thread::sleep_for(std::chrono::milliseconds(standMs));
    DeliveryCount delivered(title.c_str());
    view.reset();
    delete owner;
    deleted = true;

    gui::App::ProcessPendingEvents();
    after->delivered = report == Report::Click ? delivered.clicks : delivered.closes;
    // The window goes at the loop's next turns.
    after->windowGone = zvtest::RunGuiUntil([&] {
        for (wxWindow* w : wxTopLevelWindows)
            if (w->GetLabel() == wxString::FromUTF8(title))
                return false;
        return true;
    });
    std::printf("  %s: %d click reports and %d closes delivered after the delete\n", title.c_str(),
                delivered.clicks, delivered.closes);
}

TEST(HtmlViewTest, DeletedWithReportsOnTheirWayNothingReachesItOrItsOwner)
{
    NEED_GUI();
    if (!zvtest::HaveXdotool())
        GTEST_SKIP() << "no xdotool";
    const struct {
        const char* name;
        Report report;
    } cases[] = {
        {"the page's clicks", Report::Click},
        {"the close box", Report::Close},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string title = std::string("Reports after the delete: ") + c.name;
        // A loaded machine may give the browser's process no turn while the loop stands: it
        // stands longer, run after run, until something was on its way at the delete.
        SAfterDelete after;
        for (int standMs = 200; standMs <= 3200 && after.delivered <= 0 && !HasFatalFailure(); standMs *= 2) {
            after = SAfterDelete();
            DeleteWithReportsOnTheirWay(c.report, title, standMs, &after);
            EXPECT_EQ(after.calls, 0);
            EXPECT_TRUE(after.windowGone);
        }
        EXPECT_GT(after.delivered, 0) << "nothing was on its way at the delete: the case showed nothing";
    }
}

}  // namespace
