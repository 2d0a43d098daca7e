/*
 * Fills a rectangle with a background colour on a bitmap, or straight on the target when no bitmap
 * can be had, and copies the bitmap over at destruction.
 */
#include "schematic_window/window/MemDC.h"

#include "platform/graphics/Brush.h"
#include "platform/graphics/Graphics.h"
#include "platform/graphics/Image.h"

CMemDC::CMemDC(gdip::Graphics& target, const CRect& rect, gdip::ARGB background)
    : m_pTarget(&target), m_pGraphics(&target), m_rect(rect)
{
    if (rect.Width() > 0 && rect.Height() > 0) {
        m_bitmap.reset(new gdip::Bitmap(rect.Width(), rect.Height(), gdip::PixelFormat32bppPARGB));
        if (m_bitmap->GetLastStatus() == gdip::Ok) {
            m_memory.reset(new gdip::Graphics(m_bitmap.get()));
            // The shift lets callers keep target coordinates: with rect.left 40, x 45 lands in
            // bitmap column 5.
            m_memory->TranslateTransform(gdip::REAL(-rect.left), gdip::REAL(-rect.top));
            m_pGraphics = m_memory.get();
            m_bMemory = true;
        }
    }
    gdip::SolidBrush fill{gdip::Color(background)};
    m_pGraphics->FillRectangle(&fill, rect.left, rect.top, rect.Width(), rect.Height());
}

CMemDC::~CMemDC()
{
    if (!m_bMemory)
        return;
    // The graphics goes first, so nothing is still drawing on the bitmap when it is copied.
    m_memory.reset();
    m_pTarget->DrawImage(m_bitmap.get(), gdip::Rect(m_rect.left, m_rect.top, m_rect.Width(), m_rect.Height()));
}
