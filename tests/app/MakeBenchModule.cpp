// Writes the modules of the voice benchmark and the render test, each exported into a copy of
// a player program (any build of the player: the module is data, its code is the player's).
// Usage: zv-make-bench-module KIND PLAYER TARGET
//   voices   the top module's Midi input -> "MIDI to Poly" -> "Sine" (Phase 0.25 from a Float)
//            -> "Low Pass Filter" with coefficient inputs (a0, a1, a2, b1, b2 from Floats: a
//            low-pass near 2 kHz at 48 kHz) -> "Poly to Mono" -> one Mono output
//   load255  255 components: the same path with 122 such filters in series, a "Stream
//            Multiply" by a Float gain after each but the last
//   load11   the same path with one filter and no multiply (11 components): what a module
//            costs to load before its filters
//   html     the voices path and a "DHtml Dialog" that an "After Load" shows once the module
//            has loaded, with a page from a "String" (the desktop test's HTML dialog)
//   htmlclicks
//            the voices path and a "DHtml Dialog" shown once the module has loaded and then at
//            each tick of a "Timer" of 1500 ms, with a page from a "String" whose own script
//            clicks its Cancel element (or its OK element, in every other period of 3 s) 0.3 to
//            0.8 s after each show, twelve times 10 ms apart from a half second of the clock on
//            (the desktop test's quits while a page clicks)
//   vst      the voices path and four "VST plugin" components whose records name "Gone.so"
//            (twice), "Broken.so" and no plug-in (the desktop test's plug-ins that cannot load;
//            the test makes the "Plugins Folder" with a Broken.so that is no library)
//   filedialog
//            the voices path and a Save "File Dialog" that an "After Load" opens once the
//            module has loaded; its path goes to a "Text Save" of a "String"'s fixed text
//            (kChosenFileText), which saves at the dialog's OK (the desktop test's chooser)
//   modal    the voices path and three modal runs nested at the start: an "After Load" starts
//            three "Timer"s (300, 1200 and 2000 ms), whose first ticks stop them and open the
//            file chooser ("File Dialog", "Choose File"), then a "Message Box" captioned "Over
//            the chooser" and one captioned "Over the box" (the desktop test's nested runs)
//   letters  the voices path and a front panel of two Edit Controls, each sending its text
//            once, when its edit ends: the first's text is saved by a "Text Save" as a file
//            of that name beside TARGET (holding the name itself), the second's names a file
//            there that a "Text Load" loads, and another "Text Save" copies what it loaded into
//            "loaded.txt" there (the desktop test's typed names); under each control a Filled
//            Rectangle of its own colour, (200, 40, 200) and (40, 200, 200), shows where it is
//   windows1252
//            the voices path and French and German Windows-1252 texts whose bytes happen to form
//            UTF-8 ("„Gruß“" is 84 47 72 75 DF 93, "ß“" the UTF-8 of U+07D3), as a design stores
//            them (the desktop test's Windows-1252 letters). An "After Load" has a "Text Load" load
//            "Fuß».txt" beside TARGET, which a "Text Save" copies into "loaded.txt" there, a "Find
//            Files" look for "Fuß»*" there, whose names a "Text Save" writes into "found.txt"
//            there, and then opens a "Message Box" captioned "Windows-1252" saying "« café » |
//            „Gruß“ | CAFÉ… | Fuß» | Ã©" (no-break spaces inside the guillemets). A front panel
//            holds two Edit Controls, each sending its text once, when its edit ends: under a
//            Filled Rectangle of (200, 40, 200) the one whose text a "Text Save" writes into
//            "Straß…-„Gruß“.txt" beside TARGET; under (40, 200, 200) the one whose text is the list
//            of the right-hand "Popup List Control" and of the second "Drop List Control", after
//            which it opens the first Drop List's menu and then the second's, both at the panel's
//            point (2, 17). Side by side under (240, 220, 40), two Popup Lists of one size: the
//            left one's list is the design's "„Gruß“,Straß…,CAFÉ®,ÉTÉ !" (a no-break space before
//            "!"), as is the first Drop List's; the right one's and the second Drop List's are what
//            was typed (the desktop test's lists side by side)
//   boxes    the voices path and a "Message Box" for each line of "boxes.txt" beside TARGET (a
//            caption, a tab and a text, in UTF-8; a line that begins with a tab goes on the
//            text before it after a line break), opened one after another by an "After Load",
//            each once the one before was answered (the desktop test's long texts)
//   loaded   the voices path and two boxes an "After Load" opens: a "Message Box" captioned
//            "Loaded" shows what a "Text Load" loaded from "loaded.txt" beside TARGET, once it
//            has; after it one captioned "Typed" shows a "String" holding "typed.txt" there (UTF-8)
//            as it was when the module was made (the desktop test's loaded file, against the same
//            lines a design holds)
//   dialogs  the voices path and a front panel that is one Filled Rectangle of (60, 180, 90)
//            under a "Mouse Area": a left press there shows a "DHtml Dialog" (a "String" its
//            page), a right press opens an Open "File Dialog" captioned "Choose File" (the
//            desktop test's dialogs opened while the player plays)
// Or: zv-make-bench-module reciprocal-estimates: prints a digest of the processor's reciprocal
// estimates (rcpps) over every single-precision significand, which decide what some of the
// stock components compute.
#include <xmmintrin.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "app/ComponentMakers.h"
#include "app/ComponentPins.h"
#include "app/DemoModule.h"
#include "engine/Synth.h"
#include "model/Schematic.h"
#include "model/factory/TypeIds.h"
#include "model/module/InstModule.h"
#include "model/panels/ModulePanel.h"
#include "platform/Archive.h"
#include "platform/File.h"
#include "platform/FileSystem.h"
#include "platform/Locale.h"
#include "platform/Threads.h"

namespace {

// The filter's coefficients: a0, a1, a2, b1, b2 (inputs 1 to 5).
const char* const kCoefficients[] = {"0.0133592", "0.0267184", "0.0133592", "-1.64746", "0.700897"};

// What the "filedialog" kind's "Text Save" writes (the desktop test reads these bytes back).
const char* const kChosenFileText = "saved where the File Dialog chose\n";

// The voice path with `filters` filters in series (a multiply by the gain between each two).
CInstModule* BuildModule(CSynth& engine, int filters)
{
    CInstModule* root = engine.m_pRootModule;
    auto* top = dynamic_cast<CInstModule*>(PlaceComponent(engine, root, TypeId::Module, 20, 10));
    if (!top)
        return nullptr;
    top->SetCaption("zvplayer-bench");
    CInstCustom* midi = PlaceComponent(engine, top, TypeId::MidiInPin, 2, 4);
    CInstCustom* voices = PlaceComponent(engine, top, TypeId::MidiToPoly, 8, 4);
    CInstCustom* sine = PlaceComponent(engine, top, TypeId::Sine, 14, 4);
    CInstCustom* phase = PlaceValue(engine, top, TypeId::Float, 8, 10, "0.25");
    CInstCustom* mix = PlaceComponent(engine, top, TypeId::PolyToMono, 200, 4);
    CInstCustom* out = PlaceComponent(engine, top, TypeId::MonoOutPin, 210, 4);
    CInstCustom* gain = filters > 1 ? PlaceValue(engine, top, TypeId::Float, 14, 20, "0.9") : nullptr;
    CInstCustom* coefficients[5] = {};
    for (int k = 0; k < 5; ++k)
        coefficients[k] = PlaceValue(engine, top, TypeId::Float, 14, 10 + 2 * k, kCoefficients[k]);
    if (!midi || !voices || !sine || !phase || !mix || !out || (filters > 1 && !gain))
        return nullptr;
    top->AddLink(midi, voices, 0, 0);
    top->AddLink(voices, sine, 0, 0);
    top->AddLink(phase, sine, 0, 1);
    CInstCustom* previous = sine;
    for (int f = 0; f < filters; ++f) {
        CInstCustom* filter = PlaceComponent(engine, top, TypeId::LowPassFilterCoeffs, 20 + (f % 20) * 8, 4 + (f / 20) * 8);
        if (!filter)
            return nullptr;
        top->AddLink(previous, filter, 0, 0);
        for (int k = 0; k < 5; ++k) {
            if (!coefficients[k])
                return nullptr;
            top->AddLink(coefficients[k], filter, 0, k + 1);
        }
        previous = filter;
        if (f + 1 < filters) {
            CInstCustom* times = PlaceComponent(engine, top, TypeId::StreamMultiply, 24 + (f % 20) * 8, 6 + (f / 20) * 8);
            if (!times)
                return nullptr;
            top->AddLink(previous, times, 0, 0);
            top->AddLink(gain, times, 0, 1);
            previous = times;
        }
    }
    top->AddLink(previous, mix, 0, 0);
    top->AddLink(mix, out, 0, 0);
    return top;
}

// The "html" kinds' dialog: "After Load" -> the "DHtml Dialog"'s trigger, a "String" its page.
struct SHtmlDialog {
    CInstCustom* load = nullptr;
    CInstCustom* dialog = nullptr;  // null when a component could not be made
};

SHtmlDialog AddHtmlDialog(CSynth& engine, CInstModule* top, const char* page)
{
    CInstCustom* load = PlaceComponent(engine, top, TypeId::AfterLoad, 2, 30);
    CInstCustom* text = PlaceValue(engine, top, TypeId::String, 2, 34, page);
    CInstCustom* dialog = PlaceComponent(engine, top, TypeId::DHtmlDialog, 10, 30);
    if (!load || !text || !dialog)
        return SHtmlDialog();
    top->AddLink(text, dialog, 0, 0);
    top->AddLink(load, dialog, 0, 1);
    return SHtmlDialog{load, dialog};
}

// The "htmlclicks" kind's page: the dialog's own OK and Cancel elements, one of which its script
// clicks twelve times 10 ms apart once the page has been written (at each show) and has stood
// 0.3 s, from the next half second of the clock on (the desktop test knows when the clicks
// come): Cancel, or OK in every other period of 3 s.
const char* const kClickingPage =
    "<p id=\"zv-clicks\">An HTML dialog that answers itself</p>"
    "<p><button id=\"ButtonOK\">OK</button> <button id=\"ButtonCancel\">Cancel</button></p>"
    "<script>"
    "var now = Date.now(), at = Math.ceil((now + 300) / 500) * 500;"
    "var which = Math.floor(at / 3000) % 2 ? 'ButtonOK' : 'ButtonCancel';"
    "for (var k = 0; k < 12; ++k)"
    "  setTimeout(function () { document.getElementById(which).click(); }, at - now + 10 * k);"
    "</script>";

// The "htmlclicks" kind's chain: the "html" kind's with that page, whose "After Load" also starts
// a "Timer" (1500 ms from an Int) whose ticks trigger the dialog again.
bool AddClickingHtmlDialog(CSynth& engine, CInstModule* top)
{
    const SHtmlDialog html = AddHtmlDialog(engine, top, kClickingPage);
    CInstCustom* period = PlaceValue(engine, top, TypeId::Int, 2, 40, "1500");
    CInstCustom* timer = PlaceComponent(engine, top, TypeId::Timer, 8, 40);
    if (!html.dialog || !period || !timer)
        return false;
    top->AddLink(period, timer, 0, 0);
    top->AddLink(html.load, timer, 0, 1);
    top->AddLink(timer, html.dialog, 0, 1);
    return true;
}

// The "filedialog" kind's chain: "After Load" -> "File Dialog" (type from an Int 0: a Save
// dialog) -> path and OK -> "Text Save" of a "String".
bool AddFileDialog(CSynth& engine, CInstModule* top)
{
    CInstCustom* load = PlaceComponent(engine, top, TypeId::AfterLoad, 2, 30);
    CInstCustom* type = PlaceValue(engine, top, TypeId::Int, 2, 34, "0");
    CInstCustom* dialog = PlaceComponent(engine, top, TypeId::FileDialog, 10, 30);
    CInstCustom* text = PlaceValue(engine, top, TypeId::String, 10, 40, kChosenFileText);
    CInstCustom* save = PlaceComponent(engine, top, TypeId::TextSave, 20, 30);
    if (!load || !type || !dialog || !text || !save)
        return false;
    top->AddLink(type, dialog, 0, 2);
    top->AddLink(dialog, save, 0, 1);
    top->AddLink(text, save, 0, 0);
    top->AddLink(dialog, save, 1, 2);
    top->AddLink(load, dialog, 0, 0);
    return true;
}

// The "vst" kind's plug-ins: each component reads a record naming its library (no state, one
// input and two outputs kept for links), as a design saved where the plug-ins were.
bool AddUnloadablePlugins(CSynth& engine, CInstModule* top)
{
    const char* const names[] = {"Gone.so", "Gone.so", "Broken.so", ""};
    int y = 30;
    for (const char* name : names) {
        CInstCustom* plugin = PlaceComponent(engine, top, TypeId::VstPlugin, 2, y);
        if (!plugin)
            return false;
        y += 12;
        CMemFile file;
        {
            CArchive ar(&file, CArchive::store);
            ar << int(0) << CString(name) << BYTE(1) << BYTE(2);
            ar.Close();
        }
        file.SeekToBegin();
        CArchive ar(&file, CArchive::load);
        plugin->LoadBinData(ar, GetFileVersion());
    }
    return true;
}

// The "modal" kind's runs: each Timer's tick goes first to its own Stop, then to the run it
// opens, so that the run opens once (a timer ticks again inside the loop its tick opened).
bool AddNestedRuns(CSynth& engine, CInstModule* top)
{
    CInstCustom* load = PlaceComponent(engine, top, TypeId::AfterLoad, 2, 30);
    CInstCustom* chooser = PlaceComponent(engine, top, TypeId::FileDialog, 20, 30);
    CInstCustom* first = PlaceComponent(engine, top, TypeId::MessageBox, 20, 36);
    CInstCustom* second = PlaceComponent(engine, top, TypeId::MessageBox, 20, 42);
    if (!load || !chooser || !first || !second)
        return false;
    const struct {
        const char* ms;
        CInstCustom* run;
        const char* title;  // of a box
    } runs[] = {{"300", chooser, nullptr}, {"1200", first, "Over the chooser"}, {"2000", second, "Over the box"}};
    int y = 30;
    for (const auto& r : runs) {
        CInstCustom* timer = PlaceComponent(engine, top, TypeId::Timer, 12, y);
        CInstCustom* ms = PlaceValue(engine, top, TypeId::Int, 8, y, r.ms);
        if (!timer || !ms)
            return false;
        top->AddLink(ms, timer, 0, 0);
        top->AddLink(load, timer, 0, 1);
        top->AddLink(timer, timer, 0, 2);
        top->AddLink(timer, r.run, 0, 0);
        if (r.title) {
            CInstCustom* text = PlaceValue(engine, top, TypeId::String, 16, y + 2, "Nobody answers this box");
            CInstCustom* title = PlaceValue(engine, top, TypeId::String, 16, y + 4, r.title);
            if (!text || !title)
                return false;
            top->AddLink(text, r.run, 0, 1);
            top->AddLink(title, r.run, 0, 2);
        }
        y += 6;
    }
    return true;
}

// The "letters" kind's panel and files: folder is where TARGET lies, in the program's form.
bool AddTypedNames(CSynth& engine, CInstModule* top, const CString& folder)
{
    // The Edit Control's inputs and output.
    const int kEditArea = 1, kEditTrig = 6, kEditText = 1;
    // "Text Save": Text, Path, Save -> Done; "Text Load": Path, Load -> Text, Done.
    const int kSaveText = 0, kSavePath = 1, kSaveNow = 2, kLoadPath = 0, kLoadNow = 1, kLoaded = 0, kLoadDone = 1;
    auto value = [&](int typeId, int x, int y, const CString& text) {
        return PlaceValue(engine, top, typeId, x, y, text.c_str());
    };
    CInstCustom* gui = PlaceComponent(engine, top, TypeId::ModuleGui, 2, 30);
    auto* panel = dynamic_cast<CModulePanel*>(gui);
    if (!panel)
        return false;
    panel->SetBodySize(30, 13);
    panel->RecomputeViewArea();
    const CString prefix = folder + "/";
    CInstCustom* previous = gui;
    CInstCustom* edits[2] = {};
    const char* const areas[2] = {"2,2,22,3", "2,7,22,3"};
    const char* const colours[2] = {"(255:200:40:200)", "(255:40:200:200)"};
    for (int k = 0; k < 2; ++k) {
        CInstCustom* marker = PlaceComponent(engine, top, TypeId::FilledRectangle, 10, 30 + 8 * k);
        CInstCustom* edit = PlaceComponent(engine, top, TypeId::EditControl, 18, 30 + 8 * k);
        CInstCustom* area = value(TypeId::String, 2, 50 + 4 * k, areas[k]);
        if (!marker || !edit || !area)
            return false;
        top->AddLink(previous, marker, pins::kView, pins::kView);
        top->AddLink(marker, edit, pins::kView, pins::kView);
        top->AddLink(area, marker, 0, pins::kShapeArea);
        top->AddLink(value(TypeId::String, 2, 52 + 4 * k, colours[k]), marker, 0, pins::kShapeColour);
        top->AddLink(area, edit, 0, kEditArea);
        top->AddLink(value(TypeId::Boolean, 10, 50 + 4 * k, "True"), edit, 0, kEditTrig);
        edits[k] = previous = edit;
    }
    CInstCustom* save = PlaceComponent(engine, top, TypeId::TextSave, 30, 30);
    CInstCustom* load = PlaceComponent(engine, top, TypeId::TextLoad, 30, 38);
    CInstCustom* copy = PlaceComponent(engine, top, TypeId::TextSave, 40, 38);
    if (!save || !load || !copy)
        return false;
    // A String input joins its links in their order: the folder, then the typed name.
    top->AddLink(value(TypeId::String, 24, 50, prefix), save, 0, kSavePath);
    top->AddLink(edits[0], save, kEditText, kSavePath);
    top->AddLink(edits[0], save, kEditText, kSaveText);
    top->AddLink(edits[0], save, kEditText, kSaveNow);
    top->AddLink(value(TypeId::String, 24, 54, prefix), load, 0, kLoadPath);
    top->AddLink(edits[1], load, kEditText, kLoadPath);
    top->AddLink(edits[1], load, kEditText, kLoadNow);
    top->AddLink(load, copy, kLoaded, kSaveText);
    top->AddLink(value(TypeId::String, 24, 58, prefix + "loaded.txt"), copy, 0, kSavePath);
    top->AddLink(load, copy, kLoadDone, kSaveNow);
    return true;
}

// The "windows1252" kind's texts, as a design holds them: Windows-1252 bytes, several of which
// read as UTF-8 ("ß“" DF 93, "É…" C9 85, "ß»" DF BB, "É®" C9 AE, "É " C9 A0, "Ã©" C3 A9).
const char* const kBoxText = "\xAB\xA0" "caf\xE9\xA0\xBB | \x84Gru\xDF\x93 | CAF\xC9\x85 | Fu\xDF\xBB | \xC3\xA9";
const char* const kListText = "\x84Gru\xDF\x93,Stra\xDF\x85,CAF\xC9\xAE,\xC9T\xC9\xA0!";
const char* const kSavedName = "Stra\xDF\x85-\x84Gru\xDF\x93.txt";
const char* const kLoadedName = "Fu\xDF\xBB.txt";
const char* const kFoundPattern = "Fu\xDF\xBB*";

// The "windows1252" kind's design: folder is where TARGET lies, in the program's form.
bool AddWindows1252Texts(CSynth& engine, CInstModule* top, const CString& folder)
{
    // The Edit Control's inputs and output; "Popup List Control": View, Area, ..., List (5);
    // "Drop List Control": View, x, y, list, open.
    const int kEditArea = 1, kEditTrig = 6, kEditText = 1, kPopupList = 5;
    const int kDropX = 1, kDropY = 2, kDropList = 3, kDropOpen = 4;
    // "Text Save": Text, Path, Save; "Text Load": Path, Load -> Text, Done; "Find Files":
    // Filter, Find -> names; "Message Box": open, msg, title.
    const int kSaveText = 0, kSavePath = 1, kSaveNow = 2, kLoadPath = 0, kLoadNow = 1, kLoaded = 0, kLoadDone = 1;
    const int kFindFilter = 0, kFindNow = 1, kFound = 0, kFindDone = 2, kBoxOpen = 0, kBoxMessage = 1, kBoxTitle = 2;
    auto value = [&](int typeId, int x, int y, const CString& text) {
        return PlaceValue(engine, top, typeId, x, y, text.c_str());
    };
    const CString prefix = folder + "/";
    // What runs at load.
    CInstCustom* placed[] = {
        PlaceComponent(engine, top, TypeId::AfterLoad, 60, 30),
        PlaceComponent(engine, top, TypeId::TextLoad, 66, 30),
        PlaceComponent(engine, top, TypeId::TextSave, 74, 30),
        PlaceComponent(engine, top, TypeId::FindFiles, 66, 38),
        PlaceComponent(engine, top, TypeId::TextSave, 74, 38),
        PlaceComponent(engine, top, TypeId::MessageBox, 66, 46),
    };
    for (CInstCustom* c : placed) {
        if (!c)
            return false;
    }
    CInstCustom *load = placed[0], *textLoad = placed[1], *loadedSave = placed[2], *find = placed[3],
                *foundSave = placed[4], *box = placed[5];
    // At load, in the links' order: the file loaded and copied, the names found and saved, the box.
    top->AddLink(value(TypeId::String, 60, 34, prefix + kLoadedName), textLoad, 0, kLoadPath);
    top->AddLink(load, textLoad, 0, kLoadNow);
    top->AddLink(textLoad, loadedSave, kLoaded, kSaveText);
    top->AddLink(value(TypeId::String, 60, 36, prefix + "loaded.txt"), loadedSave, 0, kSavePath);
    top->AddLink(textLoad, loadedSave, kLoadDone, kSaveNow);
    top->AddLink(value(TypeId::String, 60, 40, prefix + kFoundPattern), find, 0, kFindFilter);
    top->AddLink(load, find, 0, kFindNow);
    top->AddLink(find, foundSave, kFound, kSaveText);
    top->AddLink(value(TypeId::String, 60, 42, prefix + "found.txt"), foundSave, 0, kSavePath);
    top->AddLink(find, foundSave, kFindDone, kSaveNow);
    top->AddLink(value(TypeId::String, 60, 48, kBoxText), box, 0, kBoxMessage);
    top->AddLink(value(TypeId::String, 60, 50, "Windows-1252"), box, 0, kBoxTitle);
    top->AddLink(load, box, 0, kBoxOpen);

    // The front panel: a View chain of markers and controls.
    CInstCustom* gui = PlaceComponent(engine, top, TypeId::ModuleGui, 2, 30);
    auto* panel = dynamic_cast<CModulePanel*>(gui);
    if (!panel)
        return false;
    panel->SetBodySize(48, 24);
    panel->RecomputeViewArea();
    CInstCustom* previous = gui;
    // Places a marker rectangle of the colour over the area, and the control on it (after it
    // on the chain, so drawn over it); answers the control.
    int row = 30;
    auto onMarker = [&](int typeId, const char* area, const char* colour) -> CInstCustom* {
        CInstCustom* marker = PlaceComponent(engine, top, TypeId::FilledRectangle, 10, row);
        CInstCustom* control = PlaceComponent(engine, top, typeId, 18, row);
        CInstCustom* where = value(TypeId::String, 2, 60 + row, area);
        CInstCustom* paint = value(TypeId::String, 2, 62 + row, colour);
        row += 8;
        if (!marker || !control || !where || !paint)
            return nullptr;
        top->AddLink(previous, marker, pins::kView, pins::kView);
        top->AddLink(marker, control, pins::kView, pins::kView);
        top->AddLink(where, marker, 0, pins::kShapeArea);
        top->AddLink(paint, marker, 0, pins::kShapeColour);
        top->AddLink(where, control, 0, kEditArea);  // the Area is input 1 of both kinds
        previous = control;
        return control;
    };
    const char* const kYellow = "(255:240:220:40)";
    CInstCustom* saveEdit = onMarker(TypeId::EditControl, "2,2,40,3", "(255:200:40:200)");
    CInstCustom* listEdit = onMarker(TypeId::EditControl, "2,7,40,3", "(255:40:200:200)");
    CInstCustom* designList = onMarker(TypeId::PopupListControl, "2,12,19,3", kYellow);
    CInstCustom* typedList = onMarker(TypeId::PopupListControl, "23,12,19,3", kYellow);
    CInstCustom* designDrop = PlaceComponent(engine, top, TypeId::DropListControl, 40, 30);
    CInstCustom* typedDrop = PlaceComponent(engine, top, TypeId::DropListControl, 40, 38);
    if (!saveEdit || !listEdit || !designList || !typedList || !designDrop || !typedDrop)
        return false;
    for (CInstCustom* edit : {saveEdit, listEdit})
        top->AddLink(value(TypeId::Boolean, 26, row++, "True"), edit, 0, kEditTrig);
    CInstCustom* designItems = value(TypeId::String, 26, row++, kListText);
    top->AddLink(designItems, designList, 0, kPopupList);
    top->AddLink(designItems, designDrop, 0, kDropList);
    for (CInstCustom* drop : {designDrop, typedDrop}) {
        top->AddLink(previous, drop, pins::kView, pins::kView);
        top->AddLink(value(TypeId::Float, 26, row++, "2"), drop, 0, kDropX);
        top->AddLink(value(TypeId::Float, 26, row++, "17"), drop, 0, kDropY);
    }
    // The typed text: saved; or the right-hand lists' items, then both menus in turn.
    CInstCustom* save = PlaceComponent(engine, top, TypeId::TextSave, 30, 30);
    if (!save)
        return false;
    top->AddLink(saveEdit, save, kEditText, kSaveText);
    top->AddLink(value(TypeId::String, 24, row++, prefix + kSavedName), save, 0, kSavePath);
    top->AddLink(saveEdit, save, kEditText, kSaveNow);
    top->AddLink(listEdit, typedList, kEditText, kPopupList);
    top->AddLink(listEdit, typedDrop, kEditText, kDropList);
    top->AddLink(listEdit, designDrop, kEditText, kDropOpen);
    top->AddLink(listEdit, typedDrop, kEditText, kDropOpen);
    return true;
}

// The "boxes" kind's boxes, from the file of captions and texts (UTF-8): an "After Load" opens
// them in its links' order, each box's run holding up the links after it.
bool AddBoxes(CSynth& engine, CInstModule* top, const std::string& file)
{
    const int kBoxOpen = 0, kBoxMessage = 1, kBoxTitle = 2;
    std::vector<std::pair<std::string, std::string>> boxes;  // caption, text
    std::ifstream texts(file);
    for (std::string line; std::getline(texts, line);) {
        const size_t tab = line.find('\t');
        if (tab == std::string::npos || (tab == 0 && boxes.empty()))
            return false;
        if (tab == 0)
            boxes.back().second += "\r\n" + line.substr(1);
        else
            boxes.emplace_back(line.substr(0, tab), line.substr(tab + 1));
    }
    CInstCustom* load = PlaceComponent(engine, top, TypeId::AfterLoad, 2, 30);
    if (!load || boxes.empty())
        return false;
    int y = 30;
    for (const auto& [caption, text] : boxes) {
        CInstCustom* box = PlaceComponent(engine, top, TypeId::MessageBox, 20, y);
        CInstCustom* message = PlaceValue(engine, top, TypeId::String, 10, y + 2, Utf8ToAnsi(text).c_str());
        CInstCustom* title = PlaceValue(engine, top, TypeId::String, 10, y + 4, Utf8ToAnsi(caption).c_str());
        if (!box || !message || !title)
            return false;
        top->AddLink(message, box, 0, kBoxMessage);
        top->AddLink(title, box, 0, kBoxTitle);
        top->AddLink(load, box, 0, kBoxOpen);
        y += 6;
    }
    return true;
}

// The "loaded" kind's boxes: folder is where TARGET lies, in the program's form; typed the
// reference box's text (UTF-8).
bool AddLoadedBox(CSynth& engine, CInstModule* top, const CString& folder, const std::string& typed)
{
    // "Text Load": Path, Load -> Text, Done; "Message Box": open, msg, title.
    const int kLoadPath = 0, kLoadNow = 1, kLoaded = 0, kLoadDone = 1, kBoxOpen = 0, kBoxMessage = 1, kBoxTitle = 2;
    CInstCustom* load = PlaceComponent(engine, top, TypeId::AfterLoad, 2, 30);
    CInstCustom* textLoad = PlaceComponent(engine, top, TypeId::TextLoad, 10, 30);
    CInstCustom* loadedBox = PlaceComponent(engine, top, TypeId::MessageBox, 20, 30);
    CInstCustom* typedBox = PlaceComponent(engine, top, TypeId::MessageBox, 20, 36);
    CInstCustom* path = PlaceValue(engine, top, TypeId::String, 2, 34, (folder + "/loaded.txt").c_str());
    CInstCustom* loadedTitle = PlaceValue(engine, top, TypeId::String, 10, 34, "Loaded");
    CInstCustom* typedText = PlaceValue(engine, top, TypeId::String, 10, 38, Utf8ToAnsi(typed).c_str());
    CInstCustom* typedTitle = PlaceValue(engine, top, TypeId::String, 10, 40, "Typed");
    if (!load || !textLoad || !loadedBox || !typedBox || !path || !loadedTitle || !typedText || !typedTitle)
        return false;
    // In the After Load's links' order: the file loaded, whose end opens its box; then the other.
    top->AddLink(path, textLoad, 0, kLoadPath);
    top->AddLink(load, textLoad, 0, kLoadNow);
    top->AddLink(textLoad, loadedBox, kLoaded, kBoxMessage);
    top->AddLink(loadedTitle, loadedBox, 0, kBoxTitle);
    top->AddLink(textLoad, loadedBox, kLoadDone, kBoxOpen);
    top->AddLink(typedText, typedBox, 0, kBoxMessage);
    top->AddLink(typedTitle, typedBox, 0, kBoxTitle);
    top->AddLink(load, typedBox, 0, kBoxOpen);
    return true;
}

// The "dialogs" kind's panel: what a left and a right press on it open.
bool AddPressedDialogs(CSynth& engine, CInstModule* top)
{
    // "Mouse LDown" and "Mouse RDown": Mouse -> X, Y, Trigger; "DHtml Dialog": String, Trigger.
    const int kPressed = 2, kPage = 0, kShow = 1, kChooserOpen = 0;
    CInstCustom* gui = PlaceComponent(engine, top, TypeId::ModuleGui, 2, 30);
    auto* panel = dynamic_cast<CModulePanel*>(gui);
    if (!panel)
        return false;
    panel->SetBodySize(30, 13);
    panel->RecomputeViewArea();
    CInstCustom* marker = PlaceComponent(engine, top, TypeId::FilledRectangle, 10, 30);
    CInstCustom* hotSpot = PlaceComponent(engine, top, TypeId::MouseArea, 18, 30);
    CInstCustom* area = PlaceValue(engine, top, TypeId::String, 2, 40, "2,2,26,9");
    CInstCustom* colour = PlaceValue(engine, top, TypeId::String, 2, 42, "(255:60:180:90)");
    CInstCustom* left = PlaceComponent(engine, top, TypeId::MouseLDown, 26, 30);
    CInstCustom* right = PlaceComponent(engine, top, TypeId::MouseRDown, 26, 36);
    CInstCustom* page = PlaceValue(engine, top, TypeId::String, 30, 40, "<p id=\"zv-bench\">An HTML dialog</p>");
    CInstCustom* dialog = PlaceComponent(engine, top, TypeId::DHtmlDialog, 34, 30);
    CInstCustom* chooser = PlaceComponent(engine, top, TypeId::FileDialog, 34, 36);
    if (!marker || !hotSpot || !area || !colour || !left || !right || !page || !dialog || !chooser)
        return false;
    top->AddLink(gui, marker, pins::kView, pins::kView);
    top->AddLink(marker, hotSpot, pins::kView, pins::kView);
    top->AddLink(area, marker, 0, pins::kShapeArea);
    top->AddLink(colour, marker, 0, pins::kShapeColour);
    top->AddLink(area, hotSpot, 0, 1);
    top->AddLink(hotSpot, left, 0, 0);
    top->AddLink(hotSpot, right, 0, 0);
    top->AddLink(page, dialog, 0, kPage);
    top->AddLink(left, dialog, kPressed, kShow);
    top->AddLink(right, chooser, kPressed, kChooserOpen);
    return true;
}

// FNV-1a over the estimates of 1.m for every significand m: rcpps depends on the significand
// alone (and the exponent only by moving it), so this names the estimates whole.
unsigned long long ReciprocalEstimatesDigest()
{
    unsigned long long hash = 1469598103934665603ull;
    for (uint32_t m = 0; m < (1u << 23); m += 4) {
        uint32_t bits[4];
        for (uint32_t k = 0; k < 4; ++k)
            bits[k] = 0x3F800000u | (m + k);
        __m128 x;
        std::memcpy(&x, bits, 16);
        const __m128 r = _mm_rcp_ps(x);
        std::memcpy(bits, &r, 16);
        for (uint32_t word : bits) {
            for (int b = 0; b < 4; ++b) {
                hash ^= (word >> (8 * b)) & 0xFF;
                hash *= 1099511628211ull;
            }
        }
    }
    return hash;
}

// The folder where a target lies (a path on disk), in the program's form.
CString FolderOf(const std::string& target)
{
    const size_t slash = target.rfind('/');
    return PathFromDisk(slash == std::string::npos ? "." : target.substr(0, slash));
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc == 2 && std::strcmp(argv[1], "reciprocal-estimates") == 0) {
        std::printf("%016llx\n", ReciprocalEstimatesDigest());
        return 0;
    }
    if (argc != 4) {
        std::fprintf(stderr, "usage: zv-make-bench-module voices|load255|load11|html|htmlclicks|vst|filedialog|modal|letters|windows1252|boxes|loaded|dialogs PLAYER TARGET\n"
                             "       zv-make-bench-module reciprocal-estimates\n");
        return 2;
    }
    const std::string kind = argv[1];
    const bool oneFilter = kind == "voices" || kind == "load11" || kind == "html" || kind == "htmlclicks" ||
                           kind == "vst" || kind == "filedialog" || kind == "modal" || kind == "letters" ||
                           kind == "windows1252" || kind == "boxes" || kind == "loaded" || kind == "dialogs";
    const int filters = oneFilter ? 1 : kind == "load255" ? 122 : 0;
    if (filters == 0) {
        std::fprintf(stderr, "zv-make-bench-module: unknown kind %s\n", argv[1]);
        return 2;
    }
    // The export's settings and install folder are a scratch folder's, never the user's.
    char pattern[] = "/tmp/zv-bench-settings-XXXXXX";
    const char* scratch = mkdtemp(pattern);
    if (!scratch)
        return 1;
    setenv("XDG_CONFIG_HOME", scratch, 1);
    setenv("XDG_DATA_HOME", scratch, 1);
    PinCLocale();
    MarkGuiThread();
    InstallComponentMakers();
    bool written;
    {
        CSynth engine;
        CInstModule* top = BuildModule(engine, filters);
        if (top && kind == "html" && !AddHtmlDialog(engine, top, "<p id=\"zv-bench\">An HTML dialog</p>").dialog)
            top = nullptr;
        if (top && kind == "htmlclicks" && !AddClickingHtmlDialog(engine, top))
            top = nullptr;
        if (top && kind == "vst" && !AddUnloadablePlugins(engine, top))
            top = nullptr;
        if (top && kind == "filedialog" && !AddFileDialog(engine, top))
            top = nullptr;
        if (top && kind == "modal" && !AddNestedRuns(engine, top))
            top = nullptr;
        if (top && kind == "letters" && !AddTypedNames(engine, top, FolderOf(argv[3])))
            top = nullptr;
        if (top && kind == "windows1252" && !AddWindows1252Texts(engine, top, FolderOf(argv[3])))
            top = nullptr;
        if (top && kind == "dialogs" && !AddPressedDialogs(engine, top))
            top = nullptr;
        const std::string target = argv[3];
        if (top && kind == "boxes" && !AddBoxes(engine, top, target.substr(0, target.rfind('/') + 1) + "boxes.txt"))
            top = nullptr;
        if (top && kind == "loaded") {
            std::ifstream file(target.substr(0, target.rfind('/') + 1) + "typed.txt", std::ios::binary);
            const std::string typed((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
            if (!file || !AddLoadedBox(engine, top, FolderOf(target), typed))
                top = nullptr;
        }
        if (top && kind == "load255" && top->GetSchematic()->GetComponentCount() != 255) {
            std::fprintf(stderr, "zv-make-bench-module: %d components, not 255\n",
                         top->GetSchematic()->GetComponentCount());
            top = nullptr;
        }
        written = top && ExportDemoProgram(top, PathFromDisk(argv[2]), PathFromDisk(argv[3]));
    }
    std::error_code ignored;
    std::filesystem::remove_all(scratch, ignored);
    if (!written) {
        std::fprintf(stderr, "zv-make-bench-module: the program could not be written\n");
        return 1;
    }
    return 0;
}
