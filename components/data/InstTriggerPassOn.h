// CInstTriggerPassOn: the base of the value components that compute their answer from their
// inputs (the Float and Int maths, comparison, Boolean logic and string components). A trigger
// arriving on any input is passed on from every output, in output order, with its own call id:
// the components downstream pull the new result with that id. Components that keep a result
// compute it first (OnTrigger); the others compute nothing then. A trigger whose id equals the
// one passed last is dropped, so that an evaluation reaching two inputs of one component goes on
// downstream once.
//
// Threads: triggers run on the thread that delivers them (GUI, MIDI input, worker threads),
// without a lock; the last id is a plain field.
#pragma once

#include "model/InstCustom.h"

class CInstTriggerPassOn : public CInstCustom {
public:
    // lastTriggerId: what the last trigger id holds before the first trigger (-1; components
    // that tell "never computed" apart use another value).
    CInstTriggerPassOn(CSynth* engine, CInstCustom* parent, const CSymbol* symbol, BYTE x, BYTE y,
                       int lastTriggerId = -1)
        : CInstCustom(engine, parent, symbol, x, y), m_lastTriggerId(lastTriggerId)
    {
    }

    void L2R_TriggerId(int callId, short i) override;

    int GetLastTriggerId() const { return m_lastTriggerId; }

protected:
    // Runs between taking a new trigger and passing it on.
    virtual void OnTrigger(int callId) {}

    int m_lastTriggerId;  // the id passed on last
};
