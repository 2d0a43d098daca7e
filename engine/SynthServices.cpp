// The engine's top-level services to the window and the components: redraw requests and
// wireless relinking. (The delivery of MIDI input and the PC keyboard are the MIDI devices',
// runtime/SynthMidi.cpp.)
#include <algorithm>
#include <cmath>

#include "model/ConnOut.h"
#include "model/InstModule.h"
#include "model/InstWireless.h"
#include "model/Schematic.h"
#include "platform/graphics/Region.h"
#include "platform/window/Window.h"
#include "engine/Synth.h"
#include "engine/AppSettings.h"
#include "engine/EngineLock.h"

void CSynth::RequestRedraw(CInstCustom*, bool, int, int, int, int, bool)
{
    if (m_pDialogWindow)
        m_pDialogWindow->Invalidate();
    if (!m_pSchematicWnd || m_redrawFreeze > 0)
        return;
    // The schematic window paints the component, the rectangle or everything here, and
    // refreshes its navigator, once it exists.
}

void CSynth::RedrawComponent(CInstCustom* component, gdip::Region* region)
{
    if (!region || !m_pSchematicWnd || m_redrawFreeze > 0)
        return;
    gdip::RectF bounds;
    region->GetBounds(&bounds);
    const double zoom = m_pCurrentModule ? m_pCurrentModule->GetZoom() : 1.0;
    // Pixels held inside the int range: an infinite region has bounds of millions of squares.
    auto pixel = [](double value) { return int(std::max(-1.0e9, std::min(1.0e9, value))); };
    RequestRedraw(component, true, pixel(std::floor(bounds.X * zoom)), pixel(std::floor(bounds.Y * zoom)),
                  pixel(std::ceil((double(bounds.X) + bounds.Width) * zoom)),
                  pixel(std::ceil((double(bounds.Y) + bounds.Height) * zoom)), false);
}

// ----- wireless links -----

void CSynth::RelinkWireless()
{
    CEngineLockGuard lock;
    // Relinking changes no list, but a copy keeps the walk safe whatever a relink does.
    const std::vector<CInstWirelessOut*> transmitters = m_wirelessOuts.Vector();
    for (CInstWirelessOut* transmitter : transmitters)
        transmitter->ClearReceivers();
    for (CInstWirelessOut* transmitter : transmitters)
        transmitter->Relink();
}

void CSynth::UnlinkWireless()
{
    const std::vector<CInstWirelessOut*> transmitters = m_wirelessOuts.Vector();
    for (CInstWirelessOut* transmitter : transmitters)
        transmitter->ClearReceivers();
}
