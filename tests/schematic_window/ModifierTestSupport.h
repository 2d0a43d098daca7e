// A schematic modifier on a real engine for the modifier tests: the engine's root module is the
// current module at zoom 8 and origin (0, 0); components are probes of one symbol (body 8 x 4
// squares from the grid position; inputs at (0, 1) and (0, 3), output at (8, 2)) that can be
// copied, made tab stops and resized.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "gui_base/SchematicWndFace.h"
#include "model/Schematic.h"
#include "model/factory/TypeIds.h"
#include "model/links/ConnIn.h"
#include "model/links/ConnOut.h"
#include "model/links/Link.h"
#include "schematic_window/SchLinkRef.h"
#include "schematic_window/modifier/SchematicModifier.h"
#include "tests/model/module/ModuleTestSupport.h"

namespace modtest {

using namespace modeltest;

class CProbe : public CRecorder {
public:
    using CRecorder::CRecorder;

    bool m_failClone = false;
    bool m_tabStop = false;
    bool m_resizable = false;
    int m_edits = 0;
    std::vector<std::pair<float, float>> m_sizes;

    // A copy at the same place in the target (the factory does not know the test's symbols).
    CInstCustom* Clone(CInstModule* target) override
    {
        if (m_failClone || !target)
            return nullptr;
        auto* copy = new CProbe(GetTopLevel(), target, GetTypeSymbol(), GetGridX(), GetGridY());
        target->GetSchematic()->AddComponent(copy);
        return copy;
    }
    bool IsTabStop() override { return m_tabStop; }
    void BeginEdit() override { ++m_edits; }
    bool IsResizable() override { return m_resizable; }
    void SetEditWidth(float w, float h) override { m_sizes.emplace_back(w, h); }
};

class ModifierFixture : public ModulePinFixture {
protected:
    ModifierFixture()
        : probeSymbol(MakeSymbol(950, {{CT_FLOAT, 0, 1}, {CT_FLOAT, 0, 3}}, {{CT_FLOAT, 8, 2}})),
          root(engine.m_pRootModule), modifier(&window)
    {
        probeSymbol->SetBounds(0, 0, 8, 4);
        modifier.SetEngine(&engine);
        modifier.SetZoomValue(8.0f);
        modifier.SetScrollOrigin(0, 0);
    }

    CProbe* Place(int x, int y, CInstModule* module = nullptr)
    {
        module = module ? module : root;
        auto* c = new CProbe(&engine, module, probeSymbol.get(), BYTE(x), BYTE(y));
        module->GetSchematic()->AddComponent(c);
        return c;
    }
    CInstModule* SubModule(int x = 40, int y = 4)
    {
        auto* m = static_cast<CInstModule*>(root->CreateInst(&engine, root, TypeId::Module, x, y));
        root->GetSchematic()->AddComponent(m);
        return m;
    }
    // Output 0 of a to input m of b, in a's module.
    static CLink* Join(CInstCustom* a, CInstCustom* b, int m = 0)
    {
        return Wire(ModuleOf(a->GetParent()), a, 0, b, m);
    }

    std::unique_ptr<CSymbol> probeSymbol;
    CInstModule* root;
    CSchematicWndFace window;
    CSchematicModifier modifier;
};

}  // namespace modtest
