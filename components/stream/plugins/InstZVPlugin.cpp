/*
 * Binds a frame component to a library loaded at run time. LoadPlugin gets an interface object
 * from the library's entry point, and from then on the frame, layout and trigger calls are
 * forwarded through that object's table of operations, where an entry may be null and is then
 * skipped. The library reaches back through the callbacks record, whose two static functions look
 * up cell offsets in the component. The engine lock covers the moments when the interface, the
 * record and the connectors change, because the audio thread uses them. Mouse and drawing code
 * depends on whether a library is loaded.
 */
#include "components/stream/plugins/InstZVPlugin.h"

#include <algorithm>
#include <vector>

#include "engine/AppSettings.h"
#include "engine/EngineLock.h"
#include "engine/SoundProcess.h"
#include "engine/Synth.h"
#include "gui_base/GdipHelpers.h"
#include "gui_base/MouseMsg.h"
#include "model/faces/PluginSelectDialog.h"
#include "model/links/ConnIn.h"
#include "model/links/ConnOut.h"
#include "platform/FileSystem.h"
#include "platform/MessageBox.h"
#include "platform/SharedLibrary.h"
#include "symbols/ConnType.h"

namespace {

// Connectors taken from a library at most, of each kind.
const int kMaxConnectors = 120;

const gdip::ARGB kZVPluginBodyColour = 0xFFD0D0D0;
const gdip::ARGB kPanelColour = 0xFF404040;
const gdip::ARGB kBrowseColour = 0xFFFFFFFF;

}  // namespace

CInstZVPlugin::CInstZVPlugin(CSynth* engine, CInstCustom* parent, const CSymbol* symbol, BYTE x, BYTE y)
    : CInstFrameBase(engine, parent, symbol, x, y)
{
}

CInstZVPlugin::~CInstZVPlugin()
{
    // A routine still holding the frame call finds nothing loaded from here on.
    CEngineLockGuard lock;
    m_bLoaded = false;
    // The interface goes before the callbacks record: the library was given a pointer to that
    // record, and its "release" may still call through it.
    ReleaseInterface();
    m_pCallbacks.reset();
}

void CInstZVPlugin::ReleaseInterface()
{
    // Covers a component that never loaded a library.
    if (!m_pInterface)
        return;
    // Without a "release" export the pointer is only forgotten, and the object stays with the
    // library, which remains loaded.
    if (m_hModule)
        if (auto release = reinterpret_cast<ZVPluginReleaseFn>(m_hModule->GetProc("release")))
            release(m_pInterface);
    m_pInterface = nullptr;
}

CString CInstZVPlugin::PluginFolder()
{
    CString folder = GetInstallFolder();
    // Adds the slash only where it is missing, so "/opt/zv" and "/opt/zv/" both give
    // "/opt/zv/ZVPlugins". An empty install folder gives the relative "ZVPlugins".
    if (!folder.IsEmpty() && folder[folder.GetLength() - 1] != '/')
        folder += "/";
    return folder + "ZVPlugins";
}

CString CInstZVPlugin::PluginPath(const CString& fileName)
{
    return PluginFolder() + "/" + fileName;
}

bool CInstZVPlugin::LoadPlugin(const CString& fileName)
{
    if (m_bLoaded)
        return false;
    const CString path = PluginPath(fileName);
    auto library = std::make_unique<CSharedLibrary>();
    if (!library->Load(path)) {
        ShowMessageBox(FormatString("error loading %s", path.c_str()));
        return false;
    }
    auto entry = reinterpret_cast<ZVPluginMainFn>(library->GetProc("main"));
    if (!entry) {
        library->Free();
        ShowMessageBox("error trying to find plugin's main");
        return false;
    }
    // The record is made on the heap because the library may keep its address: moving the
    // unique_ptr into m_pCallbacks later leaves the record where it is. On a failed load it is
    // freed on return.
    auto callbacks = std::make_unique<CZVPluginCallbacks>();
    callbacks->GetOutputOffset = &CInstZVPlugin::GetOutputOffset;
    callbacks->GetInputSource = &CInstZVPlugin::GetInputSource;
    callbacks->component = this;
    CZVPluginInterface* object = entry(callbacks.get());
    // A library that answers no object (or one without its table of operations) refused to
    // load: nothing of it is kept.
    if (!object || !object->operations) {
        library->Free();
        ShowMessageBox(FormatString("error loading %s", path.c_str()));
        return false;
    }
    // Libraries stay loaded once loaded: objects they made may outlive their components (a
    // library may keep threads or statics of its own).
    m_hModule = KeepLoadedForLife(std::move(library));

    // What the library reports, asked before anything changes here.
    struct SConnector {
        int type;
        CString label;
    };
    const CZVPluginOperations* op = object->operations;
    // Collects type and label of each connector while the lock is still free, so that a slow
    // library does not hold up the audio thread. A missing type function makes every connector
    // CT_FRAME, and a missing or null name gives an empty label.
    auto ask = [object](int count, int32_t (*type)(CZVPluginInterface*, int32_t),
                        const char* (*name)(CZVPluginInterface*, int32_t)) {
        // Indices and rows are one byte in link records and grid offsets.
        std::vector<SConnector> list;
        // A count of 200 is cut to 120, whose last row is 1 + 2 * 119 = 239 and still fits a byte.
        // A zero or negative count gives an empty list.
        for (int k = 0; k < std::min(count, kMaxConnectors); ++k) {
            const char* label = name ? name(object, k) : nullptr;
            list.push_back({type ? int(type(object, k)) : int(CT_FRAME), label ? CString(label) : CString()});
        }
        return list;
    };
    const std::vector<SConnector> inputs =
        ask(op->GetNumInputs ? int(op->GetNumInputs(object)) : 0, op->GetInputType, op->GetInputName);
    const std::vector<SConnector> outputs =
        ask(op->GetNumOutputs ? int(op->GetNumOutputs(object)) : 0, op->GetOutputType, op->GetOutputName);
    {
        // Running code may reach the component (its frame call) while it changes.
        CEngineLockGuard lock;
        m_pCallbacks = std::move(callbacks);
        m_pInterface = object;
        for (const SConnector& c : inputs) {
            // The list size before Add is the new connector's index, so it sets both row and
            // index: rows 1, 3, 5 for indices 0, 1, 2. Adding first would shift both.
            auto* in = new CConnIn(this, 0, short(1 + 2 * m_inputs.GetSize()));
            in->SetType(c.type);
            in->SetLabel(c.label);
            in->SetIndex(BYTE(m_inputs.GetSize()));
            m_inputs.Add(in);
        }
        // One square beyond the panel's right edge: a width of 6 puts the outputs in column 8.
        const BYTE outColumn = BYTE(m_panelWidth + 2.0f);
        for (const SConnector& c : outputs) {
            auto* out = new CConnOut(this, outColumn, BYTE(1 + 2 * m_outputs.GetSize()));
            out->SetType(c.type);
            out->SetLabel(c.label);
            out->SetIndex(BYTE(m_outputs.GetSize()));
            m_outputs.Add(out);
        }
        // Set last and under the lock, so that ComputeFrame sees either an empty component or one
        // with its interface and connectors complete.
        m_bLoaded = true;
    }
    if (CSynth* engine = GetTopLevel())
        engine->RequestRedraw(this, false, 0, 0, 0, 0, false);
    return true;
}

// ----- frames -----

void CInstZVPlugin::ComputeFrame()
{
    if (!m_bLoaded || !m_pInterface || !m_pInterface->operations->ProcessFrame)
        return;
    BYTE* data = FrameDataBlock();
    if (!data)
        return;
    // One DWORD per lane, and any nonzero value counts as active. Idle lanes are skipped, so their
    // output cells keep what they held.
    const DWORD* mask = reinterpret_cast<const DWORD*>(data + CSoundProcess::kActiveMaskOffset);
    for (int lane = 0; lane < kFrameLanes; ++lane)
        if (mask[lane] != 0)
            m_pInterface->operations->ProcessFrame(m_pInterface, data, kFrameLength, lane);
}

void CInstZVPlugin::AllocateFrameData(int* cursor)
{
    if (!m_bLoaded || !m_pInterface || !m_pInterface->operations->AllocateFrameData)
        return;
    const int before = *cursor;
    // The library advances a copy, and the caller's cursor changes only after the check below:
    // from 640, an answer of 704 is taken, while 600 leaves it at 640.
    int32_t next = *cursor;
    m_pInterface->operations->AllocateFrameData(m_pInterface, &next);
    // A cursor moved back would lay the next cells over the library's own.
    *cursor = next < before ? before : next;
}

void CInstZVPlugin::InitFrameLane(BYTE* data, int lane)
{
    if (m_bLoaded && m_pInterface && m_pInterface->operations->InitFrameLane)
        m_pInterface->operations->InitFrameLane(m_pInterface, data, lane);
}

void CInstZVPlugin::L2R_TriggerId(int callId, short i)
{
    if (m_pInterface && m_pInterface->operations->Trigger)
        m_pInterface->operations->Trigger(m_pInterface, callId, int32_t(i));
}

int32_t CInstZVPlugin::GetOutputOffset(void* component, int32_t index)
{
    auto* self = static_cast<CInstZVPlugin*>(component);
    // The index comes from the library, so it is checked against the offsets laid out so far;
    // before there are any, every index answers 0.
    if (!self || index < 0 || index >= self->m_outOffsets.GetSize())
        return 0;
    return self->m_outOffsets[index];
}

int32_t CInstZVPlugin::GetInputSource(void* component, int32_t index)
{
    auto* self = static_cast<CInstZVPlugin*>(component);
    return self ? self->InputOffset(index) : 0;
}

// ----- the body -----

bool CInstZVPlugin::HitEditArea(float x, float y)
{
    // Coordinates are grid squares relative to the component. With a 6 by 6 panel the area runs
    // from 1 to 7 both ways, edges included, which is where Draw puts the panel. Once loaded there
    // is no edit area.
    return !m_bLoaded && x >= 1.0f && x <= m_panelWidth + 1.0f && y >= 1.0f && y <= m_panelHeight + 1.0f;
}

void CInstZVPlugin::OnMouse(CMouseMsg* msg)
{
    if (!msg || msg->m_kind != kMouseLeftDown || m_bLoaded)
        return;
    std::unique_ptr<CPluginSelectDialog> chooser = MakePluginSelectDialog();
    if (!chooser)
        return;
    chooser->m_folder = PluginFolder();
    // Taken before the dialog runs, since the component may be deleted while it is open. The test
    // of alive must come before LoadPlugin, which touches members; the chooser is a local and can
    // be read either way.
    const CLifeToken::CWatch alive = m_life.Watch();
    if (chooser->DoModal() == IDOK && alive && !chooser->m_strSelected.IsEmpty())
        LoadPlugin(chooser->m_strSelected);
}

void CInstZVPlugin::GetRect(int& x, int& y, int& width, int& height, float zoom)
{
    // The longer connector column decides the height once it outgrows the panel. At zoom 1 with a
    // panel height of 6, up to three rows give 8 squares, and five rows give 2 * 5 + 2 = 12.
    const int rows = std::max(GetInputCount(), GetOutputCount());
    x = int(float(int(m_x) - 1) * zoom);
    y = int(float(m_y) * zoom);
    // The body starts one square left of m_x and the panel one square right of it, so the 4 extra
    // squares leave 2 on each side for the pins.
    width = int((m_panelWidth + 4.0f) * zoom);
    height = int(std::max(float(2 * rows + 2) * zoom, (m_panelHeight + 2.0f) * zoom));
}

void CInstZVPlugin::Draw(gdip::Graphics* graphics, float zoom, CInstCustom*, gdip::RectF*)
{
    if (!graphics)
        return;
    int x = 0, y = 0, width = 0, height = 0;
    GetRect(x, y, width, height, zoom);
    GdipRoundRectFillColour(graphics, &kZVPluginBodyColour, float(x), float(y), float(width), float(height), zoom * 0.5f);
    const float panelX = (float(m_x) + 1.0f) * zoom;
    const float panelY = (float(m_y) + 1.0f) * zoom;
    GdipRoundRectFillColour(graphics, &kPanelColour, panelX, panelY, m_panelWidth * zoom, m_panelHeight * zoom,
                            zoom * 0.25f);
    // The prompt shows under the same condition that lets OnMouse open the chooser.
    if (!m_bLoaded) {
        const gdip::RectF panel(panelX, panelY, m_panelWidth * zoom, m_panelHeight * zoom);
        GdipDrawText(graphics, "<browse>", "Arial Black", zoom, kBrowseColour, gdip::StringAlignmentCenter,
                     gdip::StringAlignmentCenter, &panel, 0, true);
    }
    DrawPins(graphics, zoom, float(m_x), float(m_y));
    if (m_pSymbol)
        DrawCaptionLabel(graphics, float(x), float(m_y) * zoom, zoom);
}
