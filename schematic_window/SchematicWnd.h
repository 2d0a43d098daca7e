// CSchematicWnd: the window that shows a module's schematic or front panel.
//
// The window itself (painting, mouse routing, zoom, edits) is not built yet; what the engine,
// the component model and the components ask of it is its face (gui_base/SchematicWndFace.h),
// whose operations this class overrides as they are built.
//
// Threads: GUI thread only.
#pragma once

#include "gui_base/SchematicWndFace.h"

class CSchematicWnd : public CSchematicWndFace {
};
