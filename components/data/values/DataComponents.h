// The editable data components: "Float" (type id 11, Var form 118 "FloatVar"), "Int" (29, 119
// "IntVar"), "String" (88, 117 "StringVar") and "Boolean" (406). Each holds one value of its
// connector type and follows the rules of CInstEditBase (InstEditBase.h); what differs is the
// value, its text and a few answers:
//
//   "Float"    32-bit float, text "%g" (three-digit exponents: 2.5e+007); typed text read as a
//              decimal number up to the first character that does not fit (none: 0.0); input
//              read as the sum of its links
//   "Int"      32-bit signed, text "%d"; typed text read as a decimal integer (none: 0); input
//              read as that sum truncated toward zero
//   "String"   the text itself; input read as the concatenation of its links in link order;
//              also answers Area, Colour, Pen, Font and StringFormat requests from its text and
//              turns MIDI messages into text
//   "Boolean"  "True" or "False"; only the exact text "True" is true; input read as the OR of
//              its links; a click on the field flips it
//
// The text is not rewritten after an edit: "12abc" typed into an "Int" stays on screen while the
// value is 12, until the next trigger, pull, panel change or reload re-formats it.
//
// "Int" and "Float" carry a drag handle in the field's last square: a left press there (while
// no component holds the engine's mouse capture) starts a drag that changes the value on every
// captured move (down lowers it, up raises it, further right makes the step larger; Ctrl gives
// whole powers of ten, Shift keeps the previous step) and sends it with a new call id each time.
//
// Record: the CInstEditBase part, then the value (float, int32, length-prefixed string, or one
// byte of which any non-zero value reads as True).
//
// Threads: as CInstEditBase; "String" hears MIDI on the MIDI input thread, without a lock.
#pragma once

#include <memory>

#include "components/data/values/InstEditBase.h"
#include "platform/graphics/Font.h"
#include "platform/graphics/Pen.h"

// The drag handle shared by "Int" and "Float".
class CInstDragEdit : public CInstEditBase {
public:
    using CInstEditBase::CInstEditBase;

    // Left press on the handle starts a drag (else the base opens the box); captured moves
    // step; the capture's release ends the drag with one last step.
    void OnMouse(CMouseMsg* msg) override;
    // px, py in unscrolled pixels of the module view: 0 over the handle, 1 elsewhere.
    int HitDragHandle(int px, int py) override;
    // The body, then the handle with its arrows.
    void DrawSnapped(gdip::Graphics* graphics, int px, int py, float scale) override;

    // One drag step to the pointer at grid (x, y) of the module view, with Ctrl and Shift as
    // given; public so that the steps can be driven without a keyboard.
    void DragStep(float x, float y, bool ctrl, bool shift);
    // Begins a drag at grid (x, y) without the mouse: the step reset, the value remembered.
    void BeginDrag(float x, float y);
    bool IsDragging() const { return m_dragging != 0; }
    float GetDragStep() const { return m_dragStep; }

protected:
    // The step for distances dx, dy in units of 8 pixels.
    virtual float StepFor(float dx, float dy, bool ctrl) const = 0;
    // The value moved from the drag's start value by step and whole(dy).
    virtual void MoveFromStart(float step, float dy) = 0;
    virtual void RememberStartValue() = 0;
    // Colour of the arrows while dragging.
    virtual gdip::ARGB DragColour() const = 0;

private:
    // The handle in pixels of the module view, without the scroll origin.
    CRect HandleRect() const;

    BYTE m_dragging = 0;
    float m_dragStep = 0.0f;  // kept between drags; reset when one begins
    float m_startY = 0.0f;    // pointer when the drag began, grid squares
    float m_startX = 0.0f;
};

class CInstFloat : public CInstDragEdit {
public:
    CInstFloat(CSynth* engine, CInstCustom* parent, const CSymbol* symbol, BYTE x, BYTE y);

    void LoadBinData(CArchive& ar, int version) override;
    void SaveBinData(CArchive& ar) override;
    float R2L_GetFloat(int callId, short i) override;

    float GetValue() const { return m_value; }

protected:
    void ReadInput(int callId) override;
    void ReadPanel(int callId) override;
    void FormatText() override;
    void ParseText() override;
    float StepFor(float dx, float dy, bool ctrl) const override;
    void MoveFromStart(float step, float dy) override;
    void RememberStartValue() override { m_startValue = m_value; }
    gdip::ARGB DragColour() const override { return 0xFF4080E6; }

private:
    float m_value = 0.0f;
    float m_startValue = 0.0f;
};

class CInstInt : public CInstDragEdit {
public:
    CInstInt(CSynth* engine, CInstCustom* parent, const CSymbol* symbol, BYTE x, BYTE y);

    void LoadBinData(CArchive& ar, int version) override;
    void SaveBinData(CArchive& ar) override;
    int R2L_GetInt(int callId, short i) override;

    int GetValue() const { return m_value; }

protected:
    void ReadInput(int callId) override;
    void ReadPanel(int callId) override;
    void FormatText() override;
    void ParseText() override;
    float StepFor(float dx, float dy, bool ctrl) const override;
    void MoveFromStart(float step, float dy) override;
    void RememberStartValue() override { m_startValue = m_value; }
    gdip::ARGB DragColour() const override { return 0xFF008400; }

private:
    int m_value = 0;
    int m_startValue = 0;
};

class CInstBoolean : public CInstEditBase {
public:
    CInstBoolean(CSynth* engine, CInstCustom* parent, const CSymbol* symbol, BYTE x, BYTE y);

    // A left press flips the value, sends it with a new id and tells the window (CEditNotify
    // id 100, both end flags 0) so that the flip can be undone. No box opens.
    void OnMouse(CMouseMsg* msg) override;
    void LoadBinData(CArchive& ar, int version) override;
    void SaveBinData(CArchive& ar) override;
    bool R2L_GetBoolean(int callId, short i) override;
    int HitDragHandle(int px, int py) override { return 0; }

    bool GetValue() const { return m_value != 0; }

protected:
    void ReadInput(int callId) override;
    void ReadPanel(int callId) override;
    void FormatText() override;
    void ParseText() override;

private:
    BYTE m_value = 0;
};

class CInstString : public CInstEditBase {
public:
    CInstString(CSynth* engine, CInstCustom* parent, const CSymbol* symbol, BYTE x, BYTE y);

    void LoadBinData(CArchive& ar, int version) override;
    void SaveBinData(CArchive& ar) override;
    // With a "Ref" as context: that Ref's item at its base index plus the list index ("null"
    // when missing), the value untouched. Otherwise the value, pulled as the base's rule says.
    CString R2L_GetString(int callId, short i, CInstCustom* context) override;
    // "x,y,w,h" read from the text: the first three parts end at commas, the rest is the last;
    // missing parts are 0 ("1,2" gives 1, 0, 0, 2).
    gdip::RectF* R2L_GetArea(int callId, short i) override;
    // The text forms of the "Text" panel component (components/shared/TextForms.h); the
    // colour is also the current colour of the pen. Each answer is owned by the component and
    // replaced by the next request of its kind.
    DWORD* R2L_GetColor(int callId, short i) override;
    gdip::Pen* R2L_GetPen(int callId, float scale, short i) override;
    gdip::Font* R2L_GetFont(int callId, float scale, short i) override;
    gdip::StringFormat* R2L_GetStringFormat(int callId, short i) override;
    // Note on and off, controller, channel pressure and pitch bend as text (other statuses keep
    // the value); sent on with the message's id in every case. Any thread.
    void L2R_MidiEvent(int callId, int status, int channel, int data1, int data2, short i) override;

    const CString& GetValue() const { return m_value; }

protected:
    void ReadInput(int callId) override;
    void ReadPanel(int callId) override;
    void FormatText() override { m_text = m_value; }
    void ParseText() override { m_value = m_text; }

private:
    CString m_value;
    gdip::RectF m_area;
    DWORD m_colour = 0xFF000000;
    std::unique_ptr<gdip::Pen> m_pPen;
    std::unique_ptr<gdip::Font> m_pFont;
    std::unique_ptr<gdip::StringFormat> m_pFormat;
};
