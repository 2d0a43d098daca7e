// A design of two levels for the module tests: a top module (no parent) holding a sub-module
// made by the factory (type id 1), whose pins are made by its own factory from the catalog's
// pin ids, with components on both sides and helpers that link them as an edit does (the
// ends are told that their links changed).
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "model/factory/TypeIds.h"
#include "model/module/ModulePins.h"
#include "tests/model/ProtocolTestSupport.h"

namespace modeltest {

// Symbol ids of the test's own symbols (outside the catalog's range).
constexpr int kPolySymbolId = 901;
constexpr int kStreamSymbolId = 902;
constexpr int kRefSymbolId = 903;
constexpr int kStringSymbolId = 904;

// A component that logs the type and stream waves reaching it and answers them as a generic
// Stream component of its symbol does.
class CTypeProbe : public CRecorder {
public:
    using CRecorder::CRecorder;

    std::vector<std::pair<int, int>> m_setTypes;  // (call id, type) of R2L_SetInOutType
    int m_typeWaves = 0;                          // L2R_InOutTypeChanged received

    void R2L_SetInOutType(int callId, int type, short i) override
    {
        m_setTypes.emplace_back(callId, type);
        CRecorder::R2L_SetInOutType(callId, type, i);
    }
    void L2R_InOutTypeChanged(int callId, short i) override
    {
        ++m_typeWaves;
        CRecorder::L2R_InOutTypeChanged(callId, i);
    }
};

class ModulePinFixture : public ::testing::Test {
protected:
    ModulePinFixture()
        : floatSymbol(MakeSymbol(900, {{CT_FLOAT, 0, 1}, {CT_FLOAT, 0, 3}}, {{CT_FLOAT, 4, 2}})),
          polySymbol(MakeSymbol(kPolySymbolId, {{CT_POLY, 0, 1}}, {{CT_POLY, 4, 1}})),
          streamSymbol(MakeSymbol(kStreamSymbolId, {{CT_STREAM, 0, 1}}, {{CT_STREAM, 4, 1}})),
          stringSymbol(MakeSymbol(kStringSymbolId, {{CT_STRING, 0, 1}}, {{CT_STRING, 4, 1}})),
          top(new CInstModule(&engine, nullptr, nullptr, 10, 10))
    {
        sub = static_cast<CInstModule*>(top->CreateInst(&engine, top, TypeId::Module, 20, 4));
        top->GetSchematic()->AddComponent(sub);
    }
    ~ModulePinFixture() override { delete top; }

    // A pin of the catalog id made by the module's factory and added to its schematic.
    CInstAllIn* AddIn(int typeId, int x = 0, int y = 0, CInstModule* module = nullptr)
    {
        module = module ? module : sub;
        auto* pin = static_cast<CInstAllIn*>(module->CreateInst(&engine, module, typeId, x, y));
        module->GetSchematic()->AddComponent(pin);
        return pin;
    }
    CInstAllOut* AddOut(int typeId, int x = 0, int y = 0, CInstModule* module = nullptr)
    {
        module = module ? module : sub;
        auto* pin = static_cast<CInstAllOut*>(module->CreateInst(&engine, module, typeId, x, y));
        module->GetSchematic()->AddComponent(pin);
        return pin;
    }

    // A component of class C with the symbol in the module's schematic.
    template <class C>
    C* Place(CInstModule* module, const CSymbol* symbol, const char* caption = "")
    {
        C* c = new C(&engine, module, symbol, 0, 0);
        c->SetCaption(caption);
        module->GetSchematic()->AddComponent(c);
        return c;
    }

    // Output k of a to input m of b, in the module holding both, without telling anybody.
    static CLink* Wire(CInstModule* module, CInstCustom* a, int k, CInstCustom* b, int m)
    {
        CLink* link = new CLink(module);
        link->SetStartConnector(a->GetOutput(k));
        link->SetEndConnector(b->GetInput(m));
        module->GetSchematic()->AddLink(link);
        return link;
    }
    // The same as an edit makes it: then both ends are told, start first.
    static CLink* Link(CInstModule* module, CInstCustom* a, int k, CInstCustom* b, int m)
    {
        CLink* link = Wire(module, a, k, b, m);
        link->GetStart()->NotifyLinksChanged();
        link->GetEnd()->NotifyLinksChanged();
        return link;
    }
    // Takes a link out as an edit does (both ends told) and deletes it.
    static void Unlink(CLink* link)
    {
        link->Detach(true);
        delete link;
    }

    CSynth engine;
    std::unique_ptr<CSymbol> floatSymbol;
    std::unique_ptr<CSymbol> polySymbol;
    std::unique_ptr<CSymbol> streamSymbol;
    std::unique_ptr<CSymbol> stringSymbol;
    CInstModule* top;
    CInstModule* sub = nullptr;
};

}  // namespace modeltest
