// The preset components made by the factory in a module of the test's engine, fed by probes
// (a probe answers the Float, String or Boolean the test sets and sends triggers from any
// output) and watched by a log of the preset messages and by components that react to every
// trigger with a compile and a redraw request, as a busy schematic does.
#pragma once

#include <algorithm>
#include <string>
#include <vector>

#include "components/stream/presets/InstPresetManager.h"
#include "components/stream/presets/InstVstParameters.h"
#include "components/stream/presets/PresetLinks.h"
#include "model/factory/TypeIds.h"
#include "tests/model/ModelTestSupport.h"

namespace presettest {

using namespace modeltest;

// Probe output pins by value type (an Int input reads the Float pin truncated).
enum : int { kFloatPin = 0, kStringPin = 1, kBoolPin = 2 };

// Logs the preset messages reaching its Preset input, in order.
class CPresetLog : public CInstCustom {
public:
    using CInstCustom::CInstCustom;

    std::vector<std::string> m_log;

    void L2R_GetPresetInsts(CPtrArray*, short) override { m_log.push_back("collect"); }
    void L2R_SetNProgs(int count, short) override { m_log.push_back("nprogs " + std::to_string(count)); }
    void L2R_SetCurrentProg(int program, short) override { m_log.push_back("prog " + std::to_string(program)); }
    void L2R_SavePresets(CPresetWriter*, short) override { m_log.push_back("text"); }
    void L2R_SaveCurrentProg(short) override { m_log.push_back("save"); }
    void L2R_SetLock(int lock, short) override { m_log.push_back("lock " + std::to_string(lock)); }
    // Whether the engine was silenced when a message came (read by the tests of the flag).
    bool SilencedNow() { return GetTopLevel() && GetTopLevel()->IsSilenced(); }
};

// Asks its engine for a compile and a redraw of itself at every trigger, as the components
// behind a member would (a value that relinks, a display that repaints).
class CBusyReactor : public CInstCustom {
public:
    using CInstCustom::CInstCustom;
    int m_triggers = 0;
    void L2R_TriggerId(int, short) override
    {
        ++m_triggers;
        if (CSynth* engine = GetTopLevel()) {
            engine->Compile(false);
            engine->Recompile(true, false, false);
            engine->RequestRedraw(this, false, 0, 0, 0, 0, false);
        }
    }
};

class PresetFixture : public ModuleFixture {
protected:
    PresetFixture()
        : probeSymbol(MakeSymbol(970, {{CT_FLOAT, 0, 1}}, {{CT_FLOAT, 4, 1}, {CT_STRING, 4, 2}, {CT_BOOLEAN, 4, 3}})),
          presetInSymbol(MakeSymbol(971, {{CT_PRESET, 0, 1}}, {})),
          anyInSymbol(MakeSymbol(972, {{CT_FLOAT, 0, 1}}, {}))
    {
        engine.m_pCurrentModule = module;
    }

    // A component of the type id made by the factory in the module (the top one unless given).
    template <class T>
    T* Make(int typeId, CInstModule* in = nullptr, int x = 2, int y = 3)
    {
        CInstModule* parent = in ? in : module;
        CInstCustom* c = parent->CreateInst(&engine, parent, typeId, x, y);
        EXPECT_NE(c, nullptr) << "type " << typeId;
        if (c)
            parent->GetSchematic()->AddComponent(c);
        T* typed = dynamic_cast<T*>(c);
        EXPECT_NE(typed, nullptr) << "type " << typeId;
        return typed;
    }
    CInstPresetManager* Manager(CInstModule* in = nullptr) { return Make<CInstPresetManager>(TypeId::PresetManager, in); }
    CInstVstParameter* Param(CInstModule* in = nullptr) { return Make<CInstVstParameter>(TypeId::VstParameter, in); }
    CInstVstParameterArray* ParamArray(CInstModule* in = nullptr)
    {
        return Make<CInstVstParameterArray>(TypeId::VstParameterArray, in);
    }
    // A sub-module of the given module (the top one unless given).
    CInstModule* SubModule(CInstModule* in = nullptr)
    {
        return Make<CInstModule>(TypeId::Module, in, 30, 30);
    }

    template <class T>
    T* AddOwn(const CSymbol* symbol, CInstModule* in = nullptr)
    {
        CInstModule* parent = in ? in : module;
        auto* c = new T(&engine, parent, symbol, 0, 0);
        parent->GetSchematic()->AddComponent(c);
        return c;
    }
    // A probe sends nothing when it is linked: each test fires it when it means to.
    CRecorder* Probe(CInstModule* in = nullptr)
    {
        CRecorder* p = AddOwn<CRecorder>(probeSymbol.get(), in);
        p->m_triggerOnLink = false;
        return p;
    }
    // Triggers that reached the probe (its log also holds the link notices).
    static int Triggers(const CRecorder* p)
    {
        return int(std::count_if(p->m_log.begin(), p->m_log.end(),
                                 [](const std::string& e) { return e.rfind("trigger", 0) == 0; }));
    }
    CPresetLog* Log(CInstModule* in = nullptr) { return AddOwn<CPresetLog>(presetInSymbol.get(), in); }
    CBusyReactor* Reactor() { return AddOwn<CBusyReactor>(anyInSymbol.get()); }

    // A link from output k of a to input m of b made as the schematic editor makes it (the
    // connectors asked for a new link, both ends told), inside the module holding a.
    CLink* Wire(CInstCustom* a, int k, CInstCustom* b, int m)
    {
        CConnOut* out = a->GetOutputForNewLink(k);
        CConnIn* in = b->GetInputForNewLink(m);
        EXPECT_TRUE(out && in);
        if (!out || !in)
            return nullptr;
        CInstModule* parent = ModuleOf(a->GetParent());
        CLink* link = new CLink(parent);
        link->SetStartConnector(out);
        link->SetEndConnector(in);
        parent->GetSchematic()->AddLink(link);
        in->NotifyLinksChanged();
        out->NotifyLinksChanged();
        return link;
    }

    // A probe whose pin feeds input m of c. Linked quietly: the input is not told, so that c
    // does not take the probe's first answer as a trigger of its own (as a new link would
    // make it); each test fires the probe when it means to.
    CRecorder* Feed(CInstCustom* c, int m, int pin = kFloatPin)
    {
        CInstModule* parent = ModuleOf(c->GetParent());
        CRecorder* p = Probe(parent);
        CLink* link = new CLink(parent);
        link->SetStartConnector(p->GetOutput(pin));
        link->SetEndConnector(c->GetInput(m));
        parent->GetSchematic()->AddLink(link);
        return p;
    }

    // A trigger from the probe's pin with a fresh id; answers the id.
    int Fire(CRecorder* p, int pin = kFloatPin)
    {
        const int id = engine.NewCallId();
        p->GetOutput(pin)->SendTrigger(id);
        return id;
    }
    // The probe's Float (Int inputs read it truncated), String or Boolean set, then fired.
    int Send(CRecorder* p, float value)
    {
        p->m_floatAnswer = value;
        return Fire(p, kFloatPin);
    }
    int SendText(CRecorder* p, const char* text)
    {
        p->m_stringAnswer = text;
        return Fire(p, kStringPin);
    }
    int SendFlag(CRecorder* p, bool value)
    {
        p->m_boolAnswer = value;
        return Fire(p, kBoolPin);
    }

    static std::string Text(CInstCustom* c, int output)
    {
        return std::string(c->R2L_GetString(c->NewCallId(), short(output), nullptr));
    }

    std::unique_ptr<CSymbol> probeSymbol;
    std::unique_ptr<CSymbol> presetInSymbol;
    std::unique_ptr<CSymbol> anyInSymbol;
};

}  // namespace presettest
