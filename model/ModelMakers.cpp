// The component model's own makers: the Module, the module pins, the Module GUI and the GUI
// objects, the wireless transmitters and receivers and "To Child MGUIs".
#include "model/ModelMakers.h"

#include "model/FactoryTable.h"
#include "model/InstGuiObject.h"
#include "model/InstModule.h"
#include "model/InstToChildMguis.h"
#include "model/InstWireless.h"
#include "model/ModulePins.h"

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
    {1, "CInstModule", MakePlain<CInstModule>},
    {2, "CInstAllIn", MakeInputPin},
    {3, "CInstAllIn", MakeInputPin},
    {4, "CInstAllOut", MakeOutputPin},
    {5, "CInstAllOut", MakeOutputPin},
    {16, "CInstModuleGui", MakeRegistered<CInstModuleGui>},
    {23, "CInstAllIn", MakeInputPin},
    {24, "CInstAllOut", MakeOutputPin},
    {60, "CInstAllIn", MakeInputPin},
    {61, "CInstAllOut", MakeOutputPin},
    {73, "CInstAllIn", MakeInputPin},
    {74, "CInstAllOut", MakeOutputPin},
    {75, "CInstAllIn", MakeInputPin},
    {76, "CInstAllOut", MakeOutputPin},
    {80, "CInstAllIn", MakeInputPin},
    {81, "CInstAllOut", MakeOutputPin},
    {82, "CInstAllIn", MakeInputPin},
    {83, "CInstAllOut", MakeOutputPin},
    {91, "CInstAllIn", MakeInputPin},
    {92, "CInstAllOut", MakeOutputPin},
    {112, "CInstAllIn", MakeInputPin},
    {113, "CInstAllOut", MakeOutputPin},
    {114, "CInstAllIn", MakeInputPin},
    {115, "CInstAllOut", MakeOutputPin},
    {122, "CInstAllIn", MakeInputPin},
    {123, "CInstAllOut", MakeOutputPin},
    {135, "CInstAllIn", MakeInputPin},
    {136, "CInstAllOut", MakeOutputPin},
    {138, "CInstAllIn", MakeInputPin},
    {139, "CInstAllOut", MakeOutputPin},
    {146, "CInstGuiObject", MakePlain<CInstGuiObject>},
    {187, "CInstToChildMguis", MakePlain<CInstToChildMguis>},
    {400, "CInstModulePropertiesGui", MakePlain<CInstModulePropertiesGui>},
    {401, "CInstWirelessOut", MakePlain<CInstWirelessOut>},
    {402, "CInstWirelessIn", MakePlain<CInstWirelessIn>},
    {419, "CInstWirelessOut", MakePlain<CInstWirelessOut>},
};

}  // namespace

void InstallModelMakers()
{
    InstallFactoryMakers(kModelMakers);
}
