// The editable data components made by the factory in a module of the test's engine, with
// recording sources and sinks linked to them and a stand-in schematic window that keeps the
// edit notifications it gets.
#pragma once

#include <limits>
#include <string>
#include <vector>

#include "components/data/values/DataComponents.h"
#include "components/data/values/InstRef.h"
#include "components/data/values/NamedString.h"
#include "gui_base/EditNotify.h"
#include "gui_base/SchematicWndFace.h"
#include "model/factory/TypeIds.h"
#include "tests/model/ModelTestSupport.h"

namespace datatest {

using namespace modeltest;

const float kInf = std::numeric_limits<float>::infinity();
const float kNaN = std::numeric_limits<float>::quiet_NaN();

// Text taken as an edit, as the window's undo gives it back.
inline void Type(CInstEditBase* e, const char* text)
{
    CStringArray texts;
    texts.Add(text);
    e->SetTextFromArray(&texts);
}

// The window as the data components see it: a parent for the boxes (none unless set) and a
// log of the edit notifications.
class CWindowProbe : public CSchematicWndFace {
public:
    struct Seen {
        UINT_PTR id;
        gui::Window* from;
        CInstCustom* inst;
        std::string oldText, newText;
        int tab, click;
    };
    gui::Window* GetEditParent() override { return parent; }
    void OnEditNotify(UINT_PTR id, CEditNotify* n) override
    {
        seen.push_back({id, n->hdr.hwndFrom, n->pInst, std::string(n->oldText), std::string(n->newText), n->tab,
                        n->click});
    }
    void RefreshNavigator(bool) override { ++navigatorRefreshes; }
    void CaptureMouse() override { ++captures; }

    gui::Window* parent = nullptr;
    std::vector<Seen> seen;
    int navigatorRefreshes = 0;
    int captures = 0;
};

// Answers the component the test sets through its Pointer output.
class CPointsAt : public CInstCustom {
public:
    using CInstCustom::CInstCustom;
    CInstCustom* R2L_GetInstCustom(int, short) override { return target; }
    CInstCustom* target = nullptr;
};

class DataFixture : public ModuleFixture {
protected:
    DataFixture()
        : pointerSymbol(MakeSymbol(962, {}, {{CT_POINTER, 4, 1}})),
          anySymbol(MakeSymbol(960, {{CT_FLOAT, 0, 1}, {CT_INT, 0, 2}, {CT_STRING, 0, 3}, {CT_BOOLEAN, 0, 4}},
                               {{CT_FLOAT, 4, 1}, {CT_INT, 4, 2}, {CT_STRING, 4, 3}, {CT_BOOLEAN, 4, 4}}))
    {
        engine.m_pCurrentModule = module;
    }

    // A component of the type id made by the factory at (x, y) in the top module.
    template <class T = CInstEditBase>
    T* Make(int typeId, int x = 2, int y = 3)
    {
        CInstCustom* c = module->CreateInst(&engine, module, typeId, x, y);
        EXPECT_NE(c, nullptr) << "type " << typeId;
        if (c)
            Schematic().AddComponent(c);
        T* typed = dynamic_cast<T*>(c);
        EXPECT_NE(typed, nullptr) << "type " << typeId;
        return typed;
    }

    // A recorder with an input and an output of each value type: the source answers what the
    // test sets, the sink logs the triggers reaching it.
    CRecorder* Probe()
    {
        auto* c = new CRecorder(&engine, module, anySymbol.get(), 0, 0);
        Schematic().AddComponent(c);
        return c;
    }

    // The probe's pin for a component's value type; an Int is fed from the Float pin (the
    // recorder answers no Int of its own, and an Int input truncates the Float sum).
    static int PinFor(CInstCustom* c)
    {
        switch (c->GetOutput(0)->GetTypeId()) {
        case CT_FLOAT:
        case CT_INT:
            return 0;
        case CT_STRING:
            return 2;
        default:
            return 3;
        }
    }

    // A source linked into input 0 and a sink linked from output 0 of the component.
    CRecorder* Source(CInstCustom* c)
    {
        CRecorder* s = Probe();
        Connect(s, PinFor(c), c, 0);
        return s;
    }
    CRecorder* Sink(CInstCustom* c)
    {
        CRecorder* s = Probe();
        Connect(c, 0, s, PinFor(c));
        return s;
    }

    // A sub-module of the top module holding the components of the type ids, in order, with
    // the given texts; numbered as the module numbers its Var forms.
    CInstModule* SubModule(const std::vector<std::pair<int, const char*>>& contents)
    {
        auto* sub = dynamic_cast<CInstModule*>(module->CreateInst(&engine, module, TypeId::Module, 30, 30));
        Schematic().AddComponent(sub);
        for (const auto& [typeId, text] : contents) {
            auto* e = dynamic_cast<CInstEditBase*>(sub->CreateInst(&engine, sub, typeId, 2, 3));
            sub->GetSchematic()->AddComponent(e);
            Type(e, text);
        }
        sub->IsFlagged();
        return sub;
    }

    static CInstEditBase* Inside(CInstModule* sub, int k)
    {
        return dynamic_cast<CInstEditBase*>(sub->GetSchematic()->GetComponent(k));
    }

    // A Ref to the module with its items collected.
    CInstRef* RefTo(CInstModule* target)
    {
        auto* pointsAt = new CPointsAt(&engine, module, pointerSymbol.get(), 0, 0);
        pointsAt->target = target;
        Schematic().AddComponent(pointsAt);
        auto* ref = dynamic_cast<CInstRef*>(module->CreateInst(&engine, module, TypeId::Ref, 20, 4));
        Schematic().AddComponent(ref);
        Connect(pointsAt, 0, ref, 0);
        ref->Evaluate();
        return ref;
    }

    static std::vector<std::string> Items(const CInstRef* ref)
    {
        std::vector<std::string> texts;
        for (int k = 0; k < ref->GetItemCount(); ++k)
            texts.push_back(std::string(ref->GetItem(k)->GetName()));
        return texts;
    }

    // Call ids for requests and triggers the test makes up: far above the engine's counter.
    int NewRequestId() { return ++m_requestIds; }

    std::unique_ptr<CSymbol> pointerSymbol;
    std::unique_ptr<CSymbol> anySymbol;
    int m_requestIds = 1000000;
};

}  // namespace datatest
