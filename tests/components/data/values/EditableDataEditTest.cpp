// In-place editing of the editable data components on a real X display, typed into with
// xdotool as a person would: the box opens over the field (a String's over the whole field,
// the others' one square short of it) filled without sending, every keystroke sends with a
// new id, Esc sends the start value again and reports equal texts, Enter reports the change
// with control id 100; a Var form under a current Ref edits the Ref's item only.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "components/data/values/InstRef.h"
#include "components/data/values/NamedString.h"
#include "model/module/InstModule.h"
#include "model/links/Link.h"
#include "model/factory/TypeIds.h"
#include "platform/window/App.h"
#include "platform/window/Window.h"
#include "tests/components/data/EditableDataTestSupport.h"
#include "tests/support/GuiEnvironment.h"
#include "tests/support/TestSupport.h"
#include "tests/support/GuiWait.h"

using namespace datatest;
using gui::App;
using gui::Window;
using zvtest::HaveXdotool;
using zvtest::Xdo;

class EditableDataEditTest : public DataFixture {
protected:
    void SetUp() override
    {
        if (!zvtest::GuiStarted())
            return;
        ASSERT_TRUE(frame.Create("Data edit test", CRect(60, 60, 460, 310)));
        // The client area whole, whatever frame a window manager puts around it.
        frame.SetClientSize(400, 250);
        ASSERT_TRUE(parent.Create(&frame, CRect(0, 0, 400, 250), WS_CHILD | WS_VISIBLE, 7));
        // On the screen where the display server (and a window manager) put it.
        ASSERT_TRUE(zvtest::RunGuiUntil([&] { return parent.IsLaidOut(); }));
        ASSERT_TRUE(zvtest::ActivateWindow("Data edit test"));
        App::RunUntil([] { return false; }, 100);
        window.parent = &parent;
        engine.m_pSchematicWnd = &window;
        module->SetZoom(8.0f);
    }
    void TearDown() override
    {
        engine.m_pSchematicWnd = nullptr;
        engine.m_pEnteredRef = nullptr;
        Window::ReleaseCapture();
        App::ProcessPendingEvents();
    }

    // Opens the box of the component and waits until it has the focus, with the pointer
    // resting over the frame so that typed keys reach it.
    CZVEdit* Open(CInstEditBase* e)
    {
        e->OpenEditWindow();
        CZVEdit* box = e->GetEditBox();
        EXPECT_NE(box, nullptr);
        if (!box)
            return nullptr;
        CPoint rest(200, 150);
        parent.ClientToScreen(&rest);
        Xdo("mousemove " + std::to_string(rest.x) + " " + std::to_string(rest.y));
        EXPECT_TRUE(zvtest::RunGuiUntil([&] { return box->HasFocus(); }));
        App::RunUntil([] { return false; }, 100);
        return box;
    }

    bool WaitClosed(CInstEditBase* e)
    {
        return zvtest::RunGuiUntil([&] { return e->GetEditBox() == nullptr; });
    }

    gui::FrameWindow frame;
    Window parent;
    CWindowProbe window;
};

// At zoom 8 a component at (2, 3) has its field at pixels x 24..104, y 24..40: the box starts
// at (25, 25) and ends at 39 below; on the right at 95 (one square short) or 103 ("String";
// its Var form keeps the allowance).
TEST_F(EditableDataEditTest, TheBoxCoversTheField)
{
    NEED_GUI();
    struct Case {
        int typeId;
        int right;
    };
    for (const Case& c : {Case{TypeId::Float, 95}, Case{TypeId::Int, 95}, Case{TypeId::Boolean, 63},
                          Case{TypeId::String, 103}, Case{TypeId::StringVar, 95}, Case{TypeId::IntVar, 95}}) {
        SCOPED_TRACE(c.typeId);
        CInstEditBase* e = Make(c.typeId, 2, 3);
        CRecorder* sink = Sink(e);
        Type(e, "7");
        sink->m_ids.clear();
        e->OpenEditWindow();
        CZVEdit* box = e->GetEditBox();
        ASSERT_NE(box, nullptr);
        CRect r = box->GetWindowRect();
        CPoint origin(0, 0);
        parent.ClientToScreen(&origin);
        r.OffsetRect(-origin.x, -origin.y);
        EXPECT_EQ(r.left, 25);
        EXPECT_EQ(r.top, 25);
        EXPECT_EQ(r.right, c.right);
        EXPECT_EQ(r.bottom, 39);
        EXPECT_EQ(box->GetWindowText(), "7");
        EXPECT_TRUE(sink->m_ids.empty());  // filling the box sends nothing
        // Opening again while open does nothing.
        e->OpenEditWindow();
        EXPECT_EQ(e->GetEditBox(), box);
        // The box has taken the focus (and with it the capture and its start text).
        ASSERT_TRUE(zvtest::RunGuiUntil([&] { return Window::GetCapture() == box; }));
        box->EndEdit(false, false);
        EXPECT_EQ(e->GetEditBox(), nullptr);
        ASSERT_EQ(window.seen.size(), 1u);
        EXPECT_EQ(window.seen[0].id, 100u);
        EXPECT_EQ(window.seen[0].oldText, window.seen[0].newText);
        window.seen.clear();
    }
}

// Typing 1, 2, 3 sends three triggers with three new ids; Esc puts the start text back, sends
// it once more and reports equal texts; Enter reports the change.
TEST_F(EditableDataEditTest, KeystrokesSendAtOnce)
{
    NEED_GUI();
    if (!HaveXdotool())
        GTEST_SKIP() << "xdotool is not installed";
    struct Case {
        const char* end;
        const char* newText;
        int value;
        size_t sends;
    };
    for (const Case& c : {Case{"Escape", "2", 2, 4}, Case{"Return", "123", 123, 3}}) {
        SCOPED_TRACE(c.end);
        CInstInt* e = Make<CInstInt>(TypeId::Int, 2, 3);
        CRecorder* sink = Sink(e);
        Type(e, "2");
        sink->m_ids.clear();
        window.seen.clear();
        CZVEdit* box = Open(e);
        ASSERT_NE(box, nullptr);
        EXPECT_TRUE(sink->m_ids.empty());
        Xdo("type --delay 40 123");
        ASSERT_TRUE(zvtest::RunGuiUntil([&] { return sink->m_ids.size() == 3; }));
        EXPECT_EQ(e->GetValue(), 123);
        EXPECT_EQ(e->GetValueText(), "123");
        EXPECT_LT(sink->m_ids[0], sink->m_ids[1]);
        EXPECT_LT(sink->m_ids[1], sink->m_ids[2]);
        Xdo(std::string("key ") + c.end);
        ASSERT_TRUE(WaitClosed(e));
        EXPECT_EQ(sink->m_ids.size(), c.sends);
        EXPECT_EQ(e->GetValue(), c.value);
        ASSERT_EQ(window.seen.size(), 1u);
        EXPECT_EQ(window.seen[0].id, 100u);
        EXPECT_EQ(window.seen[0].inst, e);
        EXPECT_EQ(window.seen[0].oldText, "2");
        EXPECT_EQ(window.seen[0].newText, c.newText);
        EXPECT_EQ(window.seen[0].tab, 0);
        EXPECT_EQ(window.seen[0].click, 0);
        EXPECT_GE(window.navigatorRefreshes, 3);
    }
}

// A Var form under a current Ref: the box holds the Ref's item, typing changes that item (the
// value stays and is still sent), and a second Ref keeps its own item. A missing item leaves
// the box empty and typing changes nothing.
TEST_F(EditableDataEditTest, VarFormsEditTheRefsItem)
{
    NEED_GUI();
    if (!HaveXdotool())
        GTEST_SKIP() << "xdotool is not installed";
    CInstModule* sub = SubModule({{TypeId::StringVar, "shared"}});
    sub->SetZoom(8.0f);
    auto* var = dynamic_cast<CInstString*>(Inside(sub, 0));
    CRecorder* sink = new CRecorder(&engine, sub, anySymbol.get(), 0, 0);
    sub->GetSchematic()->AddComponent(sink);
    CLink* link = new CLink(sub);
    link->SetStartConnector(var->GetOutput(0));
    link->SetEndConnector(sink->GetInput(2));
    sub->GetSchematic()->AddLink(link);
    CInstRef* first = RefTo(sub);
    CInstRef* second = RefTo(sub);

    struct Step {
        CInstRef* ref;
        int base;
        const char* opened;  // the box's text when it opens
        const char* typed;
        const char* shown;   // what the field shows afterwards
    };
    const Step steps[] = {
        {first, 0, "shared", "one", "one"},
        {second, 0, "shared", "two", "two"},
        {first, 0, "one", "uno", "uno"},
        {first, 1, "", "x", "NULL"},  // no item at base 1 + index 0
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.typed);
        engine.m_pEnteredRef = s.ref;
        engine.m_refBaseIndex = s.base;
        sink->m_ids.clear();
        CZVEdit* box = Open(var);
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(box->GetWindowText(), s.opened);
        EXPECT_TRUE(sink->m_ids.empty());
        Xdo(std::string("type --delay 40 ") + s.typed);
        ASSERT_TRUE(zvtest::RunGuiUntil([&] { return sink->m_ids.size() == strlen(s.typed); }));
        Xdo("key Return");
        ASSERT_TRUE(WaitClosed(var));
        EXPECT_EQ(var->GetShownText(), s.shown);
        EXPECT_EQ(var->GetValue(), "shared");
        EXPECT_EQ(var->GetValueText(), "shared");
    }
    EXPECT_EQ(Items(first), (std::vector<std::string>{"uno"}));
    EXPECT_EQ(Items(second), (std::vector<std::string>{"two"}));
    engine.m_pEnteredRef = nullptr;
    engine.m_refBaseIndex = -1;
    EXPECT_EQ(var->GetShownText(), "shared");
}
