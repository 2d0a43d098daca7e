// The handles of the schematic editors: drawing, hit test and the clamped move.
#include "components/graphics/controls/GuiShape.h"

#include <algorithm>

#include "gui_base/GdipHelpers.h"

CGuiShape::CGuiShape(int kind, float x, float y, float w, float h, float* boundX, float* boundY)
    : m_w(w), m_h(h), m_pBoundX(boundX), m_pBoundY(boundY), m_kind(kind)
{
    m_x = boundX ? *boundX : x;
    m_y = boundY ? *boundY : y;
}

void CGuiShape::RefreshFromBound()
{
    if (m_pBoundX)
        m_x = *m_pBoundX;
    if (m_pBoundY)
        m_y = *m_pBoundY;
}

void CGuiShape::Draw(gdip::Graphics* graphics, float scale, float viewWidth, float viewHeight)
{
    RefreshFromBound();
    const float w = Width(viewWidth);
    const float h = Height(viewHeight);
    const gdip::ARGB colour = m_colour;
    GdipRoundRectFillColour(graphics, &colour, (viewWidth * m_x - w / 2.0f) * scale,
                            (viewHeight * m_y - h / 2.0f) * scale, w * scale, h * scale, scale);
}

bool CGuiShape::HitTest(float px, float py, float viewWidth, float viewHeight)
{
    // The handle is where its value is: a value changed by a load or by another handle moves
    // it before it is drawn again.
    RefreshFromBound();
    const float w = Width(viewWidth);
    const float h = Height(viewHeight);
    const float cx = viewWidth * m_x;
    const float cy = viewHeight * m_y;
    return cx - w / 2.0f <= px && px <= cx + w / 2.0f && cy - h / 2.0f <= py && py <= cy + h / 2.0f;
}

void CGuiShape::MoveTo(float px, float py, float viewWidth, float viewHeight)
{
    if (m_pBoundX) {
        float x = px / viewWidth;
        if (m_pLiveMinX)
            m_minX = *m_pLiveMinX;
        x = std::max(x, m_minX);
        if (x > m_minX + m_rangeX)
            x = m_minX + m_rangeX;
        m_x = x;
        *m_pBoundX = x;
    }
    if (m_pBoundY) {
        float y = py / viewHeight;
        if (m_pLiveMinY)
            m_minY = *m_pLiveMinY;
        y = std::max(y, m_minY);
        if (y > m_minY + m_rangeY)
            y = m_minY + m_rangeY;
        m_y = y;
        *m_pBoundY = y;
    }
}
