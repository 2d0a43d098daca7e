/*
 * Unpacks a packed colour into channels for the toolkit's modal chooser, then packs the pick back
 * the same way.
 */
#include "platform/window/ColourDialog.h"

#include <wx/colordlg.h>

#include "platform/window/WindowInternal.h"

namespace gui {

bool ChooseColour(Window* parent, DWORD initial, DWORD* chosen)
{
    wxColourData data;
    data.SetChooseFull(true);
    // Red is the lowest byte: 0x0080FF opens as red 255, green 128, blue 0.
    data.SetColour(wxColour(initial & 0xFF, (initial >> 8) & 0xFF, (initial >> 16) & 0xFF));
    wxWindow* parentNative = parent && parent->IsWindow() ? parent->Impl()->Native() : nullptr;
    wxColourDialog dialog(parentNative, &data);
    if (RunModalDialog(&dialog) != wxID_OK)
        return false;
    wxColour c = dialog.GetColourData().GetColour();
    // A null chosen still gets the true answer for OK.
    if (chosen)
        *chosen = DWORD(c.Red()) | DWORD(c.Green()) << 8 | DWORD(c.Blue()) << 16;
    return true;
}

}  // namespace gui
