#include <gtest/gtest.h>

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

// Off the GUI thread the modal presenter is never called in place: the text is queued.
TEST(MessageBox, WorkerThreadsQueueToTheGui)
{
    MarkGuiThread();
    std::vector<CString> shown;
    SetMessageSink([&shown](const CString& text, const CString&, UINT) {
        EXPECT_TRUE(IsGuiThread());
        shown.push_back(text);
        return IDOK;
    });
    std::thread t([] { EXPECT_EQ(ShowMessageBox("queued"), IDOK); });
    t.join();
    EXPECT_TRUE(shown.empty());
    EXPECT_EQ(RunPostedWork(), 1);
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0], "queued");
    ShowMessageBox("direct");
    EXPECT_EQ(shown.size(), 2u);
    SetMessageSink(nullptr);
}
