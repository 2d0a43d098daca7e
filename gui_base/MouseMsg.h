// CMouseMsg: one mouse event on its way to a component.
//
// The schematic window (or a custom dialog window) makes one for the component under the
// pointer or the component that holds the mouse and hands it to CInstCustom::OnMouse; a
// Module passes it to its shown panel, and from there it runs down the panel's View chain
// (CInstCustom::L2R_MouseEvent) until a receiver sets m_bHandled.
//
// A record lives on the sender's stack for one delivery, on the sender's thread (the GUI
// thread); receivers must not keep pointers into it.
#pragma once

#include "platform/Types.h"

namespace gdip {
class Graphics;
}
class CInstCustom;

// What happened (m_kind).
enum EMouseKind : int {
    kMouseLeftDown = 0,
    kMouseLeftUp = 1,
    kMouseCaptureReleased = 2,  // left button up that ends a mouse capture
    kMouseMove = 3,
    kMouseCapturedMove = 4,     // move while the mouse is captured
    kMouseRightDown = 5,
    kMouseRightUp = 6,
    kMouseLeftDoubleClick = 7,
    kMouseRightDoubleClick = 8,
};

class CMouseMsg {
public:
    // Every maker sets all fields; the root starts null and is set by whatever enters the
    // record into a View chain.
    CMouseMsg() = default;
    // The record every maker sends (the schematic window's item handle, the custom dialog
    // window): kind at pixel, a pair of ints (x, y) on the maker's stack, taken at zoom pixels
    // per grid square; both point pairs are the pixel point divided by the zoom, nothing is
    // handled yet and no View chain has been entered.
    CMouseMsg(gdip::Graphics* graphics, int* pixel, float zoom, int kind)
        : m_pGraphics(graphics), m_zoom(zoom), m_pPixel(pixel), m_kind(kind)
    {
        float r = 1.0f / zoom;
        m_x = float(pixel[0]) * r;
        m_y = float(pixel[1]) * r;
        m_panelX = m_x;
        m_panelY = m_y;
    }

    // Graphics on the sending window's client area, valid only during the delivery.
    gdip::Graphics* m_pGraphics = nullptr;
    // The point in grid squares, in the frame of the component that holds the record now;
    // forwarding components may change the pair and restore it afterwards.
    float m_x = 0.0f;
    float m_y = 0.0f;
    // The same point as made (a Module GUI makes it panel-relative; transforms leave it alone).
    float m_panelX = 0.0f;
    float m_panelY = 0.0f;
    // Pixels per grid square at which the point was taken.
    float m_zoom = 0.0f;
    // The point in pixels as the sender had it: two ints, x then y, on the sender's stack.
    int* m_pPixel = nullptr;
    // 0 when made; a receiver sets 1 to take the message.
    BYTE m_bHandled = 0;
    int m_kind = kMouseLeftDown;
    // The component that entered the record into a View chain (a Module GUI, a dialog).
    CInstCustom* m_pRoot = nullptr;
};
