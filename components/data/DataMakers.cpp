// The makers of the data and logic components (see model/FactoryTable.h).
//
// Where a new class's files go: a header and source pair per class, or per family of small
// classes, in this folder; a kind of component that brings several classes of its own starts a
// sub-folder named by what they do (parser/ for the parser rules, routing/ for multiplexers,
// selectors and buses, external/ for files, processes and databases), and once the folder
// passes about 40 files its classes move into such sub-folders, as components/stream/'s have.
// Its test goes in the same place under tests/components/data/, its maker in the table below.
// What another family needs too (pin access, CInstOfKind, the switch and sample-and-hold
// bases, the edit box, the text forms) lives in components/shared/: a family includes nothing
// of another.
#include "components/data/DataMakers.h"

#include "components/data/DataComponents.h"
#include "components/data/FloatMaths.h"
#include "components/data/InstPointer.h"
#include "components/data/InstRef.h"
#include "components/data/IntMaths.h"
#include "components/data/Logic.h"
#include "components/data/PolymorphicMaths.h"
#include "components/data/StringComponents.h"
#include "components/data/Switches.h"
#include "components/data/TriggerFlow.h"
#include "model/FactoryTable.h"

namespace {

const SFactoryMaker kDataMakers[] = {
    {7, "CInstFloatToString", MakePlain<CInstFloatToString>},
    {11, "CInstFloat", MakeVarForm<CInstFloat>},
    {29, "CInstInt", MakeVarForm<CInstInt>},
    {31, "CInstCodeToString", MakePlain<CInstCodeToString>},
    {37, "CInstFloatToTrigger", MakePlain<CInstFloatToTrigger>},
    {56, "CInstFloatMult", MakePlain<CInstFloatMult>},
    {57, "CInstFloatMin", MakePlain<CInstFloatMin>},
    {58, "CInstFloatMax", MakePlain<CInstFloatMax>},
    {59, "CInstFloatAdd", MakePlain<CInstFloatAdd>},
    {63, "CInstFloatSubtract", MakePlain<CInstFloatSubtract>},
    {66, "CInstFloatDivide", MakePlain<CInstFloatDivide>},
    {67, "CInstTriggerBlocker", MakePlain<CInstTriggerBlocker>},
    {88, "CInstString", MakeVarForm<CInstString>},
    {90, "CInstIntSampleAndHold", MakePlain<CInstIntSampleAndHold>},
    {93, "CInstIntSwitch", MakePlain<CInstIntSwitch>},
    {94, "CInstStringSelect", MakePlain<CInstStringSelect>},
    {95, "CInstIntEquals", MakePlain<CInstIntEquals>},
    {97, "CInstFloatSwitch", MakePlain<CInstFloatSwitch>},
    {99, "CInstFloatPower", MakePlain<CInstFloatPower>},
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
    {127, "CInstAdd", MakePlain<CInstAdd>},
    {128, "CInstStringAdd", MakePlain<CInstStringAdd>},
    {164, "CInstMultiply", MakePlain<CInstMultiply>},
    {173, "CInstModulus", MakePlain<CInstModulus>},
    {174, "CInstDivide", MakePlain<CInstDivide>},
    {197, "CInstBoolToTrueTrigger", MakePlain<CInstBoolToTrueTrigger>},
    {198, "CInstBoolToFalseTrigger", MakePlain<CInstBoolToFalseTrigger>},
    {208, "CInstFloatLess", MakePlain<CInstFloatLess>},
    {231, "CInstTriggerDiv", MakePlain<CInstTriggerDiv>},
    {240, "CInstLog10", MakePlain<CInstLog10>},
    {256, "CInstBooleanNot", MakePlain<CInstBooleanNot>},
    {257, "CInstCounterAdvanced", MakePlain<CInstCounterAdvanced>},
    {259, "CInstBSwitchTrig", MakePlain<CInstBSwitchTrig>},
    {261, "CInstSleep", MakePlain<CInstSleep>},
    {262, "CInstTriggerThread", MakePlain<CInstTriggerThread>},
    {266, "CInstIntTransition", MakePlain<CInstIntTransition>},
    {272, "CInstIntLoop", MakePlain<CInstIntLoop>},
    {273, "CInstStringGetAt", MakePlain<CInstStringGetAt>},
    {277, "CInstSortStringArray", MakePlain<CInstSortStringArray>},
    {283, "CInstDbPitchToFrequency", MakePlain<CInstDbPitchToFrequency>},
    {289, "CInstIntMult", MakePlain<CInstIntMult>},
    {290, "CInstIntDivide", MakePlain<CInstIntDivide>},
    {291, "CInstIntSubtract", MakePlain<CInstIntSubtract>},
    {292, "CInstIntAdd", MakePlain<CInstIntAdd>},
    {293, "CInstIntSelect", MakePlain<CInstIntSelect>},
    {299, "CInstIntMax", MakePlain<CInstIntMax>},
    {300, "CInstIntMin", MakePlain<CInstIntMin>},
    {301, "CInstIntModulus", MakePlain<CInstIntModulus>},
    {302, "CInstIntAbs", MakePlain<CInstIntAbs>},
    {303, "CInstIntInverse", MakePlain<CInstIntInverse>},
    {304, "CInstFloatAbs", MakePlain<CInstFloatAbs>},
    {305, "CInstFloatInverse", MakePlain<CInstFloatInverse>},
    {306, "CInstFloatInvert", MakePlain<CInstFloatInvert>},
    {309, "CInstIntLess", MakePlain<CInstIntLess>},
    {310, "CInstIntLessOrEqual", MakePlain<CInstIntLessOrEqual>},
    {311, "CInstIntGreater", MakePlain<CInstIntGreater>},
    {312, "CInstIntGreaterOrEqual", MakePlain<CInstIntGreaterOrEqual>},
    {313, "CInstFloatEquals", MakePlain<CInstFloatEquals>},
    {314, "CInstStringEquals", MakePlain<CInstStringEquals>},
    {315, "CInstFloatLessOrEqual", MakePlain<CInstFloatLessOrEqual>},
    {316, "CInstFloatGreater", MakePlain<CInstFloatGreater>},
    {317, "CInstFloatGreaterOrEqual", MakePlain<CInstFloatGreaterOrEqual>},
    {326, "CInstCounter", MakePlain<CInstCounter>},
    {406, "CInstBoolean", MakePlain<CInstBoolean>},
    {407, "CInstFormatString", MakePlain<CInstFormatString>},
    {410, "CInstTrig", MakePlain<CInstTrig>},
    {411, "CInstTrig", MakePlain<CInstTrig>},
    {412, "CInstTrig", MakePlain<CInstTrig>},
    {413, "CInstTrig", MakePlain<CInstTrig>},
    {414, "CInstTrig", MakePlain<CInstTrig>},
    {415, "CInstTrig", MakePlain<CInstTrig>},
    {416, "CInstTrig", MakePlain<CInstTrig>},
    {417, "CInstTrig", MakePlain<CInstTrig>},
    {418, "CInstTrig", MakePlain<CInstTrig>},
    {431, "CInstAsciiToString", MakePlain<CInstAsciiToString>},
    {432, "CInstStringToAscii", MakePlain<CInstStringToAscii>},
    {433, "CInstStringExtract", MakePlain<CInstStringExtract>},
    {434, "CInstStringLength", MakePlain<CInstStringLength>},
    {435, "CInstStringFind", MakePlain<CInstStringFind>},
    {436, "CInstStringSplit", MakePlain<CInstStringSplit>},
    {437, "CInstStringReplace", MakePlain<CInstStringReplace>},
    {438, "CInstStringToStringArray", MakePlain<CInstStringToStringArray>},
    {439, "CInstBooleanAnd", MakePlain<CInstBooleanAnd>},
    {440, "CInstBooleanOr", MakePlain<CInstBooleanOr>},
    {441, "CInstStringArrayToString", MakePlain<CInstStringArrayToString>},
};

}  // namespace

void InstallDataMakers()
{
    InstallFactoryMakers(kDataMakers);
}
