#include "components/stream/plugins/InstZVPlugin.h"

#include <algorithm>
#include <mutex>
#include <vector>

#include "engine/AppSettings.h"
#include "engine/EngineLock.h"
#include "engine/SoundProcess.h"
#include "engine/Synth.h"
#include "gui_base/GdipHelpers.h"
#include "gui_base/MouseMsg.h"
#include "model/ConnIn.h"
#include "model/ConnOut.h"
#include "model/PluginSelectDialog.h"
#include "platform/FileSystem.h"
#include "platform/MessageBox.h"
#include "platform/SharedLibrary.h"
#include "symbols/ConnType.h"

namespace {

// Libraries stay loaded once loaded: objects they made may outlive their components (a
// library may keep threads or statics of its own).
CSharedLibrary* KeepLoaded(std::unique_ptr<CSharedLibrary> library)
{
    static std::mutex lock;
    static std::vector<std::unique_ptr<CSharedLibrary>> kept;
    std::lock_guard<std::mutex> guard(lock);
    kept.push_back(std::move(library));
    return kept.back().get();
}

const gdip::ARGB kBodyColour = 0xFFD0D0D0;
const gdip::ARGB kPanelColour = 0xFF404040;
const gdip::ARGB kBrowseColour = 0xFFFFFFFF;

}  // namespace

CInstZVPlugin::CInstZVPlugin(CSynth* engine, CInstCustom* parent, const CSymbol* symbol, BYTE x, BYTE y)
    : CInstFrameBase(engine, parent, symbol, x, y)
{
}

CInstZVPlugin::~CInstZVPlugin()
{
    ReleaseInterface();
    m_pCallbacks.reset();
}

void CInstZVPlugin::ReleaseInterface()
{
    if (!m_pInterface)
        return;
    if (m_hModule)
        if (auto release = reinterpret_cast<ZVPluginReleaseFn>(m_hModule->GetProc("release")))
            release(m_pInterface);
    m_pInterface = nullptr;
}

CString CInstZVPlugin::PluginFolder()
{
    CString folder = GetInstallFolder();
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
    m_pCallbacks = std::move(callbacks);
    m_pInterface = object;
    m_hModule = KeepLoaded(std::move(library));

    const CZVPluginOperations* op = object->operations;
    const int inputs = op->GetNumInputs ? std::max(0, int(op->GetNumInputs(object))) : 0;
    const int outputs = op->GetNumOutputs ? std::max(0, int(op->GetNumOutputs(object))) : 0;
    // Indices and rows are one byte in link records and grid offsets.
    const int limit = 120;
    const short outColumn = short(m_panelWidth + 2.0f);
    for (int k = 0; k < std::min(inputs, limit); ++k) {
        auto* in = new CConnIn(this, 0, short(1 + 2 * m_inputs.GetSize()));
        in->SetType(op->GetInputType ? op->GetInputType(object, k) : CT_FRAME);
        const char* label = op->GetInputName ? op->GetInputName(object, k) : nullptr;
        in->SetLabel(label ? CString(label) : CString());
        in->SetIndex(BYTE(m_inputs.GetSize()));
        m_inputs.Add(in);
    }
    for (int k = 0; k < std::min(outputs, limit); ++k) {
        auto* out = new CConnOut(this, BYTE(outColumn), BYTE(1 + 2 * m_outputs.GetSize()));
        out->SetType(op->GetOutputType ? op->GetOutputType(object, k) : CT_FRAME);
        const char* label = op->GetOutputName ? op->GetOutputName(object, k) : nullptr;
        out->SetLabel(label ? CString(label) : CString());
        out->SetIndex(BYTE(m_outputs.GetSize()));
        m_outputs.Add(out);
    }
    if (CSynth* engine = GetTopLevel())
        engine->RequestRedraw(this, false, 0, 0, 0, 0, false);
    m_bLoaded = true;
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
    if (!self || index < 0 || index >= self->m_outOffsets.GetSize())
        return 0;
    return self->m_outOffsets[index];
}

int32_t CInstZVPlugin::GetInputSource(void* component, int32_t index)
{
    auto* self = static_cast<CInstZVPlugin*>(component);
    if (!self || index < 0 || index >= self->GetInputCount())
        return 0;
    return self->GetInput(index)->R2L_GetOffset();
}

// ----- the body -----

bool CInstZVPlugin::HitEditArea(float x, float y)
{
    return !m_bLoaded && x >= 1.0f && x <= m_panelWidth + 1.0f && y >= 1.0f && y <= m_panelHeight + 1.0f;
}

void CInstZVPlugin::OnMouse(CMouseMsg* msg)
{
    if (!msg || msg->m_kind != kMouseLeftDown || m_bLoaded)
        return;
    std::unique_ptr<CPluginSelectDialog> chooser = MakePluginSelectDialog();
    if (!chooser)
        return;
    CStringArray found;
    ListFolder(PluginFolder(), "*.so", &found);
    std::vector<CString> names;
    for (int k = 0; k < found.GetSize(); ++k)
        names.push_back(found[k]);
    std::sort(names.begin(), names.end());
    for (const CString& name : names)
        chooser->m_plugins.Add(name);
    if (chooser->DoModal() == IDOK && !chooser->m_strSelected.IsEmpty())
        LoadPlugin(chooser->m_strSelected);
}

void CInstZVPlugin::GetRect(int& x, int& y, int& width, int& height, float zoom)
{
    const int rows = std::max(GetInputCount(), GetOutputCount());
    x = int(float(int(m_x) - 1) * zoom);
    y = int(float(m_y) * zoom);
    width = int((m_panelWidth + 4.0f) * zoom);
    height = int(std::max(float(2 * rows + 2) * zoom, (m_panelHeight + 2.0f) * zoom));
}

void CInstZVPlugin::Draw(gdip::Graphics* graphics, float zoom, CInstCustom*, gdip::RectF*)
{
    if (!graphics)
        return;
    int x = 0, y = 0, width = 0, height = 0;
    GetRect(x, y, width, height, zoom);
    GdipRoundRectFillColour(graphics, &kBodyColour, float(x), float(y), float(width), float(height), zoom * 0.5f);
    const float panelX = (float(m_x) + 1.0f) * zoom;
    const float panelY = (float(m_y) + 1.0f) * zoom;
    GdipRoundRectFillColour(graphics, &kPanelColour, panelX, panelY, m_panelWidth * zoom, m_panelHeight * zoom,
                            zoom * 0.25f);
    if (!m_bLoaded) {
        const gdip::RectF panel(panelX, panelY, m_panelWidth * zoom, m_panelHeight * zoom);
        GdipDrawText(graphics, "<browse>", "Arial Black", zoom, kBrowseColour, gdip::StringAlignmentCenter,
                     gdip::StringAlignmentCenter, &panel, 0, true);
    }
    DrawPins(graphics, zoom, float(m_x), float(m_y));
    if (m_pSymbol)
        DrawCaptionLabel(graphics, float(x), float(m_y) * zoom, zoom);
}
