#include "app/DemoModule.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>

#include "app/ComponentPins.h"
#include "engine/AppSettings.h"
#include "engine/Synth.h"
#include "model/Schematic.h"
#include "model/export/ExportDialog.h"
#include "model/factory/TypeIds.h"
#include "model/module/InstModule.h"
#include "model/panels/ModulePanel.h"
#include "platform/Archive.h"
#include "platform/File.h"
#include "platform/FileSystem.h"
#include "platform/MessageBox.h"

namespace {

const char* const kDemoName = "zvplayer-demo";

// Connectors used, by index.
const int kMidiToPolyFrequency = 0;
const int kFilterIn = 0;
const int kFilterCutoff = 1;
const int kFilterRes = 2;
const int kFollowTarget = 0;
const int kFollowLimit = 1;
const int kDragMouse = 0;
const int kDragMin = 1;
const int kDragMax = 2;
const int kDragScale = 3;
const int kDragValue = 0;
const int kViewChain = pins::kView;
using pins::kShapeArea;
using pins::kShapeColour;
using pins::kRedrawNow;

// The envelope in samples (the ADSR counts samples, whatever the rate): 441 attack, 4410 decay
// to 0.7, 4410 release, which are 10 ms, 100 ms and 100 ms at 44100 Hz; Hold on, so a
// note-off starts the release and its end frees the voice.
const char* const kAttackSamples = "441";
const char* const kDecaySamples = "4410";
const char* const kSustainLevel = "0.7";
const char* const kReleaseSamples = "4410";
const char* const kFilterResonance = "0.8";
// How fast the filter's cutoff may follow the slider up: by at most 0.5 % a sample, so the
// slider's whole range (25 times its minimum) takes 645 samples, 15 ms at 44100 Hz and 7 ms at
// 96 kHz; down it follows at once. At the slider's minimum the filter's states hold the note
// scaled up a few hundred times (about the inverse of its gain coefficient): a cutoff that
// jumped up would let them out at once, up to full scale, where one that rises no faster than
// this lets the note grow to its new level peaking at most about 1.2 times its steady level.
// A growth per sample, as the envelope counts samples: the filter's response counts samples
// too, its cutoff being relative to the sample rate.
const float kCutoffGrowth = 1.005f;
// The mix's level. One voice peaks at 1.031 at most (the band-limited saw's overshoot through
// the resonant filter at the stored cutoff, over every note at 44.1, 48 and 96 kHz), so eight
// voices stay below 8 x 1.031 x 0.12 = 0.99 of full scale however their peaks line up.
const char* const kMixGain = "0.12";

// The front panel, in grid squares of the Module GUI's view: a track 24 squares long, and a
// knob 1 square wide standing 0.5 square above and below it, at the track's left end at the
// slider's minimum and its right end at the maximum. The view is wider than the player's menu
// bar, so the player's window, sized to the view, shows the panel alone.
const float kTrackX = 2.0f;
const float kTrackY = 3.0f;
const float kTrackWidth = 24.0f;
const float kKnobWidth = 1.0f;
const float kKnobTravel = kTrackWidth - kKnobWidth;
const char* const kTrackArea = "2,3,24,1";
// A bordered Module GUI's automatic view leaves the body's margins free: one square left, top
// and bottom, three right (room for the module's output pins).
const int kViewMarginsX = 4;
const int kViewMarginsY = 2;
// The top module's place in the root module: the player puts its MIDI In device at (2, 12)
// and its audio outputs from (100, 2) on, and draws them over whatever lies there; here the
// panel's view lies between them.
const int kTopX = 20;
const int kTopY = 10;
const char* const kTrackColour = "(255:70:70:90)";
const char* const kKnobColour = "(255:235:150:40)";


// Puts a value into a component the way a loaded module does: through its own record (the
// single float a Drag Accumulate stores).
void LoadStoredValue(CInstCustom* component, float value)
{
    BYTE bytes[sizeof value];
    std::memcpy(bytes, &value, sizeof value);
    CMemFile file(bytes, sizeof bytes);
    CArchive ar(&file, CArchive::load);
    component->LoadBinData(ar, GetFileVersion());
}

// The export's dialog, answered as a user would: the demo's name, into the scratch folder.
class CDemoExportDialog : public CExportDialog {
public:
    explicit CDemoExportDialog(const CString& folder) : m_folder(folder) {}
    int DoModal() override
    {
        m_strName = kDemoName;
        m_strFolder = m_folder;
        GetAppSettings().m_exeFolder = m_folder;
        GetAppSettings().m_lastExeName = m_strName;
        return IDOK;
    }

private:
    CString m_folder;
};

CString g_demoFolder;

std::unique_ptr<CExportDialog> MakeDemoDialog(CExportDialog::EKind)
{
    return std::unique_ptr<CExportDialog>(new CDemoExportDialog(g_demoFolder));
}

}  // namespace

CInstCustom* PlaceComponent(CSynth& engine, CInstModule* module, int typeId, int x, int y)
{
    CInstCustom* c = module->CreateInst(&engine, module, typeId, x, y);
    if (c)
        module->GetSchematic()->AddComponent(c);
    return c;
}

CInstCustom* PlaceValue(CSynth& engine, CInstModule* module, int typeId, int x, int y, const char* text)
{
    CInstCustom* c = PlaceComponent(engine, module, typeId, x, y);
    if (c) {
        CStringArray texts;
        texts.Add(text);
        c->SetTextFromArray(&texts);
    }
    return c;
}

CInstModule* BuildDemoModule(CSynth& engine, float cutoff)
{
    CInstModule* root = engine.m_pRootModule;
    CInstModule* top = dynamic_cast<CInstModule*>(PlaceComponent(engine, root, TypeId::Module, kTopX, kTopY));
    if (!top)
        return nullptr;
    top->SetCaption(kDemoName);
    auto value = [&](int typeId, int x, int y, const char* text) { return PlaceValue(engine, top, typeId, x, y, text); };

    // The signal path.
    CInstCustom* midi = PlaceComponent(engine, top, TypeId::MidiInPin, 2, 4);
    CInstCustom* voices = PlaceComponent(engine, top, TypeId::MidiToPoly, 8, 4);
    CInstCustom* saw = PlaceComponent(engine, top, TypeId::Sawtooth, 16, 2);
    CInstCustom* envelope = PlaceComponent(engine, top, TypeId::ADSR, 16, 10);
    CInstCustom* level = PlaceComponent(engine, top, TypeId::StreamMultiply, 24, 4);
    CInstCustom* filter = PlaceComponent(engine, top, TypeId::LowPassFilter, 30, 4);
    CInstCustom* mix = PlaceComponent(engine, top, TypeId::PolyToMono, 36, 4);
    CInstCustom* volume = PlaceComponent(engine, top, TypeId::StreamMultiply, 42, 4);
    // Two outputs, left and right, one signal: the player links them to channels 1 and 2.
    CInstCustom* left = PlaceComponent(engine, top, TypeId::MonoOutPin, 48, 4);
    CInstCustom* right = PlaceComponent(engine, top, TypeId::MonoOutPin, 48, 8);
    CInstCustom* envelopeValues[] = {
        value(TypeId::Int, 2, 10, kAttackSamples), value(TypeId::Int, 2, 12, kDecaySamples),
        value(TypeId::Float, 2, 14, kSustainLevel), value(TypeId::Int, 2, 16, kReleaseSamples),
        value(TypeId::Boolean, 2, 18, "True"),
    };
    CInstCustom* res = value(TypeId::Float, 24, 10, kFilterResonance);
    // The cutoff follows the slider (see kCutoffGrowth): the lesser of the slider's value and
    // kCutoffGrowth x last sample's cutoff. The delay holds how far last sample's cutoff lay
    // below the slider's maximum: 0 when a voice starts, so a voice starts at the slider's
    // value. Last sample's cutoff grown is then kCutoffGrowth x (maximum - that depth).
    CInstCustom* follow = PlaceComponent(engine, top, TypeId::StreamMin, 32, 14);
    CInstCustom* depth = PlaceComponent(engine, top, TypeId::StreamSubtract, 38, 14);
    CInstCustom* lastDepth = PlaceComponent(engine, top, TypeId::DelayByOneSample, 44, 14);
    CInstCustom* grownDepth = PlaceComponent(engine, top, TypeId::StreamMultiply, 32, 18);
    CInstCustom* minusGrowth = value(TypeId::Float, 24, 18, FormatString("%g", double(-kCutoffGrowth)).c_str());
    CInstCustom* grownTop =
        value(TypeId::Float, 24, 14, FormatString("%g", double(kCutoffGrowth * kDemoCutoffMax)).c_str());
    CInstCustom* gain = value(TypeId::Float, 36, 10, kMixGain);

    // The front panel: the track, the knob, and the slider under the mouse.
    CInstCustom* gui = PlaceComponent(engine, top, TypeId::ModuleGui, 2, 24);
    // The panel's view: the slider with two squares to spare right and three below.
    if (auto* panel = dynamic_cast<CModulePanel*>(gui)) {
        panel->SetBodySize(int(kTrackX + kTrackWidth) + 2 + kViewMarginsX, int(kTrackY) + 4 + kViewMarginsY);
        panel->RecomputeViewArea();
    }
    CInstCustom* track = PlaceComponent(engine, top, TypeId::FilledRectangle, 10, 24);
    CInstCustom* knob = PlaceComponent(engine, top, TypeId::FilledRectangle, 18, 24);
    CInstCustom* hotSpot = PlaceComponent(engine, top, TypeId::MouseArea, 26, 24);
    CInstCustom* slider = PlaceComponent(engine, top, TypeId::XDragAccumulate, 34, 24);
    // A panel is repainted only when something on its chain asks: the slider's value asks.
    CInstCustom* redraw = PlaceComponent(engine, top, TypeId::Redraw, 42, 24);
    CInstCustom* knobArea = PlaceComponent(engine, top, TypeId::FloatToArea, 14, 32);
    CInstCustom* trackArea = value(TypeId::String, 2, 30, kTrackArea);
    CInstCustom* trackColour = value(TypeId::String, 2, 32, kTrackColour);
    CInstCustom* knobColour = value(TypeId::String, 2, 34, kKnobColour);
    // The knob's left edge is knobX + value x squaresPerValue: the track's left end at the
    // minimum, the knob's travel further at the maximum.
    const float squaresPerValue = kKnobTravel / (kDemoCutoffMax - kDemoCutoffMin);
    const float knobLeftAtZero = kTrackX - kDemoCutoffMin * squaresPerValue;
    CInstCustom* knobX = value(TypeId::Float, 2, 36, FormatString("%g", double(knobLeftAtZero)).c_str());
    CInstCustom* knobScale = value(TypeId::Float, 8, 38, FormatString("%g", double(squaresPerValue)).c_str());
    CInstCustom* knobOffset = PlaceComponent(engine, top, TypeId::FloatMult, 10, 34);
    CInstCustom* knobY = value(TypeId::Float, 2, 38, FormatString("%g", double(kTrackY - 0.5f)).c_str());
    CInstCustom* knobWidth = value(TypeId::Float, 2, 40, FormatString("%g", double(kKnobWidth)).c_str());
    CInstCustom* knobHeight = value(TypeId::Float, 2, 42, "2");
    CInstCustom* sliderMin = value(TypeId::Float, 24, 30, FormatString("%g", double(kDemoCutoffMin)).c_str());
    CInstCustom* sliderMax = value(TypeId::Float, 24, 32, FormatString("%g", double(kDemoCutoffMax)).c_str());
    // The whole range over the knob's travel, value per grid square of pointer movement: the
    // knob stays under the pointer.
    const float perSquare = 1.0f / squaresPerValue;
    CInstCustom* sliderScale = value(TypeId::Float, 24, 34, FormatString("%g", double(perSquare)).c_str());

    CInstCustom* made[] = {midi, voices, saw, envelope, level, filter, mix, volume, left, right, res, follow,
                           grownTop, depth, lastDepth, grownDepth, minusGrowth, gain, gui, track,
                           knob, hotSpot, slider, redraw, knobArea, trackArea, trackColour, knobColour, knobX,
                           knobScale, knobOffset,
                           knobY, knobWidth, knobHeight, sliderMin, sliderMax, sliderScale};
    if (std::find(std::begin(made), std::end(made), nullptr) != std::end(made) ||
        std::find(std::begin(envelopeValues), std::end(envelopeValues), nullptr) != std::end(envelopeValues))
        return nullptr;
    LoadStoredValue(slider, std::clamp(cutoff, kDemoCutoffMin, kDemoCutoffMax));

    top->AddLink(midi, voices, 0, 0);
    top->AddLink(voices, saw, kMidiToPolyFrequency, 0);
    for (int k = 0; k < 5; ++k)
        top->AddLink(envelopeValues[k], envelope, 0, k);
    top->AddLink(saw, level, 0, 0);
    top->AddLink(envelope, level, 0, 1);
    top->AddLink(level, filter, 0, kFilterIn);
    top->AddLink(slider, follow, kDragValue, kFollowTarget);
    // A stream input is the sum of its links.
    top->AddLink(grownTop, follow, 0, kFollowLimit);
    top->AddLink(grownDepth, follow, 0, kFollowLimit);
    top->AddLink(lastDepth, grownDepth, 0, 0);
    top->AddLink(minusGrowth, grownDepth, 0, 1);
    top->AddLink(sliderMax, depth, 0, 0);
    top->AddLink(follow, depth, 0, 1);
    top->AddLink(depth, lastDepth, 0, 0);
    top->AddLink(follow, filter, 0, kFilterCutoff);
    top->AddLink(res, filter, 0, kFilterRes);
    top->AddLink(filter, mix, 0, 0);
    top->AddLink(mix, volume, 0, 0);
    top->AddLink(gain, volume, 0, 1);
    top->AddLink(volume, left, 0, 0);
    top->AddLink(volume, right, 0, 0);

    // The View chain: track, then knob, drawn in that order; the hot spot over the track
    // hands its mouse messages to the slider; every new value of the slider has the panel
    // repainted, so the knob follows it on the screen.
    top->AddLink(gui, track, kViewChain, kViewChain);
    top->AddLink(track, knob, kViewChain, kViewChain);
    top->AddLink(knob, hotSpot, kViewChain, kViewChain);
    top->AddLink(hotSpot, redraw, kViewChain, kViewChain);
    top->AddLink(trackArea, track, 0, kShapeArea);
    top->AddLink(trackColour, track, 0, kShapeColour);
    top->AddLink(knobArea, knob, 0, kShapeArea);
    top->AddLink(knobColour, knob, 0, kShapeColour);
    top->AddLink(trackArea, hotSpot, 0, 1);
    top->AddLink(hotSpot, slider, 0, kDragMouse);
    top->AddLink(sliderMin, slider, 0, kDragMin);
    top->AddLink(sliderMax, slider, 0, kDragMax);
    top->AddLink(sliderScale, slider, 0, kDragScale);
    // The knob's left edge (a Float input is the sum of its links).
    top->AddLink(slider, knobOffset, kDragValue, 0);
    top->AddLink(knobScale, knobOffset, 0, 1);
    top->AddLink(knobX, knobArea, 0, 0);
    top->AddLink(knobOffset, knobArea, 0, 0);
    top->AddLink(knobY, knobArea, 0, 1);
    top->AddLink(knobWidth, knobArea, 0, 2);
    top->AddLink(knobHeight, knobArea, 0, 3);
    top->AddLink(slider, redraw, kDragValue, kRedrawNow);
    return top;
}

bool ExportDemoProgram(CInstModule* module, const CString& player, const CString& target)
{
    if (!module)
        return false;
    // The export reads its template from the install folder and writes into the export
    // folder the dialog names: the caller's scratch settings hold both.
    const CString install = ReadInstallFolder();
    const CString scratch = MakeScratchFolder("zv-demo-");
    if (install.IsEmpty() || scratch.IsEmpty())
        return false;
    g_demoFolder = scratch;
    bool written = false;
    if (MakeFolderPath(install) && CopyFileOver(player, JoinPath(install, "exe.dll"))) {
        ExportDialogMaker previous = SetExportDialogMaker(&MakeDemoDialog);
        module->ExportExe();
        SetExportDialogMaker(previous);
        written = CopyFileOver(JoinPath(g_demoFolder, CString(kDemoName) + ".exe"), target);
        if (written)
            MakeExecutable(target);
    }
    // The exported copy of the player is large: nothing of the export stays behind.
    std::error_code ignored;
    std::filesystem::remove_all(scratch.c_str(), ignored);
    return written;
}
