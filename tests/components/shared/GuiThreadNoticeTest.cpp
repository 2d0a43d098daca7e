// The notice that hands what other threads marked to the GUI thread, on the application's real
// event loop: wake-ups from a worker come as one delivery per batch, a real-time audio thread
// posts nothing and the poll collects its mark, and a wake-up or a poll that comes after the
// notice stopped or its owner went calls nothing (AddressSanitizer watches the owner's memory).
#include <gtest/gtest.h>

#include <memory>
#include <thread>

#include "components/shared/GuiThreadNotice.h"
#include "platform/Threads.h"
#include "tests/support/GuiEnvironment.h"
#include "tests/support/GuiWait.h"
#include "tests/support/TestSupport.h"

namespace {

// A component's part: what its delivery found, counted where the test can read it after the
// owner went.
struct SCounts {
    int deliveries = 0;
    int marksTaken = 0;
};

class COwner {
public:
    explicit COwner(SCounts* counts) : m_counts(counts), m_notice([this] { Deliver(); }) {}
    CGuiThreadNotice& Notice() { return m_notice; }

private:
    void Deliver()
    {
        ++m_counts->deliveries;
        m_counts->marksTaken += m_notice.TakeMark() ? 1 : 0;
    }

    SCounts* m_counts;
    CGuiThreadNotice m_notice;
};

// Runs the event loop for a while: for what must not happen, the loop is given time to do it.
void RunLoopAWhile()
{
    gui::App::RunUntil([] { return false; }, 200);
}

TEST(GuiThreadNoticeTest, WakeUpsFromAWorkerComeAsOneDeliveryPerBatch)
{
    NEED_GUI();
    SCounts counts;
    COwner owner(&counts);
    for (int batch = 1; batch <= 2; ++batch) {
        SCOPED_TRACE(batch);
        // The GUI thread runs no loop while the worker marks and wakes a thousand times.
        std::thread worker([&] {
            for (int k = 0; k < 1000; ++k) {
                owner.Notice().Mark();
                owner.Notice().Wake();
            }
        });
        worker.join();
        ASSERT_TRUE(zvtest::RunGuiUntil([&] { return counts.deliveries == batch; }));
        RunLoopAWhile();
        EXPECT_EQ(counts.deliveries, batch);
        EXPECT_EQ(counts.marksTaken, batch);
    }
}

TEST(GuiThreadNoticeTest, ARealTimeThreadPostsNothingAndThePollCollectsItsMark)
{
    NEED_GUI();
    SCounts counts;
    COwner owner(&counts);
    std::thread audio([&] {
        MarkRealtimeAudioThread();
        owner.Notice().Mark();
        owner.Notice().Wake();
    });
    audio.join();
    RunLoopAWhile();
    EXPECT_EQ(counts.deliveries, 0) << "nothing was posted";
    EXPECT_FALSE(owner.Notice().IsPolling());
    owner.Notice().StartPolling(10);
    EXPECT_TRUE(owner.Notice().IsPolling());
    ASSERT_TRUE(zvtest::RunGuiUntil([&] { return counts.marksTaken == 1; }));
    owner.Notice().Stop();
    EXPECT_FALSE(owner.Notice().IsPolling());
    const int deliveries = counts.deliveries;
    RunLoopAWhile();
    EXPECT_EQ(counts.deliveries, deliveries) << "the poll ended with Stop";
}

TEST(GuiThreadNoticeTest, AWakeUpOrAPollAfterTheNoticeStoppedOrItsOwnerWentCallsNothing)
{
    NEED_GUI();
    const struct {
        const char* name;
        bool deleteOwner;  // else only Stop
    } cases[] = {{"stopped", false}, {"owner deleted", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SCounts counts;
        auto owner = std::make_unique<COwner>(&counts);
        owner->Notice().StartPolling(10);
        std::thread worker([&] {
            owner->Notice().Mark();
            owner->Notice().Wake();
        });
        worker.join();
        // The wake-up is on its way; the owner stops or goes before the loop runs it.
        if (c.deleteOwner)
            owner.reset();
        else
            owner->Notice().Stop();
        RunLoopAWhile();
        EXPECT_EQ(counts.deliveries, 0);
    }
}

}  // namespace
