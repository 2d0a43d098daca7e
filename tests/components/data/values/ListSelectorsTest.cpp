// "Settings" and "Index Selector": the six system values (on the default path, the offline
// WAV-file driver and JACK on a dummy server), the option list with its sort and the
// selection that survives list changes, the outputs' order and call ids, the panel's pins,
// the records against a Python struct encoder, and the rectangle an Index Selector takes in a
// module of any stored zoom.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <cstring>

#include "components/data/values/ListSelectors.h"
#include "engine/AppSettings.h"
#include "engine/AsioHost.h"
#include "engine/EngineLock.h"
#include "model/factory/TypeIds.h"
#include "model/module/InstModule.h"
#include "model/module/ModulePins.h"
#include "model/panels/PropertiesHelper.h"
#include "platform/audio/JackDriver.h"
#include "platform/audio/WavFileDriver.h"
#include "tests/components/data/FlowTestSupport.h"
#include "tests/model/ModelTestSupport.h"
#include "tests/support/TestSupport.h"

namespace flowtest {
namespace {

using modeltest::FromHexLines;
using modeltest::Load;
using modeltest::PythonArchive;
using modeltest::Store;

std::vector<std::string> Rows(CInstDeviceList* list)
{
    std::vector<std::string> rows;
    for (int k = 0; k < list->GetRowCount(); ++k)
        rows.push_back(std::string(list->GetRowText(k)));
    return rows;
}

class ListSelectorTest : public FlowFixture {
protected:
    // The driver a test started is stopped before its server goes.
    ~ListSelectorTest() override
    {
        g_audioDevice = AUDIO_NONE;
        EngineLock();
        AsioShutdown();
        EngineUnlock();
        AsioInstallDrivers({});
    }

    // The row values of a Settings component with each row selected in turn.
    static std::vector<float> Values(CInstSettings* s)
    {
        std::vector<float> values;
        for (int row = 0; row < 6; ++row) {
            s->SetSelected(row);
            values.push_back(s->R2L_GetFloat(1, 0));
            EXPECT_EQ(s->R2L_GetInt(1, 0), int(values.back()));
            EXPECT_EQ(s->R2L_GetFloat(1, 1), 0.0f) << "no other output";
        }
        return values;
    }

    // An Index Selector fed by a list probe and a sort probe.
    CInstIndexSelector* Selector(const char* list, bool sort = false)
    {
        auto* s = Make<CInstIndexSelector>(TypeId::IndexSelector);
        listProbe = Feed(s, 0, kStringPin);
        sortProbe = Feed(s, 1, kBoolPin);
        listProbe->m_stringAnswer = list;
        sortProbe->m_boolAnswer = sort;
        s->Evaluate();
        return s;
    }
    void ChangeList(CInstIndexSelector* s, const char* list)
    {
        listProbe->m_stringAnswer = list;
        s->L2R_TriggerId(NewRequestId(), 0);
    }

    CRecorder* listProbe = nullptr;
    CRecorder* sortProbe = nullptr;
};

}  // namespace

TEST_F(ListSelectorTest, SettingsListsSixValuesAndAnswersTheSelectedOne)
{
    auto* s = Make<CInstSettings>(TypeId::Settings);
    EXPECT_EQ(s->GetName(), CString("Settings"));
    EXPECT_EQ(Rows(s), (std::vector<std::string>{"Default Zoom Level", "Sample Rate", "ASIO Frames Prefered Size",
                                                 "ASIO Frames Min Size", "ASIO Frames Max Size",
                                                 "ASIO Frames Granularity"}));
    EXPECT_EQ(s->GetHeight(), 15) << "2 x 6 rows + 3";
    EXPECT_EQ(s->R2L_GetFloat(1, 0), 0.0f) << "no row selected";

    const float zoom = GetAppSettings().m_defaultZoom;
    for (int device : {AUDIO_NONE, AUDIO_DIRECTSOUND}) {
        g_audioDevice = device;
        EXPECT_EQ(Values(s), (std::vector<float>{zoom, 44100.0f, 0, 0, 0, 0}));
    }
    // Without an engine only the zoom is known.
    CInstSettings loose(nullptr, nullptr, s->GetTypeSymbol(), 0, 0);
    EXPECT_EQ(Values(&loose), (std::vector<float>{zoom, 0, 0, 0, 0, 0}));

    // A pick fires output 0 once with a new id; a click on the selected row clears it.
    s->SetSelected(-1);
    CRecorder* sink = Watch(s, 0);
    s->ToggleRow(1);
    EXPECT_EQ(Fires(sink), 1);
    s->ToggleRow(1);
    EXPECT_EQ(s->GetSelected(), -1);
    EXPECT_EQ(s->R2L_GetFloat(1, 0), 0.0f);
}

TEST_F(ListSelectorTest, SettingsAnswersTheOfflineDriversRateAndSizes)
{
    audio::WavFileConfig config;
    config.sampleRate = 48000;
    config.bufferSize = 256;
    AsioInstallDrivers({audio::DriverEntry{"WAV File", [config] {
                            return std::unique_ptr<audio::Driver>(new audio::WavFileDriver(config));
                        }}});
    ASSERT_TRUE(AsioStartEngine(0, 0, 2, nullptr));
    g_audioDevice = AUDIO_ASIO;
    auto* s = Make<CInstSettings>(TypeId::Settings);
    const std::vector<float> values = Values(s);
    EXPECT_EQ(values[1], 48000.0f);
    EXPECT_EQ(values[2], 256.0f);
    EXPECT_EQ(values[3], float(AsioGetMinBufferSize()));
    EXPECT_EQ(values[4], float(AsioGetMaxBufferSize()));
    EXPECT_EQ(values[5], float(GetAsioBufferGranularity()));
}

TEST_F(ListSelectorTest, SettingsAnswersJacksRateOnADummyServer)
{
    zvtest::JackDummyServer server(48000, 256);
    if (!server.Running())
        GTEST_SKIP() << server.Why();
    auto config = std::make_shared<audio::JackConfig>();
    config->clientName = FormatString("zvsettings%d", int(getpid()));
    AsioInstallDrivers({audio::DriverEntry{
        "JACK", [config] { return std::unique_ptr<audio::Driver>(new audio::JackDriver(*config)); }}});
    ASSERT_TRUE(AsioStartEngine(0, 0, 2, nullptr));
    g_audioDevice = AUDIO_ASIO;
    auto* s = Make<CInstSettings>(TypeId::Settings);
    const std::vector<float> values = Values(s);
    EXPECT_EQ(values[1], 48000.0f);
    EXPECT_EQ(values[2], 256.0f);
    g_audioDevice = AUDIO_NONE;
    EngineLock();
    AsioShutdown();
    EngineUnlock();
}

TEST_F(ListSelectorTest, IndexSelectorListsSortsAndKeepsTheSelectionByIndex)
{
    auto* s = Selector("b, a, c");
    EXPECT_EQ(Rows(s), (std::vector<std::string>{"b", "a", "c"}));
    EXPECT_EQ(s->GetSelected(), 0);
    EXPECT_EQ(s->GetOutput(0)->R2L_GetInt(1), 0);
    EXPECT_EQ(std::string(s->GetOutput(1)->R2L_GetString(1, nullptr)), "b");
    EXPECT_EQ(s->GetHeight(), 9) << "2 x 3 rows + 3";

    // Sorted by byte order, stably: capitals first, equal options keep their order.
    sortProbe->m_boolAnswer = true;
    s->L2R_TriggerId(NewRequestId(), 1);
    EXPECT_EQ(Rows(s), (std::vector<std::string>{"a", "b", "c"}));
    ChangeList(s, "b, B, a, b, A");
    EXPECT_EQ(Rows(s), (std::vector<std::string>{"A", "B", "a", "b", "b"}));
    sortProbe->m_boolAnswer = false;

    // Picks fire output 0 then output 1 with one new id; a second click keeps the row.
    ChangeList(s, "p, q, r");
    CRecorder* index = Watch(s, 0);
    CRecorder* text = Watch(s, 1);
    CIntReader* reader = ReadAt(s, 1, s);
    s->ToggleRow(2);
    ASSERT_EQ(Fires(index), 1);
    ASSERT_EQ(Fires(text), 1);
    EXPECT_EQ(index->m_ids[0], text->m_ids[0]);
    EXPECT_EQ(reader->values, std::vector<int>{2}) << "the index is in place when output 1 fires";
    s->ToggleRow(2);
    EXPECT_EQ(s->GetSelected(), 2);
    EXPECT_EQ(Fires(index), 1) << "a click on the selected row does nothing";

    // A list change fires nothing; the same index then reads the new text.
    ChangeList(s, "x, y, z, w");
    EXPECT_EQ(Fires(index), 1);
    EXPECT_EQ(Fires(text), 1);
    EXPECT_EQ(std::string(s->GetOutput(1)->R2L_GetString(NewRequestId(), nullptr)), "z");

    // Shortened below the selection: row 0; lengthened: the selection stays.
    ChangeList(s, "a, b, c, d, e");
    s->SetSelected(4);
    ChangeList(s, "a, b");
    EXPECT_EQ(s->GetSelected(), 0);
    s->SetSelected(1);
    ChangeList(s, "a, b, c, d, e, f");
    EXPECT_EQ(s->GetSelected(), 1);

    // No options: index 0, an empty text.
    ChangeList(s, "");
    EXPECT_EQ(s->GetRowCount(), 0);
    EXPECT_EQ(s->GetSelected(), -1);
    EXPECT_EQ(s->GetOutput(0)->R2L_GetInt(1), 0);
    EXPECT_EQ(std::string(s->GetOutput(1)->R2L_GetString(1, nullptr)), "");
    ChangeList(s, "m, n");
    EXPECT_EQ(s->GetSelected(), 0);
}

TEST_F(ListSelectorTest, IndexSelectorWritesTheOptionsThenTheIndexToItsPanel)
{
    auto* s = Selector("b, a, c");
    s->ToggleFlag();
    ASSERT_TRUE(s->GetFlag());
    ASSERT_NE(s->GetProperties(), nullptr);
    EXPECT_EQ(std::string(s->R2L_GetString(1, 3, nullptr)), "b,a,c");

    // A panel of the drop list's shape: Int In (pin 0), three String Ins (1 to 3) and an Int
    // Out, each in pin feeding its own input of a recorder inside, the Int Out fed by it.
    auto* panel = new CInstModule(&engine, nullptr, nullptr, 0, 0);
    auto pin = [&](int typeId, int y) {
        CInstCustom* p = panel->CreateInst(&engine, panel, typeId, 0, y);
        panel->GetSchematic()->AddComponent(p);
        return p;
    };
    CInstCustom* pins[4] = {pin(TypeId::IntInPin, 0), pin(TypeId::StringInPin, 4), pin(TypeId::StringInPin, 8),
                            pin(TypeId::StringInPin, 12)};
    CInstCustom* out = pin(TypeId::IntOutPin, 16);
    auto* inside = new CRecorder(&engine, panel, anySymbol.get(), 10, 10);
    panel->GetSchematic()->AddComponent(inside);
    auto link = [&](CInstCustom* a, int k, CInstCustom* b, int m) {
        CLink* l = new CLink(panel);
        l->SetStartConnector(a->GetOutput(k));
        l->SetEndConnector(b->GetInput(m));
        panel->GetSchematic()->AddLink(l);
    };
    link(pins[0], 0, inside, 1);
    link(pins[3], 0, inside, 2);
    link(inside, 0, out, 0);
    s->GetProperties()->AttachPanel(panel);

    const int id = NewRequestId();
    ChangeList(s, "b, a, c");  // any input: pin 3, then pin 0, with the incoming id
    s->L2R_TriggerId(id, 1);
    ASSERT_GE(inside->m_log.size(), 4u);
    const size_t n = inside->m_log.size();
    EXPECT_EQ(inside->m_log[n - 2], "trigger 2");
    EXPECT_EQ(inside->m_log[n - 1], "trigger 1");
    EXPECT_EQ(inside->m_ids[n - 2], id);
    EXPECT_EQ(inside->m_ids[n - 1], id);

    // A pick in the panel selects its row and fires both outputs with the panel's id.
    CRecorder* index = Watch(s, 0);
    CRecorder* text = Watch(s, 1);
    inside->m_floatAnswer = 2.0f;
    const int panelId = NewRequestId();
    s->OnPropertiesChanged(panelId, 0);
    EXPECT_EQ(s->GetSelected(), 2);
    EXPECT_EQ(index->m_ids, std::vector<int>{panelId});
    EXPECT_EQ(text->m_ids, std::vector<int>{panelId});
    // An index the list does not hold selects nothing new.
    inside->m_floatAnswer = 9.0f;
    s->OnPropertiesChanged(NewRequestId(), 0);
    EXPECT_EQ(s->GetSelected(), 2);

    // Flag off: the options are no longer answered and the panel is not written.
    s->ToggleFlag();
    EXPECT_EQ(std::string(s->R2L_GetString(1, 3, nullptr)), "");
    const size_t before = inside->m_log.size();
    ChangeList(s, "q");
    EXPECT_EQ(inside->m_log.size(), before);
}

TEST_F(ListSelectorTest, IndexSelectorRecordsKeepFlagHelperLayoutAndRow)
{
    if (!zvtest::HavePythonModule("struct"))
        GTEST_SKIP() << "no Python";
    const char* encoder = R"(
E = [(1.5, 2.0, 10, 8, 4.0, 3.0), (0.0, -1.0, 3, 2, 1.0, 1.0)]
def rec(width, height, row, flag, has, entries, orders):
    out = struct.pack('<ffi', width, height, row) + struct.pack('<BB', flag, has)
    if has:
        out += struct.pack('<i', len(entries))
        out += b''.join(struct.pack('<ffiiff', *e) for e in entries)
        out += struct.pack('<i', len(orders)) + b''.join(struct.pack('<h', o) for o in orders)
    return out
for r in [rec(14.0, 7.0, 2, 1, 1, E, [3]), rec(12.0, 8.0, -1, 0, 0, [], []), rec(12.0, 8.0, 1, 1, 0, [], [])]:
    print((r + b'\xAA').hex())
)";
    const auto records = FromHexLines(zvtest::RunPython(std::string(PythonArchive()) + encoder), true);
    ASSERT_EQ(records.size(), 3u);
    struct Case {
        bool flag;
        bool helper;
        int selectedAfterFill;  // with three options linked
    };
    const Case cases[] = {{true, true, 2}, {false, false, 0}, {true, false, 1}};
    for (size_t k = 0; k < records.size(); ++k) {
        SCOPED_TRACE(k);
        auto* s = Make<CInstIndexSelector>(TypeId::IndexSelector);
        EXPECT_EQ(Load(records[k], [&](CArchive& ar) { s->LoadBinData(ar, 80); }), 1);
        EXPECT_EQ(s->GetFlag(), cases[k].flag);
        ASSERT_EQ(s->GetProperties() != nullptr, cases[k].helper);
        if (cases[k].helper) {
            EXPECT_EQ(s->GetProperties()->GetEntryCount(), 2);
            EXPECT_EQ(s->GetProperties()->GetOrderCount(), 1);
        }
        std::vector<BYTE> want(records[k].begin(), records[k].end() - 1);
        EXPECT_EQ(zvtest::Hex(Store([&](CArchive& ar) { s->SaveBinData(ar); })), zvtest::Hex(want));
        // The options arrive with the links after the record: the stored row is kept.
        Feed(s, 0, kStringPin)->m_stringAnswer = "a, b, c";
        s->Evaluate();
        EXPECT_EQ(s->GetSelected(), cases[k].selectedAfterFill);
    }
    // Cut short: refused, the component as it was.
    for (size_t cut = 0; cut + 1 < records[0].size(); ++cut) {
        SCOPED_TRACE(cut);
        auto* s = Make<CInstIndexSelector>(TypeId::IndexSelector);
        std::vector<BYTE> part(records[0].begin(), records[0].begin() + long(cut));
        EXPECT_THROW(Load(part, [&](CArchive& ar) { s->LoadBinData(ar, 80); }), CArchiveException);
        EXPECT_FALSE(s->GetFlag());
        EXPECT_EQ(s->GetProperties(), nullptr);
        EXPECT_EQ(s->GetSelected(), -1);
    }
}

// A Module record's stored zoom, whatever it holds, leaves its view at a zoom a window can show,
// and the Index Selector inside, evaluated after the load as a document's load evaluates it,
// gets its screen rectangle at that zoom (a huge stored zoom once took the rectangle's pixels
// beyond the int range).
TEST_F(ListSelectorTest, AnIndexSelectorInAModuleOfAnyStoredZoomGetsItsRectangleAtAViewZoom)
{
    auto* inner = Make<CInstModule>(TypeId::Module);
    CInstCustom* made = inner->CreateInst(&engine, inner, TypeId::IndexSelector, 200, 150);
    ASSERT_NE(made, nullptr);
    inner->GetSchematic()->AddComponent(made);
    const std::vector<BYTE> record = Store([&](CArchive& ar) { inner->SaveBin(ar); });
    ASSERT_GT(record.size(), 6u);  // the s16 type id, then the f32 zoom

    const float defaultZoom = GetAppSettings().m_defaultZoom;
    struct Case {
        float stored;
        float zoom;
    };
    const Case cases[] = {{0.0f, 1.0f},
                          {std::nanf(""), defaultZoom},
                          {1e-30f, 1.0f},
                          {1e6f, CInstModule::kMaxZoom},
                          {1e30f, CInstModule::kMaxZoom}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored);
        std::vector<BYTE> bytes = record;
        std::memcpy(&bytes[2], &c.stored, 4);
        auto* loaded = Make<CInstModule>(TypeId::Module);
        EXPECT_EQ(Load(bytes, [&](CArchive& ar) {
                      short typeId = 0;
                      ar >> typeId;
                      loaded->LoadBin(ar, 80);
                  }),
                  0);
        loaded->Evaluate();
        EXPECT_EQ(loaded->GetZoom(), c.zoom);
        auto* selector = dynamic_cast<CInstIndexSelector*>(loaded->FindComponentByType(TypeId::IndexSelector));
        ASSERT_NE(selector, nullptr);
        int x = 0, y = 0, width = 0, height = 0;
        selector->GetRect(x, y, width, height, loaded->GetZoom());
        EXPECT_EQ(x, int(199.0 * double(c.zoom)));
        EXPECT_EQ(y, int(150.0 * double(c.zoom)));
        EXPECT_GT(width, 0);
        EXPECT_EQ(height, int(double(selector->GetHeight()) * double(c.zoom)));
    }
}

}  // namespace flowtest
