// The makers of the runtime's device components (see model/FactoryTable.h).
#include "runtime/RuntimeMakers.h"

#include "model/FactoryTable.h"
#include "runtime/InstAsioIn.h"
#include "runtime/InstAsioOut.h"
#include "runtime/InstChannelIO.h"
#include "runtime/InstDirectSoundOut.h"
#include "runtime/InstKeyDown.h"
#include "runtime/InstXMidiIn.h"
#include "runtime/MidiInOut.h"

namespace {

const SFactoryMaker kRuntimeMakers[] = {
    {6, "CInstXMidiIn", MakePlain<CInstXMidiIn>},
    {9, "CInstLeftOut", MakePlain<CInstLeftOut>},
    {10, "CInstRightOut", MakePlain<CInstRightOut>},
    {144, "CInstMidiIn", MakePlain<CInstMidiIn>},
    {158, "CInstASIOSoundIn", MakePlain<CInstASIOSoundIn>},
    {160, "CInstASIOSoundOut", MakePlain<CInstASIOSoundOut>},
    {169, "CInstDirectSoundOut", MakePlain<CInstDirectSoundOut>},
    {207, "CInstVstInput", MakePlain<CInstVstInput>},
    {210, "CInstKeyDown", MakePlain<CInstKeyDown>},
    {211, "CInstKeyUp", MakePlain<CInstKeyUp>},
    {330, "CInstMidiOut", MakePlain<CInstMidiOut>},
    {332, "CInstMonoOut", MakePlain<CInstMonoOut>},
};

}  // namespace

void InstallRuntimeMakers()
{
    InstallFactoryMakers(kRuntimeMakers);
}
