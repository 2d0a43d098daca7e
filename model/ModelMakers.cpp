// The component model's own makers: the Module, the module pins, the Module GUI and the GUI
// objects, the wireless transmitters and receivers, "To Child MGUIs" and "Developer".
//
// The model holds only the components the module tree itself needs; a new component class
// belongs in a family (components/stream/, graphics/ or data/, whose makers files say how to
// add one). One the model must know goes here the same way:
//   - The row: its id's row in model/factory/FactoryTable.cpp names the class, kFamilyModel and its
//     admission; model/factory/TypeIds.h names the id. Here it gets one ZV_MAKER line (or a plain
//     row where its maker is a function of its own, as the pins' are) with the name and the
//     description its components show; the class writes no GetName or GetDescription unless its
//     name depends on its state (the Module keeps its own: the root module has no symbol).
//   - The folder: a header and source pair per class, in the room of model/ it belongs to:
//     module/ (the Module and its pins), panels/ (the Module GUI, the GUI objects and the
//     panels' helpers) or wireless/ (transmitters and receivers); the model's other rooms hold
//     no components: links/ (connectors, links, conversions, value taps, mix cells), lists/
//     (the device list, the base of components of other families that show rows to pick),
//     factory/ (the factory, its table and the type ids), export/, faces/ (the model's part of
//     classes above it), resources/. A part of the model that fits none gets a room of its own,
//     with its line among the rooms of README's Layout (scripts/check-layout reads them). Only the
//     component base, the schematic, the records the families share, the redraw freeze and
//     these makers stand at the top.
//   - The test: in the same room under tests/model/, listed in its CMakeLists.txt
//     (zv_tests_model).
#include "model/ModelMakers.h"

#include "model/module/Developer.h"
#include "model/factory/FactoryTable.h"
#include "model/factory/TypeIds.h"
#include "model/panels/InstGuiObject.h"
#include "model/module/InstModule.h"
#include "model/panels/InstToChildMguis.h"
#include "model/wireless/InstWireless.h"
#include "model/module/ModulePins.h"

namespace {

// The module pins: the module CreateInst was invoked on makes the pin and its outer connector
// of the row's connector type.
CInstCustom* MakeInputPin(const SFactoryArgs& a)
{
    return a.module ? a.module->AddInputPin(a.param, a.symbol, a.x, a.y) : nullptr;
}

CInstCustom* MakeOutputPin(const SFactoryArgs& a)
{
    return a.module ? a.module->AddOutputPin(a.param, a.symbol, a.x, a.y) : nullptr;
}

const SFactoryMaker kModelMakers[] = {
    ZV_MAKER(TypeId::Module, CInstModule, MakePlain, "Module",
             "Empty module component. Use this to section off parts of your schematic into reusable blocks or to "
             "create a VST/VSTi"),
    {TypeId::StringInPin, "CInstAllIn", MakeInputPin, "String In", "Input connector for a module"},
    {TypeId::FloatInPin, "CInstAllIn", MakeInputPin, "Float In", "Input connector for a module"},
    {TypeId::StringOutPin, "CInstAllOut", MakeOutputPin, "String Out", "Output connector for a module"},
    {TypeId::FloatOutPin, "CInstAllOut", MakeOutputPin, "Float Out", "Output connector for a module"},
    ZV_MAKER(TypeId::ModuleGui, CInstModuleGui, MakeRegistered, "Module GUI",
             "Place one of these inside a module and connect GUI components to create a front panel"),
    {TypeId::PolyInPin, "CInstAllIn", MakeInputPin, "Poly In", "Input connector for a module"},
    {TypeId::PolyOutPin, "CInstAllOut", MakeOutputPin, "Poly Out", "Output connector for a module"},
    {TypeId::ViewInPin, "CInstAllIn", MakeInputPin, "View In", "Input connector for a module"},
    {TypeId::ViewOutPin, "CInstAllOut", MakeOutputPin, "View Out", "Output connector for a module"},
    {TypeId::MidiInPin, "CInstAllIn", MakeInputPin, "MIDI In", "Input connector for a module"},
    {TypeId::MidiOutPin, "CInstAllOut", MakeOutputPin, "MIDI Out", "Output connector for a module"},
    {TypeId::MonoInPin, "CInstAllIn", MakeInputPin, "Mono In", "Input connector for a module"},
    {TypeId::MonoOutPin, "CInstAllOut", MakeOutputPin, "Mono Out", "Output connector for a module"},
    {TypeId::ColourInPin, "CInstAllIn", MakeInputPin, "Colour In", "Input connector for a module"},
    {TypeId::ColourOutPin, "CInstAllOut", MakeOutputPin, "Colour Out", "Output connector for a module"},
    {TypeId::AreaInPin, "CInstAllIn", MakeInputPin, "Area In", "Input connector for a module"},
    {TypeId::AreaOutPin, "CInstAllOut", MakeOutputPin, "Area Out", "Output connector for a module"},
    {TypeId::IntInPin, "CInstAllIn", MakeInputPin, "Int In", "Input connector for a module"},
    {TypeId::IntOutPin, "CInstAllOut", MakeOutputPin, "Int Out", "Output connector for a module"},
    {TypeId::TriggerInPin, "CInstAllIn", MakeInputPin, "Trigger In", "Input connector for a module"},
    {TypeId::TriggerOutPin, "CInstAllOut", MakeOutputPin, "Trigger Out", "Output connector for a module"},
    {TypeId::BitmapInPin, "CInstAllIn", MakeInputPin, "Bitmap In", "Input connector for a module"},
    {TypeId::BitmapOutPin, "CInstAllOut", MakeOutputPin, "Bitmap Out", "Output connector for a module"},
    {TypeId::PointerInPin, "CInstAllIn", MakeInputPin, "Pointer In", "Input connector for a module"},
    {TypeId::PointerOutPin, "CInstAllOut", MakeOutputPin, "Pointer Out", "Output connector for a module"},
    {TypeId::BusInPin, "CInstAllIn", MakeInputPin, "", "Input connector for a module"},
    {TypeId::BusOutPin, "CInstAllOut", MakeOutputPin, "", "Output connector for a module"},
    {TypeId::ModuleInPin, "CInstAllIn", MakeInputPin, "Module Input", "Input connector for a module"},
    {TypeId::ModuleOutPin, "CInstAllOut", MakeOutputPin, "Module Output", "Output connector for a module"},
    ZV_MAKER(TypeId::GuiObject, CInstGuiObject, MakePlain, "GUI Object", ""),
    ZV_MAKER(TypeId::ToChildMguis, CInstToChildMguis, MakePlain, "To Child MGUIs",
             "The Module GUI component will automatically link to child Module GUIs if these are attached to a From "
             "Parent MGUI component. The To Child MGUIs mponent is provided to allow you to control when those links "
             "are establised.\\r\nThis is an advanced component and is not usually needed"),
    ZV_MAKER(TypeId::ModulePropertiesGui, CInstModulePropertiesGui, MakePlain, "Module Properties GUI",
             "Place one of these inside a module and connect GUI components to create a properties panel"),
    ZV_MAKER(TypeId::WirelessOut, CInstWirelessOut, MakePlain, "Wireless Output",
             "Wireless link output connector. This automatically creates a wireless link between itself and matching "
             "wirelss inputs below it in the module hierarchy"),
    ZV_MAKER(TypeId::WirelessIn, CInstWirelessIn, MakePlain, "Wireless Input",
             "Wireless link input connector. This automatically creates a wireless link between itself and matching "
             "wirelss outputs above it in the module hierarchy"),
    ZV_MAKER(TypeId::ModuleWirelessOut, CInstWirelessOut, MakePlain, "Module Wireless Output",
             "Makes the parent module into a wireless transmitter. This automatically creates a wireless link "
             "between the parent module and matching wirelss inputs below the parent module it in the module "
             "hierarchy"),
    ZV_MAKER(TypeId::Developer, CInstDeveloper, MakePlain, "Developer",
             "Place inside a module to make it only show in developer mode"),
};

}  // namespace

void InstallModelMakers()
{
    InstallFactoryMakers(kModelMakers);
}
