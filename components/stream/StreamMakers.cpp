// The makers of the stream components (see model/FactoryTable.h).
#include "components/stream/StreamMakers.h"

#include "components/stream/InstBiquadFilters.h"
#include "components/stream/InstDelay.h"
#include "components/stream/InstPitchToFreq.h"
#include "components/stream/InstVstPluginInfo.h"
#include "components/stream/InstWaveOscillators.h"
#include "model/FactoryTable.h"

namespace {

const SFactoryMaker kStreamMakers[] = {
    {27, "CInstSawtooth", MakePlain<CInstSawtooth>},
    {35, "CInstPitchToFreq", MakePlain<CInstPitchToFreq>},
    {40, "CInstLowPassFilterCoeffs", MakePlain<CInstLowPassFilterCoeffs>},
    {41, "CInstFilterCoefficients", MakePlain<CInstFilterCoefficients>},
    {47, "CInstLowPassFilter", MakePlain<CInstLowPassFilter>},
    {72, "CInstSawtoothNI", MakePlain<CInstSawtoothNI>},
    {77, "CInstDelay", MakePlain<CInstDelay>},
    {79, "CInstLowPassFilter", MakePlain<CInstLowPassFilter>},
    {157, "CInstSawtoothHB", MakePlain<CInstSawtoothHB>},
    {165, "CInstTriangle", MakePlain<CInstTriangle>},
    {196, "CInstSawtoothDB", MakePlain<CInstSawtoothDB>},
    {427, "CInstVstPluginInfo", MakePlain<CInstVstPluginInfo>},
};

}  // namespace

void InstallStreamMakers()
{
    InstallFactoryMakers(kStreamMakers);
}
