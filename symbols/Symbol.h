// CSymbol: the look and pin layout of one component type.
//
// Name, category tags, bounds in grid squares, drawing elements, named areas and the typed,
// labelled input and output pins. One symbol per component type id, made by the symbol
// library during static initialisation and never changed afterwards, so any thread reads it
// without a lock. A component keeps a plain pointer to its symbol for its whole life.
//
// Making connectors (the component base): the connectors belong to the component model, so
// the symbol offers its pins in order and the component makes one connector per pin:
//   for (int i = 0; i < symbol->GetInputCount(); ++i) {
//       const CSymbolInPin* pin = symbol->GetInput(i);
//       connector at (pin->GetOffsetX(x), pin->GetOffsetY(y)), bound to pin (type, glyph, label)
//   }
// and likewise with GetOutputCount / GetOutput. The list order is the connector index.
//
// Drawing: the body and its shadow at the component's grid position, zoom in pixels per grid
// square, on the caller's graphics. Pins are not drawn here: each connector draws its own
// (CSymbolPin::Draw).
#pragma once

#include <memory>
#include <vector>

#include "platform/Collections.h"
#include "platform/Object.h"
#include "platform/String.h"
#include "symbols/ConnType.h"
#include "symbols/SymbolElement.h"
#include "symbols/SymbolPin.h"

class CSymbolLibrary;

// A named rectangle in whole grid squares relative to the component ("editArea" is the only
// name in use: the value field and in-place edit window of the value-editing components).
struct CSymbolArea {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    CString name;
};

class CSymbol : public CObject {
public:
    // An empty symbol whose pins take their prototypes from the owner library (the global
    // library when none is given).
    explicit CSymbol(const CSymbolLibrary* owner = nullptr) : m_pOwner(owner) {}
    CSymbol(const CSymbol&) = delete;
    CSymbol& operator=(const CSymbol&) = delete;

    // Building: used only while the library is built.
    void SetId(int id) { m_id = short(id); }
    void SetName(const CString& name) { m_name = name; }
    void SetBounds(float x, float y, float width, float height);
    void AddTag(const CString& tag) { m_tags.Add(tag); }
    void AddRoundRect(float x, float y, float width, float height, const CSymbolColour& colour);
    void AddRoundRectRgb(float x, float y, float width, float height, int a, int r, int g, int b);
    // The last argument has no effect (kept for the builders' calling pattern).
    void AddRect(float x, float y, float width, float height, const CSymbolColour& colour, int ignored = 1);
    void AddDisc(float x, float y, float diameter, const CSymbolColour& colour, int ignored = 1);
    // Line from (x, y) to (x + dx, y + dy), pen width in grid squares.
    void AddLine(float x, float y, float dx, float dy, const CSymbolColour& colour, float width);
    // Font size in grid squares; rect is x, y, width, height.
    void AddText(const CString& text, const CString& fontName, float fontSize, const CGridRect& rect,
                 const CSymbolColour& background, const CSymbolColour& textColour);
    // Appends the area "editArea"; the values are truncated toward zero.
    void AddEditArea(float x, float y, float width, float height);
    // Append a pin copied from the prototype of the type and return it. A type without a
    // prototype (anything outside 1 to 43) shows a message, adds nothing and returns null.
    CSymbolInPin* AddInput(int type, float x, float y, const CString& label = CString());
    CSymbolOutPin* AddOutput(int type, float x, float y, const CString& label = CString());

    // Reading.
    int GetId() const { return m_id; }
    const CString& GetName() const { return m_name; }
    const CGridRect& GetBounds() const { return m_bounds; }
    const CSymbolLibrary* GetOwner() const { return m_pOwner; }

    const CStringArray& GetTags() const { return m_tags; }
    // Exact, case-sensitive compare: "maths" is not "Maths".
    bool HasTag(const char* tag) const;

    int GetAreaCount() const { return int(m_areas.size()); }
    const CSymbolArea* GetArea(int i) const;
    // The first area of that name, or null.
    const CSymbolArea* FindArea(const char* name) const;

    int GetInputCount() const { return int(m_inputs.size()); }
    int GetOutputCount() const { return int(m_outputs.size()); }
    // Null for an index outside the list.
    const CSymbolInPin* GetInput(int i) const;
    const CSymbolOutPin* GetOutput(int i) const;

    int GetElementCount() const { return int(m_elements.size()); }
    const CSymbolElement* GetElement(int i) const;

    // Each element's Draw in list order (later ones on top) at the grid position. The caption
    // and value the component base passes have no effect on the drawing.
    void Draw(gdip::Graphics* graphics, float zoom, int x, int y, const CString& text = CString(),
              float value = 0) const;
    // Each element's DrawShadow in list order: grey, 0.4 squares right of and below the body.
    void DrawShadow(gdip::Graphics* graphics, float zoom, int x, int y) const;
    // The selection frame: the bounds as a closed rectangle drawn with a 3-pixel pure green
    // pen (0xFF00FF00), aliased, with round caps and joins as the window system's wide pens
    // have; corners in whole pixels, truncated toward zero:
    //   left trunc(zoom * x + zoom * bx), top trunc(zoom * by + zoom * y),
    //   right trunc(zoom * x + zoom * (bx + bw)), bottom trunc(zoom * y + zoom * (by + bh)).
    // Drawn in the graphics' world coordinates (pixels for the schematic window's paint).
    void DrawBoundsGdi(gdip::Graphics* graphics, float zoom, int x, int y) const;

    // Takes a name-table index, not a type id: true when an input's glyph key equals it, or
    // else an output's glyph key equals it with 5 read as 6. So 5 finds Poly pins on either
    // side and 6 only Poly outputs.
    bool HasPinOfType(int index) const;

private:
    const CSymbolLibrary* Library() const;
    void AddElement(CSymbolElementPtr element) { m_elements.push_back(std::move(element)); }

    const CSymbolLibrary* m_pOwner;  // not owned
    CStringArray m_tags;
    std::vector<CSymbolArea> m_areas;
    CString m_name;
    CGridRect m_bounds;
    short m_id = 0;
    std::vector<std::unique_ptr<CSymbolInPin>> m_inputs;
    std::vector<std::unique_ptr<CSymbolOutPin>> m_outputs;
    std::vector<CSymbolElementPtr> m_elements;
};
