// "Zarvotune plugin" with libraries of our own in the plug-in format (TestZVPlugin.c, built
// three ways): its connectors from the library, ProcessFrame per active lane in a compiled
// routine, the callbacks' offsets, triggers, the chooser, the failures and what a saved
// component brings back.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <tuple>
#include <vector>

#include "components/stream/plugins/InstZVPlugin.h"
#include "engine/AppSettings.h"
#include "model/links/ConnIn.h"
#include "model/links/ConnOut.h"
#include "model/module/InstModule.h"
#include "model/links/Link.h"
#include "model/faces/PluginSelectDialog.h"
#include "model/Schematic.h"
#include "model/factory/TypeIds.h"
#include "gui_base/MouseMsg.h"
#include "platform/Archive.h"
#include "platform/FileSystem.h"
#include "platform/graphics/Graphics.h"
#include "platform/graphics/Image.h"
#include "platform/MessageBox.h"
#include "platform/SharedLibrary.h"
#include "tests/components/stream/frames/FrameTestSupport.h"
#include "tests/support/TestSupport.h"

using namespace codebuildtest;
using namespace frametest;

namespace {

const char* kWorking = "zv_test_zvplugin_0.so";
const char* kNullMain = "zv_test_zvplugin_1.so";
const char* kNoMain = "zv_test_zvplugin_2.so";

struct SLogEntry {
    int32_t kind, a, b, c;
};
enum { kProcess = 0, kTrigger = 1, kAllocate = 2, kInitLane = 3, kRelease = 4 };

// The test's handle on the working library as the component loaded it (the same path opens
// the same loaded library).
class CLibraryProbe {
public:
    explicit CLibraryProbe(const CString& path)
    {
        EXPECT_TRUE(m_library.Load(path)) << m_library.GetError().c_str();
    }
    std::vector<SLogEntry> Log()
    {
        auto fn = reinterpret_cast<int (*)(const int32_t**)>(m_library.GetProc("zv_test_log"));
        const int32_t* entries = nullptr;
        const int count = fn(&entries);
        const auto* e = reinterpret_cast<const SLogEntry*>(entries);
        return std::vector<SLogEntry>(e, e + count);
    }
    std::vector<SLogEntry> Log(int kind)
    {
        std::vector<SLogEntry> out;
        for (const SLogEntry& e : Log())
            if (e.kind == kind)
                out.push_back(e);
        return out;
    }
    void Clear() { reinterpret_cast<void (*)()>(m_library.GetProc("zv_test_clear_log"))(); }
    int32_t OutputOffset(int32_t i)
    {
        return reinterpret_cast<int32_t (*)(int32_t)>(m_library.GetProc("zv_test_output_offset"))(i);
    }
    int32_t InputSource(int32_t i)
    {
        return reinterpret_cast<int32_t (*)(int32_t)>(m_library.GetProc("zv_test_input_source"))(i);
    }

private:
    CSharedLibrary m_library;
};

class ZVPluginTest : public FrameFixture {
protected:
    ZVPluginTest()
    {
        // The install folder of the test environment, with our libraries in its ZVPlugins.
        // Once per program: a library stays loaded, and writing over its file would change
        // the code it runs.
        CreateFolderPath(CInstZVPlugin::PluginFolder());
        for (const char* name : {kWorking, kNullMain, kNoMain})
            if (!FileExists(CInstZVPlugin::PluginPath(name))) {
                EXPECT_TRUE(CopyFileOver(CString(ZV_TEST_PLUGIN_DIR) + "/" + name, CInstZVPlugin::PluginPath(name)));
            }
    }
    CInstZVPlugin* MakePlugin() { return Make<CInstZVPlugin>(TypeId::ZVPlugin); }

    CMessageRecorder messages;
};

std::vector<std::pair<int, std::string>> Inputs(CInstCustom* c)
{
    std::vector<std::pair<int, std::string>> out;
    for (int k = 0; k < c->GetInputCount(); ++k)
        out.push_back({c->GetInput(k)->GetTypeId(), c->GetInput(k)->GetLabel().c_str()});
    return out;
}

std::vector<std::pair<int, std::string>> Outputs(CInstCustom* c)
{
    std::vector<std::pair<int, std::string>> out;
    for (int k = 0; k < c->GetOutputCount(); ++k)
        out.push_back({c->GetOutput(k)->GetTypeId(), c->GetOutput(k)->GetLabel().c_str()});
    return out;
}

TEST_F(ZVPluginTest, TheLibraryGivesTheConnectorsAndAnEmptyComponentIsClickableInItsPanel)
{
    CInstZVPlugin* plugin = MakePlugin();
    EXPECT_EQ(plugin->GetInputCount(), 0);
    EXPECT_EQ(plugin->GetOutputCount(), 0);
    // The panel (6 x 6 squares from (1, 1)), edges included, while empty.
    const struct {
        float x, y;
        bool hit;
    } points[] = {{1.0f, 1.0f, true}, {7.0f, 7.0f, true}, {4.0f, 3.5f, true}, {0.9f, 3.0f, false},
                  {7.1f, 3.0f, false}, {3.0f, 0.5f, false}, {3.0f, 7.2f, false}};
    for (const auto& p : points)
        EXPECT_EQ(plugin->HitEditArea(p.x, p.y), p.hit) << p.x << "," << p.y;

    ASSERT_TRUE(plugin->LoadPlugin(kWorking));
    EXPECT_TRUE(plugin->IsLoaded());
    EXPECT_EQ(Inputs(plugin), (std::vector<std::pair<int, std::string>>{{CT_FRAME, "L"}, {CT_FRAME, "R"}}));
    EXPECT_EQ(Outputs(plugin), (std::vector<std::pair<int, std::string>>{{CT_FRAME, "Out"}}));
    EXPECT_EQ(messages.Count(), 0);
    // Loaded: the panel takes no clicks and nothing else loads.
    EXPECT_FALSE(plugin->HitEditArea(4.0f, 3.5f));
    EXPECT_FALSE(plugin->LoadPlugin(kWorking));
    EXPECT_EQ(plugin->GetInputCount(), 2);
    // The record handed over: three pointer-sized fields naming this component.
    const CZVPluginCallbacks* record = plugin->GetCallbacks();
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(sizeof *record, 24u);
    EXPECT_EQ(record->component, plugin);
    // Bounds: one square left of the grid position, panel + 4 wide, the taller of the rows
    // and the panel + 2.
    int x = 0, y = 0, w = 0, h = 0;
    plugin->GetRect(x, y, w, h, 10.0f);
    EXPECT_EQ(x, (plugin->GetGridX() - 1) * 10);
    EXPECT_EQ(w, 100);
    EXPECT_EQ(h, 80);
}

TEST_F(ZVPluginTest, ProcessFrameRunsForTheActiveLanesInOrderAndTheCallbacksAnswerTheCells)
{
    CInstZVPlugin* plugin = MakePlugin();
    ASSERT_TRUE(plugin->LoadPlugin(kWorking));
    CLibraryProbe probe(CInstZVPlugin::PluginPath(kWorking));
    probe.Clear();
    CInstPolyToFrame* left = nullptr;
    CInstPolyToFrame* right = nullptr;
    wavememtest::CLanes* l = FrameSource(plugin, 0, &left);
    wavememtest::CLanes* r = FrameSource(plugin, 1, &right);
    l->Set(1.0f, 2.0f, 3.0f, 4.0f);
    r->Set(10.0f, 20.0f, 30.0f, 40.0f);
    CTestOutput* out = PlayFrames(plugin);

    // The layout: the library's own cell right after the frame output; lanes 0 to 3 started.
    const std::vector<SLogEntry> allocations = probe.Log(kAllocate);
    ASSERT_EQ(allocations.size(), 1u);
    EXPECT_EQ(allocations[0].a, plugin->R2L_GetOffset(0) + kFrameCellBytes);
    std::vector<int> lanes;
    for (const SLogEntry& e : probe.Log(kInitLane))
        lanes.push_back(e.a);
    EXPECT_EQ(lanes, (std::vector<int>{0, 1, 2, 3}));

    // The callbacks: the output's frame cell and each input's source cell; 0 out of range.
    EXPECT_EQ(probe.OutputOffset(0), plugin->R2L_GetOffset(0));
    EXPECT_GT(probe.OutputOffset(0), 0);
    EXPECT_EQ(probe.InputSource(0), left->R2L_GetOffset(0));
    EXPECT_EQ(probe.InputSource(1), right->R2L_GetOffset(0));
    for (int32_t bad : {-1, 1, 100})
        EXPECT_EQ(probe.OutputOffset(bad), 0) << bad;
    for (int32_t bad : {-1, 2, 100})
        EXPECT_EQ(probe.InputSource(bad), 0) << bad;

    probe.Clear();
    SetActive(out, DWORD(-1), 0, DWORD(-1), 0);
    for (int n = 0; n < 256; ++n)
        out->RunSampleRoutine(n);
    const std::vector<SLogEntry> calls = probe.Log(kProcess);
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].a, 256);
    EXPECT_EQ(calls[0].b, 0);
    EXPECT_EQ(calls[1].a, 256);
    EXPECT_EQ(calls[1].b, 2);
    // What the library wrote: L + R at position 0 (the current sample) of lanes 0 and 2.
    EXPECT_EQ(Block(out, plugin, 0)[0], 11.0f);
    EXPECT_EQ(Block(out, plugin, 2)[0], 33.0f);
    EXPECT_EQ(Block(out, plugin, 1)[0], 0.0f);
}

TEST_F(ZVPluginTest, TriggersReachTheLibraryWithTheSignExtendedInput)
{
    CInstZVPlugin* plugin = MakePlugin();
    plugin->L2R_TriggerId(5, 0);  // no library yet: nothing to tell
    ASSERT_TRUE(plugin->LoadPlugin(kWorking));
    CLibraryProbe probe(CInstZVPlugin::PluginPath(kWorking));
    probe.Clear();
    plugin->L2R_TriggerId(41, short(-1));
    plugin->L2R_TriggerId(42, short(1));
    plugin->L2R_TriggerId(43, short(-32768));
    const std::vector<SLogEntry> triggers = probe.Log(kTrigger);
    ASSERT_EQ(triggers.size(), 3u);
    EXPECT_EQ(triggers[0].a, 41);
    EXPECT_EQ(triggers[0].b, -1);
    EXPECT_EQ(triggers[1].b, 1);
    EXPECT_EQ(triggers[2].b, -32768);
}

TEST_F(ZVPluginTest, FailedLoadsSayWhyAndLeaveTheComponentEmptyAndClickable)
{
    const struct {
        const char* file;
        std::string message;
    } cases[] = {
        {"absent.so", "error loading " + std::string(CInstZVPlugin::PluginPath("absent.so").c_str())},
        {kNoMain, "error trying to find plugin's main"},
        // A library whose "main" answers no object refused to load.
        {kNullMain, "error loading " + std::string(CInstZVPlugin::PluginPath(kNullMain).c_str())},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        messages.Clear();
        CInstZVPlugin* plugin = MakePlugin();
        EXPECT_FALSE(plugin->LoadPlugin(c.file));
        ASSERT_EQ(messages.Count(), 1);
        EXPECT_EQ(std::string(messages.Texts()[0].c_str()), c.message);
        EXPECT_FALSE(plugin->IsLoaded());
        EXPECT_EQ(plugin->GetInterface(), nullptr);
        EXPECT_EQ(plugin->GetInputCount() + plugin->GetOutputCount(), 0);
        EXPECT_TRUE(plugin->HitEditArea(3.0f, 3.0f));
        // Still able to load a working library afterwards.
        EXPECT_TRUE(plugin->LoadPlugin(kWorking));
    }
    // The full path names the install folder's ZVPlugins folder.
    EXPECT_EQ(CInstZVPlugin::PluginPath("x.so"), GetInstallFolder() + "/ZVPlugins/x.so");
}

// The chooser as the application would show it: notes what it is to offer, answers a choice.
class CChoosingDialog : public CPluginSelectDialog {
public:
    int DoModal() override
    {
        ++s_opened;
        s_offered.clear();
        for (int k = 0; k < m_plugins.GetSize(); ++k)
            s_offered.push_back(m_plugins[k].c_str());
        s_folder = m_folder.c_str();
        m_strSelected = s_choice.c_str();
        return s_answer;
    }
    static int s_opened;
    static std::string s_folder;
    static std::vector<std::string> s_offered;
    static std::string s_choice;
    static int s_answer;
};
int CChoosingDialog::s_opened = 0;
std::string CChoosingDialog::s_folder;
std::vector<std::string> CChoosingDialog::s_offered;
std::string CChoosingDialog::s_choice;
int CChoosingDialog::s_answer = IDOK;

TEST_F(ZVPluginTest, ALeftClickOffersTheFolderAndLoadsTheChoice)
{
    CInstZVPlugin* plugin = MakePlugin();
    // Without a chooser a click opens nothing.
    const PluginSelectDialogMaker before = SetPluginSelectDialogMaker(nullptr);
    int pixel[2] = {30, 30};
    CMouseMsg press(nullptr, pixel, 8.0f, kMouseLeftDown);
    plugin->OnMouse(&press);
    EXPECT_FALSE(plugin->IsLoaded());

    SetPluginSelectDialogMaker([]() -> std::unique_ptr<CPluginSelectDialog> { return std::make_unique<CChoosingDialog>(); });
    CChoosingDialog::s_choice = kWorking;
    CChoosingDialog::s_answer = IDCANCEL;
    plugin->OnMouse(&press);
    EXPECT_FALSE(plugin->IsLoaded());
    // The libraries of the ZVPlugins folder, never those of the VST "Plugins Folder".
    EXPECT_TRUE(CChoosingDialog::s_offered.empty());
    EXPECT_EQ(CChoosingDialog::s_folder + "/x.so", std::string(CInstZVPlugin::PluginPath("x.so").c_str()));
    CMouseMsg move(nullptr, pixel, 8.0f, kMouseMove);
    CChoosingDialog::s_answer = IDOK;
    const int opened = CChoosingDialog::s_opened;
    plugin->OnMouse(&move);
    EXPECT_EQ(CChoosingDialog::s_opened, opened);
    plugin->OnMouse(&press);
    EXPECT_TRUE(plugin->IsLoaded());
    EXPECT_EQ(plugin->GetInputCount(), 2);
    SetPluginSelectDialogMaker(before);
}

TEST_F(ZVPluginTest, AModuleSavedWithALoadedPluginReloadsItEmpty)
{
    // A module holding Poly to Frame -> the loaded plug-in -> Frame to Poly.
    CInstModule* saved = Make<CInstModule>(TypeId::Module);
    CSchematic* s = saved->GetSchematic();
    auto* plugin = dynamic_cast<CInstZVPlugin*>(Root()->CreateInst(&engine, saved, TypeId::ZVPlugin, 10, 2));
    ASSERT_NE(plugin, nullptr);
    s->AddComponent(plugin);
    CInstCustom* toFrame = Root()->CreateInst(&engine, saved, TypeId::PolyToFrame, 2, 2);
    CInstCustom* toPoly = Root()->CreateInst(&engine, saved, TypeId::FrameToPoly, 30, 2);
    s->AddComponent(toFrame);
    s->AddComponent(toPoly);
    ASSERT_TRUE(plugin->LoadPlugin(kWorking));
    plugin->SetCaption("host");
    for (auto [from, k, to, m] : {std::tuple<CInstCustom*, int, CInstCustom*, int>{toFrame, 0, plugin, 1},
                                  {plugin, 0, toPoly, 0}}) {
        CLink* link = new CLink(saved);
        link->SetStartConnector(from->GetOutput(k));
        link->SetEndConnector(to->GetInput(m));
        s->AddLink(link);
    }
    const std::vector<BYTE> bytes = modeltest::Store([&](CArchive& ar) { s->SaveBin(ar); });

    CInstModule* holder = Make<CInstModule>(TypeId::Module);
    messages.Clear();
    EXPECT_EQ(modeltest::Load(bytes, [&](CArchive& ar) { holder->GetSchematic()->LoadBin(ar, 80); }), 0);
    CInstZVPlugin* copy = nullptr;
    for (int k = 0; k < holder->GetSchematic()->GetComponentCount(); ++k)
        if (auto* c = dynamic_cast<CInstZVPlugin*>(holder->GetSchematic()->GetComponent(k)))
            copy = c;
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->GetCaption(), "host");
    EXPECT_FALSE(copy->IsLoaded());
    EXPECT_EQ(copy->GetInputCount() + copy->GetOutputCount(), 0);
    EXPECT_TRUE(copy->HitEditArea(3.0f, 3.0f));
    EXPECT_EQ(holder->GetSchematic()->GetComponentCount(), 3);
}

TEST_F(ZVPluginTest, TheComponentHandsItsObjectBackWhenItGoes)
{
    CInstZVPlugin* plugin = MakePlugin();
    ASSERT_TRUE(plugin->LoadPlugin(kWorking));
    CLibraryProbe probe(CInstZVPlugin::PluginPath(kWorking));
    probe.Clear();
    Root()->GetSchematic()->RemoveComponent(plugin);
    delete plugin;
    EXPECT_EQ(probe.Log(kRelease).size(), 1u);
}

}  // namespace

namespace {

// Pixels of the panel (inside by one pixel) that differ from its background colour.
int InkInPanel(CInstZVPlugin* plugin, float zoom)
{
    const int width = 200, height = 160;
    gdip::Bitmap image(width, height);
    {
        gdip::Graphics g(&image);
        g.Clear(0xFFFFFFFF);
        plugin->Draw(&g, zoom, nullptr, nullptr);
    }
    const int left = int((plugin->GetGridX() + 1) * zoom) + 2;
    const int top = int((plugin->GetGridY() + 1) * zoom) + 2;
    const int right = left + int(plugin->GetPanelWidth() * zoom) - 4;
    const int bottom = top + int(plugin->GetPanelHeight() * zoom) - 4;
    gdip::Color background;
    image.GetPixel(left, top, &background);
    int ink = 0;
    for (int y = top; y < bottom; ++y)
        for (int x = left; x < right; ++x) {
            gdip::Color c;
            image.GetPixel(x, y, &c);
            ink += c.GetValue() != background.GetValue();
        }
    return ink;
}

TEST_F(ZVPluginTest, AnEmptyPanelShowsBrowseAndALoadedOneDoesNot)
{
    CInstZVPlugin* plugin = MakePlugin();
    EXPECT_GT(InkInPanel(plugin, 10.0f), 20);
    ASSERT_TRUE(plugin->LoadPlugin(kWorking));
    EXPECT_EQ(InkInPanel(plugin, 10.0f), 0);
}

}  // namespace
