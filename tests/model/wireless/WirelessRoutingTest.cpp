// Across a wireless pairing: what a receiver reads from several transmitters, how messages fan
// out over the receivers and requests over the transmitters, the GUI components a receiver
// reaches and their panel areas, the glyph, and the names of the three types.
#include <gtest/gtest.h>

#include "model/panels/GuiPanelRect.h"
#include "model/factory/TypeIds.h"
#include "platform/graphics/Graphics.h"
#include "gui_base/MouseMsg.h"
#include "tests/model/wireless/WirelessTestSupport.h"

using namespace modeltest;

namespace {

// A View-chain component that logs, into a log it shares with the others, what reaches it
// from either side, and answers with the test's values.
class CChainProbe : public CInstCustom, public CGuiPanelRect {
public:
    CChainProbe(CSynth* engine, CInstCustom* parent, const CSymbol* symbol, BYTE x, BYTE y)
        : CInstCustom(engine, parent, symbol, x, y)
    {
    }

    // Not owned. Log writes through it without a null check, so it has to be set before any call
    // reaches the probe; the fixture's Probe does that straight after placing the component.
    std::vector<std::string>* m_shared = nullptr;
    std::string m_name;
    // -1 stands for no answer and makes the transmitter go on to its next receiver.
    int m_cursor = -1;
    bool m_hit = false;
    // While false, R2L_GetWndArea leaves the caller's four values as they came in.
    bool m_wndAnswer = false;
    float m_wndValue = 0.0f;  // written into all four values when it answers
    gdip::RectF m_panel;
    bool m_inGuiList = true;
    // The engine's m_redrawFreeze as seen during the latest trigger; -1 until a trigger arrives,
    // or when the probe has no top level.
    int m_freezeAtTrigger = -1;

    void L2R_TriggerId(int id, short) override
    {
        // The id goes into the log entry so that a test can tell whether two probes were triggered
        // under the same call id.
        Log("trigger " + std::to_string(id));
        // Sampled during the call, because the freeze count is back at its old value once
        // Reevaluate returns.
        m_freezeAtTrigger = GetTopLevel() ? GetTopLevel()->m_redrawFreeze : -1;
    }
    void L2R_Draw(int, gdip::Graphics*, float, float, float, short, CInstCustom*, gdip::RectF*) override
    {
        Log("draw");
    }
    void L2R_MouseEvent(int, CMouseMsg*, short) override { Log("mouse"); }
    int L2R_GetMouseCursor(int, short, float, float) override
    {
        Log("cursor");
        return m_cursor;
    }
    bool L2R_HitTest(int, int, float, float, short) override
    {
        Log("hit");
        return m_hit;
    }
    // The probe's own address serves as a token: the test only compares it to see which sink
    // answered, and it must not be dereferenced as a rule.
    CParserRule* L2R_GetRule(int, short) override { return reinterpret_cast<CParserRule*>(this); }
    // CPtrArray stores untyped pointers and the probe has two bases, so the pointer is converted
    // to the CInstCustom part before it loses its type. With m_inGuiList off the probe stays out
    // of the list, as if the receiver fed no GUI component.
    void L2R_GetGuiInsts(int, CPtrArray* list, short) override
    {
        if (m_inGuiList)
            list->Add(static_cast<CInstCustom*>(this));
    }
    // Logged only so that a test can show, by an empty log, that the request never gets past the
    // transmitter.
    void L2R_GetWirelessOuts(int, CPtrArray*, short) override { Log("wirelessouts"); }
    bool R2L_GetWndArea(int, float* x, float* y, float* w, float* h, short) override
    {
        // The incoming x is logged before it can be overwritten, which shows what the receiver
        // handed to this transmitter: 9.0f gives "wnd 9".
        Log("wnd " + std::to_string(int(*x)));
        if (m_wndAnswer)
            *x = *y = *w = *h = m_wndValue;
        return m_wndAnswer;
    }
    void R2L_Invalidate(int, short) override { Log("invalidate"); }
    void R2L_SetCapture(int, CLink*, short) override { Log("capture"); }
    // Hands out the address of the member itself, so a test can recognise by pointer whose area
    // came back.
    gdip::RectF* R2L_GetViewArea(int, short) override { return &m_panel; }
    void GetPanelRect(gdip::RectF& rect) override { rect = m_panel; }

private:
    void Log(const std::string& what) { m_shared->push_back(m_name + " " + what); }
};

// Two View transmitters in module A, each fed by a source probe, and two receivers in A's
// sub-module B, each feeding a sink probe.
class WirelessRoutingTest : public WirelessFixture {
protected:
    // All four wireless components carry the label "v", so the relink pairs each transmitter with
    // both receivers: a message into t[0] reaches k1 and k2, and a request into r[0] reaches s1
    // and s2. The index order of creation is the order the expected logs rely on.
    WirelessRoutingTest()
    {
        a = AddModule();
        b = AddModule(a);
        for (int k = 0; k < 2; ++k) {
            t[k] = AddOut(a, "v", CT_VIEW);
            source[k] = Probe(a, "s" + std::to_string(k + 1));
            Wire(a, source[k], 0, t[k], 0);
            r[k] = AddIn(b, "v", CT_VIEW);
            sink[k] = Probe(b, "k" + std::to_string(k + 1));
            Wire(b, r[k], 0, sink[k], 0);
        }
        // Comes after the loop, when both transmitters and both receivers exist; the tests below
        // use these pairings without relinking.
        engine.RelinkWireless();
    }

    // The symbol has a View input as well as a View output, so the same class can stand in front
    // of a transmitter as a source or behind a receiver as a sink.
    CChainProbe* Probe(CInstModule* module, const std::string& name)
    {
        auto* probe = Place<CChainProbe>(module, viewSinkSymbol.get());
        probe->m_shared = &log;
        probe->m_name = name;
        return probe;
    }
    // The swap leaves the shared log empty, so each expectation sees just the calls made since the
    // previous take.
    std::vector<std::string> TakeLog()
    {
        std::vector<std::string> taken;
        taken.swap(log);
        return taken;
    }

    std::vector<std::string> log;
    CInstModule* a = nullptr;
    CInstModule* b = nullptr;
    CInstWirelessOut* t[2] = {};
    CInstWirelessIn* r[2] = {};
    CChainProbe* source[2] = {};
    CChainProbe* sink[2] = {};
};

using Strings = std::vector<std::string>;
using WirelessValueTest = WirelessFixture;

}  // namespace

TEST_F(WirelessValueTest, AReceiverSumsFloatsAndIntsJoinsStringsAndTakesTheFirstOfEverythingElse)
{
    CInstModule* a = AddModule();
    CInstWirelessOut* first = FloatTransmitter(a, "x", 1.5f);
    CInstWirelessOut* second = FloatTransmitter(a, "x", 2.0f);
    CInstWirelessIn* r = AddIn(AddModule(a), "x");
    engine.RelinkWireless();
    // Checked first and fatally, since the joined string below depends on this order.
    ASSERT_EQ(Transmitters(r), std::vector<CInstWirelessOut*>({first, second}));
    const int id = engine.NewCallId();
    EXPECT_EQ(r->R2L_GetFloat(id, 0), 3.5f);
    EXPECT_EQ(r->R2L_GetInt(id, 0), 3);  // each input converts (1 and 2), then the sum
    // FloatTransmitter formats with %g, so the texts are "1.5" and "2", joined without a
    // separator.
    EXPECT_EQ(r->R2L_GetString(id, 0, nullptr), "1.52");
    // Boolean is the first transmitter's alone, not an OR.
    CInstModule* m = AddModule();
    // The zero comes first on purpose: an OR over both would be true, while the first transmitter
    // alone gives false.
    CInstWirelessOut* zero = FloatTransmitter(m, "b", 0.0f);
    CInstWirelessOut* one = FloatTransmitter(m, "b", 1.0f);
    CInstWirelessIn* rb = AddIn(AddModule(m), "b");
    engine.RelinkWireless();
    ASSERT_EQ(Transmitters(rb), std::vector<CInstWirelessOut*>({zero, one}));
    EXPECT_FALSE(rb->R2L_GetBoolean(engine.NewCallId(), 0));
    // The sum 0 + 1 shows that the second transmitter is paired and read, so the false above is
    // not due to a lost pairing.
    EXPECT_FLOAT_EQ(rb->R2L_GetFloat(engine.NewCallId(), 0), 1.0f);

    // Integer sums saturate instead of wrapping.
    CInstModule* c = AddModule();
    auto* big1 = AddOut(c, "i", CT_INT);
    auto* big2 = AddOut(c, "i", CT_INT);
    for (CInstWirelessOut* big : {big1, big2}) {
        auto* source = Place<CValueSource>(c, floatSourceSymbol.get());
        // One value of 2.0e9 fits into an int, but two add up to 4.0e9, past the limit of
        // 2147483647. Only the Float is set; the Int inputs of the transmitters have to convert
        // it.
        source->m_float = 2.0e9f;
        Wire(c, source, 0, big, 0);
    }
    CInstWirelessIn* ri = AddIn(AddModule(c), "i", CT_INT);
    engine.RelinkWireless();
    EXPECT_EQ(ri->R2L_GetInt(engine.NewCallId(), 0), 2147483647);

    // Without transmitters: the neutral answers.
    CInstWirelessIn* alone = AddIn(Root(), "none");
    // No transmitter has the label "none" and no relink follows, so the receiver's list is empty
    // for each of these reads.
    EXPECT_EQ(alone->R2L_GetFloat(1, 0), 0.0f);
    EXPECT_EQ(alone->R2L_GetInt(1, 0), 0);
    EXPECT_EQ(alone->R2L_GetString(1, 0, nullptr), "");
    EXPECT_FALSE(alone->R2L_GetBoolean(1, 0));
    // The answer for an area is a null pointer, so a caller has to test it before reading.
    EXPECT_EQ(alone->R2L_GetArea(1, 0), nullptr);
    EXPECT_EQ(alone->R2L_BusGetString("e", 1, 0), "");
}

TEST_F(WirelessValueTest, StringsJoinInTheOrderTheTransmittersWereAdded)
{
    auto stringSource = MakeSymbol(964, {}, {{CT_STRING, 4, 0}});
    CInstModule* a = AddModule();
    CInstModule* b = AddModule(a);
    CInstWirelessIn* r = AddIn(b, "s", CT_STRING);
    std::vector<CInstWirelessOut*> ts;
    for (const char* text : {"one", "two", "three"}) {
        CInstWirelessOut* t = AddOut(a, "s", CT_STRING);
        auto* source = Place<CValueSource>(a, stringSource.get());
        source->m_string = text;
        Wire(a, source, 0, t, 0);
        ts.push_back(t);
    }
    // Added last to first.
    for (int k = 2; k >= 0; --k)
        ASSERT_TRUE(r->AddTransmitter(ts[size_t(k)]));
    // The transmitters were created as one, two, three but added as three, two, one. Pairing by
    // hand instead of relinking leaves the order of the AddTransmitter calls as the only thing
    // that can decide the result.
    EXPECT_EQ(r->R2L_GetString(engine.NewCallId(), 0, nullptr), "threetwoone");
    // AddTransmitter was called on the receiver alone, yet the transmitter counts it too: the
    // pairing is recorded on both sides.
    EXPECT_EQ(ts[0]->GetReceiverCount(), 1);
}

TEST_F(WirelessRoutingTest, NotificationsFanOutOverTheReceivers)
{
    const int id = engine.NewCallId();
    t[0]->L2R_TriggerId(id, 0);
    EXPECT_EQ(TakeLog(), Strings({"k1 trigger " + std::to_string(id), "k2 trigger " + std::to_string(id)}));
    t[0]->L2R_Draw(id, nullptr, 0, 0, 1, 0, nullptr, nullptr);
    EXPECT_EQ(TakeLog(), Strings({"k1 draw", "k2 draw"}));
    CMouseMsg msg;
    t[0]->L2R_MouseEvent(id, &msg, 0);
    // Mouse events run from the last receiver to the first, the reverse of triggers and drawing.
    EXPECT_EQ(TakeLog(), Strings({"k2 mouse", "k1 mouse"}));

    // Cursor: last receiver first, the first answer other than -1.
    sink[0]->m_cursor = 3;
    // k2 is asked first and still answers -1, so the search continues to k1, which gives 3.
    EXPECT_EQ(t[0]->L2R_GetMouseCursor(id, 0, 1, 1), 3);
    EXPECT_EQ(TakeLog(), Strings({"k2 cursor", "k1 cursor"}));
    sink[1]->m_cursor = 7;
    // k2 now answers 7 and ends the search; k1 would still say 3 but is not asked.
    EXPECT_EQ(t[0]->L2R_GetMouseCursor(id, 0, 1, 1), 7);
    EXPECT_EQ(TakeLog(), Strings({"k2 cursor"}));

    // Hit test: in order, true at the first true.
    EXPECT_FALSE(t[0]->L2R_HitTest(0, id, 1, 1, 0));
    EXPECT_EQ(TakeLog(), Strings({"k1 hit", "k2 hit"}));
    sink[0]->m_hit = true;
    EXPECT_TRUE(t[0]->L2R_HitTest(0, id, 1, 1, 0));
    EXPECT_EQ(TakeLog(), Strings({"k1 hit"}));

    // Both sinks would return a rule, and the one behind the first receiver wins.
    EXPECT_EQ(t[0]->L2R_GetRule(id, 0), reinterpret_cast<CParserRule*>(sink[0]));

    // The transmitter answers L2R_GetWirelessOuts itself, once per call id.
    CPtrArray outs;
    t[0]->L2R_GetWirelessOuts(id, &outs, 0);
    t[0]->L2R_GetWirelessOuts(id, &outs, 0);
    t[1]->L2R_GetWirelessOuts(id, &outs, 0);
    // Three calls leave two entries: the repeat on t[0] with the same id adds nothing, while t[1]
    // keeps its own record of the id and still adds itself.
    EXPECT_EQ(outs.Vector(), std::vector<void*>({t[0], t[1]}));
    EXPECT_TRUE(TakeLog().empty());

    // Reevaluate: one new call id to every receiver, inside a redraw freeze.
    const int before = engine.m_redrawFreeze;
    t[1]->Reevaluate();
    const Strings got = TakeLog();
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0].substr(0, 10), "k1 trigger");
    // Dropping the three characters "k1 " or "k2 " leaves "trigger" and the id, so equality means
    // that both sinks got the same call id.
    EXPECT_EQ(got[0].substr(3), got[1].substr(3));
    // The count is one higher while the triggers run and must be back at its starting value
    // afterwards, or redrawing would stay frozen.
    EXPECT_EQ(sink[0]->m_freezeAtTrigger, before + 1);
    EXPECT_EQ(engine.m_redrawFreeze, before);
    r[0]->Reevaluate();
    // A receiver reevaluates only what it feeds itself, so k1 alone is triggered.
    EXPECT_EQ(TakeLog().size(), 1u);
}

TEST_F(WirelessRoutingTest, RequestsGoToEveryTransmitterOrToTheFirst)
{
    const int id = engine.NewCallId();
    r[0]->R2L_Invalidate(id, 0);
    r[0]->R2L_SetCapture(id, nullptr, 0);
    // A request visits both transmitters before the next request starts, in pairing order.
    EXPECT_EQ(TakeLog(), Strings({"s1 invalidate", "s2 invalidate", "s1 capture", "s2 capture"}));
    source[0]->m_panel = gdip::RectF(1, 2, 3, 4);
    // Compared by address: the receiver passes on the first transmitter's own rectangle, not a
    // copy.
    EXPECT_EQ(r[0]->R2L_GetViewArea(id, 0), &source[0]->m_panel);

    // Window area: each transmitter starts from the caller's values; only the last counts.
    struct Case {
        bool first, last;
        bool answer;
        float value;
    };
    const Case cases[] = {
        {true, false, false, 9}, {false, true, true, 2}, {true, true, true, 2}, {false, false, false, 9}};
    // In the first case s1 answers with 1 and s2 declines, so the result is false and the caller
    // keeps its 9s; s1's answer is lost. In the third both answer and the 2 from s2 stands.
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.first) + std::to_string(c.last));
        source[0]->m_wndAnswer = c.first;
        source[0]->m_wndValue = 1;
        source[1]->m_wndAnswer = c.last;
        source[1]->m_wndValue = 2;
        float x = 9, y = 9, w = 9, h = 9;
        EXPECT_EQ(r[0]->R2L_GetWndArea(id, &x, &y, &w, &h, 0), c.answer);
        EXPECT_EQ(x, c.value);
        EXPECT_EQ(h, c.value);
        // s2 is handed 9 even when s1 has just answered 1, so one transmitter's result does not
        // leak into the next one's input.
        EXPECT_EQ(TakeLog(), Strings({"s1 wnd 9", "s2 wnd 9"}));
    }
}

TEST_F(WirelessRoutingTest, AReceiverFindsTheGuiComponentsItFeedsAndTheirPanelArea)
{
    sink[0]->m_panel = gdip::RectF(1, 2, 3, 4);
    // Despite its name, the method is given a GUI component here and tells whether this receiver
    // feeds it: sink[0] hangs behind r[0], sink[1] behind r[1].
    EXPECT_TRUE(r[0]->HasTransmitter(sink[0]));
    EXPECT_FALSE(r[0]->HasTransmitter(sink[1]));
    EXPECT_FALSE(r[0]->HasTransmitter(nullptr));
    // A second panel behind the same receiver: the union of both.
    CChainProbe* more = Probe(b, "k3");
    more->m_panel = gdip::RectF(5, 1, 1, 1);
    // The new link needs no wireless relink: the receiver finds GUI components along its links
    // when asked, and the pairings are unchanged.
    Wire(b, r[0], 0, more, 0);
    std::vector<gdip::RectF> areas;
    r[0]->GetTransmitterAreas(areas);
    ASSERT_EQ(areas.size(), 2u);
    EXPECT_TRUE(areas[1].Equals(gdip::RectF(5, 1, 1, 1)));
    // The first panel spans x 1 to 4 and y 2 to 6, the second x 5 to 6 and y 1 to 2. Together they
    // span 1 to 6 both ways, hence a width and height of 5.
    EXPECT_TRUE(r[0]->GetTransmitterArea().Equals(gdip::RectF(1, 1, 5, 5)));
    // Nothing collected: an empty area.
    sink[1]->m_inGuiList = false;
    EXPECT_TRUE(r[1]->GetTransmitterArea().Equals(gdip::RectF()));
}

TEST_F(WirelessValueTest, TheGlyphIsGreenWhilePairedAndGreyOtherwise)
{
    CInstModule* a = AddModule();
    CInstWirelessOut* t = AddOut(a, "x");
    CInstWirelessIn* r = AddIn(AddModule(a), "x");
    t->SetPosition(1, 1, 1.0f);
    r->SetPosition(1, 1, 1.0f);
    // At 20 pixels per grid unit, grid position (1, 1) lies at pixel (20, 20). Draw works that out
    // from the position while DrawSnapped is given the pixels, so both put the dots in the same
    // place.
    const float s = 20.0f;
    // The dots' centres: (x + 5.725 s, y + s) for the transmitter, (x + 1.275 s, y + s) for
    // the receiver, x = y = 20 pixels.
    auto dotColour = [&](CInstCustom* c, float dotX, bool snapped) {
        gdip::Bitmap image(200, 60);
        gdip::Graphics graphics(&image);
        if (snapped)
            c->DrawSnapped(&graphics, 20, 20, s);
        else
            c->Draw(&graphics, s, 0, 0);
        // The value is packed as alpha, red, green, blue: 0xff8c8c8c is an opaque grey, 0xff96ff96
        // an opaque light green.
        gdip::Color colour;
        image.GetPixel(int(20 + dotX * s), int(20 + s), &colour);
        return colour.GetValue();
    };
    // Each pass has to begin unpaired for its grey checks; the unlink at the end of the first pass
    // restores that for the second.
    for (bool snapped : {false, true}) {
        SCOPED_TRACE(snapped);
        EXPECT_EQ(dotColour(t, 5.725f, snapped), 0xff8c8c8cu);
        EXPECT_EQ(dotColour(r, 1.275f, snapped), 0xff8c8c8cu);
        engine.RelinkWireless();
        EXPECT_EQ(dotColour(t, 5.725f, snapped), 0xff96ff96u);
        EXPECT_EQ(dotColour(r, 1.275f, snapped), 0xff96ff96u);
        engine.UnlinkWireless();
    }
}

TEST_F(WirelessValueTest, NamesDescriptionsAndTheBoundaryTests)
{
    CInstModule* a = AddModule();
    struct Case {
        CInstCustom* component;
        const char* name;
        const char* description;
    };
    const Case cases[] = {
        {AddOut(a, "", CT_TEMPLATE), "Wireless Output",
         "Wireless link output connector. This automatically creates a wireless link between itself and matching "
         "wirelss inputs below it in the module hierarchy"},
        {AddOut(a, "", CT_TEMPLATE, TypeId::ModuleWirelessOut), "Module Wireless Output",
         "Makes the parent module into a wireless transmitter. This automatically creates a wireless link between "
         "the parent module and matching wirelss inputs below the parent module it in the module hierarchy"},
        {AddIn(a, "", CT_TEMPLATE), "Wireless Input",
         "Wireless link input connector. This automatically creates a wireless link between itself and matching "
         "wirelss outputs above it in the module hierarchy"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.component->GetName(), c.name);
        EXPECT_EQ(c.component->GetDescription(), c.description);
        // The single input is what marks a transmitter in this table; a receiver has a single
        // output instead. The module variant has to pass the same boundary tests as the plain
        // transmitter.
        const bool transmitter = c.component->GetInputCount() == 1;
        EXPECT_EQ(c.component->IsWirelessOutput(), transmitter);
        EXPECT_EQ(c.component->IsModuleOutput(0), transmitter);
        EXPECT_EQ(c.component->IsWirelessInput(), !transmitter);
        EXPECT_EQ(c.component->IsModuleInput(0), !transmitter);
        // Together with the input count above, this fixes the other side at zero: a transmitter
        // has no output and a receiver no input.
        EXPECT_EQ(c.component->GetInputCount() + c.component->GetOutputCount(), 1);
    }
}
