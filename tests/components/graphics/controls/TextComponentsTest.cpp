// "Text" and "Multi-line Edit" without windows: the text from links and MIDI, the value
// answers, the geometry, the records against Python struct fixtures, the edit notice, and the
// text set from another thread reaching the editor on the GUI thread only.
#include <gtest/gtest.h>

#include <thread>

#include "components/graphics/controls/TextComponents.h"
#include "components/shared/TextForms.h"
#include "gui_base/EditNotify.h"
#include "gui_base/SchematicWndFace.h"
#include "model/factory/TypeIds.h"
#include "model/links/ConnOut.h"
#include "platform/Threads.h"
#include "platform/graphics/Pen.h"
#include "tests/components/graphics/ViewChainTestSupport.h"
#include "tests/model/ModelTestSupport.h"
#include "tests/support/TestSupport.h"

namespace graphicstest {
namespace {

struct CNoticeFace : CSchematicWndFace {
    struct Seen {
        UINT_PTR id;
        CInstCustom* inst;
        std::string oldText, newText;
        int tab, click;
    };
    std::vector<Seen> seen;
    void OnEditNotify(UINT_PTR id, CEditNotify* n) override
    {
        seen.push_back({id, n->pInst, std::string(n->oldText), std::string(n->newText), n->tab, n->click});
    }
};

class TextComponentTest : public ViewChainFixture {
protected:
    TextComponentTest() : stringSymbol(MakeSymbol(986, {}, {{CT_STRING, 4, 0}})) {}
    modeltest::CValueSource* StringInto(CInstCustom* target, int k, const char* text)
    {
        auto* source = Place<modeltest::CValueSource>(sub, stringSymbol.get());
        source->m_string = text;
        Wire(sub, source, 0, target, k);
        return source;
    }
    std::unique_ptr<CSymbol> stringSymbol;
};

// A trigger reads every link of input 0 with its call id and sends that id on; MIDI is shown
// as text, a status without a text form keeping the text but still sending the id.
TEST_F(TextComponentTest, TextFromLinksAndMidi)
{
    auto* text = MakeId<CInstText>(TypeId::Text);
    StringInto(text, 0, "ab");
    StringInto(text, 0, "cd");
    SinkAfter(text, 0, "out");
    text->L2R_TriggerId(4711, 0);
    EXPECT_EQ(std::string(text->GetText()), "abcd");
    EXPECT_EQ(log, Log({"out 0 4711"}));
    RunPostedWork();  // this program plays the GUI thread without marking it
    EXPECT_EQ(std::string(text->GetEditor().GetText()), "abcd") << "loaded into the editor";

    const struct {
        int status, channel, d1, d2;
        const char* text;
    } midi[] = {{0x90, 1, 60, 100, "NOTEON note=60 vel=100 ch=1"},
                {0x80, 16, 61, 0, "NOTEOFF note=61 vel=0 ch=16"},
                {0xB0, 2, 7, 127, "CC data1=7 data2=127 ch=2"},
                {0xD0, 3, 5, 9, "ATOUCH data1=5 data2=9 ch=3"},
                {0xE0, 4, 0, 64, "PBEND bend=64 ch=4"},
                {0xA0, 1, 60, 10, "PBEND bend=64 ch=4"},
                {0xF0, 1, 0, 0, "PBEND bend=64 ch=4"}};
    int id = 100;
    for (const auto& m : midi) {
        SCOPED_TRACE(m.text);
        log.clear();
        text->L2R_MidiEvent(++id, m.status, m.channel, m.d1, m.d2, 0);
        EXPECT_EQ(std::string(text->GetText()), m.text);
        EXPECT_EQ(log, Log({"out 0 " + std::to_string(id)}));
    }
}

// The text answers as Boolean (listed words only), Float through the connector, Area, Colour
// and Pen; each Pen request replaces the last one.
TEST_F(TextComponentTest, ValueAnswers)
{
    auto* text = MakeId<CInstText>(TypeId::Text);
    CConnOut* out = text->GetOutput(0);
    ASSERT_NE(out, nullptr);
    const struct {
        const char* text;
        bool boolean;
    } words[] = {{"yes", true}, {"On", true}, {"t", true}, {"TRUE", true}, {"1", false}, {"yes ", false}, {"no", false}};
    for (const auto& w : words) {
        text->SetText(w.text);
        EXPECT_EQ(text->R2L_GetBoolean(engine.NewCallId(), 0), w.boolean) << w.text;
    }
    text->SetText("1");
    EXPECT_FLOAT_EQ(out->R2L_GetFloat(engine.NewCallId()), 1.0f);

    const struct {
        const char* text;
        gdip::RectF area;
    } areas[] = {{"10, 20", {10, 0, 0, 20}}, {" 1,2,3,4 ", {1, 2, 3, 4}}, {"7", {0, 0, 0, 7}}, {"", {0, 0, 0, 0}}};
    for (const auto& a : areas) {
        text->SetText(a.text);
        const gdip::RectF* r = text->R2L_GetArea(engine.NewCallId(), 0);
        EXPECT_EQ((std::vector<float>{r->X, r->Y, r->Width, r->Height}),
                  (std::vector<float>{a.area.X, a.area.Y, a.area.Width, a.area.Height}))
            << a.text;
    }

    text->SetText("red,2,dash");
    gdip::Pen* pen = text->R2L_GetPen(engine.NewCallId(), 8.0f, 0);
    ASSERT_NE(pen, nullptr);
    gdip::Color colour;
    pen->GetColor(&colour);
    EXPECT_EQ(colour.GetValue(), 0xFFFF0000u);
    EXPECT_FLOAT_EQ(pen->GetWidth(), 16.0f);
    EXPECT_EQ(pen->GetDashStyle(), gdip::DashStyleDash);
    EXPECT_EQ(text->GetColourMember(), 0xFFFF0000u);
    text->SetText("green");
    EXPECT_EQ(*text->R2L_GetColor(engine.NewCallId(), 0), ParseColourString("green"));
    EXPECT_NE(text->R2L_GetFont(engine.NewCallId(), 8.0f, 0), nullptr);
    EXPECT_NE(text->R2L_GetStringFormat(engine.NewCallId(), 0), nullptr);
}

// The record against a Python struct fixture; the loaded size places the output; a size
// request keeps at least one square each way.
TEST_F(TextComponentTest, RecordAndGeometry)
{
    const std::string script = std::string(modeltest::PythonArchive()) + R"(
w, h, text = float(sys.argv[1]), float(sys.argv[2]), sys.argv[3].encode('latin-1')
print((struct.pack('<ff', w, h) + cstr(text)).hex())
)";
    const std::string long300(300, 'q');
    const struct {
        float w, h;
        std::string text;
        int outputX;
    } cases[] = {{3.0f, 1.0f, "line one\r\nline two", 5}, {10.0f, 14.0f, "", 12}, {2.5f, 4.0f, long300, 4}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.outputX);
        const std::vector<BYTE> record = modeltest::FromHex(
            zvtest::RunPython(script, {std::to_string(c.w), std::to_string(c.h), c.text}));
        auto* text = MakeId<CInstText>(TypeId::Text);
        EXPECT_EQ(modeltest::Load(record, [&](CArchive& ar) { text->LoadBinData(ar, 100); }), 0);
        EXPECT_EQ(std::string(text->GetText()), c.text);
        RunPostedWork();
        EXPECT_EQ(std::string(text->GetEditor().GetText()), c.text);
        EXPECT_EQ(text->GetOutput(0)->GetOffsetX(), c.outputX);
        EXPECT_EQ(zvtest::Hex(modeltest::Store([&](CArchive& ar) { text->SaveBinData(ar); })), zvtest::Hex(record));
    }
    auto* text = MakeId<CInstText>(TypeId::Text);
    text->SetEditWidth(2.0f, 2.0f);
    EXPECT_EQ(text->GetTextWidth(), 1.0f);
    EXPECT_EQ(text->GetTextHeight(), 1.0f);
    text->SetEditWidth(14.0f, 16.0f);
    int x = 0, y = 0, w = 0, h = 0;
    text->SetPosition(3, 4, 8.0f);
    text->GetRect(x, y, w, h, 8.0f);
    EXPECT_EQ((std::vector<int>{x, y, w, h}), (std::vector<int>{16, 24, 112, 128}));
    EXPECT_TRUE(text->HitEditArea(1.0f, 0.0f));
    EXPECT_FALSE(text->HitEditArea(0.9f, 0.0f));
    EXPECT_FALSE(text->HitEditArea(11.0f, 0.0f));
    EXPECT_FALSE(text->HitEditArea(5.0f, 14.0f));
    EXPECT_EQ(text->HitDragHandle(0, 0), 1);
    EXPECT_EQ(text->EditorRect(8.0f, 0.0f, 0.0f), CRect(33, 33, 111, 143));
}

// The end of an edit goes to the schematic window once, as notice 101 with both texts; every
// change on the way sends a new call id.
TEST_F(TextComponentTest, EditNoticeAndChanges)
{
    CNoticeFace face;
    engine.m_pSchematicWnd = &face;
    auto* text = MakeId<CInstText>(TypeId::Text);
    SinkAfter(text, 0, "out");
    text->OnEditorUpdate("a");
    text->OnEditorUpdate("ab");
    ASSERT_EQ(log.size(), 2u);
    EXPECT_NE(log[0], log[1]);
    text->OnEditEnd("", "ab", true, false);
    ASSERT_EQ(face.seen.size(), 1u);
    EXPECT_EQ(face.seen[0].id, UINT_PTR(kEditNotifyEditor));
    EXPECT_EQ(face.seen[0].inst, text);
    EXPECT_EQ(face.seen[0].oldText, "");
    EXPECT_EQ(face.seen[0].newText, "ab");
    EXPECT_EQ(face.seen[0].tab, 1);
    EXPECT_EQ(face.seen[0].click, 0);
    engine.m_pSchematicWnd = nullptr;
}

// Editor loads posted from another thread: a "Text" that still exists when they run loads the
// text; one deleted meanwhile is touched no more (AddressSanitizer watches its memory).
TEST_F(TextComponentTest, EditorLoadsPostedFromAnotherThreadSkipATextDeletedMeanwhile)
{
    auto* kept = MakeId<CInstText>(TypeId::Text);
    auto* gone = dynamic_cast<CInstText*>(sub->CreateInst(&engine, sub, TypeId::Text, 0, 0));
    ASSERT_NE(gone, nullptr);
    std::thread worker([&] {
        CGraphLockGuard hold;
        CStringArray texts;
        texts.Add(CString("late"));
        gone->SetTextFromArray(&texts);
        kept->SetTextFromArray(&texts);
    });
    worker.join();
    delete gone;
    EXPECT_EQ(RunPostedWork(), 2);
    EXPECT_EQ(std::string(kept->GetEditor().GetText()), "late");
}

// "Multi-line Edit" without a window: a trigger reads input 0 with a new call id and sends
// nothing; the output answers the text; the record is an archive string (a 300-character
// text takes the long length form).
TEST_F(TextComponentTest, MultiLineEditWithoutWindow)
{
    auto* edit = MakeId<CInstEditML>(TypeId::EditML);
    StringInto(edit, 0, "from the link");
    SinkAfter(edit, 0, "out");
    edit->L2R_TriggerId(5, 0);
    EXPECT_EQ(std::string(edit->GetText()), "from the link");
    EXPECT_TRUE(log.empty());
    EXPECT_EQ(std::string(edit->GetOutput(0)->R2L_GetString(engine.NewCallId(), nullptr)), "from the link");

    const std::string script = std::string(modeltest::PythonArchive()) + R"(
print(cstr(sys.argv[1].encode('latin-1')).hex())
)";
    for (const std::string& t : {std::string(300, 'z'), std::string("short"), std::string()}) {
        const std::vector<BYTE> record = modeltest::FromHex(zvtest::RunPython(script, {t}));
        auto* other = MakeId<CInstEditML>(TypeId::EditML);
        EXPECT_EQ(modeltest::Load(record, [&](CArchive& ar) { other->LoadBinData(ar, 1); }), 0);
        EXPECT_EQ(std::string(other->GetText()), t);
        EXPECT_EQ(zvtest::Hex(modeltest::Store([&](CArchive& ar) { other->SaveBinData(ar); })), zvtest::Hex(record));
    }
}

}  // namespace
}  // namespace graphicstest
