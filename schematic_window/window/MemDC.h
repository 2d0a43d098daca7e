// CMemDC: an off-screen picture of a part of a window's paint. Drawing goes to a bitmap of
// the rectangle's size, in the target's coordinates (the rectangle's top-left is its origin),
// first filled with the background colour; the picture is copied onto the target at the same
// place when the CMemDC goes. The window base already double-buffers every paint: this keeps
// a painter's many small steps off the target until they are all done.
//
// Threads: the painting thread of the target (the GUI thread for a window's paint).
#pragma once

#include <memory>

#include "platform/Geometry.h"
#include "platform/graphics/GdipTypes.h"
#include "platform/graphics/Graphics.h"
#include "platform/graphics/Image.h"


class CMemDC {
public:
    CMemDC(gdip::Graphics& target, const CRect& rect, gdip::ARGB background = 0xFFFFFFFFu);
    ~CMemDC();
    CMemDC(const CMemDC&) = delete;
    CMemDC& operator=(const CMemDC&) = delete;

    // The graphics to draw with: on the picture when it could be made, else on the target
    // itself.
    gdip::Graphics* operator->() { return m_pGraphics; }
    gdip::Graphics* Get() { return m_pGraphics; }
    bool IsMemory() const { return m_bMemory; }

private:
    std::unique_ptr<gdip::Bitmap> m_bitmap;
    std::unique_ptr<gdip::Graphics> m_memory;
    gdip::Graphics* m_pTarget;
    gdip::Graphics* m_pGraphics;
    CRect m_rect;
    bool m_bMemory = false;
};
