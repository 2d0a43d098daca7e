// The makers of the runtime's device components (see model/FactoryTable.h).
#include "runtime/RuntimeMakers.h"

#include "model/FactoryTable.h"
#include "model/TypeIds.h"
#include "runtime/InstAsioIn.h"
#include "runtime/InstAsioOut.h"
#include "runtime/InstChannelIO.h"
#include "runtime/InstDirectSoundOut.h"
#include "runtime/InstKeyDown.h"
#include "runtime/InstXMidiIn.h"
#include "runtime/MidiInOut.h"

namespace {

const SFactoryMaker kRuntimeMakers[] = {
    ZV_MAKER(TypeId::XMidiIn, CInstXMidiIn, MakePlain, "XMIDI In",
             "Gets MIDI messages from an external MIDI controller. At the moment external MIDI input is only taken "
             "from your PC keyboard"),
    ZV_MAKER(TypeId::LeftOut, CInstLeftOut, MakePlain, "XLeft Out",
             "Sends a mono signal to your soundcard's left audio channel"),
    ZV_MAKER(TypeId::RightOut, CInstRightOut, MakePlain, "XRight Out",
             "Sends a mono signal to your soundcard's right audio channel"),
    ZV_MAKER(TypeId::MidiIn, CInstMidiIn, MakePlain, "MIDI In",
             "Allows you to select and use input from an external MIDI device. You can also use the keyboard on your "
             "PC"),
    ZV_MAKER(TypeId::ASIOSoundIn, CInstASIOSoundIn, MakePlain, "ASIO In",
             "Allows you to use input data from any ASIO device connected to your PC"),
    ZV_MAKER(TypeId::ASIOSoundOut, CInstASIOSoundOut, MakePlain, "ASIO Out",
             "Allows you to send mono data to an output on an ASIO device connected to your PC"),
    ZV_MAKER(TypeId::DirectSoundOut, CInstDirectSoundOut, MakePlain, "Direct Sound Out",
             "Allows you to send mono data to an output on a DirectSound device connected to your PC.\nClick to "
             "select the device you want to use"),
    ZV_MAKER(TypeId::VstInput, CInstVstInput, MakePlain, "VST input",
             "receives a mono signal from the host when Zarvotune is running as a VST plugin"),
    ZV_MAKER(TypeId::KeyDown, CInstKeyDown, MakePlain, "Key Down", "Handles key down events"),
    ZV_MAKER(TypeId::KeyUp, CInstKeyUp, MakePlain, "Key Up", "Handles key up events"),
    ZV_MAKER(TypeId::MidiOut, CInstMidiOut, MakePlain, "MIDI Out",
             "Allows you to send MIDI data to an external MIDI device"),
    ZV_MAKER(TypeId::MonoOut, CInstMonoOut, MakePlain, "Mono Out",
             "Sends a mono signal to the host when Zarvotune is running as a VST plugin"),
};

}  // namespace

void InstallRuntimeMakers()
{
    InstallFactoryMakers(kRuntimeMakers);
}
