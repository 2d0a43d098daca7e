// The makers of the data and logic components (see model/FactoryTable.h).
#include "components/data/DataMakers.h"

#include "components/data/DataComponents.h"
#include "components/data/FloatMaths.h"
#include "components/data/InstPointer.h"
#include "components/data/InstRef.h"
#include "model/FactoryTable.h"

namespace {

const SFactoryMaker kDataMakers[] = {
    {11, "CInstFloat", MakeVarForm<CInstFloat>},
    {29, "CInstInt", MakeVarForm<CInstInt>},
    {56, "CInstFloatMult", MakePlain<CInstFloatMult>},
    {57, "CInstFloatMin", MakePlain<CInstFloatMin>},
    {58, "CInstFloatMax", MakePlain<CInstFloatMax>},
    {59, "CInstFloatAdd", MakePlain<CInstFloatAdd>},
    {63, "CInstFloatSubtract", MakePlain<CInstFloatSubtract>},
    {66, "CInstFloatDivide", MakePlain<CInstFloatDivide>},
    {88, "CInstString", MakeVarForm<CInstString>},
    {99, "CInstFloatPower", MakePlain<CInstFloatPower>},
    {117, "CInstString", MakeVarForm<CInstString>},
    {118, "CInstFloat", MakeVarForm<CInstFloat>},
    {119, "CInstInt", MakeVarForm<CInstInt>},
    {120, "CInstRef", MakePlain<CInstRef>},
    {121, "CInstPointer", MakePlain<CInstPointer>},
    {124, "CInstChild", MakePlain<CInstChild>},
    {240, "CInstLog10", MakePlain<CInstLog10>},
    {283, "CInstDbPitchToFrequency", MakePlain<CInstDbPitchToFrequency>},
    {304, "CInstFloatAbs", MakePlain<CInstFloatAbs>},
    {305, "CInstFloatInverse", MakePlain<CInstFloatInverse>},
    {306, "CInstFloatInvert", MakePlain<CInstFloatInvert>},
    {406, "CInstBoolean", MakePlain<CInstBoolean>},
    {410, "CInstTrig", MakePlain<CInstTrig>},
    {411, "CInstTrig", MakePlain<CInstTrig>},
    {412, "CInstTrig", MakePlain<CInstTrig>},
    {413, "CInstTrig", MakePlain<CInstTrig>},
    {414, "CInstTrig", MakePlain<CInstTrig>},
    {415, "CInstTrig", MakePlain<CInstTrig>},
    {416, "CInstTrig", MakePlain<CInstTrig>},
    {417, "CInstTrig", MakePlain<CInstTrig>},
    {418, "CInstTrig", MakePlain<CInstTrig>},
};

}  // namespace

void InstallDataMakers()
{
    InstallFactoryMakers(kDataMakers);
}
