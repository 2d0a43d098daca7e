// The makers of the data and logic components (see model/FactoryTable.h).
#include "components/data/DataMakers.h"

#include "components/data/DataComponents.h"
#include "components/data/InstPointer.h"
#include "components/data/InstRef.h"
#include "components/data/StringComponents.h"
#include "model/FactoryTable.h"

namespace {

const SFactoryMaker kDataMakers[] = {
    {7, "CInstFloatToString", MakePlain<CInstFloatToString>},
    {11, "CInstFloat", MakeVarForm<CInstFloat>},
    {29, "CInstInt", MakeVarForm<CInstInt>},
    {31, "CInstCodeToString", MakePlain<CInstCodeToString>},
    {88, "CInstString", MakeVarForm<CInstString>},
    {117, "CInstString", MakeVarForm<CInstString>},
    {118, "CInstFloat", MakeVarForm<CInstFloat>},
    {119, "CInstInt", MakeVarForm<CInstInt>},
    {120, "CInstRef", MakePlain<CInstRef>},
    {121, "CInstPointer", MakePlain<CInstPointer>},
    {124, "CInstChild", MakePlain<CInstChild>},
    {128, "CInstStringAdd", MakePlain<CInstStringAdd>},
    {273, "CInstStringGetAt", MakePlain<CInstStringGetAt>},
    {277, "CInstSortStringArray", MakePlain<CInstSortStringArray>},
    {406, "CInstBoolean", MakePlain<CInstBoolean>},
    {407, "CInstFormatString", MakePlain<CInstFormatString>},
    {431, "CInstAsciiToString", MakePlain<CInstAsciiToString>},
    {432, "CInstStringToAscii", MakePlain<CInstStringToAscii>},
    {433, "CInstStringExtract", MakePlain<CInstStringExtract>},
    {434, "CInstStringLength", MakePlain<CInstStringLength>},
    {435, "CInstStringFind", MakePlain<CInstStringFind>},
    {436, "CInstStringSplit", MakePlain<CInstStringSplit>},
    {437, "CInstStringReplace", MakePlain<CInstStringReplace>},
    {438, "CInstStringToStringArray", MakePlain<CInstStringToStringArray>},
    {441, "CInstStringArrayToString", MakePlain<CInstStringArrayToString>},
};

}  // namespace

void InstallDataMakers()
{
    InstallFactoryMakers(kDataMakers);
}
