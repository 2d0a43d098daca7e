// The report of a design's load on the "VST plugin" records whose plug-ins failed: what the
// records add while it is open, each text once in their order, said in one box; the texts
// beyond the box's room counted; a report inside another, and one never said.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "components/stream/plugins/InstVstPlugin.h"
#include "components/stream/plugins/VstLoadReport.h"
#include "gui_base/MouseMsg.h"
#include "platform/Archive.h"
#include "platform/File.h"
#include "platform/MessageBox.h"
#include "tests/components/stream/plugins/VstPluginTestSupport.h"
#include "tests/support/TestSupport.h"

using namespace vsttest;

namespace {

class VstLoadReportTest : public VstPluginFixture {
protected:
    // A component that read a record naming the library.
    CInstVstPlugin* Read(const std::string& name)
    {
        std::vector<BYTE> record = {0, 0, 0, 0, BYTE(name.size())};
        record.insert(record.end(), name.begin(), name.end());
        record.push_back(0);
        record.push_back(1);
        CInstVstPlugin* plugin = MakePlugin();
        CMemFile file(record.data(), UINT(record.size()));
        CArchive ar(&file, CArchive::load);
        plugin->LoadBinData(ar, 80);
        return plugin;
    }
    // What a click on the component says.
    static std::string ClickText(CInstVstPlugin* plugin)
    {
        CMessageRecorder boxes;
        int pixel[2] = {100, 100};
        CMouseMsg click(nullptr, pixel, 8.0f, kMouseLeftDown);
        plugin->OnMouse(&click);
        return boxes.Count() == 1 ? boxes.Texts()[0].c_str() : "";
    }
};

TEST_F(VstLoadReportTest, TheFailingRecordsOfALoadAreSaidOnceEachInOneBox)
{
    CStub stub;
    ASSERT_NE(stub.Get(), nullptr);
    CMessageRecorder boxes;
    CVstLoadReport report;
    CInstVstPlugin* gone = Read("Gone.so");
    CInstVstPlugin* noEntry = Read(kStubNoMainName);
    Read("Gone.so");
    CInstVstPlugin* loaded = Read(kStubName);
    CInstVstPlugin* empty = Read("");
    ASSERT_NE(loaded->GetHost(), nullptr);
    EXPECT_FALSE(empty->LoadFailed());
    // Nothing is said while the design loads.
    EXPECT_EQ(boxes.Count(), 0);

    // The box holds what a click on each failing component says, each plug-in once, in the
    // order of the records.
    const std::string goneText = ClickText(gone);
    const std::string noEntryText = ClickText(noEntry);
    ASSERT_NE(goneText, "");
    ASSERT_NE(noEntryText, "");
    EXPECT_NE(goneText.find("Gone.so"), std::string::npos);
    EXPECT_NE(noEntryText.find(kStubNoMainName), std::string::npos);
    EXPECT_EQ(std::string(report.Text().c_str()), goneText + "\n\n" + noEntryText);
    boxes.Clear();
    report.Say();
    ASSERT_EQ(boxes.Count(), 1);
    const CMessageRecorder::SBox box = boxes.Boxes()[0];
    EXPECT_EQ(std::string(box.text.c_str()), goneText + "\n\n" + noEntryText);
    EXPECT_EQ(box.title, CString("VST plugin"));
    EXPECT_EQ(box.type, UINT(MB_OK | MB_ICONEXCLAMATION));
    // Said once.
    report.Say();
    EXPECT_EQ(boxes.Count(), 1);
}

TEST_F(VstLoadReportTest, PluginsBeyondTheBoxsRoomAreCounted)
{
    CVstLoadReport report;
    std::vector<std::string> texts;
    for (int k = 0; k < CVstLoadReport::kMaxShown + 2; ++k)
        texts.push_back(ClickText(Read("Gone" + std::to_string(k) + ".so")));
    std::string expected;
    for (int k = 0; k < CVstLoadReport::kMaxShown; ++k)
        expected += (k > 0 ? "\n\n" : "") + texts[size_t(k)];
    expected += "\n\n2 more VST plugins of the design could not be loaded either.";
    EXPECT_EQ(std::string(report.Text().c_str()), expected);
}

TEST_F(VstLoadReportTest, AnInnerReportLeavesItsTextsToTheOuterAndAnUnsaidOneIsDropped)
{
    CMessageRecorder boxes;
    EXPECT_FALSE(CVstLoadReport::Add("Failed to load the VST plugin:\n without a report"));
    {
        CVstLoadReport outer;
        {
            CVstLoadReport inner;
            Read("Gone.so");
            inner.Say();
            EXPECT_EQ(std::string(inner.Text().c_str()), "");
        }
        EXPECT_EQ(boxes.Count(), 0);
        EXPECT_NE(std::string(outer.Text().c_str()).find("Gone.so"), std::string::npos);
        // A refused load ends its report unsaid.
    }
    EXPECT_EQ(boxes.Count(), 0);
    CVstLoadReport next;
    EXPECT_EQ(std::string(next.Text().c_str()), "");
}

}  // namespace
