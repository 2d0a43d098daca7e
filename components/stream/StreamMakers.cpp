// The makers of the stream components (see model/FactoryTable.h).
//
// Where a new class's files go: its header and source pair goes in the sub-folder of what its
// components do: oscillators/ (generators and wave-table oscillators), filters/, envelopes/,
// maths/ (lane-wise arithmetic and conversions between streams, pitches and values), timing/
// (delays and rates), voices/ (voice sources and poly sections), analysis/ (probes of running
// code) or plugins/; a kind the family lacks so far gets a sub-folder of its own with its first
// class (midi/, wave/, graphs/, presets/). Its test goes in the same sub-folder of
// tests/components/stream/, its maker in the table below. A base that another family's
// classes derive from too (as CInstDynBase2 is) belongs in components/shared/: a family
// includes nothing of another.
#include "components/stream/StreamMakers.h"

#include "components/stream/analysis/ClockCycles.h"
#include "components/stream/analysis/InstRunOnce.h"
#include "components/stream/envelopes/InstADSR.h"
#include "components/stream/filters/InstBiquadFilters.h"
#include "components/stream/maths/InstPitchToFreq.h"
#include "components/stream/maths/StreamMaths.h"
#include "components/stream/maths/StreamValues.h"
#include "components/stream/oscillators/InstGenerators.h"
#include "components/stream/oscillators/InstMonoTestOsc.h"
#include "components/stream/oscillators/InstWaveOscillators.h"
#include "components/stream/plugins/InstVstPluginInfo.h"
#include "components/stream/timing/DownSample.h"
#include "components/stream/timing/InstDelay.h"
#include "components/stream/voices/InstMidiToPoly.h"
#include "components/stream/voices/InstPolyToMono.h"
#include "components/stream/voices/InstVoiceEvents.h"
#include "model/FactoryTable.h"

namespace {

const SFactoryMaker kStreamMakers[] = {
    {8, "CInstPolyToMono", MakePlain<CInstPolyToMono>},
    {12, "CInstMonoTestOsc", MakePlain<CInstMonoTestOsc>},
    {13, "CInstMidiToPoly", MakePlain<CInstMidiToPoly>},
    {15, "CInstStreamAdd", MakePlain<CInstStreamAdd>},
    {19, "CInstFloatToPoly", MakePlain<CInstFloatToPoly>},
    {20, "CInstStreamMultiply", MakePlain<CInstStreamMultiply>},
    {27, "CInstSawtooth", MakePlain<CInstSawtooth>},
    {28, "CInstADSR", MakePlain<CInstADSR>},
    {30, "CInstDelayByOneSample", MakePlain<CInstDelayByOneSample>},
    {32, "CInstRamp", MakePlain<CInstRamp>},
    {33, "CInstSine", MakePlain<CInstSine>},
    {35, "CInstPitchToFreq", MakePlain<CInstPitchToFreq>},
    {36, "CInstImpulse", MakePlain<CInstImpulse>},
    {38, "CInstPolyInvert", MakePlain<CInstPolyInvert>},
    {40, "CInstLowPassFilterCoeffs", MakePlain<CInstLowPassFilterCoeffs>},
    {41, "CInstFilterCoefficients", MakePlain<CInstFilterCoefficients>},
    {42, "CInstPolySine", MakePlain<CInstPolySine>},
    {43, "CInstPolyCosine", MakePlain<CInstPolyCosine>},
    {44, "CInstPolyTangent", MakePlain<CInstPolyTangent>},
    {45, "CInstRampLFO", MakePlain<CInstRampLFO>},
    {46, "CInstSineLFO", MakePlain<CInstSineLFO>},
    {47, "CInstLowPassFilter", MakePlain<CInstLowPassFilter>},
    {72, "CInstSawtoothNI", MakePlain<CInstSawtoothNI>},
    {77, "CInstDelay", MakePlain<CInstDelay>},
    {78, "CInstStreamMultiply", MakePlain<CInstStreamMultiply>},
    {79, "CInstLowPassFilter", MakePlain<CInstLowPassFilter>},
    {85, "CInstStreamMax", MakePlain<CInstStreamMax>},
    {86, "CInstStreamMin", MakePlain<CInstStreamMin>},
    {145, "CInstRunOnce", MakePlain<CInstRunOnce>},
    {157, "CInstSawtoothHB", MakePlain<CInstSawtoothHB>},
    {165, "CInstTriangle", MakePlain<CInstTriangle>},
    {184, "CInstGraphToPoly", MakePlain<CInstGraphToPoly>},
    {185, "CInstPolyToPolyInt", MakePlain<CInstPolyToPolyInt>},
    {186, "CInstPolyIntToPoly", MakePlain<CInstPolyIntToPoly>},
    {196, "CInstSawtoothDB", MakePlain<CInstSawtoothDB>},
    {205, "CInstPack", MakePlain<CInstPack>},
    {206, "CInstUnpack", MakePlain<CInstUnpack>},
    {217, "CInstADSRSamplingRate", MakePlain<CInstADSRSamplingRate>},
    {227, "CInstMonoToFloat", MakePlain<CInstMonoToFloat>},
    {284, "CInstClockCycles", MakePlain<CInstClockCycles>},
    {294, "CInstStreamDivide", MakePlain<CInstStreamDivide>},
    {295, "CInstStreamSubtract", MakePlain<CInstStreamSubtract>},
    {296, "CInstStreamDivide", MakePlain<CInstStreamDivide>},
    {297, "CInstStreamSubtract", MakePlain<CInstStreamSubtract>},
    {298, "CInstStreamAdd", MakePlain<CInstStreamAdd>},
    {307, "CInstStreamMin", MakePlain<CInstStreamMin>},
    {308, "CInstStreamMax", MakePlain<CInstStreamMax>},
    {318, "CInstStreamLess", MakePlain<CInstStreamLess>},
    {319, "CInstStreamLessOrEqual", MakePlain<CInstStreamLessOrEqual>},
    {320, "CInstStreamGreater", MakePlain<CInstStreamGreater>},
    {321, "CInstStreamGreaterOrEqual", MakePlain<CInstStreamGreaterOrEqual>},
    {322, "CInstStreamLess", MakePlain<CInstStreamLess>},
    {323, "CInstStreamLessOrEqual", MakePlain<CInstStreamLessOrEqual>},
    {324, "CInstStreamGreater", MakePlain<CInstStreamGreater>},
    {325, "CInstStreamGreaterOrEqual", MakePlain<CInstStreamGreaterOrEqual>},
    {343, "CInstMonoCounter", MakePlain<CInstMonoCounter>},
    {365, "CInstMidiToVoices", MakePlain<CInstMidiToVoices>},
    {366, "CInstVoicesToPoly", MakePlain<CInstVoicesToPoly>},
    {368, "CInstDownSample", MakePlain<CInstDownSample>},
    {369, "CInstStreamDelay", MakePlain<CInstStreamDelay>},
    {370, "CInstDrawCustom", MakePlain<CInstDrawCustom>},
    {427, "CInstVstPluginInfo", MakePlain<CInstVstPluginInfo>},
};

}  // namespace

void InstallStreamMakers()
{
    InstallFactoryMakers(kStreamMakers);
}
