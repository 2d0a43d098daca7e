#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "platform/MessageBox.h"
#include "platform/Threads.h"

TEST(MessageBox, RecorderKeepsTextsInOrder)
{
    CMessageRecorder recorder;
    ShowMessageBox("first");
    std::thread t([] { ShowMessageBox("from a worker"); });
    t.join();
    ShowMessageBox("Invalid signature", MB_ICONERROR);
    std::vector<CString> texts = recorder.Texts();
    ASSERT_EQ(texts.size(), 3u);
    EXPECT_EQ(texts[0], "first");
    EXPECT_EQ(texts[1], "from a worker");
    EXPECT_EQ(texts[2], "Invalid signature");
}

// Off the GUI thread the presenter runs on the GUI thread and the worker waits for the answer;
// a thread that must not block (it holds the engine lock) only queues the text.
TEST(MessageBox, WorkersWaitForTheGuiToShowTheBox)
{
    MarkGuiThread();
    std::vector<CString> shown;
    std::vector<CString> titles;
    SetMessageSink([&](const CString& text, const CString& title, UINT) {
        EXPECT_TRUE(IsGuiThread());
        shown.push_back(text);
        titles.push_back(title);
        return IDNO;
    });
    std::atomic<int> answer{0};
    std::atomic<bool> finished{false};
    std::thread t([&] {
        answer = ShowMessageBox("waited", MB_YESNO, "T");
        finished = true;
    });
    // The worker is still waiting until the GUI thread runs the box.
    while (RunPostedWork() == 0)
        std::this_thread::yield();
    t.join();
    EXPECT_TRUE(finished);
    EXPECT_EQ(answer, IDNO);
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0], "waited");
    EXPECT_EQ(titles[0], "T");

    static thread_local bool mustNotBlock = false;
    SetMustNotBlockCheck([] { return mustNotBlock; });
    std::thread queued([] {
        mustNotBlock = true;
        EXPECT_EQ(ShowMessageBox("queued"), IDOK);
    });
    queued.join();
    EXPECT_EQ(shown.size(), 1u);
    EXPECT_EQ(RunPostedWork(), 1);
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[1], "queued");
    SetMustNotBlockCheck(nullptr);
    ShowMessageBox("direct");
    EXPECT_EQ(shown.size(), 3u);
    SetMessageSink(nullptr);
}

// A worker waiting for a box the GUI never shows (it stopped) goes on, the text on stderr.
TEST(MessageBox, WaitingWorkerGoesOnWhenTheGuiStops)
{
    MarkGuiThread();
    SetMessageSink([](const CString&, const CString&, UINT) { return IDOK; });
    testing::internal::CaptureStderr();
    std::thread t([] { EXPECT_EQ(ShowMessageBox("late", MB_OK, "T"), IDOK); });
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    SetMessageSink(nullptr);
    t.join();
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "T: late\n");
    // The queued box finds it taken and shows nothing.
    RunPostedWork();
}

// Work a worker hands to the GUI thread. RunOnGuiAndWait runs it there, without a message sink
// too (the test thread plays the GUI thread); RunModalOnGui runs it in place when no GUI shows
// windows. Neither runs it nor waits when the worker must not block, or when the GUI thread
// waits for others before it took the work (the work posted then finds it taken).
TEST(MessageBox, WorkHandedToTheGuiThread)
{
    MarkGuiThread();
    const std::thread::id gui = std::this_thread::get_id();
    std::thread::id ranOn;
    bool result = false;
    std::thread worker([&] { result = RunOnGuiAndWait([&] { ranOn = std::this_thread::get_id(); }); });
    while (RunPostedWork() == 0)
        std::this_thread::yield();
    worker.join();
    EXPECT_TRUE(result);
    EXPECT_EQ(ranOn, gui);

    std::thread inPlace([&] { result = RunModalOnGui([&] { ranOn = std::this_thread::get_id(); }); });
    const std::thread::id inPlaceId = inPlace.get_id();
    inPlace.join();
    EXPECT_TRUE(result);
    EXPECT_EQ(ranOn, inPlaceId) << "no GUI shows windows: in place";

    static thread_local bool mustNotBlock = false;
    SetMustNotBlockCheck([] { return mustNotBlock; });
    bool ran = false;
    std::thread locked([&] {
        mustNotBlock = true;
        result = RunOnGuiAndWait([&] { ran = true; });
    });
    locked.join();
    SetMustNotBlockCheck(nullptr);
    EXPECT_FALSE(result);
    EXPECT_EQ(RunPostedWork(), 0) << "nothing posted";

    {
        CGuiWaitsForOthers waiting;
        std::thread waited([&] { result = RunOnGuiAndWait([&] { ran = true; }); });
        waited.join();
    }
    EXPECT_FALSE(result);
    RunPostedWork();
    EXPECT_FALSE(ran);
}

// The recorder keeps title and style with the text.
TEST(MessageBox, RecorderKeepsTitleAndStyle)
{
    CMessageRecorder recorder;
    ShowMessageBox("m", MB_OK | MB_ICONQUESTION | MB_KEEPTITLE, "");
    ShowMessageBox("n", MB_ICONHAND, "Zarvotune");
    const auto boxes = recorder.Boxes();
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[0].title, "");
    EXPECT_EQ(boxes[0].type, UINT(MB_ICONQUESTION | MB_KEEPTITLE));
    EXPECT_EQ(boxes[1].title, "Zarvotune");
    EXPECT_EQ(boxes[1].type, UINT(MB_ICONHAND));
}

// An unattended run shows no box and waits for nobody: from the GUI thread, a worker or a
// thread that must not block, the text goes to stderr at once as "title: text" (the box's
// line breaks as the terminal's), the GUI's presenter is never called and nothing is queued,
// and the call answers the default button.
TEST(MessageBox, UnattendedRunsWriteEveryBoxToStandardError)
{
    MarkGuiThread();
    int presented = 0;
    SetMessageSink([&presented](const CString&, const CString&, UINT) {
        ++presented;
        return IDCANCEL;
    });
    SetUnattended(true);
    struct Case {
        const char* text;
        const char* title;
        UINT type;
        bool worker;
        int answer;
        const char* written;
    } cases[] = {
        {"The file \"/x.wav\" cannot be written", "WAV File", MB_OK, false, IDOK,
         "WAV File: The file \"/x.wav\" cannot be written\n"},
        {"Invalid signature", "", MB_ICONERROR, false, IDOK, "Invalid signature\n"},
        {"CLink::LoadBin> pStart==NULL\r\ncaption=x", "Error", MB_OK, true, IDOK,
         "Error: CLink::LoadBin> pStart==NULL\ncaption=x\n"},
        {"Replace it?", "Export", MB_YESNO | MB_ICONQUESTION, false, IDYES, "Export: Replace it?\n"},
        {"Save first?", "Export", MB_YESNOCANCEL, true, IDYES, "Export: Save first?\n"},
        {"Go on?", "", MB_OKCANCEL, false, IDOK, "Go on?\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        testing::internal::CaptureStderr();
        int answer = 0;
        if (c.worker) {
            std::thread t([&] { answer = ShowMessageBox(c.text, c.type, c.title); });
            t.join();
        } else {
            answer = ShowMessageBox(c.text, c.type, c.title);
        }
        EXPECT_EQ(testing::internal::GetCapturedStderr(), c.written);
        EXPECT_EQ(answer, c.answer);
    }
    EXPECT_EQ(RunPostedWork(), 0);
    EXPECT_EQ(presented, 0);
    // A recorder still takes the texts (tests of unattended code read them there).
    {
        CMessageRecorder recorder;
        ShowMessageBox("recorded", MB_OK, "T");
        EXPECT_EQ(recorder.Texts(), std::vector<CString>{"recorded"});
    }
    // Attended again: the presenter shows the box.
    SetUnattended(false);
    EXPECT_EQ(ShowMessageBox("shown"), IDCANCEL);
    EXPECT_EQ(presented, 1);
    SetMessageSink(nullptr);
}
