// The trigger-flow components: they count, divide, loop and gate triggers, turn value changes
// into triggers, stop change notices, wait, and move a trigger chain onto a thread of its own.
//
//   "Trigger Thread"         262  Trigger -> Trigger, fired on a new worker thread
//   "Sleep"                  261  Trigger "sleep", Int "time" (ms) -> Trigger after the wait
//   "BSwitchTrig"            259  Trigger, Boolean -> Trigger while the Boolean is true
//   "Counter"                326  Trigger "Inc", Trigger "Reset" -> Int "Current Value"
//   "Counter Advanced"       257  Trigger "Step", Trigger "Reset", Int "Max", Int "Min",
//                                 Int "Type" (0 up, 1 down, 2 up and down), Int "Start"
//                                 -> Int "Current Value", Trigger "Reached Max",
//                                 Trigger "Reached Min"
//   "Int Loop"               272  Int "N", Int "First", Trigger "Start" -> Int "Current loop
//                                 value", Trigger "Step", Trigger "Finished"
//   "Trigger Div"            231  Trigger, Int divisor -> every divisor-th Trigger
//   "Bool to True Trigger"   197  Boolean -> Trigger when it goes from false to true
//   "Bool to False Trigger"  198  Boolean -> Trigger when it goes from true to false
//   "Float to Trigger"        37  Float -> Trigger on every change notice
//   "Int Transition"         266  Int, Int "From", Int "To" -> Trigger on the step From to To
//   "Trigger Blocker"         67  Float -> Float, values pulled through, triggers stopped
//   "Sync"                   126  String; does nothing
//
// Inputs are read through their connectors: Int the sum of the links truncated, Float the sum,
// Boolean the OR; 0 or false without links. A component that passes a trigger on keeps the
// caller's call id; one that originates a trigger (the loop, the thread, the counters' "Reached"
// outputs) takes a new id for each, and so does each read of a parameter input where it is
// said below.
//
// Threads: every component runs on whichever thread delivers the trigger (as a rule the GUI
// thread) and keeps no lock of its own. "Trigger Thread" fires on a worker thread of its own
// (CComponentWorkers, engine/Workers.h), which holds the component-graph guard
// (platform/Threads.h) for its whole chain; "Sleep" blocks the delivering thread for the whole
// wait, with the guard and the engine lock let go.
#pragma once

#include "components/shared/InstOfKind.h"
#include "engine/Workers.h"
#include "model/InstCustom.h"

// "Trigger Thread": every trigger starts one more worker thread that fires output 0 with a new
// call id and ends; the trigger itself returns at once. Nothing waits for the workers while the
// component lives; its destruction waits for those still running, since they send through its
// output connector. Linking its input fires nothing.
//
// The workers keep the rules of CComponentWorkers (engine/Workers.h): a worker runs its whole
// chain holding the component-graph guard (platform/Threads.h), so the chain and the GUI thread
// never work on the graph at once; a closing engine starts none, and a worker that gets the
// guard only once the engine closes or the component is being deleted fires nothing.
class CInstTriggerThread : public CInstCustom {
public:
    using CInstCustom::CInstCustom;
    // Waits for the workers still running.
    ~CInstTriggerThread() override;

    bool TriggerOnLink(short i) override { return false; }
    // Any input: starts a worker. A thread the system refuses to start loses that one trigger.
    void L2R_TriggerId(int callId, short i) override;

    // Blocks until no worker of this component runs. Any thread but a worker's own; the guard
    // and the engine lock are let go while waiting, since a worker's chain takes them.
    void WaitForWorkers() { m_workers.WaitForWorkers(); }

private:
    // The worker's body: output 0 fired with a new id. Runs on the worker thread, guard held.
    static void TriggerThreadProc(CInstTriggerThread* component);

    CComponentWorkers m_workers{this};
};

// "Sleep": a trigger on input 0 reads "time" (new id), suspends the delivering thread for that
// many milliseconds and then fires output 0 with the incoming id. A time of 0 or less does not
// wait. Input 1 alone does nothing; linking an input fires nothing.
//
// The wait lets the engine lock and the graph guard go (engine/Workers.h). It ends early, and
// nothing fires, when the engine closes or the component is deleted; the deletion waits until
// every chain asleep in it has left.
class CInstSleep : public CInstCustom {
public:
    using CInstCustom::CInstCustom;
    ~CInstSleep() override;

    bool TriggerOnLink(short i) override { return false; }
    void L2R_TriggerId(int callId, short i) override;

    // Threads asleep in this component now.
    int GetSleepingCount() { return WorkerGateOf(GetTopLevel())->SleepingIn(m_sleepers); }

private:
    CWorkerGate::SComponentRecord m_sleepers;  // guarded by the gate's mutex
};

// "BSwitchTrig": a trigger on input 0 passes (with its id) while the Boolean of input 1 (read
// with a new id) is true. A repeat of the last call id taken on input 0 is dropped.
class CInstBSwitchTrig : public CInstCustom {
public:
    using CInstCustom::CInstCustom;

    bool TriggerOnLink(short i) override { return false; }
    void L2R_TriggerId(int callId, short i) override;

private:
    int m_passedCallId = -1;
};

// "Counter": "Inc" adds one (a count that would pass the largest int, or a negative count read
// from a file, becomes 0), "Reset" sets 0; every trigger then goes on from output 0 with its
// id. Record: int32 count, read from format version 75 on.
class CInstCounter : public CInstCustom {
public:
    using CInstCustom::CInstCustom;

    bool TriggerOnLink(short i) override { return false; }
    void LoadBinData(CArchive& ar, int version) override;
    void SaveBinData(CArchive& ar) override;
    void L2R_TriggerId(int callId, short i) override;
    int R2L_GetInt(int callId, short i) override { return m_count; }

private:
    int m_count = 0;
};

// "Counter Advanced": counts within [Min, Max] up, down or up and down on "Step"; "Reset" jumps
// to the start value. "Reached Max" and "Reached Min" fire with a new id when the count arrives
// at a bound it was not at. A change of Max, Min or Start clamps the count and the start value
// with Max winning when Min lies above it; a Step clamps with Min winning. An unlinked Max reads
// 2147483646, when its links change and when the component is evaluated after creation or load
// alike (reading 0 there would leave a new or reloaded counter that never counts).
// Record: int32 count, u8 going up (0 or 1), always.
class CInstCounterAdvanced : public CInstCustom {
public:
    enum EDirection { kUp = 0, kDown = 1, kUpDown = 2 };
    static constexpr int kUnlinkedMax = 2147483646;

    using CInstCustom::CInstCustom;

    bool TriggerOnLink(short i) override { return false; }
    void LoadBinData(CArchive& ar, int version) override;
    void SaveBinData(CArchive& ar) override;
    void L2R_TriggerId(int callId, short i) override;
    // Inputs 2 to 5: the parameter is read again at once, as a trigger with a new id would.
    void InputLinksChanged(short i) override;
    // Max, Min, Type and Start read with new ids; the count stays and nothing fires.
    void Evaluate() override;
    int R2L_GetInt(int callId, short i) override { return m_count; }

    int GetMinimum() const { return m_min; }
    int GetMaximum() const { return m_max; }
    int GetStartValue() const { return m_start; }
    bool IsGoingUp() const { return m_goingUp; }

private:
    // One step towards the bound; fires the bound's output on arrival. Answers whether the
    // count is now at the bound.
    bool StepUp();
    bool StepDown();
    // Max wins over Min (parameter changes).
    int ClampToRange(int value) const;
    // Input 2 with a new id, or kUnlinkedMax without a link.
    int ReadMax();

    int m_count = 0;
    int m_min = 0;
    int m_max = 0;
    int m_direction = kUp;
    bool m_goingUp = true;  // direction kUpDown only
    int m_start = 0;
};

// "Int Loop": "Start" runs a loop: output 0 takes first, first + 1, ... (N values, at most
// 1002), each followed by a "Step" trigger; then "Finished" fires once. Every trigger of the
// loop has a new id. A Start that comes back while the loop runs (feedback through the chain)
// is ignored and the link that brought it is flagged as feedback.
class CInstIntLoop : public CInstCustom {
public:
    // Passes of one loop: the values first to first + 1001.
    static constexpr int kMaxPasses = 1002;

    using CInstCustom::CInstCustom;

    void L2R_TriggerId(int callId, short i) override;
    // The current loop value; after a loop, the last one sent.
    int R2L_GetInt(int callId, short i) override { return m_value; }

    bool IsBusy() const { return m_busy; }

private:
    int m_value = 0;
    bool m_busy = false;
};

// "Trigger Div": passes every divisor-th trigger of input 0 with its id (every trigger for a
// divisor of 1 or less); a new divisor on input 1 restarts the count.
class CInstTriggerDiv : public CInstCustom {
public:
    using CInstCustom::CInstCustom;

    bool TriggerOnLink(short i) override { return false; }
    void L2R_TriggerId(int callId, short i) override;
    // The divisor read with a new id; the count restarts.
    void Evaluate() override;

private:
    int m_divisor = 1;
    int m_count = 0;  // triggers since the last one passed
};

// "Bool to True Trigger" and "Bool to False Trigger": a trigger on input 0 reads the Boolean
// with its call id and passes with that id when the value went from false to true (or from true
// to false). Record: u8 previous value, read from format version 40 on.
class CInstBoolEdgeTrigger : public CInstCustom {
public:
    // firesOn: the value whose arrival fires (true for "Bool to True Trigger").
    CInstBoolEdgeTrigger(CSynth* engine, CInstCustom* parent, const CSymbol* symbol, BYTE x, BYTE y, bool firesOn);

    void LoadBinData(CArchive& ar, int version) override;
    void SaveBinData(CArchive& ar) override;
    void L2R_TriggerId(int callId, short i) override;

private:
    bool m_previous = false;
    const bool m_firesOn;
};

// The factory's classes.
using CInstBoolToTrueTrigger = CInstOfKind<CInstBoolEdgeTrigger, true>;
using CInstBoolToFalseTrigger = CInstOfKind<CInstBoolEdgeTrigger, false>;

// "Float to Trigger": every change notice of the Float input goes on as a trigger with its id.
class CInstFloatToTrigger : public CInstCustom {
public:
    using CInstCustom::CInstCustom;

    void L2R_TriggerId(int callId, short i) override;
};

// "Int Transition": a trigger on input 0 reads From, To and the value (each with a new id) and
// passes with its id when the previous value was From and the value is To. Triggers on From and
// To do nothing.
class CInstIntTransition : public CInstCustom {
public:
    using CInstCustom::CInstCustom;

    void L2R_TriggerId(int callId, short i) override;
    // The previous value read with a new id.
    void Evaluate() override;

private:
    int m_previous = -1;
};

// "Trigger Blocker": answers input 0 read with the caller's id, but passes no trigger on, so a
// change reaches nothing downstream until something there asks.
class CInstTriggerBlocker : public CInstCustom {
public:
    using CInstCustom::CInstCustom;

    float R2L_GetFloat(int callId, short i) override;
};

// "Sync": a String input and nothing else; it acts on nothing and answers nothing.
class CInstSync : public CInstCustom {
public:
    using CInstCustom::CInstCustom;
};
