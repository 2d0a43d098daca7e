// CInstRef ("Ref", type id 120): stands in a schematic for a referenced component (normally
// a Module). It is drawn as that component, grows input pins of the same types, and keeps its
// own copies of the values of the referenced module's Var components (its items), so that
// several Refs can show one module with different values.
//
// Connectors (positions in grid squares from the Ref's position):
//   Input 0 Pointer: the referenced component.
//   Inputs 1 onwards: one per input of the referenced component, of that input's type
//   (Template while nothing gives them one); they carry nothing.
//   Outputs: Template; they carry nothing.
// Input k sits at (0, 2k + 1) when made by AfterCompile or loading, at (0, 2k + 3) when made
// while drawing; output k at (6, 2k + 3). AfterCompile keeps one free pin at the end of each
// side. A Ref passes no triggers and answers no value requests.
//
// Items: made by the referenced module's Var components (CollectItems) when the reference
// changes while drawing and after loading (Evaluate); owned by the Ref. The Var components
// read and replace an item's text through GetItem: while drawing at the Ref's item base plus
// their list index (each Module the draw enters raises the base, model/faces/RefContext.h), and
// while the window shows the referenced module entered through this Ref at the engine's base
// index plus their list index.
//
// Record: the types of inputs 1 onwards and of the outputs, so that the links read after the
// record find their connectors.
//
// Threads: GUI thread only (drawing, records, compiles' after-pass).
#pragma once

#include "model/InstCustom.h"
#include "model/faces/RefContext.h"
#include "platform/Collections.h"

class CNamedString;

class CInstRef : public CInstCustom, public CRefContext {
public:
    using CInstCustom::CInstCustom;
    // Deletes the items.
    ~CInstRef() override;

    // The item at that position of the item list (not a copy), or null for a negative index or
    // one not below the item count.
    CNamedString* GetItem(int index) const;
    int GetItemCount() const override { return m_items.GetSize(); }
    // Input 0's reference, asked now with a new call id (not owned), or null.
    CInstCustom* GetReferenced();

    // ----- record -----
    // Refuses a damaged record (CArchiveException) before it changes any connector.
    void LoadBinData(CArchive& ar, int version) override;
    void SaveBinData(CArchive& ar) override;

    // ----- the component's answers -----
    // Takes the reference again and rebuilds the items.
    void Evaluate() override;
    // One free pin at the end of each side: a linked last pin gets a free one after it, and
    // surplus free Template pins go.
    void AfterCompile() override;
    bool IsComponentProxy() override { return true; }

    // ----- drawing -----
    // Takes the reference (pins typed like the referenced component's inputs, items rebuilt
    // when it changed) and draws the referenced component with this Ref as its Ref context,
    // then the Ref's own connectors; without a reference the plain component.
    void Draw(gdip::Graphics* graphics, float zoom, CInstCustom* positionSource, gdip::RectF* clip) override;
    // (x - 1, y) squares, 8 squares wide, two squares per pin row with at least 3 rows (the
    // inputs, or the outputs and one more), in whole pixels.
    void GetRect(int& x, int& y, int& width, int& height, float zoom) override;

private:
    // Empties the item list and, with a referenced component, has it collect the items anew.
    void RefreshItems();
    void DeleteItems();
    // A Template connector at the end of the inputs (outputs), at vertical offset y.
    void AppendInput(int y);
    void AppendOutput(int y);

    CPtrArray m_items;                     // CNamedString*, owned
    // The reference last taken, not owned; only compared, never followed: it may be gone.
    CInstCustom* m_pReferenced = nullptr;
};
