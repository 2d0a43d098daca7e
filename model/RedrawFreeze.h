// CRedrawFreeze: raises the engine's redraw freeze (CSynth::m_redrawFreeze) for its lifetime,
// so that the redraw requests of a batch of evaluations are dropped; nothing without an
// engine.
//
// Threads: GUI thread only, like the evaluations it brackets.
#pragma once

#include "engine/Synth.h"

class CRedrawFreeze {
public:
    explicit CRedrawFreeze(CSynth* engine) : m_engine(engine)
    {
        if (m_engine)
            ++m_engine->m_redrawFreeze;
    }
    ~CRedrawFreeze()
    {
        if (m_engine)
            --m_engine->m_redrawFreeze;
    }
    CRedrawFreeze(const CRedrawFreeze&) = delete;
    CRedrawFreeze& operator=(const CRedrawFreeze&) = delete;

private:
    CSynth* m_engine;
};
