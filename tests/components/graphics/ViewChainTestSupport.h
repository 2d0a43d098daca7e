// A design for the View-chain and value-component tests: a module with a Module GUI made by
// the factory, the family's components made by the factory from the catalog's ids, small
// sources of Areas, Pens and Colours, chain probes that log what reaches them into one shared
// log, chain roots that answer the requests coming back up, and trigger sinks.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "components/graphics/InstDrawBase.h"
#include "model/factory/TypeIds.h"
#include "platform/graphics/Graphics.h"
#include "tests/model/panels/ModuleGuiTestSupport.h"

namespace graphicstest {

using modeltest::MakeSymbol;

// Colours the drawing tests paint and probe for (ARGB).
const DWORD kRed = 0xFFFF0000;
const DWORD kBlue = 0xFF0000FF;
const DWORD kEmpty = 0x00000000;

// One log shared by several components, so that the order of visits shows.
using Log = std::vector<std::string>;

inline std::string Num(float v)
{
    return FormatString("%g", double(v)).str();
}

// Answers R2L_GetArea with its Area (null while m_none is set) and counts the requests.
class CAreaSource : public CInstCustom {
public:
    using CInstCustom::CInstCustom;
    gdip::RectF m_area{0, 0, 0, 0};
    bool m_none = false;
    int m_requests = 0;
    gdip::RectF* R2L_GetArea(int, short) override
    {
        ++m_requests;
        return m_none ? nullptr : &m_area;
    }
};

// Answers R2L_GetPen with a solid pen of its colour, m_width pixels wide whatever the scale,
// and keeps the scale it was asked with.
class CPenSource : public CInstCustom {
public:
    using CInstCustom::CInstCustom;
    gdip::Pen m_pen{gdip::Color(0xFFFF0000), 3.0f};
    std::vector<float> m_scales;
    gdip::Pen* R2L_GetPen(int, float scale, short) override
    {
        m_scales.push_back(scale);
        return &m_pen;
    }
};

// Answers R2L_GetColor with its ARGB word (null while m_none is set).
class CColourSource : public CInstCustom {
public:
    using CInstCustom::CInstCustom;
    DWORD m_colour = 0;
    bool m_none = false;
    DWORD* R2L_GetColor(int, short) override { return m_none ? nullptr : &m_colour; }
};

// A chain member further on (View input 0, View output 0): logs "<name> <message> ..." with
// the arguments that reached it, and answers as the test sets.
class CChainProbe : public CInstCustom {
public:
    using CInstCustom::CInstCustom;
    std::string m_name;
    Log* m_log = nullptr;
    bool m_take = false;   // sets the handled byte of a mouse message
    bool m_hit = false;
    int m_cursor = -1;

    void Note(const std::string& text) { m_log->push_back(m_name + " " + text); }
    void L2R_Draw(int callId, gdip::Graphics* graphics, float offsetX, float offsetY, float scale, short,
                  CInstCustom* context, gdip::RectF* clip) override
    {
        Note("draw " + std::to_string(callId) + " " + Num(offsetX) + " " + Num(offsetY) + " " + Num(scale) +
             (context ? " context" : "") + (clip ? " clip" : ""));
    }
    void L2R_MouseEvent(int callId, CMouseMsg* msg, short) override
    {
        Note("mouse " + std::to_string(callId));
        if (m_take)
            msg->m_bHandled = 1;
    }
    bool L2R_HitTest(int flag, int callId, float x, float y, short) override
    {
        Note("hit " + std::to_string(flag) + " " + Num(x) + " " + Num(y));
        return m_hit;
    }
    int L2R_GetMouseCursor(int callId, short, float x, float y) override
    {
        Note("cursor " + Num(x) + " " + Num(y));
        return m_cursor;
    }
    void L2R_GetGuiInsts(int callId, CPtrArray* list, short) override
    {
        Note("guis");
        list->Add(this);
    }
    void L2R_GetWirelessOuts(int callId, CPtrArray* list, short) override { Note("wireless"); }
    void L2R_ViewAreaChanged(int callId, short) override { Note("viewchanged " + std::to_string(callId)); }
};

// The start of a chain (View output 0): logs the requests coming back up and answers the
// window-area request by writing m_answerArea over the values when m_answer is set (it
// scribbles over them otherwise, so that a caller that does not put them back shows).
class CChainRoot : public CInstCustom {
public:
    using CInstCustom::CInstCustom;
    std::string m_name;
    Log* m_log = nullptr;
    bool m_answer = false;
    float m_answerArea[4] = {0, 0, 0, 0};
    gdip::RectF m_viewArea{0, 0, 0, 0};

    void Note(const std::string& text) { m_log->push_back(m_name + " " + text); }
    void R2L_SetCapture(int callId, CLink*, short) override { Note("capture"); }
    void R2L_ReleaseCapture(int callId, short) override { Note("release"); }
    void R2L_Invalidate(int callId, short) override { Note("invalidate " + std::to_string(callId)); }
    void R2L_InvalidateRegion(int callId, gdip::Region* region, short) override
    {
        Note(std::string("region ") + (region ? "given" : "null"));
    }
    gdip::RectF* R2L_GetViewArea(int, short) override { return &m_viewArea; }
    bool R2L_GetWndArea(int, float* x, float* y, float* width, float* height, short) override
    {
        Note("wndarea " + Num(*x) + " " + Num(*y) + " " + Num(*width) + " " + Num(*height));
        float* v[4] = {x, y, width, height};
        for (int k = 0; k < 4; ++k)
            *v[k] = m_answer ? m_answerArea[k] : -99.0f;
        return m_answer;
    }
};

// Logs every trigger that reaches any input: "<name> <input> <call id>".
class CTriggerSink : public CInstCustom {
public:
    using CInstCustom::CInstCustom;
    std::string m_name;
    Log* m_log = nullptr;
    void L2R_TriggerId(int callId, short i) override
    {
        m_log->push_back(m_name + " " + std::to_string(i) + " " + std::to_string(callId));
    }
};

class ViewChainFixture : public modeltest::ModuleGuiFixture {
protected:
    ViewChainFixture()
        : areaSymbol(MakeSymbol(980, {}, {{CT_AREA, 4, 0}})),
          penSymbol(MakeSymbol(981, {}, {{CT_PEN, 4, 0}})),
          colourSymbol(MakeSymbol(982, {}, {{CT_COLOUR, 4, 0}})),
          rootSymbol(MakeSymbol(983, {}, {{CT_VIEW, 4, 0}})),
          sinkSymbol(MakeSymbol(984, {{CT_TRIGGER, 0, 0}}, {})),
          intSymbol(MakeSymbol(985, {}, {{CT_INT, 4, 0}}))
    {
        sub = AddModule();
    }

    // A component of the id made by the factory in the module under test.
    template <class C = CInstCustom>
    C* MakeId(int typeId)
    {
        CInstCustom* c = sub->CreateInst(&engine, sub, typeId, 0, 0);
        EXPECT_NE(c, nullptr) << "type id " << typeId;
        sub->GetSchematic()->AddComponent(c);
        return static_cast<C*>(c);
    }
    CAreaSource* AreaInto(CInstCustom* target, int k, gdip::RectF area)
    {
        auto* source = Place<CAreaSource>(sub, areaSymbol.get());
        source->m_area = area;
        Wire(sub, source, 0, target, k);
        return source;
    }
    CPenSource* PenInto(CInstCustom* target, int k, DWORD argb, float width = 3.0f)
    {
        auto* source = Place<CPenSource>(sub, penSymbol.get());
        source->m_pen.SetColor(gdip::Color(argb));
        source->m_pen.SetWidth(width);
        Wire(sub, source, 0, target, k);
        return source;
    }
    CColourSource* ColourInto(CInstCustom* target, int k, DWORD argb)
    {
        auto* source = Place<CColourSource>(sub, colourSymbol.get());
        source->m_colour = argb;
        Wire(sub, source, 0, target, k);
        return source;
    }
    modeltest::CValueSource* FloatInto(CInstCustom* target, int k, float value)
    {
        auto* source = Place<modeltest::CValueSource>(sub, floatSourceSymbol.get());
        source->m_float = value;
        Wire(sub, source, 0, target, k);
        return source;
    }
    modeltest::CValueSource* IntInto(CInstCustom* target, int k, int value)
    {
        auto* source = Place<modeltest::CValueSource>(sub, intSymbol.get());
        source->m_int = value;
        Wire(sub, source, 0, target, k);
        return source;
    }
    CChainProbe* ProbeAfter(CInstCustom* from, const char* name, int output = 0)
    {
        auto* probe = Place<CChainProbe>(sub, viewSinkSymbol.get());
        probe->m_name = name;
        probe->m_log = &log;
        Wire(sub, from, output, probe, 0);
        return probe;
    }
    CChainRoot* RootBefore(CInstCustom* to, const char* name)
    {
        auto* root = Place<CChainRoot>(sub, rootSymbol.get());
        root->m_name = name;
        root->m_log = &log;
        Wire(sub, root, 0, to, 0);
        return root;
    }
    CTriggerSink* SinkAfter(CInstCustom* from, int output, const char* name)
    {
        auto* sink = Place<CTriggerSink>(sub, sinkSymbol.get());
        sink->m_name = name;
        sink->m_log = &log;
        Wire(sub, from, output, sink, 0);
        return sink;
    }
    // A Module GUI in the module with a view of width by height squares at (0, 0).
    CInstModuleGui* Gui(float width, float height)
    {
        CInstModuleGui* gui = AddGui(sub);
        gui->SetBodySizeValue(int(width) + 4, int(height) + 2);
        gui->SetView(0, 0, width, height);
        return gui;
    }

    std::unique_ptr<CSymbol> areaSymbol;
    std::unique_ptr<CSymbol> penSymbol;
    std::unique_ptr<CSymbol> colourSymbol;
    std::unique_ptr<CSymbol> rootSymbol;
    std::unique_ptr<CSymbol> sinkSymbol;
    std::unique_ptr<CSymbol> intSymbol;
    CInstModule* sub = nullptr;
    Log log;
};

// For the panel benchmarks: an engine with a module holding a Module GUI whose panel shows
// 100 by 75 squares (800 by 600 pixels at scale 8), and helpers that add components and links.
struct BenchPanel {
    CSynth engine;
    CInstModule* module = nullptr;
    CInstModuleGui* gui = nullptr;

    BenchPanel()
    {
        CInstModule* root = engine.m_pRootModule;
        module = static_cast<CInstModule*>(root->CreateInst(&engine, root, TypeId::Module, 0, 0));
        root->GetSchematic()->AddComponent(module);
        gui = static_cast<CInstModuleGui*>(Add(module->CreateInst(&engine, module, TypeId::ModuleGui, 0, 0)));
        gui->SetBodySizeValue(104, 77);
        gui->SetView(0, 0, 100, 75);
    }
    CInstCustom* Add(CInstCustom* c)
    {
        module->GetSchematic()->AddComponent(c);
        return c;
    }
    void Wire(CInstCustom* a, int k, CInstCustom* b, int m)
    {
        CLink* link = new CLink(module);
        link->SetStartConnector(a->GetOutput(k));
        link->SetEndConnector(b->GetInput(m));
        module->GetSchematic()->AddLink(link);
    }
};

// Whether a pixel holds the colour, each channel within tolerance (edges of smoothed lines
// blend; the centre of a 3-pixel line is covered fully).
inline ::testing::AssertionResult PixelIs(gdip::Bitmap* image, int x, int y, DWORD argb, int tolerance = 2)
{
    gdip::Color c;
    image->GetPixel(x, y, &c);
    const DWORD got = c.GetValue();
    for (int shift = 0; shift < 32; shift += 8) {
        const int a = int((got >> shift) & 0xFF), b = int((argb >> shift) & 0xFF);
        if (a - b > tolerance || b - a > tolerance)
            return ::testing::AssertionFailure()
                   << "pixel (" << x << ", " << y << ") is " << FormatString("%08X", got).str() << ", expected "
                   << FormatString("%08X", argb).str();
    }
    return ::testing::AssertionSuccess();
}

}  // namespace graphicstest
