// The makers of the graphics and front-panel components (see model/FactoryTable.h).
//
// Where a new class's files go: a header and source pair per class, or per family of small
// classes, in this folder; a kind of component that brings several classes of its own (the
// bitmap components) starts a sub-folder named by what they do, and once the folder passes
// about 40 files its classes move into such sub-folders, as components/stream/'s have. Its test
// goes in the same place under tests/components/graphics/, its maker in the table below. What
// another family needs too (pin access, the switch and sample-and-hold bases, the edit box, the
// text forms, the code-generating bases) lives in components/shared/: a family includes nothing
// of another.
#include "components/graphics/GraphicsMakers.h"

#include "components/graphics/AreaComponents.h"
#include "components/graphics/ColourComponents.h"
#include "components/graphics/DragComponents.h"
#include "components/graphics/InstLine.h"
#include "components/graphics/InstRedraw.h"
#include "components/graphics/InstToParentMGUI.h"
#include "components/graphics/PenFontComponents.h"
#include "components/graphics/ShapeComponents.h"
#include "components/graphics/MouseComponents.h"
#include "model/FactoryTable.h"

namespace {

const SFactoryMaker kGraphicsMakers[] = {
    {53, "CInstFilledRoundRectangle", MakePlain<CInstFilledRoundRectangle>},
    {54, "CInstFloatToArea", MakePlain<CInstFloatToArea>},
    {55, "CInstMouseDrag", MakePlain<CInstMouseDrag>},
    {62, "CInstLine", MakePlain<CInstLine>},
    {64, "CInstIntToColour", MakePlain<CInstIntToColour>},
    {65, "CInstMouseArea", MakePlain<CInstMouseArea>},
    {70, "CInstGuiTest", MakePlain<CInstGuiTest>},
    {89, "CInstMouseLDown", MakePlain<CInstMouseLDown>},
    {96, "CInstDrawText", MakePlain<CInstDrawText>},
    {98, "CInstRoundRectangle", MakePlain<CInstRoundRectangle>},
    {102, "CInstMouseDragA", MakePlain<CInstMouseDragA>},
    {108, "CInstYDragAccumulate", MakePlain<CInstYDragAccumulate>},
    {109, "CInstArc", MakePlain<CInstArc>},
    {110, "CInstXDragAccumulate", MakePlain<CInstXDragAccumulate>},
    {111, "CInstXYDragAccumulate", MakePlain<CInstXYDragAccumulate>},
    {129, "CInstAreaSampleAndHold", MakePlain<CInstAreaSampleAndHold>},
    {130, "CInstAreaToFloat", MakePlain<CInstAreaToFloat>},
    {132, "CInstRedraw", MakePlain<CInstRedraw>},
    {133, "CInstAreaUnion", MakePlain<CInstAreaUnion>},
    {163, "CInstGraphLines", MakePlain<CInstGraphLines>},
    {188, "CInstToParentMGUI", MakePlain<CInstToParentMGUI>},
    {209, "CInstMouseRDown", MakePlain<CInstMouseRDown>},
    {213, "CInstMouseLUp", MakePlain<CInstMouseLUp>},
    {214, "CInstPen", MakePlain<CInstPen>},
    {215, "CInstFont", MakePlain<CInstFont>},
    {216, "CInstStringFormat", MakePlain<CInstStringFormat>},
    {218, "CInstFilledRectangle", MakePlain<CInstFilledRectangle>},
    {219, "CInstRectangle", MakePlain<CInstRectangle>},
    {220, "CInstFilledEllipse", MakePlain<CInstFilledEllipse>},
    {221, "CInstEllipse", MakePlain<CInstEllipse>},
    {222, "CInstMouseMove", MakePlain<CInstMouseMove>},
    {223, "CInstColourToInt", MakePlain<CInstColourToInt>},
    {225, "CInstMouseOver", MakePlain<CInstMouseOver>},
    {230, "CInstGraphLinesCL", MakePlain<CInstGraphLinesCL>},
    {241, "CInstPALines", MakePlain<CInstPALines>},
    {253, "CInstIsKeyPressed", MakePlain<CInstIsKeyPressed>},
    {329, "CInstShowCursor", MakePlain<CInstShowCursor>},
    {333, "CInstMouseRUp", MakePlain<CInstMouseRUp>},
    {334, "CInstMouseLDblClick", MakePlain<CInstMouseLDblClick>},
    {335, "CInstMouseRDblClick", MakePlain<CInstMouseRDblClick>},
    {404, "CInstColourSwitch", MakePlain<CInstColourSwitch>},
    {420, "CInstViewArea", MakePlain<CInstViewArea>},
    {421, "CInstViewSize", MakePlain<CInstViewSize>},
    {422, "CInstGridToPixelFloat", MakePlain<CInstGridToPixelFloat>},
    {423, "CInstGridToPixelArea", MakePlain<CInstGridToPixelArea>},
    {424, "CInstPixelToGridFloat", MakePlain<CInstPixelToGridFloat>},
    {425, "CInstPixelToGridArea", MakePlain<CInstPixelToGridArea>},
    {426, "CInstMouseCapture", MakePlain<CInstMouseCapture>},
    {442, "CInstMouseMoveBlocker", MakePlain<CInstMouseMoveBlocker>},
    {443, "CInstSystemFonts", MakePlain<CInstSystemFonts>},
};

}  // namespace

void InstallGraphicsMakers()
{
    InstallFactoryMakers(kGraphicsMakers);
}
