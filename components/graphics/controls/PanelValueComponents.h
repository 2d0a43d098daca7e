// Two components operated on their schematic bodies that can also show a prefab properties
// panel (components/graphics/controls/InstPanelBase.h: the sign, its toggle and its record).
//
// | Name             | Type id | Class              | Inputs | Outputs          |
// |------------------|---------|--------------------|--------|------------------|
// | "Trigger Button" | 17      | CInstTriggerButton | none   | 0 Trigger        |
// | "Colour"         | 403     | CInstColour        | none   | 0 Colour "Colour"|
//
// "Trigger Button" sends a trigger with a new call id for every left-button press delivered
// to it (the schematic window delivers only those on its red button: HitEditArea, x 1 to 3 and
// y 2 to 4 squares, edges included); its panel is the "PushButton" prefab (resource 186),
// whose press reaches OnPropertiesChanged and is passed on with the panel's call id.
//
// "Colour" holds one ARGB colour (opaque black at first) and answers its address on any
// output. A left-button press (the schematic window delivers those on the swatch, x 1.25 to
// 3.75 and y 2 to 4 squares, right and bottom edges excluded) opens the colour dialog with it;
// OK makes the chosen colour opaque whatever alpha it had, sends a trigger with a new call
// id and records one undoable value change (the colour references, red in the low byte);
// Cancel changes and sends nothing. Its panel is the "ColourControl" prefab (resource 185): a
// panel change is taken once per call id (a panel that answers no colour leaves the colour
// as it is) and passed on with that id.
//
// Records (after the component header):
//   Trigger Button: from version 59 the panel base's record; before it nothing.
//   Colour, version 59 and later: the panel base's record, then bytes alpha, red, green, blue.
//   Colour, 54 to 58: int32 shown flag (its low byte), bytes alpha, red, green, blue, int32
//     has-properties (its low byte): when set the helper is made and reads its layout.
//   Colour, before 54: int32 shown flag, bytes alpha, red, green, blue; a shown flag makes an
//     empty helper.
// Saving writes the newest layout. A Colour record cut short raises the archive's exception
// and leaves the component as it was: everything is read before anything is taken.
//
// Threads: GUI thread only; other components read the colour through the answered address
// on the same thread.
#pragma once

#include <functional>

#include "components/graphics/controls/InstPanelBase.h"
#include "components/shared/LifeToken.h"

class CInstTriggerButton : public CInstPanelBase {
public:
    CInstTriggerButton(CSynth* engine, CInstCustom* parent, const CSymbol* symbol, BYTE x, BYTE y);

    void CreateProperties() override;
    void CreatePropertiesPanel() override;
    void OnPropertiesChanged(int callId, int value) override;

    void LoadBinData(CArchive& ar, int version) override;

    bool HitEditArea(float x, float y) override;
    void OnMouse(CMouseMsg* msg) override;
};

class CInstColour : public CInstPanelBase {
public:
    CInstColour(CSynth* engine, CInstCustom* parent, const CSymbol* symbol, BYTE x, BYTE y);

    DWORD GetColour() const { return m_colour; }

    void CreateProperties() override;
    void CreatePropertiesPanel() override;
    void OnPropertiesChanged(int callId, int value) override;
    // Undo and redo of a dialog change: the first text is a colour reference (decimal); the
    // colour becomes it, opaque, and is pushed into a shown panel.
    void SetTextFromArray(const CStringArray* texts) override;

    void LoadBinData(CArchive& ar, int version) override;
    void SaveBinData(CArchive& ar) override;

    DWORD* R2L_GetColor(int callId, short i) override;

    void Draw(gdip::Graphics* graphics, float scale, CInstCustom* positionSource, gdip::RectF* clip) override;
    void DrawSnapped(gdip::Graphics* graphics, int px, int py, float scale) override;
    bool HitEditArea(float x, float y) override;
    void OnMouse(CMouseMsg* msg) override;

    // The dialog: the initial colour reference in, the chosen one out, false for Cancel. The
    // platform's colour dialog unless a test installs another.
    using Chooser = std::function<bool(DWORD initial, DWORD* chosen)>;
    static Chooser s_chooser;

private:
    void DrawSwatch(gdip::Graphics* graphics, float x, float y, float scale);

    DWORD m_colour = 0xFF000000;  // ARGB, alpha in the top byte
    int m_lastCallId = 0;         // the last panel change taken
    CLifeToken m_life;            // asked after the dialog's run
};
