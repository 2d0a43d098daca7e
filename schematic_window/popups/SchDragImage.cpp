/*
 * Makes a masked copy of a picture pixel by pixel and holds the window, hot spot and pointer from
 * which its position follows during a drag.
 */
#include "schematic_window/popups/SchDragImage.h"

#include "platform/graphics/Image.h"

CSchDragImage::CSchDragImage(gdip::Bitmap* picture)
{
    SetPicture(picture);
}

CSchDragImage::~CSchDragImage() = default;

void CSchDragImage::SetPicture(gdip::Bitmap* picture)
{
    EndDrag();
    m_image.reset();
    m_width = picture ? int(picture->GetWidth()) : 0;
    m_height = picture ? int(picture->GetHeight()) : 0;
    if (m_width <= 0 || m_height <= 0)
        return;
    // The picture over black, with black as the mask colour: black pixels show what lies
    // beneath.
    m_image.reset(new gdip::Bitmap(m_width, m_height, gdip::PixelFormat32bppARGB));
    for (int y = 0; y < m_height; ++y) {
        for (int x = 0; x < m_width; ++x) {
            gdip::Color c;
            picture->GetPixel(x, y, &c);
            const int a = c.GetA();
            // Scales each channel by the alpha: red 200 at alpha 128 gives 100. The division
            // truncates, so a faint pixel such as red 254 at alpha 1 becomes 0 and can count as
            // black.
            const int r = c.GetR() * a / 255, g = c.GetG() * a / 255, b = c.GetB() * a / 255;
            const bool black = r == 0 && g == 0 && b == 0;
            m_image->SetPixel(x, y, black ? gdip::Color(0, 0, 0, 0) : gdip::Color(255, BYTE(r), BYTE(g), BYTE(b)));
        }
    }
}

void CSchDragImage::BeginDrag(gui::Window* window, CPoint hotSpot, CPoint point)
{
    m_pWindow = window;
    m_hotSpot = hotSpot;
    m_point = point;
    m_bDragging = 1;
}

void CSchDragImage::DragMove(CPoint point)
{
    // Moves are ignored once EndDrag has cleared the window, so the last point stays.
    if (m_pWindow)
        m_point = point;
}

void CSchDragImage::EndDrag()
{
    m_pWindow = nullptr;
    m_bDragging = 0;
}
