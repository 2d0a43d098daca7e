// A "Colour Dialog" opened by a "Trigger Thread" worker: the dialog runs on the GUI thread (the
// test thread plays it and runs the work posted to it) while the worker waits, holding no
// lock; the worker returns only once the dialog has closed.
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <thread>

#include "components/graphics/dialogs/DialogComponents.h"
#include "model/factory/TypeIds.h"
#include "platform/Threads.h"
#include "tests/components/graphics/ViewChainTestSupport.h"
#include "tests/support/TestSupport.h"

namespace graphicstest {
namespace {

// Notes the thread each trigger arrives on.
class CThreadSink : public CInstCustom {
public:
    using CInstCustom::CInstCustom;
    void L2R_TriggerId(int, short) override
    {
        std::lock_guard<std::mutex> guard(mutex);
        thread = std::this_thread::get_id();
        fired = true;
    }
    std::mutex mutex;
    std::thread::id thread;
    bool fired = false;
};

using DialogThreadTest = ViewChainFixture;

TEST_F(DialogThreadTest, ADialogTriggeredOnAWorkerRunsOnTheGuiThreadWhileTheWorkerWaits)
{
    MarkGuiThread();
    auto* dialog = MakeId<CInstColourDialog>(TypeId::ColourDialog);
    CInstCustom* thread = MakeId(TypeId::TriggerThread);
    Wire(sub, thread, 0, dialog, 0);
    auto* sink = Place<CThreadSink>(sub, sinkSymbol.get());
    Wire(sub, dialog, 1, sink, 0);

    std::mutex mutex;
    std::thread::id dialogThread;
    std::atomic<bool> open{false};
    std::atomic<bool> release{false};
    CInstColourDialog::s_chooser = [&](DWORD, DWORD* chosen) {
        {
            std::lock_guard<std::mutex> guard(mutex);
            dialogThread = std::this_thread::get_id();
        }
        open = true;
        // The dialog stays open until the test closes it; the worker must not go on meanwhile.
        while (!release)
            std::this_thread::yield();
        *chosen = 0x00010203;
        return true;
    };

    thread->L2R_TriggerId(engine.NewCallId(), 0);
    // Run posted work on this (the GUI) thread until the dialog opens; the chooser returns only
    // after release, so release from a helper once the worker has had its chance to run ahead.
    std::thread closer([&] {
        while (!open)
            std::this_thread::yield();
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        {
            std::lock_guard<std::mutex> guard(sink->mutex);
            EXPECT_FALSE(sink->fired) << "the worker went on while the dialog was open";
        }
        release = true;
    });
    const bool done = zvtest::WaitFor([&] {
        RunPostedWork();
        std::lock_guard<std::mutex> guard(sink->mutex);
        return sink->fired;
    });
    closer.join();
    CInstColourDialog::s_chooser = nullptr;
    ASSERT_TRUE(done);
    std::lock_guard<std::mutex> guard(mutex);
    EXPECT_EQ(dialogThread, std::this_thread::get_id()) << "the dialog ran on the GUI thread";
    std::lock_guard<std::mutex> sinkGuard(sink->mutex);
    EXPECT_EQ(dialog->GetChosenColorRef(), 0x00010203u);
}

}  // namespace
}  // namespace graphicstest
