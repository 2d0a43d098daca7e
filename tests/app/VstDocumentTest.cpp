// "VST plugin" components whose plug-ins cannot be loaded, in a document loaded as the player
// loads it: the design plays on without them, and the load says so once, in one box that names
// each plug-in once with where it was looked for and why (on the standard error when nobody
// watches); a document that is refused says nothing of its plug-ins.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "app/EXEDoc.h"
#include "engine/AppSettings.h"
#include "model/factory/TypeIds.h"
#include "platform/MessageBox.h"
#include "tests/app/AppTestSupport.h"
#include "tests/model/ModelTestSupport.h"
#include "tests/support/TestSupport.h"

using namespace apptest;

namespace {

// A "VST plugin" record naming the library, with one input and two outputs kept for links.
std::vector<BYTE> PluginRecord(const std::string& name)
{
    std::vector<BYTE> record = {0, 0, 0, 0, BYTE(name.size())};
    record.insert(record.end(), name.begin(), name.end());
    record.push_back(1);
    record.push_back(2);
    return record;
}

int Occurrences(const std::string& text, const std::string& part)
{
    int n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++n;
    return n;
}

class VstDocumentTest : public DocumentLoadFixture {
protected:
    VstDocumentTest() : DocumentLoadFixture("zv-vst-document-test-no-server")
    {
        std::ofstream(folder.File("Broken.so")) << "not a library";
        GetAppSettings().m_pluginsFolder = folder.Path().c_str();
    }
    ~VstDocumentTest() override { GetAppSettings().m_pluginsFolder = m_previousFolder; }

    // A design with five "VST plugin" components: "Gone.so" (not in the folder) twice in the
    // top module and once in a module inside it, "Broken.so" (no library) inside, and one whose
    // plug-in was never chosen.
    std::vector<BYTE> WritePluginsDocument()
    {
        CMemFile file;
        WriteDocument(file, "Plugins", [](CSynth& engine, CInstModule* top) {
            auto place = [&](CInstModule* module, int y, const std::string& name) {
                CInstCustom* c = Place(engine, module, TypeId::VstPlugin, 4, y);
                ASSERT_NE(c, nullptr);
                modeltest::Load(PluginRecord(name), [&](CArchive& ar) { c->LoadBinData(ar, 80); });
            };
            place(top, 2, "Gone.so");
            place(top, 20, "Gone.so");
            place(top, 40, "");
            auto* inner = static_cast<CInstModule*>(Place(engine, top, TypeId::Module, 40, 2));
            ASSERT_NE(inner, nullptr);
            place(inner, 2, "Gone.so");
            place(inner, 20, "Broken.so");
        });
        std::vector<BYTE> bytes(size_t(file.GetLength()));
        file.SeekToBegin();
        file.Read(bytes.data(), UINT(bytes.size()));
        return bytes;
    }

    // The box's text checked: each failing plug-in once, with its path and cause.
    void ExpectNamesEachPluginOnceWithWhereAndWhy(const std::string& text)
    {
        const std::string gone = "Failed to load the VST plugin:\n " + folder.File("Gone.so") +
                                 "\n\nThere is no such file. VST plugins are looked for in the \"Plugins Folder\" "
                                 "of the settings, " +
                                 folder.Path() + ".\n\nCopy Gone.so to the VST folder and restart ZV.";
        const std::string broken = "Failed to load the VST plugin:\n " + folder.File("Broken.so") +
                                   "\n\nThe library could not be loaded: " + folder.File("Broken.so") + ": ";
        EXPECT_EQ(Occurrences(text, "Failed to load the VST plugin:"), 2) << text;
        EXPECT_EQ(Occurrences(text, gone), 1) << text;
        EXPECT_EQ(Occurrences(text, broken), 1) << text;
        EXPECT_LT(text.find(gone), text.find(broken)) << text;
    }

    zvtest::TempDir folder;
    CString m_previousFolder = GetAppSettings().m_pluginsFolder;
};

TEST_F(VstDocumentTest, PluginsThatCannotLoadAreSaidInOneBoxAndTheDesignPlaysOn)
{
    const std::vector<BYTE> bytes = WritePluginsDocument();
    CMessageRecorder boxes;
    CInstModule* top = Load(bytes).GetTopModule();
    ASSERT_NE(top, nullptr);
    EXPECT_EQ(top->GetSchematic()->GetComponentCount(), 4);
    std::vector<CMessageRecorder::SBox> said;
    for (const CMessageRecorder::SBox& box : boxes.Boxes())
        if (box.text.Find("VST plugin") >= 0)
            said.push_back(box);
    ASSERT_EQ(said.size(), 1u);
    EXPECT_EQ(said[0].title, CString("VST plugin"));
    EXPECT_EQ(said[0].type, UINT(MB_OK | MB_ICONEXCLAMATION));
    ExpectNamesEachPluginOnceWithWhereAndWhy(said[0].text.c_str());
}

TEST_F(VstDocumentTest, UnattendedTheyAreWrittenToTheStandardErrorOnce)
{
    const std::vector<BYTE> bytes = WritePluginsDocument();
    SetUnattended(true);
    testing::internal::CaptureStderr();
    CInstModule* top = Load(bytes).GetTopModule();
    const std::string err = testing::internal::GetCapturedStderr();
    SetUnattended(false);
    ASSERT_NE(top, nullptr);
    EXPECT_EQ(Occurrences(err, "VST plugin: Failed to load the VST plugin:\n"), 1) << err;
    ExpectNamesEachPluginOnceWithWhereAndWhy(err);
}

TEST_F(VstDocumentTest, ARefusedDocumentSaysNothingOfItsPlugins)
{
    std::vector<BYTE> bytes = WritePluginsDocument();
    // The top module's record ends early, after its components were read.
    bytes.resize(bytes.size() - 2);
    CMessageRecorder boxes;
    EXPECT_EQ(Load(bytes).GetTopModule(), nullptr);
    ASSERT_EQ(boxes.Count(), 1);
    EXPECT_EQ(boxes.Texts()[0].Find("The module could not be loaded"), 0);
}

}  // namespace
