// CInstTriggerPassOn: the base of the value components that compute their answer from their
// inputs on every request and keep no result (the Int maths, comparison and Boolean logic
// components). A trigger arriving on any input is passed on from output 0 with its own call
// id, at once and without computing: the components downstream pull the new result with that
// id. A trigger whose id equals the one passed last is dropped, so that an evaluation reaching
// two inputs of one component goes on downstream once.
//
// Threads: triggers run on the thread that delivers them (GUI, MIDI input, worker threads),
// without a lock; the last id is a plain field.
#pragma once

#include "model/InstCustom.h"

class CInstTriggerPassOn : public CInstCustom {
public:
    using CInstCustom::CInstCustom;

    void L2R_TriggerId(int callId, short i) override;

    int GetLastTriggerId() const { return m_lastTriggerId; }

private:
    int m_lastTriggerId = -1;  // the id passed on last; -1 before the first trigger
};

// One factory class of a family whose constructor takes, after the usual five arguments, what
// tells its members apart (an operation, a value type): Kind... are those arguments, fixed.
template <class Family, auto... Kind>
class CInstOfKind : public Family {
public:
    CInstOfKind(CSynth* engine, CInstCustom* parent, const CSymbol* symbol, BYTE x, BYTE y)
        : Family(engine, parent, symbol, x, y, Kind...)
    {
    }
};
