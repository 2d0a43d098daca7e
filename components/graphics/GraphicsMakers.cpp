// The makers of the graphics and front-panel components (see model/FactoryTable.h).
#include "components/graphics/GraphicsMakers.h"

#include "components/graphics/InstToParentMGUI.h"
#include "model/FactoryTable.h"

namespace {

const SFactoryMaker kGraphicsMakers[] = {
    {188, "CInstToParentMGUI", MakePlain<CInstToParentMGUI>},
};

}  // namespace

void InstallGraphicsMakers()
{
    InstallFactoryMakers(kGraphicsMakers);
}
