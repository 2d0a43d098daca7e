// CInstDrawBase: the base of every component that sits on a View chain (shapes, gradients,
// transforms, clipping, text, bitmaps, mouse areas, redraw components and the view-chain
// controls).
//
// A View is not a value but a path of links between View connectors. A chain starts at the
// View output of a Module GUI (or a "Custom Dialog"), which owns the drawing surface, and runs
// left to right through drawing components. Drawing, mouse, hit-test, cursor and collecting
// messages travel along it left to right (L2R_); redraw, capture, window-area and view-area
// requests travel back right to left (R2L_) until they reach the chain's root.
//
// Connectors: input 0 View (the chain coming in), output 0 View (the chain going on); the
// further inputs (Area, Pen, Colour, Font ...) and outputs follow from index 1 as each
// component's symbol gives them.
//
// The base does one thing: every View message that reaches it is passed on unchanged, so a
// derived component overrides only the messages it acts on.
//
//   message                 direction  the base
//   R2L_SetCapture          to input 0 records the link it came through; every link of
//                                      input 0 becomes part of the capture route
//   R2L_ReleaseCapture      to input 0 forgets the link; the links leave the capture route
//   R2L_Invalidate          to input 0 every link
//   R2L_InvalidateRegion    to input 0 every link (the region is in grid squares)
//   R2L_GetWndArea          to input 0 each link in turn with the values as they arrived,
//                                      until one answers true; else the values as they
//                                      arrived and false
//   R2L_GetViewArea         to input 0 the first link's answer (null without links)
//   L2R_GetGuiInsts         output 0   every link; GUI objects further on add themselves
//   L2R_GetWirelessOuts     output 0   every link
//   L2R_ViewAreaChanged     output 0   every link
//   L2R_Draw                output 0   every link in link order (first link first)
//   L2R_MouseEvent          output 0   last link to first, until the handled byte is set
//   L2R_HitTest             output 0   links in order; true as soon as one answers true
//   L2R_GetMouseCursor      output 0   links in order; the first id other than -1, else -1
//
// Units: points in mouse messages, hit tests, cursor and window-area requests are grid
// squares of the View they travel in. An Area is {x, y, width, height} in grid squares; the
// draw carries a pixel offset and a scale in pixels per grid square, and GridToPixels turns
// one into the other.
//
// What a drawing subclass implements:
//   - L2R_Draw, always: draw first, with the arguments received, then PassDrawOn with the
//     same ones, so that what comes later in the chain paints over it. A value that is
//     missing (no link, or a source without an answer) skips the figure, never the pass.
//     Inputs are asked with the draw's call id; pens and fonts with (call id, scale), which
//     answer them already scaled to pixels. An Area answered by a source is the source's
//     own object: convert a copy (GridToPixels), never the object itself.
//   - A component that changes the drawing state for the rest of the chain (transform, clip,
//     smoothing) changes it, passes the draw on and restores the state before returning;
//     transforms also map positions through L2R_MouseEvent, L2R_HitTest,
//     R2L_InvalidateRegion (and R2L_GetWndArea where the transform moves the frame), and
//     give the positions back afterwards.
//   - Nothing for its name and description: they are its makers row's
//     (model/factory/FactoryTable.h).
//   The redraw components keep the base's pass-on and override L2R_TriggerId instead.
//
// Threads: drawing, mouse, hit-test, cursor and collecting messages run on the GUI thread.
// Redraw requests run on the thread that delivers the trigger behind them (GUI, MIDI input,
// a trigger thread); the base passes them on without state and takes no lock.
#pragma once

#include "model/InstCustom.h"
#include "platform/graphics/GdipTypes.h"

class CInstDrawBase : public CInstCustom {
public:
    CInstDrawBase(CSynth* engine, CInstCustom* parent, const CSymbol* symbol, BYTE x, BYTE y);

    // ----- requests coming back up the chain (i = output index, ignored) -----

    void R2L_SetCapture(int callId, CLink* link, short i) override;
    void R2L_ReleaseCapture(int callId, short i) override;
    void R2L_Invalidate(int callId, short i) override;
    void R2L_InvalidateRegion(int callId, gdip::Region* region, short i) override;
    bool R2L_GetWndArea(int callId, float* x, float* y, float* width, float* height, short i) override;
    gdip::RectF* R2L_GetViewArea(int callId, short i) override;

    // ----- messages going down the chain (i = input index, ignored) -----

    void L2R_GetGuiInsts(int callId, CPtrArray* list, short i) override;
    void L2R_MouseEvent(int callId, CMouseMsg* msg, short i) override;
    // Passes the draw on unchanged; a drawing subclass draws first, then calls PassDrawOn.
    void L2R_Draw(int callId, gdip::Graphics* graphics, float offsetX, float offsetY, float scale, short i,
                  CInstCustom* context, gdip::RectF* clip) override;
    bool L2R_HitTest(int flag, int callId, float x, float y, short i) override;
    void L2R_GetWirelessOuts(int callId, CPtrArray* list, short i) override;
    int L2R_GetMouseCursor(int callId, short i, float x, float y) override;
    void L2R_ViewAreaChanged(int callId, short i) override;

    // ----- for subclasses and the chain's tests -----

    // The link through which the last capture arrived, while it is still one of output 0's
    // links (a link deleted meanwhile is never answered); null when there is none.
    CLink* GetCaptureLink() const;

    // An Area in grid squares as the pixel rectangle of a draw with that scale (pixels per
    // grid square) and pixel offsets: {x·s − ox, y·s − oy, w·s, h·s}. Widths and heights keep
    // their sign. The Area itself is not touched.
    static gdip::RectF GridToPixels(const gdip::RectF& area, float scale, float offsetX, float offsetY);

protected:
    // The draw sent on through output 0 with the arguments as received (the input connector
    // at each link's end adds its own index). Nothing without links.
    void PassDrawOn(int callId, gdip::Graphics* graphics, float offsetX, float offsetY, float scale,
                    CInstCustom* context, gdip::RectF* clip);

private:
    // Set by R2L_SetCapture, cleared by R2L_ReleaseCapture; only compared, never followed.
    CLink* m_pCaptureLink = nullptr;
};
