/*
 * Runs a VST 2 plug-in as one component. LoadPlugin makes the connectors, a ring buffer per audio
 * channel and the per-sample code, then publishes the host under the engine lock. That code stores
 * inputs and fetches outputs at one shared index; ProcessBlock runs the effect over the gathered
 * frames and sets the index back to 0, so sound sent in during one block comes out in the next.
 * MIDI for the plug-in waits in a ring for ProcessBlock, and calls from the plug-in leave marks
 * that DeliverPluginNotices collects.
 */
#include "components/stream/plugins/InstVstPlugin.h"

#include <algorithm>
#include <cstring>

#include "components/stream/plugins/DlgVstGui.h"
#include "components/stream/plugins/VstLoadReport.h"
#include "engine/AppSettings.h"
#include "engine/EngineLock.h"
#include "engine/Synth.h"
#include "gui_base/GdipHelpers.h"
#include "gui_base/MouseMsg.h"
#include "model/faces/PluginSelectDialog.h"
#include "model/links/ConnIn.h"
#include "model/links/ConnOut.h"
#include "platform/Archive.h"
#include "platform/Arena.h"
#include "platform/MessageBox.h"
#include "platform/Threads.h"
#include "platform/graphics/Brush.h"
#include "platform/graphics/Graphics.h"
#include "platform/window/App.h"
#include "platform/window/Window.h"
#include "symbols/ConnType.h"

using namespace vst2;

namespace {

constexpr gdip::ARGB kShadowColour = 0x80808080;
constexpr gdip::ARGB kVstBodyColour = 0xFF606060;
// This offset and the text size are in grid units and are multiplied by the zoom when drawn.
constexpr float kShadowOffset = 0.4f;
constexpr float kTextSize = 1.1f;
// How often the GUI thread collects what a real-time audio thread marked.
constexpr UINT kNoticePollMs = 20;
const char* const kFont = "Arial";

}  // namespace

CInstVstPlugin::CInstVstPlugin(CSynth* engine, CInstCustom* parent, const CSymbol* symbol, BYTE x, BYTE y)
    : CInstDynBase2(engine, parent, symbol, x, y),
      m_pParamInfo(new CVstParamInfo),
      m_label("Load plugin..."),
      m_notice([this] { DeliverPluginNotices(); }),
      m_pEngine(engine)
{
    std::memset(&m_eventList, 0, sizeof m_eventList);
    std::memset(m_midiEvents, 0, sizeof m_midiEvents);
    if (m_pEngine) {
        m_pEngine->AddVstPlugin(this);
        m_pEngine->AddSampleRateListener(this);
    }
}

CInstVstPlugin::~CInstVstPlugin()
{
    // Polling stops first: its callback uses the dialog and the host, which are about to go.
    m_notice.Stop();
    if (m_pEngine) {
        m_pEngine->RemoveVstPlugin(this);
        m_pEngine->RemoveSampleRateListener(this);
    }
    // The editor closes before the plug-in does.
    m_editorDlg.reset();
    std::unique_ptr<CVstPluginHost> host;
    {
        // The audio pass sees the plug-in whole or not at all.
        CEngineLockGuard lock;
        host = std::move(m_pHost);
    }
    // The plug-in is destroyed after the lock is released, so its closing does not hold up the
    // audio pass, and before the buffers whose addresses it was given.
    host.reset();
    FreeBuffers();
}

void CInstVstPlugin::FreeBuffers()
{
    // The lists are emptied under the lock and their memory is released after it, which keeps the
    // locked stretch down to two swaps.
    std::vector<float*> in, out;
    {
        CEngineLockGuard lock;
        in.swap(m_pInBuffers);
        out.swap(m_pOutBuffers);
    }
    for (float* b : in)
        ArenaFree(b);
    for (float* b : out)
        ArenaFree(b);
}

CString CInstVstPlugin::PluginPath(const CString& fileName)
{
    // Any slash makes the name a path of its own, so "sub/a.so" is not joined to the folder. A
    // bare "a.so" with folder "/vst" or "/vst/" gives "/vst/a.so"; with an empty folder it stays
    // bare.
    if (fileName.Find('/') >= 0)
        return fileName;
    CString folder = GetAppSettings().m_pluginsFolder;
    if (!folder.IsEmpty() && folder[folder.GetLength() - 1] != '/')
        folder += "/";
    return folder + fileName;
}

// ----- loading -----

void CInstVstPlugin::AddInputConnector(int type)
{
    // The count before the addition is both the new index and the row: connectors 0, 1 and 2 sit
    // at rows 3, 5 and 7.
    const int k = m_inputs.GetSize();
    CConnIn* in = new CConnIn(this, 0, short(3 + 2 * k));
    in->SetType(type);
    in->SetIndex(BYTE(k));
    m_inputs.Add(in);
}

void CInstVstPlugin::AddOutputConnector(int type)
{
    const int k = m_outputs.GetSize();
    CConnOut* out = new CConnOut(this, BYTE(m_panelWidth + 4.0f), BYTE(3 + 2 * k));
    out->SetType(type);
    out->SetIndex(BYTE(k));
    m_outputs.Add(out);
}

int CInstVstPlugin::LoadPlugin(const CString& fileName)
{
    // A component takes one plug-in for its life: a second call is refused and leaves the loaded
    // one as it is.
    if (m_pHost)
        return CVstPluginHost::kNoLibrary;
    auto host = std::make_unique<CVstPluginHost>(this);
    const int result = host->Load(PluginPath(fileName));
    // The reason is copied now because a failed host is destroyed on return, while FailureText
    // needs it later.
    m_loadFailure = host->GetLoadFailure();
    m_loadError = host->GetLoadError();
    if (result != CVstPluginHost::kLoaded)
        return result;
    // The saved state goes in before the audio pass can see the host. It is dropped only after a
    // successful load, so that SaveBinData can write it back when the plug-in is absent.
    if (!m_pendingChunk.empty()) {
        host->Dispatch(effSetChunk, 0, VstIntPtr(m_pendingChunk.size()), m_pendingChunk.data(), 0.0f);
        m_pendingChunk.clear();
    }

    // Connectors, buffers and code first; the audio pass sees the host once all are there.
    for (int k = 0; k < m_inputs.GetSize(); ++k)
        delete m_inputs[k];
    m_inputs.RemoveAll();
    for (int k = 0; k < m_outputs.GetSize(); ++k)
        delete m_outputs[k];
    m_outputs.RemoveAll();
    std::vector<float*> in, out;
    for (int k = 0; k < host->GetInputCount(); ++k) {
        // Zeroed: a first block must not feed the plug-in anything the design did not send.
        in.push_back(static_cast<float*>(ArenaAllocData(kRingSize * sizeof(float))));
    }
    // MIDI connectors come before the audio ones; BuildCode relies on this when it counts the
    // audio channels from the end of each list.
    if (host->CanReceiveMidi() || host->IsSynth())
        AddInputConnector(CT_MIDI);
    if (host->CanSendMidi()) {
        m_midiOutIndex = 0;
        AddOutputConnector(CT_MIDI);
    }
    for (int k = 0; k < host->GetInputCount(); ++k)
        AddInputConnector(CT_MONO);
    for (int k = 0; k < host->GetOutputCount(); ++k)
        out.push_back(static_cast<float*>(ArenaAllocData(kRingSize * sizeof(float))));
    for (int k = 0; k < host->GetOutputCount(); ++k)
        AddOutputConnector(CT_MONO);
    // Buffers are all or nothing: if one is null, both lists stay empty, BuildCode writes no code
    // and ProcessBlock makes no processing call, but the plug-in still counts as loaded.
    const bool allocated = std::find(in.begin(), in.end(), nullptr) == in.end() &&
                           std::find(out.begin(), out.end(), nullptr) == out.end() && m_ringIndex.Get();
    {
        CEngineLockGuard lock;
        m_pInBuffers = allocated ? in : std::vector<float*>();
        m_pOutBuffers = allocated ? out : std::vector<float*>();
        m_ringSize = kRingSize;
        if (m_ringIndex.Get())
            m_ringIndex->index = 0;
    }
    if (!allocated) {
        for (float* b : in)
            ArenaFree(b);
        for (float* b : out)
            ArenaFree(b);
    }
    m_fileName = fileName;
    m_bLoadFailed = false;
    BuildCode();
    {
        CEngineLockGuard lock;
        // Until this move ProcessBlock finds no host and returns at once.
        m_pHost = std::move(host);
    }
    // False means that the component was deleted while the editor was being captured, so only the
    // local result may be used from here.
    if (!OpenEditor())
        return result;
    if (m_pEngine)
        m_pEngine->RequestRedraw(nullptr, false, 0, 0, 0, 0, false);
    return result;
}

void CInstVstPlugin::BuildCode()
{
    m_codeText.Empty();
    if (!m_ringIndex.Get() || m_pInBuffers.size() + m_pOutBuffers.size() == 0)
        return;
    // Ring and buffer addresses are written into the text as 32-bit numbers, so the code is valid
    // only for these very allocations.
    const int ring = int(m_ringIndex.Address());
    // Audio channels are the last connectors. With one MIDI and two audio inputs this is 3 - 2 =
    // 1, so the code reads in1 and in2.
    const int firstIn = m_inputs.GetSize() - int(m_pInBuffers.size());
    const int firstOut = m_outputs.GetSize() - int(m_pOutBuffers.size());
    CString& t = m_codeText;
    t += FormatString("mov eax,%d;\r\n", ring);
    t += "mov eax,[eax];\r\n";
    // The index becomes a byte offset: 5 gives 20, and 4096 wraps to 0. The mask requires rings of
    // at least 4096 frames.
    t += "and eax,4095;\r\n";
    t += "shl eax,2;\r\n";
    for (size_t k = 0; k < m_pInBuffers.size(); ++k) {
        // eax holds the offset shared by all channels; push and pop bring it back after a buffer's
        // address has been added.
        t += "push eax;\r\n";
        t += FormatString("add eax,%d;\r\n", int(Addr32(m_pInBuffers[k])));
        // Mono signals use lane 0 only.
        t += FormatString("fld in%d[0];\r\n", firstIn + int(k));
        t += "fstp [eax];\r\n";
        t += "pop eax;\r\n";
    }
    for (size_t k = 0; k < m_pOutBuffers.size(); ++k) {
        t += "push eax;\r\n";
        t += FormatString("add eax,%d;\r\n", int(Addr32(m_pOutBuffers[k])));
        // This frame still holds the effect's result from the previous block, as the effect has
        // not yet run on the current inputs.
        t += "fld [eax];\r\n";
        t += FormatString("fstp out%d[0];\r\n", firstOut + int(k));
        t += "pop eax;\r\n";
    }
    t += FormatString("mov eax,%d;\r\n", ring);
    // The index advances once per sample, after the last channel, so that all channels use the
    // same frame. The stored value is not masked; the mask is applied when it is next read.
    t += "inc [eax];\r\n";
    CompileCode();
}

// ----- the block -----

void CInstVstPlugin::ProcessBlock(int frameCount)
{
    CVstPluginHost* host = m_pHost.get();
    if (!host)
        return;
    AEffect* effect = host->GetEffect();
    int count = 0;
    CVstMidiRing<kMaxPendingEvents>::SMessage message;
    // The count is tested before Pop, so a message beyond the limit is not taken out and lost but
    // waits for the next block.
    while (count < kMaxPendingEvents && m_pendingEvents.Pop(&message)) {
        VstMidiEvent& e = m_midiEvents[count];
        // Zeroing also leaves deltaFrames at 0: each event takes effect at the start of the block,
        // whenever it arrived.
        std::memset(&e, 0, sizeof e);
        e.type = kVstMidiType;
        e.byteSize = 24;
        e.midiData[0] = char(message.status);
        e.midiData[1] = char(message.data1);
        e.midiData[2] = char(message.data2);
        // The list points into a member array, so the events stay valid after the dispatch while
        // the effect processes the block.
        m_eventList.events[count] = reinterpret_cast<VstEvent*>(&e);
        ++count;
    }
    if (count > 0) {
        m_eventList.numEvents = count;
        m_eventList.reserved = 0;
        // Events go in ahead of the audio they apply to.
        host->Dispatch(effProcessEvents, 0, 0, &m_eventList, 0.0f);
    }
    // The buffers hold kRingSize frames: a longer block is processed up to their end.
    const int frames = std::min(std::max(frameCount, 0), m_ringSize);
    // The effect writes as many outputs as it declares, so the list must match that number
    // exactly. Empty lists, as after a failed allocation, skip the call.
    if (frames > 0 && !m_pOutBuffers.empty() && m_pOutBuffers.size() == size_t(host->GetOutputCount())) {
        float** inputs = m_pInBuffers.empty() ? nullptr : m_pInBuffers.data();
        float** outputs = m_pOutBuffers.data();
        if (effect->flags & effFlagsCanReplacing) {
            effect->processReplacing(effect, inputs, outputs, frames);
        } else if (effect->process) {
            // The accumulating entry adds to what the outputs hold: they start from silence.
            for (float* b : m_pOutBuffers)
                std::fill(b, b + frames, 0.0f);
            effect->process(effect, inputs, outputs, frames);
        }
    }
    // The position moves by the whole block even when fewer frames were processed, which keeps the
    // plug-in's time in step with the engine.
    host->AdvancePosition(std::max(frameCount, 0));
    // The next block's first sample must land in frame 0, where the effect starts reading.
    if (m_ringIndex.Get())
        m_ringIndex->index = 0;
}

void CInstVstPlugin::EditIdle()
{
    if (!m_pHost)
        return;
    // An editor call: the GUI thread makes it.
    if (!m_idleWanted.exchange(true))
        m_notice.Wake();
}

void CInstVstPlugin::SampleRateChanged()
{
    if (!m_pHost)
        return;
    // The effect must not process between its switching off and on.
    CEngineLockGuard lock;
    m_pHost->ChangeSampleRateNoLock(::GetSampleRate());
}

// Data bytes are cut to 7 bits (200 becomes 72), and the message waits for the next ProcessBlock.
void CInstVstPlugin::L2R_MidiEvent(int, int status, int, int data1, int data2, short)
{
    // The channel argument is not passed on: the status goes as it comes.
    m_pendingEvents.Push({BYTE(status), BYTE(data1 & 0x7F), BYTE(data2 & 0x7F), 0});
}

void CInstVstPlugin::OnPluginMidi(int command, int channel, int data1, int data2)
{
    // The channel travels in the fourth byte, counted from 0; delivery adds 1, so 0 goes out as
    // channel 1.
    m_sentMidi.Push({BYTE(command), BYTE(data1), BYTE(data2), BYTE(channel)});
    m_notice.Wake();
}

void CInstVstPlugin::OnPluginDisplayChanged()
{
    // A counter, not a flag: three changes before delivery still give three triggers.
    m_displayNotices.fetch_add(1);
    if (IsGuiThread())
        DeliverPluginNotices();
    else
        m_notice.Wake();
}

bool CInstVstPlugin::DeliverPluginNotices()
{
    // The result tells whether anything was delivered. Each mark is cleared before it is acted on,
    // so one set again during the work is kept for the next round.
    bool any = false;
    if (m_idleWanted.exchange(false)) {
        any = true;
        if (m_pHost)
            m_pHost->Dispatch(effEditIdle, 0, 0, nullptr, 0.0f);
    }
    CVstMidiRing<256>::SMessage message;
    while (m_sentMidi.Pop(&message)) {
        any = true;
        CConnOut* out = m_midiOutIndex >= 0 ? GetOutput(m_midiOutIndex) : nullptr;
        if (out)
            out->L2R_MidiEvent(NewCallId(), message.status, message.channel + 1, message.data1, message.data2);
    }
    for (int n = m_displayNotices.exchange(0); n > 0; --n) {
        any = true;
        if (m_editorDlg)
            m_editorDlg->RedrawNow();
        // The count rises before the trigger goes out, so a component that answers by calling
        // R2L_GetInt already reads the new value.
        m_displayChanges.fetch_add(1);
        if (CConnOut* out = GetOutput(0))
            out->SendTrigger(NewCallId());
    }
    return any;
}

// ----- questions of the companions -----

int CInstVstPlugin::R2L_GetInt(int, short)
{
    return m_displayChanges.load();
}

bool CInstVstPlugin::R2L_GetVstCanDo(int, CString text, short)
{
    return m_pHost ? m_pHost->CanDo(text.c_str()) : false;
}

CVstParamInfo* CInstVstPlugin::R2L_GetParamInfo(int, int paramIndex, short)
{
    if (!m_pHost)
        return nullptr;
    AEffect* effect = m_pHost->GetEffect();
    // The answer is one object owned by the component, and the next call overwrites it; a caller
    // must copy what it wants to keep.
    CVstParamInfo& info = *m_pParamInfo;
    if (paramIndex >= 0 && paramIndex < effect->numParams) {
        char text[257] = {};
        m_pHost->Dispatch(effGetParamName, paramIndex, 0, text, 0.0f);
        info.m_name = text;
        // Clearing between calls makes a text the plug-in does not write come out empty instead of
        // repeating the previous one.
        std::memset(text, 0, sizeof text);
        m_pHost->Dispatch(effGetParamDisplay, paramIndex, 0, text, 0.0f);
        info.m_display = text;
        std::memset(text, 0, sizeof text);
        m_pHost->Dispatch(effGetParamLabel, paramIndex, 0, text, 0.0f);
        info.m_label = text;
        info.m_value = effect->getParameter ? effect->getParameter(effect, paramIndex) : 0.0f;
    } else {
        info.m_name = info.m_display = info.m_label = "Out of range";
        info.m_value = 0.0f;
    }
    return &info;
}

void CInstVstPlugin::R2L_GetProcessInsts(int callId, CPtrArray* list, short)
{
    // One visit per pass: this keeps the component from being listed twice when several paths
    // reach it, and ends the walk in a loop.
    if (callId == m_lastProcessPass)
        return;
    m_lastProcessPass = callId;
    // Sources are gathered before this component adds itself, so they stand ahead of it in the
    // list.
    for (int k = 0; k < m_inputs.GetSize(); ++k) {
        if (m_inputs[k]->GetTypeId() == CT_MIDI)
            continue;
        m_inputs[k]->R2L_GetProcessInsts(callId, list);
    }
    list->Add(this);
}

// ----- the record -----

void CInstVstPlugin::LoadBinData(CArchive& ar, int)
{
    // The record holds the chunk size, the chunk, the file name and one byte each for the input
    // and output counts; SaveBinData writes the same order.
    int size = 0;
    ar >> size;
    if (size < 0)
        size = 0;
    // The count is checked before memory of that size is requested.
    ar.CheckCount(size);
    std::vector<BYTE> chunk(static_cast<size_t>(size));
    if (size > 0)
        ar.Read(chunk.data(), UINT(size));
    CString fileName;
    ar >> fileName;
    BYTE inputs = 0, outputs = 0;
    ar >> inputs >> outputs;
    // LoadPlugin reads the chunk from this member, so it must be in place before the call.
    m_pendingChunk.swap(chunk);
    m_fileName = fileName;
    if (!fileName.IsEmpty()) {
        // Loading can open the editor and run events that delete this component; the watch guards
        // the access to the dialog afterwards.
        const CLifeToken::CWatch alive = m_life.Watch();
        if (LoadPlugin(fileName) == CVstPluginHost::kLoaded) {
            if (alive && m_editorDlg)
                m_editorDlg->Hide();
            return;
        }
        m_label = fileName;
        m_bLoadFailed = true;
        CVstLoadReport::Add(FailureText());
    }
    // Without a plug-in, untyped connectors are added up to the saved counts, so that the recorded
    // connector indexes exist.
    for (int k = m_inputs.GetSize(); k < inputs; ++k)
        AddInputConnector(CT_TEMPLATE);
    for (int k = m_outputs.GetSize(); k < outputs; ++k)
        AddOutputConnector(CT_TEMPLATE);
}

void CInstVstPlugin::SaveBinData(CArchive& ar)
{
    if (m_pHost) {
        void* data = nullptr;
        const VstIntPtr size = m_pHost->Dispatch(effGetChunk, 0, 0, &data, 0.0f);
        // The size is stored as an int, so a larger or missing chunk is written as size 0 with no
        // bytes.
        if (size > 0 && size <= 0x7FFFFFFF && data) {
            ar << int(size);
            ar.Write(data, UINT(size));
        } else {
            ar << int(0);
        }
    } else {
        // A plug-in missing here keeps the state its record brought.
        ar << int(m_pendingChunk.size());
        if (!m_pendingChunk.empty())
            ar.Write(m_pendingChunk.data(), UINT(m_pendingChunk.size()));
    }
    ar << m_fileName;
    // The counts take one byte each: 300 is stored as 255, not wrapped to 44.
    ar << BYTE(std::min(m_inputs.GetSize(), 255)) << BYTE(std::min(m_outputs.GetSize(), 255));
}

// ----- mouse and editor -----

CString CInstVstPlugin::FailureText() const
{
    if (m_loadFailure == CVstPluginHost::kFailNone)
        return CString();
    CString text = FormatString("Failed to load the VST plugin:\n %s\n\n%s", PluginPath(m_fileName).c_str(),
                                m_loadError.c_str());
    // Only a library that is not there is helped by a copy; a name with a path is looked for
    // there alone.
    if (m_loadFailure == CVstPluginHost::kFailNoFile && m_fileName.Find('/') < 0)
        text += FormatString(" VST plugins are looked for in the \"Plugins Folder\" of the settings, %s."
                             "\n\nCopy %s to the VST folder and restart ZV.",
                             GetAppSettings().m_pluginsFolder.c_str(), m_fileName.c_str());
    return text;
}

void CInstVstPlugin::OnMouse(CMouseMsg* msg)
{
    if (!msg || msg->m_kind != kMouseLeftDown)
        return;
    if (m_bLoadFailed) {
        if (m_pHost)
            m_bLoadFailed = false;
        else
            ShowMessageBox(FailureText());
        return;
    }
    if (m_pHost) {
        OpenEditor();
        return;
    }
    std::unique_ptr<CPluginSelectDialog> dialog = MakePluginSelectDialog();
    if (!dialog)
        return;
    // The dialog's event loop may delete this component. The dialog is a local, so its result can
    // still be read, but alive is tested before LoadPlugin touches a member.
    const CLifeToken::CWatch alive = m_life.Watch();
    if (dialog->DoModal() == IDOK && alive && !dialog->m_strSelected.IsEmpty())
        LoadPlugin(dialog->m_strSelected);
}

bool CInstVstPlugin::HitEditArea(float x, float y)
{
    // These are the bounds, in grid units, of the panel that DrawSnapped fills: a panel 10 wide is
    // hit from 2 to 12, edges included.
    return x >= 2.0f && x <= m_panelWidth + 2.0f && y >= 2.0f && y <= m_panelHeight + 2.0f;
}

bool CInstVstPlugin::OpenEditor()
{
    // Returns false only when the component was deleted during the call; having no host, no
    // running GUI or no editor counts as true.
    if (!m_pHost || !gui::App::IsStarted())
        return true;
    // Polling starts even for a plug-in without an editor, since its MIDI and display notices are
    // delivered the same way.
    m_notice.StartPolling(kNoticePollMs);
    if (!(m_pHost->GetEffect()->flags & effFlagsHasEditor))
        return true;
    // Creation is tried once; if it fails, the dialog object stays and later calls stop at the
    // flag.
    if (!m_editorDlg) {
        m_editorDlg = std::make_unique<CDlgVstGui>(m_pHost.get());
        m_bEditorCreated = m_editorDlg->Create();
    }
    if (!m_bEditorCreated)
        return true;
    m_editorDlg->Show();
    const CLifeToken::CWatch alive = m_life.Watch();
    // A picture is taken only while there is none, and this call may run events.
    if (!m_editorDlg->GetPicture())
        m_editorDlg->CaptureEditor();
    if (!alive)
        return false;
    // The schematic keeps the keyboard.
    if (gui::Window* main = gui::App::GetMainWindow())
        main->SetFocus();
    const int width = m_editorDlg->GetEditorWidth();
    const int height = m_editorDlg->GetEditorHeight();
    m_panelWidth = 10.0f;
    // The panel is always 10 units wide and keeps the editor's proportions: 800 x 600 gives 600 /
    // 80 = 7.5 units. An unknown size leaves the height unchanged.
    if (width > 0 && height > 0)
        m_panelHeight = float(height) / (float(width) / 10.0f);
    return true;
}

// ----- drawing -----

void CInstVstPlugin::GetRect(int& x, int& y, int& width, int& height, float zoom)
{
    const int rows = std::max(m_inputs.GetSize(), m_outputs.GetSize());
    // The area starts one unit left of the body and is two units wider than it, leaving a unit on
    // both sides.
    x = int((float(GetGridX()) - 1.0f) * zoom);
    y = int(float(GetGridY()) * zoom);
    width = int((m_panelWidth + 6.0f) * zoom);
    height = int(std::max(float(2 * rows + 2) * zoom + 1.0f, (m_panelHeight + 3.0f) * zoom));
}

void CInstVstPlugin::Draw(gdip::Graphics* graphics, float zoom, CInstCustom*, gdip::RectF*)
{
    if (!graphics)
        return;
    const float px = float(GetGridX()) * zoom;
    const float py = float(GetGridY()) * zoom;
    DrawSnapped(graphics, int(px), int(py), zoom);
    DrawCaptionLabel(graphics, px, py, zoom);
}

void CInstVstPlugin::DrawSnapped(gdip::Graphics* graphics, int px, int py, float zoom)
{
    // The snapping below divides by the zoom.
    if (!graphics || zoom == 0.0f)
        return;
    CGdipQualityGuard quality(graphics);
    // The position drops to a whole grid unit: 37 at zoom 8 becomes 4 units, or 32 pixels.
    const float x = float(int(float(px) / zoom)) * zoom;
    const float y = float(int(float(py) / zoom)) * zoom;
    const int rows = std::max(m_inputs.GetSize(), m_outputs.GetSize());
    const float width = (m_panelWidth + 4.0f) * zoom;
    // The taller need wins: three rows ask for 9 units and a panel of 7.5 for 9.5, so the body is
    // 9.5 high.
    const float height = std::max(float(2 * rows + 3), m_panelHeight + 2.0f) * zoom;
    gdip::SolidBrush shadow{gdip::Color(kShadowColour)};
    graphics->FillRectangle(&shadow, x + kShadowOffset * zoom, y + kShadowOffset * zoom, width, height);
    gdip::SolidBrush body{gdip::Color(kVstBodyColour)};
    graphics->FillRectangle(&body, x, y, width, height);
    const gdip::RectF panel(x + 2.0f * zoom, y + 2.0f * zoom, m_panelWidth * zoom, m_panelHeight * zoom);
    gdip::Bitmap* picture = m_editorDlg ? m_editorDlg->GetPicture() : nullptr;
    if (m_pHost && picture) {
        graphics->DrawImage(picture, panel);
    } else {
        // The label (the plug-in's name while it shows no editor), cut between letters and
        // ended with "..." until it fits: one letter fewer each time, from three fewer on.
        const CString whole = m_pHost ? m_pHost->GetName() : m_label;
        const float size = kTextSize * zoom;
        // The full text is measured first. With three letters or fewer the loop starts below zero
        // and the text is drawn whole.
        CString text = whole;
        for (int kept = LetterCount(whole) - 4;
             kept >= 0 && GdipMeasureText(graphics, text, kFont, size, 0, 10000.0f).Width > panel.Width; --kept)
            text = LeftLetters(whole, kept) + "...";
        GdipDrawText(graphics, text, kFont, size, 0xFFFFFFFF, gdip::StringAlignmentNear, gdip::StringAlignmentNear,
                     &panel, 0, true);
    }
    // DrawPins takes its position in grid units, so the snapped pixels are divided back.
    DrawPins(graphics, zoom, x / zoom, y / zoom);
    gdip::SolidBrush strip{gdip::Color(0xFFFFFFFF)};
    graphics->FillRectangle(&strip, x, y, width, 1.5f * zoom);
    const gdip::RectF title(x, y, width, 1.5f * zoom);
    GdipDrawText(graphics, "VST Plugin", kFont, kTextSize * zoom, 0xFF000000, gdip::StringAlignmentCenter,
                 gdip::StringAlignmentCenter, &title, 0, true);
}
