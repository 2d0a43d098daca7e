// CCompileInstList: the voice-init record of a poly section, owned by its "Poly to Mono"
// component. It is filled while the section is compiled (R2L_InitData travels upstream and
// every component that needs something at a voice start enters it here) and read at every
// voice start.
//
// This is the record as the component model fills it: a Float, Int or Boolean output that
// stream code reads enters itself in m_taps once per pass (CConnOut::R2L_InitData). The
// section's use of the record belongs to the stream components.
//
// Threads: filled and read under the engine lock.
#pragma once

#include "platform/Collections.h"
#include "platform/Types.h"

class CConnOut;
class CInstCustom;
class CVar;

class CCompileInstList {
public:
    CCompileInstList() = default;
    CCompileInstList(const CCompileInstList&) = delete;
    CCompileInstList& operator=(const CCompileInstList&) = delete;

    // Empties the four lists and sets the three offsets back to -1 (m_addBoth is kept).
    void Reset()
    {
        m_freqOffset = -1;
        m_pitchOffset = -1;
        m_velOffset = -1;
        m_vars.RemoveAll();
        m_taps.RemoveAll();
        m_registerStage.RemoveAll();
        m_laneStart.RemoveAll();
    }

    // A component told at voice start; while m_addBoth is set its stage is registered too.
    void Add(CInstCustom* component)
    {
        m_laneStart.Add(component);
        if (m_addBoth)
            m_registerStage.Add(component);
    }

    // Data offsets of the note source's frequency, pitch and velocity cells; -1 for none.
    int m_freqOffset = -1;
    int m_pitchOffset = -1;
    int m_velOffset = -1;
    CArrayT<CVar*> m_vars;                  // variables re-initialised in a new voice's lane
    CArrayT<CConnOut*> m_taps;              // value-tap outputs given a cell in the new lane
    CArrayT<CInstCustom*> m_registerStage;  // components whose stage is registered
    CArrayT<CInstCustom*> m_laneStart;      // components told through OnLaneStart
    BYTE m_addBoth = 1;                     // while set, Add fills both component lists
};
