// The makers of the stream components (see model/FactoryTable.h).
#include "components/stream/StreamMakers.h"

#include "components/stream/ClockCycles.h"
#include "components/stream/DownSample.h"
#include "components/stream/InstMidiToPoly.h"
#include "components/stream/InstPolyToMono.h"
#include "components/stream/InstVstPluginInfo.h"
#include "components/stream/StreamMaths.h"
#include "components/stream/StreamValues.h"
#include "model/FactoryTable.h"

namespace {

const SFactoryMaker kStreamMakers[] = {
    {8, "CInstPolyToMono", MakePlain<CInstPolyToMono>},
    {12, "CInstMonoTestOsc", MakePlain<CInstMonoTestOsc>},
    {13, "CInstMidiToPoly", MakePlain<CInstMidiToPoly>},
    {15, "CInstStreamAdd", MakePlain<CInstStreamAdd>},
    {19, "CInstFloatToPoly", MakePlain<CInstFloatToPoly>},
    {20, "CInstStreamMultiply", MakePlain<CInstStreamMultiply>},
    {30, "CInstDelayByOneSample", MakePlain<CInstDelayByOneSample>},
    {38, "CInstPolyInvert", MakePlain<CInstPolyInvert>},
    {42, "CInstPolySine", MakePlain<CInstPolySine>},
    {43, "CInstPolyCosine", MakePlain<CInstPolyCosine>},
    {44, "CInstPolyTangent", MakePlain<CInstPolyTangent>},
    {78, "CInstStreamMultiply", MakePlain<CInstStreamMultiply>},
    {85, "CInstStreamMax", MakePlain<CInstStreamMax>},
    {86, "CInstStreamMin", MakePlain<CInstStreamMin>},
    {185, "CInstPolyToPolyInt", MakePlain<CInstPolyToPolyInt>},
    {186, "CInstPolyIntToPoly", MakePlain<CInstPolyIntToPoly>},
    {205, "CInstPack", MakePlain<CInstPack>},
    {206, "CInstUnpack", MakePlain<CInstUnpack>},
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
