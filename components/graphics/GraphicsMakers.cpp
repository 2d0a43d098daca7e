// The makers of the graphics and front-panel components (see model/FactoryTable.h).
#include "components/graphics/GraphicsMakers.h"

#include "components/graphics/AreaComponents.h"
#include "components/graphics/ColourComponents.h"
#include "components/graphics/InstLine.h"
#include "components/graphics/InstToParentMGUI.h"
#include "model/FactoryTable.h"

namespace {

const SFactoryMaker kGraphicsMakers[] = {
    {54, "CInstFloatToArea", MakePlain<CInstFloatToArea>},
    {62, "CInstLine", MakePlain<CInstLine>},
    {64, "CInstIntToColour", MakePlain<CInstIntToColour>},
    {129, "CInstAreaSampleAndHold", MakePlain<CInstAreaSampleAndHold>},
    {130, "CInstAreaToFloat", MakePlain<CInstAreaToFloat>},
    {133, "CInstAreaUnion", MakePlain<CInstAreaUnion>},
    {188, "CInstToParentMGUI", MakePlain<CInstToParentMGUI>},
    {223, "CInstColourToInt", MakePlain<CInstColourToInt>},
    {404, "CInstColourSwitch", MakePlain<CInstColourSwitch>},
    {420, "CInstViewArea", MakePlain<CInstViewArea>},
    {421, "CInstViewSize", MakePlain<CInstViewSize>},
    {422, "CInstGridToPixelFloat", MakePlain<CInstGridToPixelFloat>},
    {423, "CInstGridToPixelArea", MakePlain<CInstGridToPixelArea>},
    {424, "CInstPixelToGridFloat", MakePlain<CInstPixelToGridFloat>},
    {425, "CInstPixelToGridArea", MakePlain<CInstPixelToGridArea>},
};

}  // namespace

void InstallGraphicsMakers()
{
    InstallFactoryMakers(kGraphicsMakers);
}
