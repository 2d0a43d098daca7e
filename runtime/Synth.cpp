/*
 * Supplies the record format version and keeps the engine's list of tracked components.
 */
#include "runtime/Synth.h"

short GetFileVersion()
{
    return 80;
}

CSynth::CSynth() = default;

CSynth::~CSynth()
{
    m_closing = true;
}

bool CSynth::AddTrackedComponent(CInstCustom* component)
{
    if (!component)
        return false;
    m_trackedComponents.Add(component);
    return true;
}

bool CSynth::RemoveTrackedComponent(CInstCustom* component)
{
    if (!component)
        return false;
    auto& v = m_trackedComponents.Vector();
    // std::remove shifts the kept entries forward in order; erase then cuts the leftover tail.
    v.erase(std::remove(v.begin(), v.end(), component), v.end());
    return true;
}
