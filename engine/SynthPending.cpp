// TEMPORARY (merge): stand-ins until the engine services and the CPU meter land.
#include "engine/Synth.h"

#include "model/InstCustom.h"

void CSynth::NotifySampleRate()
{
    std::vector<CInstCustom*> listeners = m_sampleRateListeners.Vector();
    for (CInstCustom* c : listeners)
        c->SampleRateChanged();
}

void CSynth::UpdateCpuLoad(float, float) {}
