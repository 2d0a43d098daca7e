// Triggers made of time and of the document's life.
//
//   "Timer"       327  Int "Dur" (ms), Trigger "Start", Trigger "Stop" -> Trigger every Dur ms
//                      between Start and Stop
//   "Slide"       328  Float "Target", Int "Rate" (ms per step), Float "Step", Float "Set"
//                      -> Float, moved towards Target by |Step| once per Rate ms
//   "Ticker 25"   181  -> Trigger 25 times a second, from one timer all tickers share
//   "After Load"  258  -> Trigger once after a document has been loaded
//
// Timer, Slide and Ticker 25 run a thread timer without a window (gui::SetThreadTimer); every
// running one is listed in the process-wide timer list, and its expiry reaches the component
// through the one timer procedure CInstTimer::TimerProc, which finds it there by timer id.
// Every trigger they originate takes a new call id. None of them ignores a repeated call id.
// Without a running toolkit (tests, headless runs) a start hands out a timer id whose
// messages only TimerProc called directly delivers.
//
// Threads: everything here runs on the GUI thread (a thread timer's messages are dispatched
// by the GUI thread's loop, holding the graph guard), and the lists have no lock of their own.
// The chains fired run there, synchronously, without the engine lock.
#pragma once

#include "model/InstCustom.h"
#include "platform/window/Messages.h"

// "Timer", and the timer base of Slide and Ticker 25.
//
// Start: the timer restarts with the period read from "Dur" (new period, larger of Dur and 0)
// and is armed; Stop disarms and stops it; a new Dur restarts an armed timer with the new
// period (or leaves it stopped but armed when the period is 0 or less, so that a later
// positive Dur starts it again) and only stores the period of one that is not armed. A
// period of 0 or less starts nothing. Dur is read with the incoming call id. Linking an input
// fires nothing; a Module taken out of its schematic stops the timers of its tree
// (IsTimer, Disconnect), and they stay stopped until the next Start.
class CInstTimer : public CInstCustom {
public:
    CInstTimer(CSynth* engine, CInstCustom* parent, const CSymbol* symbol, BYTE x, BYTE y);
    // Stops the timer (the base's StopTimer).
    ~CInstTimer() override;

    bool TriggerOnLink(short i) override { return false; }
    bool IsTimer() override { return true; }
    void L2R_TriggerId(int callId, short i) override;
    // Stops the timer, then the base's Disconnect.
    void Disconnect() override;

    // Starts the thread timer with period ms: nothing while it runs or for ms of 0 or less;
    // otherwise it is listed, armed and running.
    void StartTimer(int ms);
    // Kills a running thread timer and takes the component off the list; armed stays.
    virtual void StopTimer();
    // One expiry: a running Timer fires output 0 with a new id; one not running shows "Error:
    // Timer trigger when inactive" and fires nothing.
    virtual void OnTimer();

    // The one timer procedure: the first listed component with the timer id gets OnTimer; an
    // id no listed component holds shows "Error: Timer Not Found" and that timer is killed.
    static void TimerProc(UINT_PTR timerId);
    // Running timer components, in the order they started (GUI thread).
    static int RunningTimerCount();

    bool IsTimerRunning() const { return m_running; }
    bool IsArmed() const { return m_armed; }
    int GetPeriod() const { return m_period; }
    UINT_PTR GetTimerId() const { return m_timerId; }

protected:
    int m_period = 0;         // ms
    UINT_PTR m_timerId = 0;   // 0 while no timer runs
    bool m_running = false;
    bool m_armed = false;     // set by every start that starts, cleared only by Stop
};

// "Slide": the output moves from where it is towards the target by |Step| once per Rate ms,
// firing a new id at every step, and stops on the target (the last step lands on it exactly).
// The first target after creation is taken at once and passed on with the caller's id;
// "Set" moves the output without firing or starting anything. A trigger on Target or Rate
// restarts the slide, one on Step only starts it when it is idle. Losing the last link of
// Target, Rate or Step stops it where it is. Linking an input fires (the Timer's rule is not
// kept here). Inputs are read with the incoming call id.
class CInstSlide : public CInstTimer {
public:
    using CInstTimer::CInstTimer;

    bool TriggerOnLink(short i) override { return true; }
    void L2R_TriggerId(int callId, short i) override;
    float R2L_GetFloat(int callId, short i) override { return m_value; }
    void InputLinksChanged(short i) override;
    // Target and output from input 0, the period from Rate, the step from Step (new ids);
    // nothing fires, nothing starts.
    void Evaluate() override;
    // One step; see the class comment.
    void OnTimer() override;
    // Starts the timer when the output is off target, the step is not 0 and none runs.
    virtual void StartSlide();

    float GetValue() const { return m_value; }

private:
    bool m_initialised = false;  // false until the first target
    float m_value = 0.0f;
    float m_target = 0.0f;
    float m_step = 0.0f;
};

// "Ticker 25": fires 25 times a second. Every ticker with an engine registers in the
// process-wide ticker list when made (and when its Module is put back); the first one makes a
// hidden master ticker (no engine, no parent, not registered) whose 40 ms timer is the only
// one, and on each tick every registered ticker fires a new id, in registration order; the
// last one to go deletes the master. A ticker whose engine is loading (its loaded byte clear)
// skips its tick.
//
// A tick's chains may unregister or delete any ticker, the one ticking and the last one
// included: the tick walks a copy of the list, fires only tickers still registered (under the
// registration they had when the tick began), and deletes a master left without tickers after
// the walk.
class CInstTicker : public CInstTimer {
public:
    // Registers when the component has an engine.
    CInstTicker(CSynth* engine, CInstCustom* parent, const CSymbol* symbol, BYTE x, BYTE y);
    // Unregisters; the timer base then stops a master's timer.
    ~CInstTicker() override;

    void L2R_TriggerId(int callId, short i) override {}
    // Unregister, then the base's Disconnect; Reconnect: the base's, then Register.
    void Disconnect() override;
    void Reconnect() override;
    // Joins the ticker list unless present (nothing without an engine), making and starting
    // the master when there is none.
    void Register() override;
    // Leaves the ticker list (nothing for the master or without an engine); the last ticker
    // to leave deletes the master, or has the tick in progress delete it when it ends.
    void Unregister() override;
    // The master stops its timer; any other ticker unregisters.
    void StopTimer() override;
    // Every ticker's OnTimer is TickAll (only the master's timer runs).
    void OnTimer() override { TickAll(); }
    // Fires output 0 with a new id of the ticker's own engine.
    virtual void SendTrigger();

    static void TickAll();
    // The hidden master, null while no ticker is registered; registered tickers (GUI thread).
    static CInstTicker* GetMaster();
    static int RegisteredCount();

private:
    unsigned m_registration = 0;  // serial of the current registration, 0 while unregistered
};

// "After Load": fired once by its engine after a document has been loaded and compiled
// (CSynth::FireAfterLoad), with a new id. It registers with its engine when made and when its
// Module is put back, and unregisters when it goes or its Module is taken out: it also joins
// the engine's tracked components, so that a Module taken out of its schematic unregisters it
// and one put back registers it again. Without an engine it is neither registered nor fired.
// Linking fires nothing.
class CInstAfterLoad : public CInstCustom {
public:
    CInstAfterLoad(CSynth* engine, CInstCustom* parent, const CSymbol* symbol, BYTE x, BYTE y);
    ~CInstAfterLoad() override;

    bool TriggerOnLink(short i) override { return false; }
    // Unregister, then the base's Disconnect; Reconnect: the base's, then Register.
    void Disconnect() override;
    void Reconnect() override;
    // Into the engine's After Load list and tracked components, unless present / out of both.
    void Register() override;
    void Unregister() override;
};
