// The makers of the runtime's device components (see model/factory/FactoryTable.h).
//
// To add a component class:
//   - The row: its id's row in model/factory/FactoryTable.cpp names the class, this family and,
//     where the schematic editor limits it, its admission; model/factory/TypeIds.h names the id
//     after the class. Here it gets one ZV_MAKER line: the id's name, the class, its maker, the
//     name and the description its components show. The class writes no GetName or GetDescription
//     (it overrides them only where its name depends on its state).
//   - The pattern: a kind that differs from a family's others only in what it does with the
//     same connectors joins that family's class as one more enum value, table row and
//     CInstOfKind alias (components/shared/InstOfKind.h); anything else is a class of its own.
//   - The folder: runtime/, a header and source pair per device class (or per family, as
//     InstChannelIO is); a device of which an engine holds one has kAdmitOnePerEngine in its
//     factory row and its slot in CSynth.
//   - The test: tests/runtime/, listed in its CMakeLists.txt (zv_tests_runtime); it drives
//     the device through the real driver where the machine runs one (JACK's dummy server).
#include "runtime/RuntimeMakers.h"

#include "model/factory/FactoryTable.h"
#include "model/factory/TypeIds.h"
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
