#include "symbols/SymbolElement.h"

namespace {

CSymbolColour HalfAlphaGrey(const CSymbolColour& c)
{
    return CSymbolColour(c.a / 2, 128, 128, 128);
}

}  // namespace

CPixelRect PlaceForDraw(const CGridRect& r, float zoom, float x, float y)
{
    return CPixelRect{float(zoom * r.x + zoom * x), float(zoom * r.y + zoom * y),
                      float(zoom * r.width), float(zoom * r.height)};
}

CPixelRect PlaceScaled(const CGridRect& r, double scale, double centreX, double centreY)
{
    return CPixelRect{float(scale * r.x + centreX), float(scale * r.y + centreY),
                      float(scale * r.width), float(scale * r.height)};
}

CPixelRect PlaceShadow(const CGridRect& r, float zoom, int x, int y)
{
    return CPixelRect{float(zoom * (r.x + 0.4) + double(zoom) * x),
                      float(zoom * (r.y + 0.4) + double(zoom) * y),
                      float(zoom * r.width), float(zoom * r.height)};
}

int DashStyleFromName(const CString& name)
{
    static const char* const kNames[] = {"solid", "dash", "dot", "dashdot", "dashdotdot"};
    for (int i = 0; i < 5; ++i) {
        if (name == kNames[i])
            return i;
    }
    return 0;
}

bool CSymbolRoundRect::GetShadowColour(CSymbolColour& shadow) const
{
    shadow = HalfAlphaGrey(m_fill);
    return true;
}

bool CSymbolRect::GetShadowColour(CSymbolColour& shadow) const
{
    shadow = HalfAlphaGrey(m_fill);
    return true;
}

bool CSymbolDisc::GetShadowColour(CSymbolColour& shadow) const
{
    shadow = HalfAlphaGrey(m_fill);
    return true;
}

bool CSymbolText::GetShadowColour(CSymbolColour& shadow) const
{
    shadow = CSymbolColour(255, 128, 128, 128);
    return true;
}

bool CSymbolEllipse::GetShadowColour(CSymbolColour& shadow) const
{
    shadow = HalfAlphaGrey(m_colour);
    return true;
}
