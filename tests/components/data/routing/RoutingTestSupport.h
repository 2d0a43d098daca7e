// The routing components made by the factory, linked as the schematic editor links them (the
// output for a new link asked of the component, both ends told), with probes that answer every
// value request and log every message reaching them.
#pragma once

#include <algorithm>

#include <string>
#include <vector>

#include "components/data/routing/BusCreate.h"
#include "components/data/routing/Multiplexer.h"
#include "components/data/routing/Selector.h"
#include "gui_base/MouseMsg.h"
#include "model/factory/TypeIds.h"
#include "tests/components/data/FlowTestSupport.h"

namespace routingtest {

using namespace flowtest;

// Answers every value request with a value of its own (never the neutral one), logs the other
// requests, and counts what it was asked.
class CAnswerAll : public CInstCustom {
public:
    using CInstCustom::CInstCustom;

    int m_requests = 0;
    std::vector<std::string> m_log;
    gdip::RectF m_area{1, 2, 3, 4};
    DWORD m_colour = 0xFF102030;
    float m_matrix[25] = {1};
    std::vector<float> m_floats{1.5f};
    std::vector<int> m_ints{7};
    std::vector<CString> m_strings{"s"};
    std::vector<gdip::Bitmap*> m_bitmaps;
    std::vector<CMem*> m_mems;
    char m_opaque[8] = {};  // stands for the objects this probe never makes (pens, fonts, ...)

    template <class T>
    T* Opaque() { return reinterpret_cast<T*>(m_opaque); }

    float R2L_GetFloat(int, short) override { ++m_requests; return 2.5f; }
    int R2L_GetInt(int, short) override { ++m_requests; return 9; }
    bool R2L_GetBoolean(int, short) override { ++m_requests; return true; }
    CString R2L_GetString(int, short, CInstCustom*) override { ++m_requests; return "text"; }
    std::vector<float>* R2L_GetFloatArray(int, short) override { ++m_requests; return &m_floats; }
    gdip::RectF* R2L_GetArea(int, short) override { ++m_requests; return &m_area; }
    DWORD* R2L_GetColor(int, short) override { ++m_requests; return &m_colour; }
    gdip::Pen* R2L_GetPen(int, float, short) override { ++m_requests; return Opaque<gdip::Pen>(); }
    CHeapCellArray* R2L_GetPointArray(int, short) override { ++m_requests; return Opaque<CHeapCellArray>(); }
    gdip::Font* R2L_GetFont(int, float, short) override { ++m_requests; return Opaque<gdip::Font>(); }
    CZVBitmap* R2L_GetZVBitmap(int, short) override { ++m_requests; return Opaque<CZVBitmap>(); }
    gdip::StringFormat* R2L_GetStringFormat(int, short) override { ++m_requests; return Opaque<gdip::StringFormat>(); }
    CValueArray* R2L_GetGraph(int, short) override { ++m_requests; return Opaque<CValueArray>(); }
    std::vector<gdip::Bitmap*>* R2L_GetBitmapArray(int, short) override { ++m_requests; return &m_bitmaps; }
    gdip::Bitmap* R2L_GetBitmap(int, short) override { ++m_requests; return Opaque<gdip::Bitmap>(); }
    std::vector<CString>* R2L_GetStringArray(int, short) override { ++m_requests; return &m_strings; }
    std::vector<int>* R2L_GetIntArray(int, short) override { ++m_requests; return &m_ints; }
    CMem* R2L_GetMem(int, short) override { ++m_requests; return Opaque<CMem>(); }
    std::vector<CMem*>* R2L_GetMemArray(int, short) override { ++m_requests; return &m_mems; }
    float* R2L_GetColourMatrix(int, short) override { ++m_requests; return m_matrix; }
    gdip::RectF* R2L_GetViewArea(int, short) override { ++m_requests; return &m_area; }
    bool R2L_GetWndArea(int, float* x, float*, float*, float*, short) override
    {
        ++m_requests;
        *x = 42.0f;
        return true;
    }
    float R2L_BusGetFloat(CString, int, short) override { ++m_requests; return 3.5f; }
    int R2L_BusGetInt(CString, int, short) override { ++m_requests; return 11; }
    CString R2L_BusGetString(CString name, int, short) override { ++m_requests; return "bus " + name; }
    gdip::RectF* R2L_BusGetArea(CString, int, short) override { ++m_requests; return &m_area; }
    DWORD* R2L_BusGetColor(CString, int, short) override { ++m_requests; return &m_colour; }
    gdip::Pen* R2L_BusGetPen(CString, int, float, short) override { ++m_requests; return Opaque<gdip::Pen>(); }
    std::vector<float>* R2L_BusGetFloatArray(CString, int, short) override { ++m_requests; return &m_floats; }
    std::vector<CString>* R2L_BusGetStringArray(CString, int, short) override { ++m_requests; return &m_strings; }
    float* R2L_BusGetColourMatrix(CString, int, short) override { ++m_requests; return m_matrix; }

    void R2L_Invalidate(int id, short) override { Log("invalidate", id); }
    void R2L_InvalidateRegion(int id, gdip::Region*, short) override { Log("region", id); }
    void R2L_SetCapture(int id, CLink*, short) override { Log("capture", id); }
    void R2L_ReleaseCapture(int id, short) override { Log("release", id); }
    void R2L_PresetChange(int id, CInstCustom*, short) override { Log("preset", id); }
    void R2L_BusAllocateOffsets(CString name, int id, int* cursor, short) override
    {
        *cursor += 16;
        Log("busalloc " + name.str(), id);
    }
    int R2L_BusCompile(CString name, int id, BYTE*, int, BYTE*, int*, short) override
    {
        Log("buscompile " + name.str(), id);
        return 5;
    }
    int R2L_BusGetOffset(CString, short) override { ++m_requests; return 0x2040; }
    void R2L_BusInitLane(CString name, int id, CSoundProcess*, int, short) override { Log("buslane " + name.str(), id); }
    void R2L_InitSound(CString name, int id, CCompileInstList*, short) override { Log("initsound " + name.str(), id); }

private:
    void Log(const std::string& what, int id)
    {
        ++m_requests;
        m_log.push_back(what + " " + std::to_string(id));
    }
};

// Logs the messages a View chain and the bus send reach it with, and their call ids.
class CMessageSink : public CInstCustom {
public:
    using CInstCustom::CInstCustom;

    std::vector<std::string> m_log;

    void L2R_Draw(int id, gdip::Graphics*, float, float, float, short, CInstCustom*, gdip::RectF*) override
    {
        Log("draw", id);
    }
    void L2R_MouseEvent(int id, CMouseMsg*, short) override { Log("mouse", id); }
    bool L2R_HitTest(int, int id, float, float, short) override
    {
        Log("hit", id);
        return true;
    }
    void L2R_GetGuiInsts(int id, CPtrArray*, short) override { Log("gui", id); }
    void L2R_GetWirelessOuts(int id, CPtrArray*, short) override { Log("wireless", id); }
    void L2R_MidiEvent(int id, int, int, int, int, short) override { Log("midi", id); }
    void L2R_ViewAreaChanged(int id, short) override { Log("viewarea", id); }
    bool L2R_AmIRunning(int id, short) override
    {
        Log("running", id);
        return true;
    }
    void L2R_BusTriggerId(CString name, int id, short) override { Log("bustrigger " + name.str(), id); }
    void L2R_BusGetCompileInsts(CString name, int id, CPtrArray*, short) override
    {
        Log("buscompileinsts " + name.str(), id);
    }
    void L2R_TriggerId(int id, short) override { Log("trigger", id); }
    void L2R_BusReLink(CString name, int id, short) override { Log("busrelink " + name.str(), id); }
    void L2R_BusOffsetChange(CInstCustom*, CString name, short) override { Log("busoffset " + name.str(), 0); }

private:
    void Log(const std::string& what, int id) { m_log.push_back(what + " " + std::to_string(id)); }
};

// Paints nothing; logs which components asked to be painted.
class CPaintLog : public CSchematicWndFace {
public:
    void PaintComponent(CInstCustom* component) override { painted.push_back(component); }
    std::vector<CInstCustom*> painted;
};

class RoutingFixture : public FlowFixture {
protected:
    RoutingFixture()
        : templateSymbol(MakeSymbol(963, {{CT_TEMPLATE, 0, 1}}, {{CT_TEMPLATE, 4, 1}})),
          typedSymbol(MakeSymbol(964, {{CT_FLOAT, 0, 1}, {CT_STRING, 0, 2}}, {{CT_FLOAT, 4, 1}, {CT_STRING, 4, 2}}))
    {
    }

    CInstMultiplexer* Mux(int x = 20, int y = 10) { return Make<CInstMultiplexer>(TypeId::Multiplexer, x, y); }
    CInstSelector* Sel(int x = 20, int y = 10) { return Make<CInstSelector>(TypeId::Selector, x, y); }
    CInstBusCreate* Bus(int x = 20, int y = 10) { return Make<CInstBusCreate>(TypeId::BusCreate, x, y); }

    template <class T>
    T* Add(const CSymbol* symbol)
    {
        auto* c = new T(&engine, module, symbol, 0, 0);
        Schematic().AddComponent(c);
        return c;
    }
    CAnswerAll* AnswerAll() { return Add<CAnswerAll>(templateSymbol.get()); }
    CMessageSink* MessageSink() { return Add<CMessageSink>(templateSymbol.get()); }
    // A component with Float and String inputs and outputs (pins 0 and 1).
    CRecorder* Typed() { return Add<CRecorder>(typedSymbol.get()); }

    // A link from output k of a to input m of b made as the schematic editor makes it: the
    // output asked of a for a new link, then the input, the output and the input told.
    CLink* Wire(CInstCustom* a, int k, CInstCustom* b, int m)
    {
        CConnOut* out = a->GetOutputForNewLink(k);
        CConnIn* in = b->GetInputForNewLink(m);
        if (!out || !in)
            return nullptr;
        CLink* link = new CLink(module);
        link->SetStartConnector(out);
        link->SetEndConnector(in);
        Schematic().AddLink(link);
        in->NotifyLinksChanged();
        out->NotifyLinksChanged();
        in->NotifyLinksChanged();
        return link;
    }

    // Sinks linked from outputs 0 .. count-1 of the Multiplexer, each through its spare.
    std::vector<CMessageSink*> RouteTo(CInstMultiplexer* mux, int count)
    {
        std::vector<CMessageSink*> sinks;
        for (int k = 0; k < count; ++k) {
            sinks.push_back(MessageSink());
            Wire(mux, k, sinks.back(), 0);
        }
        return sinks;
    }

    // An index source: a probe whose Float pin feeds the index input.
    CRecorder* IndexSource(CInstMultiplexer* mux, float value)
    {
        CRecorder* p = Feed(mux, 0, kFloatPin);
        p->m_floatAnswer = value;
        return p;
    }

    // Sources (answering everything) linked into data inputs 1 .. count of the Selector, each
    // through its spare.
    std::vector<CAnswerAll*> FeedSelector(CInstSelector* sel, int count)
    {
        std::vector<CAnswerAll*> sources;
        for (int k = 1; k <= count; ++k) {
            sources.push_back(AnswerAll());
            Wire(sources.back(), 0, sel, k);
        }
        return sources;
    }

    // An index source of the Selector: a probe whose Float pin feeds input 0.
    CRecorder* SelectorIndex(CInstSelector* sel, float value)
    {
        CRecorder* p = Probe();
        p->m_floatAnswer = value;
        Wire(p, kFloatPin, sel, 0);
        return p;
    }

    // A link taken out as the editor's delete takes it out: the fixture frees it at the end
    // unless it went back into the schematic (an undo), which then owns it again.
    void Detach(CLink* link)
    {
        link->Detach(true);
        if (std::find(m_detached.begin(), m_detached.end(), link) == m_detached.end())
            m_detached.push_back(link);
    }

    ~RoutingFixture() override
    {
        for (CLink* link : m_detached) {
            bool attached = false;
            for (int k = 0; k < Schematic().GetLinkCount(); ++k)
                attached = attached || Schematic().GetLink(k) == link;
            if (!attached)
                delete link;
        }
    }

    std::unique_ptr<CSymbol> templateSymbol;
    std::unique_ptr<CSymbol> typedSymbol;

private:
    std::vector<CLink*> m_detached;
};

}  // namespace routingtest
