// The module the schematic benchmarks paint: 64 catalog "Float Add" components with captions in
// eight rows, each linked to the next two.
#pragma once

#include "engine/Synth.h"
#include "model/Schematic.h"
#include "model/factory/TypeIds.h"
#include "model/links/Link.h"
#include "model/module/InstModule.h"
#include "symbols/SymbolLibrary.h"
#include "tests/model/ModelTestSupport.h"

namespace schbench {

const int kComponents = 64;

inline void FillBenchModule(CSynth& engine)
{
    CInstModule* root = engine.m_pRootModule;
    CSchematic& s = *root->GetSchematic();
    for (int k = 0; k < kComponents; ++k) {
        CInstCustom* c = new CInstCustom(&engine, root, GetSymbol(TypeId::FloatAdd), BYTE(1 + (k % 8) * 12),
                                         BYTE(2 + (k / 8) * 10));
        c->SetCaption("add");
        s.AddComponent(c);
    }
    for (int k = 0; k + 2 < kComponents; ++k) {
        for (int m = 1; m <= 2; ++m) {
            CLink* link = new CLink(root);
            link->SetStartConnector(s.GetComponent(k)->GetOutput(0));
            link->SetEndConnector(s.GetComponent(k + m)->GetInput(m - 1));
            s.AddLink(link);
        }
    }
}

}  // namespace schbench
