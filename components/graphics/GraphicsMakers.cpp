// The makers of the graphics and front-panel components (see model/factory/FactoryTable.h).
//
// To add a component class:
//   - The row: its id's row in model/factory/FactoryTable.cpp names the class, this family and,
//     where the schematic editor limits it, its admission; model/factory/TypeIds.h names the id
//     after the class. Here it gets one ZV_MAKER line: the id's name, the class, its maker, the
//     name and the description its components show. The class writes no GetName or GetDescription
//     (it overrides them only where its name depends on its state).
//   - The pattern: a kind that differs from a family's others only in what it does with the
//     same connectors joins that family's class as one more enum value, table row and
//     CInstOfKind alias (components/shared/InstOfKind.h); anything else is a class of its own.
//   - The folder: a header and source pair per class, or per family of small classes, in the
//     sub-folder (room) of this folder named by what they do: drawing/ (shapes, fills, transforms,
//     pens and fonts, redraws, the route to a parent's panel), controls/ (the controls operated on
//     their bodies or on a panel, the text components), displays/, input/ (mouse and keys), values/
//     (areas, colours), dialogs/ (the File Dialog and the Message Box are the data family's, in
//     components/data/external/), bitmap/; a kind that fits none starts a room of its own, with
//     its line among the rooms of README's Layout (scripts/check-layout reads them), and a room
//     that passes about 40 files splits, as components/stream/'s rooms do. Rooms include nothing
//     of each other: only the View chain's base (InstDrawBase) and the makers stand at the top. What
//     another family needs too (pin access, the switch and sample-and-hold bases, the edit box, the
//     text forms, the code-generating bases) lives in components/shared/: a family includes nothing
//     of another.
//   - The test: in the same place under tests/components/graphics/, listed in its
//     CMakeLists.txt; what a person would see is checked on a real window under the virtual
//     display (pixels, screenshots, xdotool clicks).
#include "components/graphics/GraphicsMakers.h"

#include "components/graphics/values/AreaComponents.h"
#include "components/graphics/values/ColourComponents.h"
#include "components/graphics/dialogs/DialogComponents.h"
#include "components/graphics/displays/DisplayComponents.h"
#include "components/graphics/input/DragComponents.h"
#include "components/graphics/drawing/FillStateComponents.h"
#include "components/graphics/controls/InstEditControl.h"
#include "components/graphics/drawing/InstLine.h"
#include "components/graphics/drawing/InstRedraw.h"
#include "components/graphics/drawing/InstToParentMGUI.h"
#include "components/graphics/controls/ListControls.h"
#include "components/graphics/drawing/PenFontComponents.h"
#include "components/graphics/bitmap/BitmapDraw.h"
#include "components/graphics/bitmap/BitmapProcessing.h"
#include "components/graphics/bitmap/BitmapValues.h"
#include "components/graphics/bitmap/ColourMatrix.h"
#include "components/graphics/drawing/ShapeComponents.h"
#include "components/graphics/controls/TextComponents.h"
#include "components/graphics/drawing/TransformComponents.h"
#include "components/graphics/input/MouseComponents.h"
#include "components/graphics/controls/PanelControls.h"
#include "components/graphics/controls/PanelValueComponents.h"
#include "model/factory/FactoryTable.h"
#include "model/factory/TypeIds.h"

namespace {

// Ties the type ids of the graphics components to the classes that implement them, and hands the
// whole table to the factory in one call. Each row gives an id, a class, a maker, and the name and
// description to show. The id is what tells rows apart, since shown names repeat: "Bitmap Draw"
// stands on three rows and "Text" on two. An empty description is allowed. Neighbouring string
// pieces are joined as they stand, so a piece that breaks between words needs its own space. A \n
// in a text is a line break, while \\n in the tooltip row is the two characters themselves.
const SFactoryMaker kGraphicsMakers[] = {
    ZV_MAKER(TypeId::ADSRCtrl, CInstADSRCtrl, MakePlain, "ADSR Ctrl", ""),
    ZV_MAKER(TypeId::FilledRoundRectangle, CInstFilledRoundRectangle, MakePlain, "Filled Round Rectangle",
             "Draws a filled rectangle with round edges"),
    ZV_MAKER(TypeId::FloatToArea, CInstFloatToArea, MakePlain, "Float to Area",
             "Creates an Area from an x, y, width and height"),
    ZV_MAKER(TypeId::MouseDrag, CInstMouseDrag, MakePlain, "Mouse Drag",
             "Sends the mouse position while the left button is held down"),
    ZV_MAKER(TypeId::Line, CInstLine, MakePlain, "Line",
             "Draws a straight line in a View. The line is defined by an area. To draw lines in some directions you "
             "may need to provide an area with a negative width or height"),
    ZV_MAKER(TypeId::IntToColour, CInstIntToColour, MakePlain, "Int to Colour",
             "Specifies a colour by providing alpha (transparenecy level), red, green and blue components"),
    ZV_MAKER(TypeId::MouseArea, CInstMouseArea, MakePlain, "Mouse Area",
             "Passes on the mouse messages that fall inside an area of the view"),
    ZV_MAKER(TypeId::GuiTest, CInstGuiTest, MakePlain, "GUI Test", ""),
    ZV_MAKER(TypeId::Slider, CInstSlider, MakePlain, "Slider", ""),
    ZV_MAKER(TypeId::TriggerButton, CInstTriggerButton, MakePlain, "Trigger Button", ""),
    ZV_MAKER(TypeId::Colour, CInstColour, MakePlain, "Colour", ""),
    ZV_MAKER(TypeId::Translate, CInstTranslate, MakePlain, "Translate", "Moves everything drawn after it"),
    ZV_MAKER(TypeId::MouseLDown, CInstMouseLDown, MakePlain, "Mouse LDown",
             "Triggers when the left mouse button is pressed"),
    ZV_MAKER(TypeId::DrawText, CInstDrawText, MakePlain, "Text",
             "Draws text on a View. Colour, typeface and other display properties can all be specified"),
    ZV_MAKER(TypeId::RoundRectangle, CInstRoundRectangle, MakePlain, "Round Rectangle",
             "Draws a rectangle with round edges"),
    ZV_MAKER(TypeId::MouseDragA, CInstMouseDragA, MakePlain, "Mouse DragA",
             "Sends the absolute mouse position while the left button is held down"),
    ZV_MAKER(TypeId::Bitmap, CInstBitmap, MakePlain, "Bitmap",
             "Loads a picture file and keeps it with the design"),
    ZV_MAKER(TypeId::BitmapDraw, CInstBitmapDraw, MakePlain, "Bitmap Draw",
             "Draws a bitmap onto a View. The bitmap is drawn inside the destination Area provided. If this is a "
             "different size to the bitmap it will be resized to fit"),
    ZV_MAKER(TypeId::Rotate, CInstRotate, MakePlain, "Rotate",
             "Rotates everything drawn after it about an origin"),
    ZV_MAKER(TypeId::YDragAccumulate, CInstYDragAccumulate, MakePlain, "Y Drag Accumulate",
             "Changes a value by dragging the mouse up and down"),
    ZV_MAKER(TypeId::Arc, CInstArc, MakePlain, "Arc", "Draws an arc onto a View"),
    ZV_MAKER(TypeId::XDragAccumulate, CInstXDragAccumulate, MakePlain, "X Drag Accumulate",
             "Changes a value by dragging the mouse left and right"),
    ZV_MAKER(TypeId::XYDragAccumulate, CInstXYDragAccumulate, MakePlain, "XY Drag Accumulate",
             "Changes two values by dragging the mouse in any direction"),
    ZV_MAKER(TypeId::Loop, CInstLoop, MakePlain, "Loop",
             "Draws everything after it repeatedly, once for each value from Start up to End in steps of Step"),
    ZV_MAKER(TypeId::AreaSampleAndHold, CInstAreaSampleAndHold, MakePlain, "Area Sample and Hold",
             "When a trigger is receievd, this component takes a sample from the first input and holds it until the "
             "next trigger is received"),
    ZV_MAKER(TypeId::AreaToFloat, CInstAreaToFloat, MakePlain, "Area To Float",
             "Splits an Area into x, y, width and height"),
    ZV_MAKER(TypeId::RedrawArea, CInstRedrawArea, MakePlain, "Redraw Area",
             "Causes a redraw of only a specific Area of a View"),
    ZV_MAKER(TypeId::Redraw, CInstRedraw, MakePlain, "Redraw", "Causes a complete redraw of a View"),
    ZV_MAKER(TypeId::AreaUnion, CInstAreaUnion, MakePlain, "Area Union",
             "Calculates the smallest rectangular area that encloses the two input rectangular areas"),
    ZV_MAKER(TypeId::Scale, CInstScale, MakePlain, "Scale", "Scales everything drawn after it"),
    ZV_MAKER(TypeId::GraphLines, CInstGraphLines, MakePlain, "GraphLines",
             "Draws a graph using straight lines in a View."),
    ZV_MAKER(TypeId::TooltipHelp, CInstTooltipHelp, MakePlain, "Tooltip Help",
             "Holds the module's tooltip: the title first, then the two characters \\n, then the text; "
             "each further \\n starts a new paragraph"),
    ZV_MAKER(TypeId::ColourDialog, CInstColourDialog, MakePlain, "Colour Dialog",
             "Allows you to open the standard Windows colour dialog for selecting a colour"),
    ZV_MAKER(TypeId::BitmapArea, CInstBitmapArea, MakePlain, "Bitmap Area",
             "Draws a portion of a bitmap onto a View. The bitmap is drawn inside the destination Area provided. If "
             "this is a different size to the source area, the bitmap will be resized to fit"),
    ZV_MAKER(TypeId::ARGBtoBmp, CInstARGBtoBmp, MakePlain, "ARGBtoBmp", ""),
    ZV_MAKER(TypeId::BmpToARGB, CInstBmpToARGB, MakePlain, "BmpToARGB", ""),
    ZV_MAKER(TypeId::ToParentMGUI, CInstToParentMGUI, MakePlain, "To Parent MGUI", ""),
    ZV_MAKER(TypeId::EditControl, CInstEditControl, MakePlain, "Edit Control",
             "A text box on a View: click it to type a new text"),
    ZV_MAKER(TypeId::PopupListControl, CInstPopupListControl, MakePlain, "Popup List Control",
             "Shows the selected item of a list on a View: click it to choose another"),
    ZV_MAKER(TypeId::MouseRDown, CInstMouseRDown, MakePlain, "Mouse RDown",
             "Triggers when the right mouse button is pressed"),
    ZV_MAKER(TypeId::MouseLUp, CInstMouseLUp, MakePlain, "Mouse LUp",
             "Triggers when the left mouse button is released"),
    ZV_MAKER(TypeId::Pen, CInstPen, MakePlain, "Pen",
             "Creates a Pen of a particular colour, thickness and style.\nStyles can be solid,dash,dot,dashdot and "
             "dashdotdot. If you don't provide a style a solid line will be assumed"),
    ZV_MAKER(TypeId::Font, CInstFont, MakePlain, "Font",
             "Creates a Font. Typeface is the name of the font eg. \"Arial\".\nStyles can be any combination of "
             "bold,italic,underline,strike. If you don't provide a style a Normal style will be assumed"),
    ZV_MAKER(TypeId::StringFormat, CInstStringFormat, MakePlain, "StringFormat",
             "Creates a StringFormat. This determines alignment options when drawing text.\nStyle flags can be "
             "combinations of righttoleft,nowrap and vertical. If you don't provide any style flags then left to "
             "right horizontal text with wrapping is assumed.\nAlignment can be left,center or right for horizontal "
             "and top,center or bottom for vertical"),
    ZV_MAKER(TypeId::FilledRectangle, CInstFilledRectangle, MakePlain, "Filled Rectangle", "Draws a filled rectangle"),
    ZV_MAKER(TypeId::Rectangle, CInstRectangle, MakePlain, "Rectangle", "Draws a rectangle"),
    ZV_MAKER(TypeId::FilledEllipse, CInstFilledEllipse, MakePlain, "Filled Ellipse", "Draws a filled ellipse"),
    ZV_MAKER(TypeId::Ellipse, CInstEllipse, MakePlain, "Ellipse", "Draws an ellipse"),
    ZV_MAKER(TypeId::MouseMove, CInstMouseMove, MakePlain, "Mouse Move",
             "Sends the mouse position each time the mouse moves"),
    ZV_MAKER(TypeId::ColourToInt, CInstColourToInt, MakePlain, "Colour To Int",
             "Splits a colour into alpha (transparenecy level), red, green and blue components"),
    ZV_MAKER(TypeId::Smooth, CInstSmooth, MakePlain, "Smooth",
             "Switches smoothing (anti-aliasing) on or off for everything drawn after it"),
    ZV_MAKER(TypeId::MouseOver, CInstMouseOver, MakePlain, "Mouse Over",
             "True while the mouse pointer is over an area of the view"),
    ZV_MAKER(TypeId::BitmapSize, CInstBitmapSize, MakePlain, "Bitmap Size",
             "Gives the width and height of a bitmap in pixels"),
    ZV_MAKER(TypeId::GraphLinesCL, CInstGraphLinesCL, MakePlain, "GraphLinesCL",
             "Draws a graph using straight lines in a View."),
    ZV_MAKER(TypeId::DropListControl, CInstDropListControl, MakePlain, "Drop List Control",
             "Opens a menu of a list of strings when triggered"),
    ZV_MAKER(TypeId::PALines, CInstPALines, MakePlain, "PALines", "Draws a line through an array of points"),
    ZV_MAKER(TypeId::IsKeyPressed, CInstIsKeyPressed, MakePlain, "Is Key Pressed",
             "True while the named key is held down"),
    ZV_MAKER(TypeId::BitmapArray, CInstBitmapArray, MakePlain, "Bitmap Array", "Stores an array of bitmaps"),
    ZV_MAKER(TypeId::BitmapGetAt, CInstBitmapGetAt, MakePlain, "Bitmap Get At",
             "Gets the bitmap at an index of a bitmap array"),
    ZV_MAKER(TypeId::BitmapSave, CInstBitmapSave, MakePlain, "Bitmap Save",
             "Saves a bitmap to a file in the format named by Enc (bmp, jpeg, gif, tiff or png)"),
    ZV_MAKER(TypeId::BitmapResize, CInstBitmapResize, MakePlain, "Bitmap Resize",
             "Makes a copy of a bitmap scaled by a factor"),
    ZV_MAKER(TypeId::BitmapLoad, CInstBitmapLoad, MakePlain, "Bitmap Load", "Loads a bitmap from a file"),
    ZV_MAKER(TypeId::DrawOnBitmap, CInstDrawOnBitmap, MakePlain, "Bitmap Draw", "Allows you to draw on a bitmap."),
    ZV_MAKER(TypeId::BitmapCollection, CInstBitmapCollection, MakePlain, "Bitmap Array",
             "Collection of bitmaps that can be set one by one with a specified index"),
    ZV_MAKER(TypeId::BitmapSampleAndHold, CInstBitmapSampleAndHold, MakePlain, "Bitmap Sample & Hold",
             "Keeps a copy of the input bitmap when triggered"),
    ZV_MAKER(TypeId::BitmapCreate, CInstBitmapCreate, MakePlain, "Bitmap Create",
             "Creates a bitmap of a given size and lets a View draw into it"),
    ZV_MAKER(TypeId::CustomDialog, CInstCustomDialog, MakePlain, "Custom Dialog",
             "Used for creating a custom dialog box"),
    ZV_MAKER(TypeId::DHtmlDialog, CInstDHtmlDialog, MakePlain, "DHtml Dialog",
             "Displays a DHtml dialog using specified HTML"),
    ZV_MAKER(TypeId::ShowCursor, CInstShowCursor, MakePlain, "Show Cursor", "Hides or shows the mouse cursor"),
    ZV_MAKER(TypeId::MouseRUp, CInstMouseRUp, MakePlain, "Mouse RUp",
             "Triggers when the right mouse button is released"),
    ZV_MAKER(TypeId::MouseLDblClick, CInstMouseLDblClick, MakePlain, "Mouse LDbl-click",
             "Triggers when the left mouse button is double-clicked"),
    ZV_MAKER(TypeId::MouseRDblClick, CInstMouseRDblClick, MakePlain, "Mouse RDbl-click",
             "Triggers when the right mouse button is double-clicked"),
    ZV_MAKER(TypeId::BitmapDrawMatrix, CInstBitmapDrawMatrix, MakePlain, "Bitmap Draw",
             "Draws a bitmap onto a View. The bitmap is drawn inside the destination Area provided. If this is a "
             "different size to the bitmap it will be resized to fit"),
    ZV_MAKER(TypeId::ColourMatrix, CInstColourMatrix, MakePlain, "Colour Matrix",
             "Colour Matrix to be used for Colour Transformations"),
    ZV_MAKER(TypeId::ColourMatrixSet, CInstColourMatrixSet, MakePlain, "Colour Matrix Set",
             "Sets the element of the colour matrix specified by row and col to the specified float"),
    ZV_MAKER(TypeId::GetPixel, CInstGetPixel, MakePlain, "Get Pixel", "Gets the colour of one pixel of a bitmap"),
    ZV_MAKER(TypeId::SetPixel, CInstSetPixel, MakePlain, "Set Pixel",
             "Sets the colour of one pixel of a bitmap"),
    ZV_MAKER(TypeId::ColourSwitch, CInstColourSwitch, MakePlain, "Colour Switch",
             "Outputs data from the input which most recently changed"),
    ZV_MAKER(TypeId::ViewArea, CInstViewArea, MakePlain, "View Area", "Returns the area of the input View"),
    ZV_MAKER(TypeId::ViewSize, CInstViewSize, MakePlain, "View Size", "Returns the width and height of the input View"),
    ZV_MAKER(TypeId::GridToPixelFloat, CInstGridToPixelFloat, MakePlain, "Grid to Pixel",
             "Converts from a Float in grid squares to a Float in pixels"),
    ZV_MAKER(TypeId::GridToPixelArea, CInstGridToPixelArea, MakePlain, "Grid to Pixel",
             "Converts from an Area in grid squares to an Area in pixels"),
    ZV_MAKER(TypeId::PixelToGridFloat, CInstPixelToGridFloat, MakePlain, "Pixel to Grid",
             "Converts from a Float in pixels to a Float in grid squares"),
    ZV_MAKER(TypeId::PixelToGridArea, CInstPixelToGridArea, MakePlain, "Pixel to Grid",
             "Converts from an Area in pixels to an Area in grid squares"),
    ZV_MAKER(TypeId::MouseCapture, CInstMouseCapture, MakePlain, "Mouse Capture",
             "Keeps sending mouse messages to the components after it between Start and Stop"),
    ZV_MAKER(TypeId::Clip, CInstClip, MakePlain, "Clip",
             "Restricts drawing after it to an Area combined with the current clipping region"),
    ZV_MAKER(TypeId::MouseMoveBlocker, CInstMouseMoveBlocker, MakePlain, "Mouse Move Blocker",
             "Stops mouse move messages going further down the view"),
    ZV_MAKER(TypeId::EditML, CInstEditML, MakePlain, "Multi-line Edit", ""),
    ZV_MAKER(TypeId::Text, CInstText, MakePlain, "Text",
             "Allows you to enter or view several lines of text at a time.\nUse this to provide inputs to buses or drop "
             "lists"),
    ZV_MAKER(TypeId::SystemFonts, CInstSystemFonts, MakePlain, "System Fonts",
             "Provides information about the fonts installed on the system"),
    ZV_MAKER(TypeId::LinearGradient, CInstLinearGradient, MakePlain, "Linear Gradient",
             "Fills an area with a linear colour gradient"),
    ZV_MAKER(TypeId::RadialGradient, CInstRadialGradient, MakePlain, "Radial Gradient",
             "Fills an area with a radial colour gradient"),
    ZV_MAKER(TypeId::WaveDisplay, CInstWaveDisplay, MakePlain, "Wave Display", "Displays a graph of a signal"),
    ZV_MAKER(TypeId::FFTDisplay, CInstFFTDisplay, MakePlain, "FFT Display", "Displays the FFT for a signal"),
    ZV_MAKER(TypeId::FFTDisplayLogged, CInstFFTDisplayLogged, MakePlain, "FFT Display (logged)",
             "Displays the logged FFT for a signal"),
    ZV_MAKER(TypeId::Envelope, CInstEnvelope, MakePlain, "Envelope", ""),
    ZV_MAKER(TypeId::PolyDisplay, CInstPolyDisplay, MakePlain, "Poly Display", ""),
};

}  // namespace

// The table has internal linkage, so this function is the way other files reach it, and calling it
// is what puts the makers into the factory; defining the table installs nothing. It has to run
// before the factory is asked for one of these components. A row names its class directly, so a
// class added to the table also needs its header included above, and a class taken out of the
// program needs its row removed or this file no longer compiles.
void InstallGraphicsMakers()
{
    // The array is passed whole, with no count beside it and no closing row in the table, so
    // adding or removing a row needs no change here. The table has static storage and is const:
    // its rows stay in place and unchanged until the program ends, long after this call returns.
    InstallFactoryMakers(kGraphicsMakers);
}
