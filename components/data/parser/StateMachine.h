// "State Machine" 268: a finite state machine defined by a text, moved by event numbers.
//
//   input 0   Int      "Ctrl": an event number (the links' sum, truncated)
//   input 1   String   "Map": the definition
//   input 2   Trigger  "Init": back to the first declared state
//   output 0  Int      "Current State": the current state number
//   output 1  Boolean  "Map syntax correct"
//
// The definition, at phrase level (whitespace anywhere between tokens and statements):
//
//   definition  := { state | transition }        the state statement tried first
//   state       := "s" integer ";"               e.g.  s 3;
//   transition  := integer "->" integer ";"      e.g.  1 -> 2;   event 1 goes to state 2
//   integer     := ["+" | "-"] digit {digit}     32-bit signed, no space inside
//
// A transition belongs to the nearest state statement before it; one before any state is
// dropped; a number declared twice gives two states. Statements before the first error stay in
// effect; the syntax flag is true only when the statements cover the whole text (an empty text
// gives no states and true). A new definition makes the first declared state current (none
// without states), leaves the number output as it was and fires output 1 with a new call id.
//
// An event walks the current state's transitions in order; the first with that event moves the
// number output to its target and the current state to the last state of that number (the
// current state stays when none has it), and fires output 0 with the event's id. No matching
// transition, or no current state, changes and fires nothing. "Init" makes the first declared
// state current and takes its number (keeping the number when there is none), then fires
// output 0. Before its first definition the machine holds state 0 (event 1 -> 2) and state 2
// (event 1 -> 0), current state 0, flag false. Evaluate reads the definition with a new id.
//
// Threads: the thread that delivers the trigger, under the component-graph guard; the parse
// keeps its state in a context of its own.
#pragma once

#include <memory>
#include <vector>

#include "model/InstCustom.h"
#include "model/SharedRecords.h"

class CInstStateMachine : public CInstCustom {
public:
    CInstStateMachine(CSynth* engine, CInstCustom* parent, const CSymbol* symbol, BYTE x, BYTE y);

    void Evaluate() override;
    void L2R_TriggerId(int callId, short i) override;
    int R2L_GetInt(int callId, short i) override { return m_number; }
    bool R2L_GetBoolean(int callId, short i) override { return m_syntaxOk; }

    // Replaces the states with the definition's (see above).
    void ParseDefinition(const CString& text);

    int GetStateCount() const { return int(m_states.size()); }
    const COwnedItemList* GetState(int k) const { return m_states[size_t(k)].get(); }
    const COwnedItemList* GetCurrentState() const { return m_current; }

private:
    // The last state numbered number becomes current; none leaves the current one.
    void SetCurrentState(int number);

    std::vector<std::unique_ptr<COwnedItemList>> m_states;
    COwnedItemList* m_current = nullptr;
    int m_number = 0;
    bool m_syntaxOk = false;
};
