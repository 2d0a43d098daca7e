// The colour dialog: the toolkit's colour chooser, run modally.
#pragma once

#include "platform/Types.h"

namespace gui {

class Window;

// Shows the colour dialog (parent null: none) opened at initial, a COLORREF (bytes red,
// green, blue). On OK answers true and sets *chosen to the picked colour as a COLORREF; on
// Cancel or the close box answers false and leaves *chosen alone. GUI thread only.
bool ChooseColour(Window* parent, DWORD initial, DWORD* chosen);

}  // namespace gui
