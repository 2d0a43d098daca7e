// CSchematicWnd: the window that shows a module's schematic or front panel.
//
// The window itself (painting, mouse routing, zoom, edits) is not here yet; this is the part
// of it that the component model reads. The engine keeps the window of its document in
// CSynth::m_pSchematicWnd (null without one).
//
// Threads: GUI thread only.
#pragma once

#include "platform/Types.h"

class CSchematicWnd {
public:
    // Alternate link colours: off at start, toggled while Shift, Control and Alt are held
    // down together. CLink::Draw then paints white links light grey and pale yellow ones
    // olive, so that they stand out on a light background.
    BYTE m_alternateColours = 0;
};
