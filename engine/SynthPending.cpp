// TEMPORARY (merge): stand-in until the CPU meter lands.
#include "engine/Synth.h"

void CSynth::UpdateCpuLoad(float, float) {}
