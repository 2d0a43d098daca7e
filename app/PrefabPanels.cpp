/*
 * Assembles five small control panels from factory components and turns them into resource bytes
 * and C++ source text. BuildPrefabPanel picks the builder function for a resource id; that
 * function places components through a CPanelBuilder, links them and hands the module out with
 * Finish. A failed placement or link is only remembered on the way, so the builder functions run
 * straight through and the failure shows as a null module at the end. A finished module then goes
 * through WritePrefabResource, and the collected bytes of the panels through PrefabSource.
 */
#include "app/PrefabPanels.h"

#include <cstring>
#include <memory>

#include "app/ComponentPins.h"
#include "engine/Synth.h"
#include "model/Schematic.h"
#include "model/factory/TypeIds.h"
#include "model/module/InstModule.h"
#include "model/panels/InstGuiObject.h"
#include "platform/Archive.h"
#include "platform/File.h"
#include "symbols/ConnType.h"
#include "symbols/SymbolLibrary.h"

// BuildPrefabPanel has one case for each of these ids; a new panel needs an entry in both places.
const int kPrefabPanelIds[5] = {184, 185, 186, 187, 188};

namespace {

// Connector indices used below.
using pins::kView;
using pins::kShapeArea;
using pins::kShapeColour;
using pins::kRedrawNow;
const int kGuiArea = 1;         // GUI Object: the panel's Area
const int kMouseAreaArea = 1;   // Mouse Area: Area
const int kLDownTrigger = 2;    // Mouse LDown: X, Y, Trigger
const int kEditArea = 1;        // Edit Control: Area ... Set
const int kEditSet = 5;
const int kEditText = 1;        // Edit Control output: Current Text
const int kDialogOpen = 0;      // Colour Dialog: Open, Alpha, Set Colour
const int kDialogAlpha = 1;
const int kDialogSet = 2;
const int kDialogColour = 0;    // Colour Dialog outputs: Colour, OK
const int kDialogOk = 1;
const int kPopupArea = 1;       // Popup List Control: Area ... List, Rows, Set
const int kPopupList = 5;
const int kPopupSet = 7;
const int kPopupIndex = 2;      // Popup List Control output: Selected Index

// The panels' controls, in grid squares of the GUI Object's view.
const char* const kControlArea = "0.5,0.5,12,1.5";
// Areas read x, y, width, height. Each control leaves half a square free on every side of its
// sub-panel: the swatch is 5 x 2 at (0.5, 0.5), so BuildColourControl passes Gui a panel area of 6
// x 3.
const char* const kSwatchArea = "0.5,0.5,5,2";
const char* const kButtonArea = "0.5,0.5,4,2";
const char* const kBoxArea = "0.5,0.5,1.5,1.5";
const char* const kButtonColour = "(255:200:40:40)";
const char* const kBoxColour = "(255:255:255:255)";
const char* const kTickColour = "(255:0:0:0)";

// Holds the module while a panel is being put together and owns it until Finish. The failure flag
// is never cleared, so one failed step spoils the whole panel.
class CPanelBuilder {
public:
    // The null parent makes the module a top-level one. The engine is kept by reference and must
    // outlive the builder.
    CPanelBuilder(CSynth& engine, const char* caption)
        : m_engine(engine), m_module(new CInstModule(&engine, nullptr, GetSymbol(TypeId::Module), 0, 0))
    {
        m_module->SetCaption(caption);
    }

    // Creates a component at a schematic position and adds it to the module. The position is
    // narrowed to bytes, so x and y must lie in 0 to 255. When the factory answers null, the
    // failure is noted and null returned, which Link and Value accept.
    CInstCustom* Place(int typeId, int x, int y)
    {
        CInstCustom* c = m_module->CreateInst(&m_engine, m_module.get(), typeId, BYTE(x), BYTE(y));
        if (!c) {
            m_failed = true;
            return nullptr;
        }
        m_module->GetSchematic()->AddComponent(c);
        return c;
    }
    // A constant: a component whose stored texts are replaced by the one given. The text is in the
    // component's own notation, such as "255" for an Int or "0.75" for a Float.
    CInstCustom* Value(int typeId, int x, int y, const char* text)
    {
        CInstCustom* c = Place(typeId, x, y);
        if (c) {
            CStringArray texts;
            texts.Add(text);
            c->SetTextFromArray(&texts);
        }
        return c;
    }
    // Takes output then input, each beside its component, while AddLink wants both components
    // first. A null end counts as a failure instead of being followed, so callers need not test
    // what Place returned.
    void Link(CInstCustom* from, int out, CInstCustom* to, int in)
    {
        if (!from || !to || !m_module->AddLink(from, to, out, in))
            m_failed = true;
    }
    // The receiver captioned "Properties" feeding a GUI Object: answers the GUI, whose View
    // output starts the controls' chain.
    CInstCustom* Gui(int bodyWidth, int bodyHeight, const char* panelArea)
    {
        CInstCustom* receiver = Place(TypeId::WirelessIn, 2, 2);
        CInstCustom* gui = Place(TypeId::GuiObject, 10, 2);
        if (receiver) {
            receiver->SetCaption("Properties");
            // The receiver's output is made a view before the link below connects it to the GUI
            // Object's View input.
            receiver->SetOutputType(0, CT_VIEW);
        }
        Link(receiver, 0, gui, kView);
        // The sub-panel's own size: what its chain draws is clipped to it.
        Link(Value(TypeId::String, 2, 6, panelArea), 0, gui, kGuiArea);
        // The cast also answers null for a component that could not be placed, so the size is set
        // only on a real GUI Object. The body size is the component's own in the schematic,
        // separate from the panel area linked above.
        if (auto* g = dynamic_cast<CInstGuiObject*>(gui)) {
            g->SetBodySizeValue(bodyWidth, bodyHeight);
            g->UpdateAutoViewArea();
        }
        return gui;
    }
    // Ends the build and may be called once, since the module leaves the builder here. After any
    // failure the answer is null and the unfinished module is freed with the builder; otherwise
    // the caller owns it.
    CInstModule* Finish()
    {
        if (m_failed)
            return nullptr;
        m_module->ArrangeConnectors();
        m_module->SetLinkId(0);
        return m_module.release();
    }

private:
    CSynth& m_engine;
    std::unique_ptr<CInstModule> m_module;
    bool m_failed = false;
};

// The owner's text enters by the Set input and the edit control's current text leaves by the
// output pin.
CInstModule* BuildEditControl(CSynth& engine)
{
    CPanelBuilder b(engine, "EditControl");
    CInstCustom* in = b.Place(TypeId::StringInPin, 0, 12);
    CInstCustom* out = b.Place(TypeId::StringOutPin, 40, 12);
    CInstCustom* gui = b.Gui(17, 5, "0,0,13,2.5");
    CInstCustom* edit = b.Place(TypeId::EditControl, 20, 2);
    CInstCustom* area = b.Value(TypeId::String, 10, 10, kControlArea);
    b.Link(gui, kView, edit, kView);
    b.Link(area, 0, edit, kEditArea);
    b.Link(in, 0, edit, kEditSet);
    b.Link(edit, kEditText, out, 0);
    return b.Finish();
}

// The swatch is painted from the input pin, not from the dialog, so it shows the value the owner
// holds. A press inside it opens the dialog, which starts from that same input colour.
CInstModule* BuildColourControl(CSynth& engine)
{
    CPanelBuilder b(engine, "ColourControl");
    CInstCustom* in = b.Place(TypeId::ColourInPin, 0, 12);
    CInstCustom* out = b.Place(TypeId::ColourOutPin, 40, 12);
    CInstCustom* gui = b.Gui(10, 5, "0,0,6,3");
    CInstCustom* swatch = b.Place(TypeId::FilledRectangle, 20, 2);
    CInstCustom* hotSpot = b.Place(TypeId::MouseArea, 28, 2);
    CInstCustom* press = b.Place(TypeId::MouseLDown, 28, 8);
    CInstCustom* dialog = b.Place(TypeId::ColourDialog, 34, 8);
    CInstCustom* area = b.Value(TypeId::String, 10, 10, kSwatchArea);
    CInstCustom* alpha = b.Value(TypeId::Int, 24, 14, "255");
    // The view passes from the GUI Object to the swatch and on to the mouse area. Both take the
    // same area constant, so the spot that reacts to a press is the rectangle that is seen.
    b.Link(gui, kView, swatch, kView);
    b.Link(swatch, kView, hotSpot, kView);
    b.Link(area, 0, swatch, kShapeArea);
    b.Link(in, 0, swatch, kShapeColour);
    b.Link(area, 0, hotSpot, kMouseAreaArea);
    b.Link(hotSpot, 0, press, 0);
    b.Link(press, kLDownTrigger, dialog, kDialogOpen);
    b.Link(alpha, 0, dialog, kDialogAlpha);
    b.Link(in, 0, dialog, kDialogSet);
    // The first link answers the colour; the second carries the OK trigger out.
    b.Link(dialog, kDialogColour, out, 0);
    b.Link(dialog, kDialogOk, out, 0);
    // The swatch is painted again once the owner has the new colour.
    CInstCustom* redraw = b.Place(TypeId::Redraw, 44, 2);
    b.Link(swatch, kView, redraw, kView);
    b.Link(dialog, kDialogOk, redraw, kRedrawNow);
    return b.Finish();
}

// Has no input pin, as a button holds no value: the trigger of a mouse press inside the rectangle
// goes straight to the output pin.
CInstModule* BuildPushButton(CSynth& engine)
{
    CPanelBuilder b(engine, "PushButton");
    CInstCustom* out = b.Place(TypeId::TriggerOutPin, 40, 12);
    CInstCustom* gui = b.Gui(9, 5, "0,0,5,3");
    CInstCustom* button = b.Place(TypeId::FilledRectangle, 20, 2);
    CInstCustom* hotSpot = b.Place(TypeId::MouseArea, 28, 2);
    CInstCustom* press = b.Place(TypeId::MouseLDown, 28, 8);
    CInstCustom* area = b.Value(TypeId::String, 10, 10, kButtonArea);
    CInstCustom* colour = b.Value(TypeId::String, 10, 14, kButtonColour);
    b.Link(gui, kView, button, kView);
    b.Link(button, kView, hotSpot, kView);
    b.Link(area, 0, button, kShapeArea);
    b.Link(colour, 0, button, kShapeColour);
    b.Link(area, 0, hotSpot, kMouseAreaArea);
    b.Link(hotSpot, 0, press, 0);
    b.Link(press, kLDownTrigger, out, 0);
    return b.Finish();
}

// Shows the input value as a tick and sends its opposite at a press. With input 0 the inverter
// offers 1; the press makes the hold take that 1 and send it out. The tick appears only when the
// owner returns the new value through the input pin.
CInstModule* BuildCheckBox(CSynth& engine)
{
    CPanelBuilder b(engine, "CheckBox");
    CInstCustom* in = b.Place(TypeId::FloatInPin, 0, 12);
    CInstCustom* out = b.Place(TypeId::FloatOutPin, 40, 12);
    CInstCustom* gui = b.Gui(6, 5, "0,0,2.5,2.5");
    CInstCustom* box = b.Place(TypeId::FilledRectangle, 20, 2);
    CInstCustom* tick = b.Place(TypeId::FilledRectangle, 26, 2);
    CInstCustom* hotSpot = b.Place(TypeId::MouseArea, 32, 2);
    CInstCustom* press = b.Place(TypeId::MouseLDown, 32, 8);
    CInstCustom* invert = b.Place(TypeId::BooleanNot, 32, 14);
    CInstCustom* hold = b.Place(TypeId::FloatSampleAndHold, 38, 14);
    CInstCustom* tickArea = b.Place(TypeId::FloatToArea, 20, 10);
    CInstCustom* boxArea = b.Value(TypeId::String, 10, 10, kBoxArea);
    CInstCustom* boxColour = b.Value(TypeId::String, 10, 14, kBoxColour);
    CInstCustom* tickColour = b.Value(TypeId::String, 10, 18, kTickColour);
    CInstCustom* tickCorner = b.Value(TypeId::Float, 10, 22, "0.75");
    b.Link(gui, kView, box, kView);
    // The tick follows the box in the view chain, so that the box is not painted over it.
    b.Link(box, kView, tick, kView);
    b.Link(tick, kView, hotSpot, kView);
    b.Link(boxArea, 0, box, kShapeArea);
    b.Link(boxColour, 0, box, kShapeColour);
    // The tick: a square of 1 at (0.75, 0.75) while the value is true, of 0 while false.
    b.Link(tickCorner, 0, tickArea, 0);
    // The one corner constant serves as both x and y.
    b.Link(tickCorner, 0, tickArea, 1);
    // The value itself is the width and height. At 1 the tick spans 0.75 to 1.75, a quarter square
    // inside the box, which spans 0.5 to 2; at 0 it has no size and nothing shows.
    b.Link(in, 0, tickArea, 2);
    b.Link(in, 0, tickArea, 3);
    b.Link(tickArea, 0, tick, kShapeArea);
    b.Link(tickColour, 0, tick, kShapeColour);
    b.Link(boxArea, 0, hotSpot, kMouseAreaArea);
    b.Link(hotSpot, 0, press, 0);
    // A press takes the inverted value and sends it out. The hold keeps the value's own
    // triggers (the owner's pushes into the panel) from going out as changes.
    b.Link(in, 0, invert, 0);
    b.Link(invert, 0, hold, 0);
    b.Link(press, kLDownTrigger, hold, 1);
    b.Link(hold, 0, out, 0);
    // The panel is painted again once the owner has the new value.
    CInstCustom* redraw = b.Place(TypeId::Redraw, 44, 2);
    b.Link(tick, kView, redraw, kView);
    // The repaint hangs on the hold's output rather than on the input pin, so it follows a press
    // and not the owner's own pushes.
    b.Link(hold, 0, redraw, kRedrawNow);
    return b.Finish();
}

// The owner's index selects the row and the index picked in the list goes out; the option texts
// come from the last input.
CInstModule* BuildDropList(CSynth& engine)
{
    CPanelBuilder b(engine, "Drop List");
    CInstCustom* index = b.Place(TypeId::IntInPin, 0, 12);
    // These two pins stay unlinked. They take up inputs 1 and 2 so that the options arrive at
    // input 3; removing one would shift that number.
    b.Place(TypeId::StringInPin, 0, 16);
    b.Place(TypeId::StringInPin, 0, 20);
    CInstCustom* options = b.Place(TypeId::StringInPin, 0, 24);
    CInstCustom* out = b.Place(TypeId::IntOutPin, 40, 12);
    CInstCustom* gui = b.Gui(17, 5, "0,0,13,2.5");
    CInstCustom* list = b.Place(TypeId::PopupListControl, 20, 2);
    CInstCustom* area = b.Value(TypeId::String, 10, 10, kControlArea);
    b.Link(gui, kView, list, kView);
    b.Link(area, 0, list, kPopupArea);
    b.Link(options, 0, list, kPopupList);
    b.Link(index, 0, list, kPopupSet);
    b.Link(list, kPopupIndex, out, 0);
    return b.Finish();
}

}  // namespace

// Ownership of the module passes to the caller. Null means either an unknown id or a panel with a
// failed step.
CInstModule* BuildPrefabPanel(CSynth& engine, int resourceId)
{
    switch (resourceId) {
    case 184: return BuildEditControl(engine);
    case 185: return BuildColourControl(engine);
    case 186: return BuildPushButton(engine);
    case 187: return BuildCheckBox(engine);
    case 188: return BuildDropList(engine);
    default: return nullptr;
    }
}

// Serialises the module and puts the 6-byte header in front. A record of 300 bytes gives 306 in
// all, and the length field says 300, since it leaves out the header.
std::vector<BYTE> WritePrefabResource(CInstModule* module)
{
    CMemFile file;
    {
        CArchive ar(&file, CArchive::store);
        module->SaveBin(ar);
        // The archive is closed before the bytes are taken from the file, so that nothing is left
        // behind in its buffer.
        ar.Close();
    }
    const std::vector<BYTE> record = file.Detach();
    std::vector<BYTE> out(6);
    const int length = int(record.size());
    const WORD version = WORD(GetFileVersion());
    // The fields are copied in the machine's own byte order, which is little-endian on x86: a
    // length of 300 is stored as 2C 01 00 00.
    std::memcpy(out.data(), &length, 4);
    std::memcpy(out.data() + 4, &version, 2);
    out.insert(out.end(), record.begin(), record.end());
    return out;
}

// Writes one byte array per resource, named after its id, and then a table that refers to those
// names. The ids must therefore differ, or the arrays would clash.
CString PrefabSource(const std::vector<std::pair<int, std::vector<BYTE>>>& resources)
{
    CString text =
        "// The prefab properties panels (\"MODULE\" resources), as zv-make-prefabs writes them from\n"
        "// app/PrefabPanels.cpp. Made, not edited: run zv-make-prefabs model/resources/PrefabPanels.cpp\n"
        "// after a change of the panels or of the module record.\n"
        "#include \"model/resources/PrefabPanels.h\"\n\nnamespace {\n\n";
    for (const auto& [id, bytes] : resources) {
        text += FormatString("const BYTE kPanel%d[] = {", id).c_str();
        for (size_t k = 0; k < bytes.size(); ++k) {
            // A new row starts before bytes 0, 16, 32 and so on, so each full row holds sixteen.
            text += (k % 16 == 0) ? "\n   " : "";
            text += FormatString(" 0x%02X,", unsigned(bytes[k])).c_str();
        }
        text += "\n};\n\n";
    }
    // The unnamed namespace ends here: the arrays stay private to the generated source, while the
    // table and its count stand outside it.
    text += "}  // namespace\n\nconst SPrefabPanel kPrefabPanels[] = {\n";
    for (const auto& [id, bytes] : resources)
        text += FormatString("    {%d, kPanel%d, UINT(sizeof(kPanel%d))},\n", id, id, id).c_str();
    text += "};\n\nconst int kPrefabPanelCount = int(sizeof(kPrefabPanels) / sizeof(kPrefabPanels[0]));\n";
    return text;
}
