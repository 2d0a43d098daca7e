// A "Redraw" triggered by a "Trigger Thread" worker: the request travels up the View chain on
// the worker, and the window is asked to paint the panel only on the GUI thread (the test
// thread plays it and runs the work posted to it).
#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "components/graphics/drawing/InstRedraw.h"
#include "gui_base/SchematicWndFace.h"
#include "model/factory/TypeIds.h"
#include "platform/Threads.h"
#include "tests/components/graphics/ViewChainTestSupport.h"
#include "tests/support/TestSupport.h"

namespace graphicstest {
namespace {

// A schematic window that writes down which module's panel it is asked to paint, and on
// which thread.
class CPaintLog : public CSchematicWndFace {
public:
    void PaintComponentRect(CInstCustom* c, int, int, int, int) override { Note(c); }
    void PaintComponent(CInstCustom* c) override { Note(c); }
    void RedrawNow() override { Note(nullptr); }
    std::vector<std::pair<CInstCustom*, std::thread::id>> Calls()
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        return m_calls;
    }

private:
    void Note(CInstCustom* c)
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        m_calls.push_back({c, std::this_thread::get_id()});
    }
    std::mutex m_mutex;
    std::vector<std::pair<CInstCustom*, std::thread::id>> m_calls;
};

using RedrawThreadTest = ViewChainFixture;

TEST_F(RedrawThreadTest, ARedrawFromATriggerThreadIsPaintedOnTheGuiThread)
{
    MarkGuiThread();
    CPaintLog window;
    engine.m_pSchematicWnd = &window;
    engine.m_pCurrentModule = engine.m_pRootModule;
    CInstModuleGui* gui = Gui(20, 12);
    auto* redraw = MakeId<CInstRedraw>(TypeId::Redraw);
    Wire(sub, gui, 0, redraw, 0);
    CInstCustom* thread = MakeId(TypeId::TriggerThread);
    Wire(sub, thread, 0, redraw, 1);

    thread->L2R_TriggerId(engine.NewCallId(), 0);
    const bool painted = zvtest::WaitFor([&] {
        RunPostedWork();
        return !window.Calls().empty();
    });
    ASSERT_TRUE(painted);
    for (const auto& call : window.Calls()) {
        EXPECT_EQ(call.first, sub) << "the panel's module is painted";
        EXPECT_EQ(call.second, std::this_thread::get_id()) << "on the GUI thread";
    }
    engine.m_pSchematicWnd = nullptr;
}

}  // namespace
}  // namespace graphicstest
