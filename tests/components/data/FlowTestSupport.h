// The trigger-flow and switch components made by the factory, fed by recording probes (a probe
// answers the Float, Int, String or Boolean the test sets and sends triggers from any output)
// and watched by probes that log the triggers reaching them.
#pragma once

#include <string>
#include <vector>

#include "tests/components/data/EditableDataTestSupport.h"

namespace flowtest {

using namespace datatest;

// Probe output pins by value type (an Int input reads the Float pin truncated).
enum : int { kFloatPin = 0, kStringPin = 2, kBoolPin = 3 };

// Reads an Int of the watched component each time a trigger reaches it.
class CIntReader : public CInstCustom {
public:
    using CInstCustom::CInstCustom;
    void L2R_TriggerId(int callId, short) override
    {
        values.push_back(watched->R2L_GetInt(callId, 0));
        ids.push_back(callId);
    }
    CInstCustom* watched = nullptr;
    std::vector<int> values;
    std::vector<int> ids;
};

class FlowFixture : public DataFixture {
protected:
    // A probe whose output pin feeds input m of c.
    CRecorder* Feed(CInstCustom* c, int m, int pin = kFloatPin)
    {
        CRecorder* p = Probe();
        Connect(p, pin, c, m);
        return p;
    }

    // A probe that logs the triggers of output k of c.
    CRecorder* Watch(CInstCustom* c, int k)
    {
        CRecorder* p = Probe();
        Connect(c, k, p, 0);
        return p;
    }

    // A reader of c's Int at each trigger from output k of from.
    CIntReader* ReadAt(CInstCustom* from, int k, CInstCustom* c)
    {
        auto* r = new CIntReader(&engine, module, anySymbol.get(), 0, 0);
        r->watched = c;
        Schematic().AddComponent(r);
        Connect(from, k, r, 0);
        return r;
    }

    // A trigger from the probe's output pin with a fresh id; answers the id.
    int Fire(CRecorder* p, int pin = kFloatPin)
    {
        const int id = NewRequestId();
        p->GetOutput(pin)->SendTrigger(id);
        return id;
    }

    static int Fires(const CRecorder* sink) { return int(sink->m_ids.size()); }
};

}  // namespace flowtest
