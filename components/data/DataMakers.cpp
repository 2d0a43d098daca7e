// The makers of the data and logic components (see model/FactoryTable.h).
#include "components/data/DataMakers.h"

#include "components/data/InstPointer.h"
#include "components/data/InstRef.h"
#include "model/FactoryTable.h"

namespace {

const SFactoryMaker kDataMakers[] = {
    {120, "CInstRef", MakePlain<CInstRef>},
    {121, "CInstPointer", MakePlain<CInstPointer>},
    {124, "CInstChild", MakePlain<CInstChild>},
};

}  // namespace

void InstallDataMakers()
{
    InstallFactoryMakers(kDataMakers);
}
