/*
 * Looks up the elements of a type glyph and paints them for a pin. Both drawing methods walk the
 * glyph in list order, so later elements land on top of earlier ones, and neither changes the pin
 * or its glyph.
 */
#include "symbols/SymbolPin.h"

const CSymbolElement* CSymbolGlyph::GetElement(int i) const
{
    // With three elements, 2 gives the last one and 3 gives null.
    if (i < 0 || i >= GetElementCount())
        return nullptr;
    return m_elements[size_t(i)].get();
}

bool CSymbolPin::GetPinGlyph(int& alpha, int& red, int& green, int& blue) const
{
    if (!m_pGlyph)
        return false;
    const CSymbolColour& c = m_pGlyph->GetLinkColour();
    alpha = c.a;
    red = c.r;
    green = c.g;
    blue = c.b;
    return true;
}

void CSymbolPin::Draw(gdip::Graphics* graphics, float zoom, float x, float y) const
{
    if (!m_pGlyph || !graphics)
        return;
    for (int i = 0; i < m_pGlyph->GetElementCount(); ++i)
        m_pGlyph->GetElement(i)->Draw(graphics, zoom, x, y);
}

void CSymbolPin::DrawShadow(gdip::Graphics* graphics, float zoom, int x, int y) const
{
    if (!m_pGlyph || !graphics)
        return;
    for (int i = 0; i < m_pGlyph->GetElementCount(); ++i)
        m_pGlyph->GetElement(i)->DrawShadow(graphics, zoom, x, y);
}
