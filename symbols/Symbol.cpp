/*
 * Builds a symbol by appending to its element, area and pin lists, then answers lookups over them
 * and walks the elements to draw the body or its shadow. The order of the building calls is kept:
 * it sets the pin indices and decides which element covers another. Pins start from a library
 * prototype chosen by type id, while searches by pin type compare glyph keys instead. Areas are
 * stored by value, so a pointer to one holds only until the next area is added.
 */
#include "symbols/Symbol.h"

#include "platform/MessageBox.h"
#include "platform/graphics/Graphics.h"
#include "symbols/SymbolLibrary.h"

void CSymbol::SetBounds(float x, float y, float width, float height)
{
    m_bounds = CGridRect{x, y, width, height};
}

void CSymbol::AddRoundRect(float x, float y, float width, float height, const CSymbolColour& colour)
{
    AddElement(std::make_unique<CSymbolRoundRect>(CGridRect{x, y, width, height}, colour));
}

void CSymbol::AddRoundRectRgb(float x, float y, float width, float height, int a, int r, int g, int b)
{
    AddRoundRect(x, y, width, height, CSymbolColour(a, r, g, b));
}

void CSymbol::AddRect(float x, float y, float width, float height, const CSymbolColour& colour, int)
{
    AddElement(std::make_unique<CSymbolRect>(CGridRect{x, y, width, height}, colour));
}

void CSymbol::AddDisc(float x, float y, float diameter, const CSymbolColour& colour, int)
{
    AddElement(std::make_unique<CSymbolDisc>(CGridRect{x, y, diameter, diameter}, colour));
}

void CSymbol::AddLine(float x, float y, float dx, float dy, const CSymbolColour& colour, float width)
{
    AddElement(std::make_unique<CSymbolLine>(x, y, dx, dy, width, colour));
}

void CSymbol::AddText(const CString& text, const CString& fontName, float fontSize, const CGridRect& rect,
                      const CSymbolColour& background, const CSymbolColour& textColour)
{
    AddElement(std::make_unique<CSymbolText>(text, fontName, fontSize, rect, background, textColour));
}

void CSymbol::AddEditArea(float x, float y, float width, float height)
{
    // Each value is cut on its own, so the far edge can move by more than a square: x 1.75 and
    // width 3.9 become 1 and 3, ending at 4 instead of 5.65.
    CSymbolArea area;
    area.x = int(x);
    area.y = int(y);
    area.width = int(width);
    area.height = int(height);
    area.name = "editArea";
    m_areas.push_back(area);
}

const CSymbolLibrary* CSymbol::Library() const
{
    // The global library is looked up on use, not stored, so GetOwner still returns null for a
    // symbol made without an owner.
    return m_pOwner ? m_pOwner : &SymbolLibrary();
}

CSymbolInPin* CSymbol::AddInput(int type, float x, float y, const CString& label)
{
    // The prototype lookup answers null for any type outside 1 to 43: it never reads past
    // the prototype slots, whatever number a caller passes.
    const CSymbolInPin* prototype = Library()->GetInputPrototype(type);
    if (!prototype) {
        ShowMessageBox(FormatString("Error trying to find input symbol %d for symbol %d", type, GetId()));
        return nullptr;
    }
    // Type and glyph come from the prototype, position and label from the caller. The pin is
    // allocated separately, so the returned pointer stays valid when the vector grows.
    m_inputs.push_back(std::make_unique<CSymbolInPin>(prototype->GetType(), x, y, label, prototype->GetGlyph()));
    return m_inputs.back().get();
}

CSymbolOutPin* CSymbol::AddOutput(int type, float x, float y, const CString& label)
{
    // Outputs have their own prototypes, so one type can carry a different glyph key on each side;
    // HasPinOfType relies on this for Poly.
    const CSymbolOutPin* prototype = Library()->GetOutputPrototype(type);
    if (!prototype) {
        ShowMessageBox(FormatString("Symbol %d: output symbol %d not found", GetId(), type));
        return nullptr;
    }
    m_outputs.push_back(std::make_unique<CSymbolOutPin>(prototype->GetType(), x, y, label, prototype->GetGlyph()));
    return m_outputs.back().get();
}

bool CSymbol::HasTag(const char* tag) const
{
    for (const CString& t : m_tags) {
        if (t == tag)
            return true;
    }
    return false;
}

const CSymbolArea* CSymbol::GetArea(int i) const
{
    // The sign test must come before the cast to size_t, which would turn -1 into a huge index.
    if (i < 0 || i >= GetAreaCount())
        return nullptr;
    return &m_areas[size_t(i)];
}

const CSymbolArea* CSymbol::FindArea(const char* name) const
{
    for (const CSymbolArea& area : m_areas) {
        // With duplicate names the area added first wins and later ones are reached only by index.
        if (area.name == name)
            return &area;
    }
    return nullptr;
}

const CSymbolInPin* CSymbol::GetInput(int i) const
{
    if (i < 0 || i >= GetInputCount())
        return nullptr;
    return m_inputs[size_t(i)].get();
}

const CSymbolOutPin* CSymbol::GetOutput(int i) const
{
    if (i < 0 || i >= GetOutputCount())
        return nullptr;
    return m_outputs[size_t(i)].get();
}

const CSymbolElement* CSymbol::GetElement(int i) const
{
    if (i < 0 || i >= GetElementCount())
        return nullptr;
    return m_elements[size_t(i)].get();
}

bool CSymbol::HasPinOfType(int index) const
{
    for (const auto& pin : m_inputs) {
        // A pin without a glyph matches no index.
        if (pin->GetGlyph() && pin->GetGlyph()->GetKey() == index)
            return true;
    }
    // Changed only for the outputs: with a single Poly output, index 5 fails against the inputs,
    // becomes 6 here and matches.
    int outputKey = index == 5 ? 6 : index;
    for (const auto& pin : m_outputs) {
        if (pin->GetGlyph() && pin->GetGlyph()->GetKey() == outputKey)
            return true;
    }
    return false;
}

void CSymbol::Draw(gdip::Graphics* graphics, float zoom, int x, int y, const CString&, float) const
{
    if (!graphics)
        return;
    // The position is passed on in grid squares, unscaled, together with the zoom.
    for (const CSymbolElementPtr& element : m_elements)
        element->Draw(graphics, zoom, float(x), float(y));
}

void CSymbol::DrawShadow(gdip::Graphics* graphics, float zoom, int x, int y) const
{
    if (!graphics)
        return;
    for (const CSymbolElementPtr& element : m_elements)
        element->DrawShadow(graphics, zoom, x, y);
}

void CSymbol::DrawBoundsGdi(gdip::Graphics* graphics, float zoom, int x, int y) const
{
    if (!graphics)
        return;
    const CGridRect& b = m_bounds;
    // Opposite edges are truncated separately, so the frame's size can differ by a pixel from the
    // truncated scaled size. At zoom 10, x 3, b.x 0.25 and width 4.58, left is 32 (32.5) and right
    // is 78 (78.3): 46 pixels, not 45.
    const float left = float(int(zoom * x + zoom * b.x));
    const float top = float(int(zoom * b.y + zoom * y));
    const float right = float(int(zoom * x + zoom * (b.x + b.width)));
    const float bottom = float(int(zoom * y + zoom * (b.y + b.height)));
    // DrawLines does not close its path, so the first corner is repeated as the fifth point.
    const gdip::PointF corners[5] = {{left, top}, {right, top}, {right, bottom}, {left, bottom}, {left, top}};

    // The frame is the window system's kind of line whatever quality the caller draws with:
    // aliased, pixel centres on whole coordinates.
    gdip::GraphicsState state = graphics->Save();
    graphics->SetSmoothingMode(gdip::SmoothingModeNone);
    graphics->SetPixelOffsetMode(gdip::PixelOffsetModeNone);
    // The pen width is not multiplied by zoom, so the frame keeps its thickness as the symbol
    // grows.
    gdip::Pen pen(gdip::Color(255, 0, 255, 0), 3);
    pen.SetLineCap(gdip::LineCapRound, gdip::LineCapRound, gdip::DashCapFlat);
    pen.SetLineJoin(gdip::LineJoinRound);
    graphics->DrawLines(&pen, corners, 5);
    // Gives the caller back its own smoothing and pixel offset modes; a return added after Save
    // would have to do the same.
    graphics->Restore(state);
}
