// The redraw requests of a View chain: "Redraw" (132) and "Redraw Area" (131).
//
// CInstRedraw: the "Redraw" component (type 132). A panel is repainted only when something on
// its View chain asks for it: a trigger on input 1 sends one whole-view redraw request
// (R2L_Invalidate) through every link of input 0, which the chain carries back up to the
// Module GUI that owns the view, and the window repaints the panel. A panel whose pictures
// follow values (a knob that moves with a drag) links the value's trigger here.
//
// Connectors: input 0 View, input 1 Trigger "Redraw Now"; output 0 View. Everything else,
// drawing included, is the pass-on of the chain base.
//
// Threads: the thread that delivers the trigger (GUI, MIDI input, a trigger thread); no lock.
// The request ends in the engine's redraw request, which reaches the window on the GUI thread.
#pragma once

#include <memory>

#include "components/graphics/InstDrawBase.h"

class CInstRedraw : public CInstDrawBase {
public:
    CInstRedraw(CSynth* engine, CInstCustom* parent, const CSymbol* symbol, BYTE x, BYTE y);

    // Input 1 only: R2L_Invalidate with the trigger's call id through every link of input 0.
    void L2R_TriggerId(int callId, short i) override;
};

// CInstRedrawArea: the "Redraw Area" component (type 131). A trigger on input 2 asks for a
// repaint of only the Area on input 1 (grid squares of the View): the component makes a
// region of it, keeps it as its last request, and sends R2L_InvalidateRegion with it through
// every link of input 0 (transforms on the way map it). Without an Area nothing is sent and
// the last region stays.
//
// Connectors: input 0 View, input 1 Area "Area", input 2 Trigger "Redraw Now"; output 0 View.
//
// Threads: the thread that delivers the trigger; the held region is replaced without a lock
// (the region sent is the component's own and only read on the way up).
class CInstRedrawArea : public CInstDrawBase {
public:
    CInstRedrawArea(CSynth* engine, CInstCustom* parent, const CSymbol* symbol, BYTE x, BYTE y);
    ~CInstRedrawArea() override;

    void L2R_TriggerId(int callId, short i) override;

    // The region sent last; null before the first request.
    const gdip::Region* GetLastRegion() const { return m_region.get(); }

private:
    std::unique_ptr<gdip::Region> m_region;
};
