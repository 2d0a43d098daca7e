// Timer and Ticker 25 on the toolkit's real thread timers, on the GUI thread's loop: the
// expiries reach the components through the one timer procedure, on the GUI thread, holding
// the graph guard. Counts only, never how long anything took.
#include <gtest/gtest.h>

#include <functional>

#include "components/data/flow/Timers.h"
#include "model/factory/TypeIds.h"
#include "platform/MessageBox.h"
#include "platform/Threads.h"
#include "platform/window/App.h"
#include "tests/components/data/FlowTestSupport.h"
#include "tests/support/GuiEnvironment.h"
#include "tests/support/GuiWait.h"

using namespace flowtest;
using gui::App;

namespace {

// Notes each trigger's thread and whether the graph guard was held.
class CTickNote : public CInstCustom {
public:
    using CInstCustom::CInstCustom;
    void L2R_TriggerId(int, short) override
    {
        ++count;
        onGui = onGui && IsGuiThread();
        guarded = guarded && GraphLockHeld();
    }
    int count = 0;
    bool onGui = true;
    bool guarded = true;
};

class TimersGuiTest : public FlowFixture {
protected:
    CTickNote* Note(CInstCustom* from)
    {
        auto* n = new CTickNote(&engine, module, anySymbol.get(), 0, 0);
        Schematic().AddComponent(n);
        Connect(from, 0, n, 0);
        return n;
    }
};

TEST_F(TimersGuiTest, ARunningTimerAndATickerFireFromTheGuiLoop)
{
    NEED_GUI();
    CMessageRecorder messages;
    auto* t = Make<CInstTimer>(TypeId::Timer);
    CRecorder* dur = Feed(t, 0);
    dur->m_floatAnswer = 15.0f;
    CRecorder* start = Feed(t, 1);
    CRecorder* stop = Feed(t, 2);
    CTickNote* timerNote = Note(t);
    auto* ticker = Make<CInstTicker>(TypeId::Ticker);
    CTickNote* tickerNote = Note(ticker);

    Fire(start);
    ASSERT_TRUE(t->IsTimerRunning());
    EXPECT_TRUE(zvtest::RunGuiUntil([&] { return timerNote->count >= 3 && tickerNote->count >= 2; }));
    Fire(stop);
    EXPECT_FALSE(t->IsTimerRunning());
    const int stopped = timerNote->count;
    App::RunUntil([] { return false; }, 100);
    EXPECT_EQ(timerNote->count, stopped) << "a stopped timer's messages no longer arrive";
    EXPECT_TRUE(timerNote->onGui);
    EXPECT_TRUE(timerNote->guarded);
    EXPECT_TRUE(tickerNote->onGui);
    EXPECT_TRUE(tickerNote->guarded);
    EXPECT_EQ(messages.Count(), 0);
}

}  // namespace
