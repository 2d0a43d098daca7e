// The makers of the data and logic components (see model/FactoryTable.h).
#include "components/data/DataMakers.h"

#include "components/data/DataComponents.h"
#include "components/data/InstPointer.h"
#include "components/data/InstRef.h"
#include "components/data/Switches.h"
#include "components/data/TriggerFlow.h"
#include "model/FactoryTable.h"

namespace {

const SFactoryMaker kDataMakers[] = {
    {11, "CInstFloat", MakeVarForm<CInstFloat>},
    {29, "CInstInt", MakeVarForm<CInstInt>},
    {37, "CInstFloatToTrigger", MakePlain<CInstFloatToTrigger>},
    {67, "CInstTriggerBlocker", MakePlain<CInstTriggerBlocker>},
    {88, "CInstString", MakeVarForm<CInstString>},
    {90, "CInstIntSampleAndHold", MakePlain<CInstIntSampleAndHold>},
    {93, "CInstIntSwitch", MakePlain<CInstIntSwitch>},
    {94, "CInstStringSelect", MakePlain<CInstStringSelect>},
    {97, "CInstFloatSwitch", MakePlain<CInstFloatSwitch>},
    {100, "CInstFloatSampleAndHold", MakePlain<CInstFloatSampleAndHold>},
    {101, "CInstFloatSelect", MakePlain<CInstFloatSelect>},
    {104, "CInstStringSampleAndHold", MakePlain<CInstStringSampleAndHold>},
    {117, "CInstString", MakeVarForm<CInstString>},
    {118, "CInstFloat", MakeVarForm<CInstFloat>},
    {119, "CInstInt", MakeVarForm<CInstInt>},
    {120, "CInstRef", MakePlain<CInstRef>},
    {121, "CInstPointer", MakePlain<CInstPointer>},
    {124, "CInstChild", MakePlain<CInstChild>},
    {125, "CInstStringSwitch", MakePlain<CInstStringSwitch>},
    {126, "CInstSync", MakePlain<CInstSync>},
    {197, "CInstBoolToTrueTrigger", MakePlain<CInstBoolToTrueTrigger>},
    {198, "CInstBoolToFalseTrigger", MakePlain<CInstBoolToFalseTrigger>},
    {231, "CInstTriggerDiv", MakePlain<CInstTriggerDiv>},
    {257, "CInstCounterAdvanced", MakePlain<CInstCounterAdvanced>},
    {259, "CInstBSwitchTrig", MakePlain<CInstBSwitchTrig>},
    {261, "CInstSleep", MakePlain<CInstSleep>},
    {262, "CInstTriggerThread", MakePlain<CInstTriggerThread>},
    {266, "CInstIntTransition", MakePlain<CInstIntTransition>},
    {272, "CInstIntLoop", MakePlain<CInstIntLoop>},
    {293, "CInstIntSelect", MakePlain<CInstIntSelect>},
    {326, "CInstCounter", MakePlain<CInstCounter>},
    {406, "CInstBoolean", MakePlain<CInstBoolean>},
};

}  // namespace

void InstallDataMakers()
{
    InstallFactoryMakers(kDataMakers);
}
