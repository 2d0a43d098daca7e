// "Message Box" asked on a "Trigger Thread" worker: the box is shown by the GUI thread (here the
// test thread, which runs the posted work), and the worker's chain goes on only once it closed.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "components/data/flow/TriggerFlow.h"
#include "model/factory/TypeIds.h"
#include "platform/MessageBox.h"
#include "platform/Threads.h"
#include "platform/window/FileDialog.h"
#include "tests/components/data/external/ExternalTestSupport.h"

using namespace externaltest;

namespace {

class MessageBoxThreadTest : public ExternalFixture {};

TEST_F(MessageBoxThreadTest, AWorkerWaitsForTheBoxTheGuiThreadShows)
{
    MarkGuiThread();
    auto* thread = Make<CInstTriggerThread>(TypeId::TriggerThread);
    auto* box = Make<CInstMessageBox>(TypeId::MessageBox, 10, 3);
    Connect(thread, 0, box, 0);
    Text(box, 1, "From a worker");
    CRecorder* after = Watch(thread, 0);  // linked after the box: reached once the box closed
    after->m_ids.clear();

    std::atomic<int> shown{0};
    std::atomic<bool> onGuiThread{false};
    std::atomic<bool> chainWentOnEarly{false};
    SetMessageSink([&](const CString& text, const CString& title, UINT) {
        onGuiThread = IsGuiThread();
        EXPECT_EQ(text, "From a worker");
        EXPECT_EQ(title, "Zarvotune");
        chainWentOnEarly = !after->m_ids.empty();
        ++shown;
        return IDOK;
    });
    CRecorder* in = Feed(thread, 0);
    {
        Fire(in);
        while (shown == 0)
            RunPostedWork();
    }
    thread->WaitForWorkers();
    SetMessageSink(nullptr);
    EXPECT_EQ(shown, 1);
    EXPECT_TRUE(onGuiThread);
    EXPECT_FALSE(chainWentOnEarly);
    EXPECT_EQ(Fires(after), 1);
}

// The GUI thread waits for the worker's chain to end (as it does when the Trigger Thread is
// deleted or the engine closes) while the worker asks for a box: the box is not waited for,
// its text goes to the standard error, and the chain ends instead of both threads waiting on
// each other. The same for a dialog, which counts as not run.
TEST_F(MessageBoxThreadTest, ABoxAskedWhileTheGuiThreadWaitsForTheWorkerIsNotWaitedFor)
{
    MarkGuiThread();
    auto* thread = Make<CInstTriggerThread>(TypeId::TriggerThread);
    auto* box = Make<CInstMessageBox>(TypeId::MessageBox, 10, 3);
    auto* dialog = Make<CInstFileDialog>(TypeId::FileDialog, 10, 6);
    Connect(thread, 0, box, 0);
    Connect(thread, 0, dialog, 0);
    Text(box, 1, "Nobody answers this");
    CRecorder* after = Watch(thread, 0);
    CRecorder* ok = Watch(dialog, 1);
    after->m_ids.clear();
    ok->m_ids.clear();
    std::atomic<int> shown{0};
    std::atomic<int> asked{0};
    SetMessageSink([&](const CString&, const CString&, UINT) {
        ++shown;
        return IDOK;
    });
    gui::SetFileDialogHook([&](const gui::SFileDialogRequest&, CString* path) {
        *path = "/data/x.txt";
        ++asked;
        return true;
    });
    testing::internal::CaptureStderr();
    Fire(Feed(thread, 0));
    thread->WaitForWorkers();  // runs no posted work meanwhile, as a real wait would not
    const std::string err = testing::internal::GetCapturedStderr();
    RunPostedWork();  // the posted box and dialog, already given up, show nothing
    SetMessageSink(nullptr);
    gui::SetFileDialogHook(nullptr);
    EXPECT_EQ(shown, 0);
    EXPECT_EQ(asked, 0);
    EXPECT_NE(err.find("Nobody answers this"), std::string::npos) << err;
    EXPECT_EQ(Fires(after), 1);
    EXPECT_EQ(Fires(ok), 0);
}

// The file chooser asked on a worker is shown (here: answered by the hook) on the GUI thread,
// and the undoable path change is made there too, before the worker's OK fires.
TEST_F(MessageBoxThreadTest, AWorkersFileDialogRunsOnTheGuiThread)
{
    MarkGuiThread();
    CWindowProbe window;
    engine.m_pSchematicWnd = &window;
    auto* thread = Make<CInstTriggerThread>(TypeId::TriggerThread);
    auto* dialog = Make<CInstFileDialog>(TypeId::FileDialog, 10, 3);
    Connect(thread, 0, dialog, 0);
    CRecorder* ok = Watch(dialog, 1);
    ok->m_ids.clear();
    std::atomic<int> asked{0};
    std::atomic<bool> onGuiThread{false};
    gui::SetFileDialogHook([&](const gui::SFileDialogRequest&, CString* path) {
        onGuiThread = IsGuiThread();
        *path = "/data/x.txt";
        ++asked;
        return true;
    });
    // A GUI runs: the presenter is installed.
    SetMessageSink([](const CString&, const CString&, UINT) { return IDOK; });
    CRecorder* in = Feed(thread, 0);
    Fire(in);
    while (asked == 0)
        RunPostedWork();
    thread->WaitForWorkers();
    SetMessageSink(nullptr);
    gui::SetFileDialogHook(nullptr);
    engine.m_pSchematicWnd = nullptr;
    EXPECT_TRUE(onGuiThread);
    EXPECT_EQ(Fires(ok), 1);
}

}  // namespace
