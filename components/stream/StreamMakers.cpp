// The makers of the stream components (see model/FactoryTable.h).
#include "components/stream/StreamMakers.h"

#include "components/stream/InstMidiToPoly.h"
#include "components/stream/InstPolyToMono.h"
#include "components/stream/InstVstPluginInfo.h"
#include "model/FactoryTable.h"

namespace {

const SFactoryMaker kStreamMakers[] = {
    {8, "CInstPolyToMono", MakePlain<CInstPolyToMono>},
    {13, "CInstMidiToPoly", MakePlain<CInstMidiToPoly>},
    {427, "CInstVstPluginInfo", MakePlain<CInstVstPluginInfo>},
};

}  // namespace

void InstallStreamMakers()
{
    InstallFactoryMakers(kStreamMakers);
}
