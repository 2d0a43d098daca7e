// CSchDragImage: the picture that follows the pointer while modules are dragged out of the
// schematic window: a copy of the source picture in which black is transparent (the mask
// colour), shown at the pointer less the hot spot. Nothing in the player starts such a drag;
// the class keeps the picture and the drag state for a front end that does.
//
// Threads: GUI thread only.
#pragma once

#include <memory>

#include "platform/Geometry.h"
#include "platform/Types.h"

namespace gdip {
class Bitmap;
}
namespace gui {
class Window;
}

class CSchDragImage {
public:
    // picture: not owned; copied at once (null: an empty image).
    explicit CSchDragImage(gdip::Bitmap* picture);
    ~CSchDragImage();
    CSchDragImage(const CSchDragImage&) = delete;
    CSchDragImage& operator=(const CSchDragImage&) = delete;

    // Ends a running drag and takes the new picture.
    void SetPicture(gdip::Bitmap* picture);
    // The drag starts in window (client pixels) at point, the picture held at hotSpot.
    void BeginDrag(gui::Window* window, CPoint hotSpot, CPoint point);
    void DragMove(CPoint point);
    void EndDrag();

    // The masked picture (null for an empty one), its size, and where its top-left corner is
    // while dragging (client pixels of the drag's window).
    gdip::Bitmap* GetImage() const { return m_image.get(); }
    int GetWidth() const { return m_width; }
    int GetHeight() const { return m_height; }
    bool IsDragging() const { return m_bDragging != 0; }
    CPoint GetImagePosition() const { return m_point - CSize(m_hotSpot.x, m_hotSpot.y); }

private:
    std::unique_ptr<gdip::Bitmap> m_image;
    gui::Window* m_pWindow = nullptr;  // not owned; null when no drag runs
    int m_width = 0;
    int m_height = 0;
    CPoint m_hotSpot;
    CPoint m_point;
    BYTE m_bDragging = 0;
};
