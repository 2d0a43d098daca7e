/*
 * Turns a source text into a code unit and shapes the component after what that unit declares. The
 * text goes from m_source through TranslateSource and Compile into m_pCodeUnit, and
 * UpdateConnectors then matches the connectors to its declarations; output 0 is fixed, so declared
 * output k stands at index k + 1. For a stream, R2L_AllocateOffsets must run first, since
 * R2L_InitData and R2L_InitLane use the places it hands out. In mode 3 the unit receives triggers
 * and MIDI events, which are moved to the GUI thread. Remembered call ids stop a request that
 * comes round again.
 */
#include "components/stream/code/InstCode.h"

#include <algorithm>
#include <climits>
#include <cstdint>

#include "code/CodeUnit.h"
#include "code/CpuFeatures.h"
#include "code/LanguageRunner.h"
#include "components/shared/ParentView.h"
#include "engine/AppSettings.h"
#include "engine/EngineLock.h"
#include "engine/CompileInstList.h"
#include "engine/SoundProcess.h"
#include "engine/Synth.h"
#include "gui_base/EditNotify.h"
#include "gui_base/GdipHelpers.h"
#include "gui_base/MouseMsg.h"
#include "gui_base/SchematicWndFace.h"
#include "model/links/ConnIn.h"
#include "model/links/ConnOut.h"
#include "model/module/InstModule.h"
#include "model/factory/TypeIds.h"
#include "platform/Archive.h"
#include "platform/Exceptions.h"
#include "platform/Threads.h"
#include "platform/graphics/Brush.h"
#include "platform/graphics/Graphics.h"
#include "symbols/ConnType.h"

namespace {

const gdip::ARGB kShadowColour = 0x80808080;
const gdip::ARGB kFieldColour = 0xFFFFFFFF;
const gdip::ARGB kCaptionColour = 0x80FFFFFF;
// Size of one output's cell: a 4-byte value per lane, which R2L_InitLane reaches with 4 * lane.
const int kCellBytes = 16;

// The text area's bounds in squares: never below one; never so wide or high that an output's
// one-byte offset would wrap (a damaged record must not scatter the connectors).
const float kMinSize = 1.0f;
// Outputs stand at the width plus 2, so the largest offset is 252 and fits in a byte.
const float kMaxSize = 250.0f;

float ClampSize(float size)
{
    if (!(size >= kMinSize))  // a NaN from a damaged record too
        return kMinSize;
    return std::min(size, kMaxSize);
}

// Adds in 64 bits and stops at INT_MAX, because a wrapped cursor would hand out negative offsets.
// A variable placed at INT_MAX then fails HasPlace and is left out of the initialisation.
void Advance(int* cursor, int bytes)
{
    const int64_t next = int64_t(*cursor) + bytes;
    *cursor = next > INT_MAX ? INT_MAX : int(next);
}

}  // namespace

CInstCode::CInstCode(CSynth* engine, CInstCustom* parent, const CSymbol* symbol, BYTE x, BYTE y)
    : CInstDynBase2(engine, parent, symbol, x, y), m_editWnd(this), m_preview(this)
{
    m_processPass = -1;
    // Output 0 is fixed: where the symbol draws no pin for it (or there is no symbol), it is
    // made here, of the type its mode answers (Code for the assembler ids, else String).
    if (m_outputs.GetSize() == 0) {
        const int id = GetTypeId();
        const int type = id == TypeId::Code || id == TypeId::CodeEditEvents ? CT_STRING : CT_CODE;
        auto* out = new CConnOut(this, BYTE(int(m_editWidth + 2.0f)), 1);
        out->SetType(type);
        out->SetIndex(0);
        m_outputs.Add(out);
    }
}

// The pooled connectors are in neither m_inputs nor m_outputs, so they have to be deleted here.
CInstCode::~CInstCode()
{
    for (CConnIn* in : m_spareInputs)
        delete in;
    for (CConnOut* out : m_spareOutputs)
        delete out;
}

void CInstCode::SetMode(int mode)
{
    m_mode = mode;
}

DWORD CInstCode::ModeColour(int mode)
{
    switch (mode) {
    case 2: return 0xFF000060;
    case 3: return 0xFF600000;
    default: return 0xFF006000;
    }
}

// ----- source and compile -----

void CInstCode::FireOutput0()
{
    // Each trigger has a new call id, so a receiver that remembers the last id still takes the
    // second of two triggers from one change of source.
    if (!GetTopLevel())
        return;
    if (CConnOut* out = GetOutput(0))
        out->SendTrigger(NewCallId());
}

// In mode 3 m_codeText is left alone, as Compile hands m_source to the unit directly. In mode 2
// the trigger goes out before the compile: a listener that asks at once gets the new text but
// still the former unit.
void CInstCode::TranslateSource()
{
    if (m_mode == 0) {
        m_codeText = m_source;
    } else if (m_mode == 2) {
        m_codeText = RunEasyCode(m_source);
        FireOutput0();
    }
}

void CInstCode::CompileKeepingRunningUnit()
{
    // Event code of this component may be running further up the stack (a send that came
    // back here): its unit must outlive the run, so it waits until the last run ends.
    if (m_eventRuns > 0 && m_pCodeUnit && GetTopLevel()) {
        // m_retiredUnits takes over ownership, and the cleared pointer keeps CompileCode away from
        // the running unit. DeliverTrigger and DeliverMidi empty the list when m_eventRuns is back
        // at 0.
        m_retiredUnits.emplace_back(m_pCodeUnit);
        m_pCodeUnit = nullptr;
    }
    CompileCode();
}

void CInstCode::Compile()
{
    CompileKeepingRunningUnit();
    // The text is set and split before RunEventGlobal, which works on the unit's common text. It
    // runs after each compile because the unit may be a new one.
    if (m_mode == 3 && m_pCodeUnit) {
        m_pCodeUnit->SetSourceText(m_source);
        RunCodeSplitter(m_pCodeUnit);
        RunEventGlobal(m_pCodeUnit->GetCommonText(), m_pCodeUnit);
    }
    FireOutput0();
}

void CInstCode::SetSource(const CString& text)
{
    m_source = text;
    TranslateSource();
    // The comparisons avoid writing a text back into a window that already shows it.
    if (m_editWnd.GetText() != text)
        m_editWnd.SetText(text);
    if (m_preview.GetText() != text)
        m_preview.SetText(text);
    Compile();
    m_editWnd.UpdateColouring();
    m_preview.UpdateColouring();
    FireOutput0();
    // The flag marks a unit taken from a record. Cleared, it makes the next Evaluate compile the
    // text.
    m_precompiled = 0;
    // Comes after Compile, because the connectors are taken from the declarations of the new unit.
    UpdateConnectors(false);
}

// The counterpart of SetSource for typed text: the edit window is the origin here, so nothing is
// written back to it. The preview gets the text when DrawSnapped next finds it different.
void CInstCode::UpdateSource()
{
    m_source = m_editWnd.GetText();
    TranslateSource();
    Compile();
    m_editWnd.UpdateColouring();
    m_preview.UpdateColouring();
    m_precompiled = 0;
    if (CSynth* engine = GetTopLevel()) {
        FireOutput0();
        if (GetAppSettings().m_compileAsYouType)
            engine->Recompile(true, false, true);
    }
    UpdateConnectors(false);
}

// The first text of the array is used; with a null or empty array the source stays as it is. The
// relink follows SetSource, so it meets the new unit and connectors.
void CInstCode::SetTextFromArray(const CStringArray* texts)
{
    if (!texts || texts->GetSize() == 0)
        return;
    SetSource((*texts)[0]);
    L2R_RelinkInLinksChanged(NewCallId(), 0);
}

void CInstCode::Evaluate()
{
    // Every declared input of a fixed type asks its sources for that type, under one call id
    // (the guard would let only the first of them through if each went by L2R_InOutTypeChanged).
    m_processPass = NewCallId();
    const int n = m_pCodeUnit ? m_pCodeUnit->GetInputCount() : 0;
    for (int i = 0; i < n && i < m_inputs.GetSize(); ++i) {
        // Stream inputs are left out: their type is settled with the linked components through
        // SetStreamTypes.
        if (DeclaredInputType(i) != kStreamType)
            m_inputs[i]->R2L_SetInOutType(NewCallId(), m_inputs[i]->GetTypeId());
    }
    // A unit read from a record is used as stored, unless LoadBinData or a change of source has
    // cleared the flag.
    if (!m_precompiled)
        Compile();
}

// ----- record -----

void CInstCode::LoadBinData(CArchive& ar, int version)
{
    // Fields are read in the order SaveBinData writes them, and older records lack some: the unit
    // comes with version 25, size and counts with 7, the code text with 71 and the processor byte
    // with 73.
    bool unitRead = false;
    if (version >= 25) {
        BYTE hasUnit = 0;
        ar >> hasUnit;
        if (hasUnit == 1) {
            DeleteUnit();
            m_pCodeUnit = new CCodeUnit(this, 0, 0, 0, 0);
            m_pCodeUnit->Load(ar, version);
            m_precompiled = 1;
            unitRead = true;
        } else if (hasUnit != 0) {
            throw CArchiveException(CArchiveException::badSchema, "Code record: damaged unit byte");
        }
    }
    ar >> m_source;
    // A record of version 26 with a unit keeps it; one of version 25, or one without a unit, has
    // its text compiled.
    const bool compileAgain = !unitRead || version == 25;
    if (m_mode == 0) {
        m_codeText = m_source;
    } else if (m_mode == 2 && compileAgain) {
        m_codeText = RunEasyCode(m_source);
        FireOutput0();
    }
    if (compileAgain) {
        // A unit stored at version 25 is of an older code model: its text is compiled anew.
        m_precompiled = 0;
        Compile();
    }
    m_editWnd.SetText(m_source);
    if (version >= 7) {
        float width = 0.0f, height = 0.0f;
        BYTE inputs = 0, outputs = 0;
        ar >> width >> height >> inputs >> outputs;
        // SetEditWidth expects the outer size and takes 4 and 2 off again: a stored width of 20
        // goes in as 24 and comes out as 20.
        SetEditWidth(width + 4.0f, height + 2.0f);
        // Placeholders first, so that the links stored after the component find their
        // connectors; the declarations then retype what they serve.
        while (m_inputs.GetSize() < int(inputs))
            AddCodeInput(kPlaceholderType);
        // The stored count leaves out output 0, hence the 1.
        while (m_outputs.GetSize() < int(outputs) + 1)
            AddCodeOutput(kPlaceholderType);
        // The saved links are not attached yet, so connectors that need to stay would look
        // unlinked; keep prevents them from being pooled.
        UpdateConnectors(true);
    }
    if (version >= 71)
        ar >> m_codeText;
    if (version >= 73) {
        BYTE savedWithSse2 = 0;
        ar >> savedWithSse2;
        if (savedWithSse2 == 1 && !g_hasSse2 && m_mode == 2) {
            // The stored machine code may use what this processor lacks: the text is made
            // again for this machine and compiled at the next Evaluate.
            m_codeText = RunEasyCode(m_source);
            FireOutput0();
            m_precompiled = 0;
        }
    }
}

void CInstCode::SaveBinData(CArchive& ar)
{
    const int inputs = m_inputs.GetSize();
    // Output 0 is not counted, as the constructor sees to it. With no outputs this is -1, which is
    // stored as 0.
    const int outputs = m_outputs.GetSize() - 1;
    // The counts are stored in one byte each: a component never carries more (declarations
    // and records stop at 255), and a record that could not be read back is refused whole.
    if (inputs > 255 || outputs > 255)
        throw CArchiveException(CArchiveException::badCount, "Code record: more than 255 connectors");
    // Writing starts after the count check, so a refused record leaves no bytes of its own in the
    // archive.
    if (m_pCodeUnit) {
        ar << BYTE(1);
        m_pCodeUnit->Save(ar);
    } else {
        ar << BYTE(0);
    }
    ar << m_source << m_editWidth << m_editHeight << BYTE(inputs) << BYTE(outputs < 0 ? 0 : outputs) << m_codeText
       << BYTE(g_hasSse2 ? 1 : 0);
}

// ----- connectors -----

int CInstCode::DeclaredInputType(int i) const
{
    // 0 means that the unit declares nothing at this index, as for a placeholder.
    if (!m_pCodeUnit || i < 0 || i >= m_pCodeUnit->GetInputCount())
        return 0;
    return m_pCodeUnit->GetInputType(i);
}

int CInstCode::DeclaredOutputType(int k) const
{
    // k counts declarations, not connectors: callers pass the connector index less 1, and the -1
    // that results for output 0 gives 0.
    if (!m_pCodeUnit || k < 0 || k >= m_pCodeUnit->GetOutputCount())
        return 0;
    return m_pCodeUnit->GetOutputType(k);
}

// Layout and initialisation use this to tell variables that live in a source's cell from those
// that need a place here.
bool CInstCode::IsDeclaredInputName(const CString& name) const
{
    if (!m_pCodeUnit)
        return false;
    for (int i = 0; i < m_pCodeUnit->GetInputCount(); ++i) {
        if (m_pCodeUnit->GetInputName(i) == name)
            return true;
    }
    return false;
}

bool CInstCode::IsDeclaredOutputName(const CString& name) const
{
    if (!m_pCodeUnit)
        return false;
    for (int k = 0; k < m_pCodeUnit->GetOutputCount(); ++k) {
        if (m_pCodeUnit->GetOutputName(k) == name)
            return true;
    }
    return false;
}

CConnIn* CInstCode::GetSpareInput(int j) const
{
    return j >= 0 && j < int(m_spareInputs.size()) ? m_spareInputs[size_t(j)] : nullptr;
}

CConnOut* CInstCode::GetSpareOutput(int j) const
{
    return j >= 0 && j < int(m_spareOutputs.size()) ? m_spareOutputs[size_t(j)] : nullptr;
}

void CInstCode::AddCodeInput(int type)
{
    const int i = m_inputs.GetSize();
    CConnIn* in = nullptr;
    if (!m_spareInputs.empty()) {
        in = m_spareInputs.front();
        // Taken from the front, where UpdateConnectors put the latest one. If inputs 3 and then 2
        // were pooled, the list is 2, 3, and both return to their former positions.
        m_spareInputs.erase(m_spareInputs.begin());
    } else {
        in = new CConnIn(this, 0, short(2 * i + 3));
    }
    // Input i stands at row 2 * i + 3 and output k at 2 * k + 1, so input 0 and output 1, the
    // first declared ones, share row 3.
    in->SetOffset(0, short(2 * i + 3));
    in->SetType(type);
    in->SetIndex(BYTE(i));
    m_inputs.Add(in);
}

void CInstCode::AddCodeOutput(int type)
{
    const int k = m_outputs.GetSize();
    CConnOut* out = nullptr;
    if (!m_spareOutputs.empty()) {
        out = m_spareOutputs.front();
        m_spareOutputs.erase(m_spareOutputs.begin());
    } else {
        out = new CConnOut(this, BYTE(int(m_editWidth + 2.0f)), BYTE(2 * k + 1));
    }
    // A pooled connector may come from another position or an earlier width, so its offset is set
    // again.
    out->SetOffset(BYTE(int(m_editWidth + 2.0f)), BYTE(2 * k + 1));
    out->SetType(type);
    out->SetIndex(BYTE(k));
    m_outputs.Add(out);
}

// Adds missing connectors, pools surplus ones unless keep is set, then gives the declared ones
// their type, label and index. Links stay valid because the connector objects are reused and not
// made anew.
void CInstCode::UpdateConnectors(bool keep)
{
    const int n = m_pCodeUnit ? m_pCodeUnit->GetInputCount() : 0;
    const int m = m_pCodeUnit ? m_pCodeUnit->GetOutputCount() : 0;
    bool changed = false;

    // Inputs: add what is missing; take off the surplus from the end down to the last one
    // that links still hang on, which stays as a placeholder with every surplus before it.
    while (m_inputs.GetSize() < n) {
        AddCodeInput(DeclaredInputType(m_inputs.GetSize()));
        changed = true;
    }
    if (!keep) {
        while (m_inputs.GetSize() > n) {
            CConnIn* last = m_inputs[m_inputs.GetSize() - 1];
            if (last->GetLinkCount() != 0)
                break;
            // With two declarations, five inputs and a link on input 3, input 4 goes to the pool
            // while 2 and 3 stay as placeholders, so the linked one keeps its index.
            m_inputs.RemoveAt(m_inputs.GetSize() - 1);
            m_spareInputs.insert(m_spareInputs.begin(), last);
            changed = true;
        }
        for (int i = n; i < m_inputs.GetSize(); ++i) {
            if (m_inputs[i]->GetTypeId() != kPlaceholderType) {
                m_inputs[i]->SetType(kPlaceholderType);
                changed = true;
            }
        }
    }
    for (int i = 0; i < n; ++i) {
        CConnIn* in = m_inputs[i];
        int type = m_pCodeUnit->GetInputType(i);
        if (type == kStreamType)
            type = m_streamType;
        const CString& name = m_pCodeUnit->GetInputName(i);
        // The flag merely decides on the refresh at the end; the values are set in either case.
        if (in->GetTypeId() != type || in->GetLabel() != name)
            changed = true;
        in->SetType(type);
        in->SetLabel(name);
        in->SetIndex(BYTE(i));
        // A new call id for each input, so that a source feeding several of them does not drop the
        // later requests as repeats.
        in->R2L_SetInOutType(NewCallId(), type);
    }

    // Outputs: the same from output 1 on.
    while (m_outputs.GetSize() - 1 < m) {
        AddCodeOutput(DeclaredOutputType(m_outputs.GetSize() - 1));
        changed = true;
    }
    if (!keep) {
        while (m_outputs.GetSize() - 1 > m) {
            CConnOut* last = m_outputs[m_outputs.GetSize() - 1];
            if (last->GetLinkCount() != 0)
                break;
            m_outputs.RemoveAt(m_outputs.GetSize() - 1);
            m_spareOutputs.insert(m_spareOutputs.begin(), last);
            changed = true;
        }
        // Declared outputs fill 1 to m, so placeholders start at m + 1.
        for (int k = m + 1; k < m_outputs.GetSize(); ++k) {
            if (m_outputs[k]->GetTypeId() != kPlaceholderType) {
                m_outputs[k]->SetType(kPlaceholderType);
                changed = true;
            }
        }
    }
    for (int k = 1; k <= m; ++k) {
        CConnOut* out = m_outputs[k];
        int type = m_pCodeUnit->GetOutputType(k - 1);
        if (type == kStreamType)
            type = m_streamType;
        const CString& name = m_pCodeUnit->GetOutputName(k - 1);
        if (out->GetTypeId() != type || out->GetLabel() != name)
            changed = true;
        out->SetType(type);
        out->SetLabel(name);
        out->SetIndex(BYTE(k));
    }

    // Repeats the common type for the stream connectors, so that inputs just added also ask their
    // sources for it.
    SetStreamTypes(m_streamType, NewCallId());

    CSynth* engine = GetTopLevel();
    // A refresh is asked for if something changed and the component's parent is the engine's
    // current module.
    if (changed && engine && m_pParent && m_pParent == engine->m_pCurrentModule)
        engine->RefreshComponent(this, 0, true);
}

// Stream inputs and outputs share one type, so they change together. A callId of -1 sets the types
// without asking the sources; otherwise the caller's id travels on, which lets a loop of links end
// at a component that has seen it.
void CInstCode::SetStreamTypes(int type, int callId)
{
    for (int i = 0; i < m_inputs.GetSize(); ++i) {
        if (DeclaredInputType(i) != kStreamType)
            continue;
        m_inputs[i]->SetType(type);
        if (callId != -1)
            m_inputs[i]->R2L_SetInOutType(callId, type);
    }
    for (int k = 1; k < m_outputs.GetSize(); ++k) {
        if (DeclaredOutputType(k - 1) == kStreamType)
            m_outputs[k]->SetType(type);
    }
    m_streamType = type;
}

bool CInstCode::IsOutputStream(short k)
{
    return k >= 1 && DeclaredOutputType(k - 1) == kStreamType;
}

void CInstCode::R2L_SetInOutType(int callId, int type, short i)
{
    if (callId == m_processPass)
        return;
    // Recorded before SetStreamTypes sends the request upstream, because a loop can bring the same
    // id back while that call is still running.
    m_processPass = callId;
    if (IsOutputStream(i))
        SetStreamTypes(type, callId);
}

void CInstCode::L2R_InOutTypeChanged(int callId, short i)
{
    // An input of fixed type does not adapt: it answers by asking its source for its own type
    // again. Stream inputs are left to the base class.
    if (m_pCodeUnit && i >= 0 && i < m_pCodeUnit->GetInputCount() && DeclaredInputType(i) != kStreamType) {
        if (callId == m_processPass)
            return;
        m_processPass = callId;
        if (CConnIn* in = GetInput(i))
            in->R2L_SetInOutType(NewCallId(), in->GetTypeId());
        return;
    }
    CInstDynBase2::L2R_InOutTypeChanged(callId, i);
}

void CInstCode::OutputLinksChanged(short k)
{
    if (!IsOutputStream(k))
        return;
    const int callId = NewCallId();
    // The type agreed with the former links may no longer hold, so the streams go back to
    // kStreamType before the linked inputs are told. A fixed input of this class answers such a
    // notice by requesting its own type.
    SetStreamTypes(kStreamType, callId);
    if (CConnOut* out = GetOutput(k))
        out->L2R_InOutTypeChanged(callId);
}

void CInstCode::InputLinksChanged(short i)
{
    const int count = m_inputs.GetSize();
    if (i >= count) {
        // A link came back to a connector resting in the pool (it keeps its old index): the
        // connectors up to it come back as placeholders, in order.
        const int j = i - count;
        // With 2 inputs, a notice for index 4 means pool entry 2. Entries 0 to 2 come back as
        // inputs 2, 3 and 4, so the linked connector regains its index.
        CConnIn* spare = GetSpareInput(j);
        if (spare && spare->GetLinkCount() != 0) {
            for (int t = 0; t <= j; ++t)
                AddCodeInput(kPlaceholderType);
        }
    }
    UpdateConnectors(false);
}

// ----- data binding -----

void CInstCode::R2L_AllocateOffsets(int callId, int* cursor, short)
{
    CHECK_ENGINE_LOCK_HELD();
    // The component can be reached through several outputs in one pass; a second layout would move
    // cells whose offsets have already been given out.
    if (!cursor || callId == m_allocPass)
        return;
    m_allocPass = callId;
    m_outOffsets.RemoveAll();
    const int m = m_pCodeUnit ? m_pCodeUnit->GetOutputCount() : 0;
    // Outputs get their cells before the inputs are asked, so a loop that leads back here finds
    // the offsets ready. From a cursor of 4160, two outputs get 4160 and 4176 and the cursor moves
    // to 4192.
    for (int k = 0; k < m; ++k) {
        m_pCodeUnit->PatchVar(m_pCodeUnit->GetOutputName(k), *cursor);
        m_outOffsets.Add(*cursor);
        Advance(cursor, kCellBytes);
    }
    for (int i = 0; i < m_inputs.GetSize(); ++i)
        m_inputs[i]->R2L_AllocateOffsets(callId, cursor);
    if (m_pCodeUnit) {
        for (int v = 0; v < m_pCodeUnit->GetVarCount(); ++v) {
            CVar* var = m_pCodeUnit->GetVar(v);
            const CString& name = var->GetName();
            if (IsDeclaredInputName(name) || IsDeclaredOutputName(name))
                continue;
            // PatchVar goes by name and so reaches the variable that FindVar gives. Another
            // variable of the same name has its offset set directly, or both would share a place.
            if (m_pCodeUnit->FindVar(name) == var)
                m_pCodeUnit->PatchVar(name, *cursor);
            else
                var->SetDataOffset(*cursor);
            Advance(cursor, var->GetSize());
        }
    }
    const int n = m_pCodeUnit ? m_pCodeUnit->GetInputCount() : 0;
    for (int i = 0; i < m_inputs.GetSize(); ++i) {
        // An input has no cell of its own: its variable is pointed at the source's cell. This has
        // to follow the inputs' allocation, which is where the sources get their offsets.
        const int offset = m_inputs[i]->R2L_GetOffset();
        if (m_pCodeUnit && i < n)
            m_pCodeUnit->PatchVar(m_pCodeUnit->GetInputName(i), offset);
    }
    m_layoutEnd = *cursor;
}

int CInstCode::R2L_GetOffset(short k)
{
    // Output 0 carries no stream and has no cell; it answers 0, as does an index beyond the
    // declarations.
    if (k >= 1 && k <= m_outOffsets.GetSize())
        return m_outOffsets[k - 1];
    return 0;
}

// Whether a variable has a place of the current layout (inputs keep their sources' cells).
static bool HasPlace(const CVar* var, int64_t blockBytes)
{
    // In 64 bits, so an offset near INT_MAX plus the size cannot wrap. In a block of 8192 bytes a
    // variable of 16 bytes fits at 8176 but not at 8180.
    const int64_t offset = var->GetDataOffset();
    return offset >= CSoundProcess::kFirstDataOffset && offset + var->GetSize() <= blockBytes;
}

void CInstCode::R2L_InitData(int callId, CCompileInstList* record, short)
{
    CHECK_ENGINE_LOCK_HELD();
    if (callId == m_initDataPass)
        return;
    m_initDataPass = callId;
    for (int i = 0; i < m_inputs.GetSize(); ++i)
        m_inputs[i]->R2L_InitData(callId, record);
    if (!m_pCodeUnit || !record)
        return;
    for (int v = 0; v < m_pCodeUnit->GetVarCount(); ++v) {
        CVar* var = m_pCodeUnit->GetVar(v);
        // Input variables are skipped because their cells belong to the sources. No block is at
        // hand here, so INT_MAX stands in for its size and mainly rules out places where the
        // cursor had stopped.
        if (!IsDeclaredInputName(var->GetName()) && HasPlace(var, INT_MAX))
            record->m_vars.Add(var);
    }
}

void CInstCode::R2L_InitLane(int callId, CSoundProcess* process, int lane, short i)
{
    CHECK_ENGINE_LOCK_HELD();
    // The lane is part of the test because a caller may use one call id for all lanes, as
    // CInstRunOnce::RunAnalysis does; the id alone would let just the first through.
    if (callId == m_initLanePass && lane == m_initLane)
        return;
    m_initLanePass = callId;
    m_initLane = lane;
    for (int k = 0; k < m_inputs.GetSize(); ++k)
        m_inputs[k]->R2L_InitLane(callId, process, lane);
    if (process && process->GetData() && m_pCodeUnit && lane >= 0 && lane < CSoundProcess::kLaneCount) {
        for (int v = 0; v < m_pCodeUnit->GetVarCount(); ++v) {
            const CVar* var = m_pCodeUnit->GetVar(v);
            // Tested against the real block, which may be smaller than the latest layout; InitData
            // would otherwise write past its end.
            if (IsDeclaredInputName(var->GetName()) || !HasPlace(var, process->GetDataSize()))
                continue;
            // For a variable at 4160, lane 2 starts at 4168.
            var->InitData(process->GetData() + var->GetDataOffset() + 4 * lane);
        }
    }
    OnLaneInit(callId, process, lane, i);
}

// ----- values and events -----

CCodeUnit* CInstCode::R2L_GetCode(int, short)
{
    return m_pCodeUnit;
}

CString CInstCode::R2L_GetString(int, short, CInstCustom*)
{
    // Without a unit the answer is empty, even if m_codeText holds a text.
    if (!m_pCodeUnit)
        return CString();
    return m_mode == 3 ? m_pCodeUnit->DumpSections() : m_codeText;
}

float CInstCode::R2L_GetFloat(int, short k)
{
    CConnOut* out = GetOutput(k);
    if (!m_pCodeUnit || !out)
        return 0.0f;
    // Looked up by label, which UpdateConnectors sets to the declared name; a renamed variable is
    // therefore found after the connectors are updated.
    return m_pCodeUnit->GetNamedValue(out->GetLabel());
}

void CInstCode::L2R_TriggerId(int, short i)
{
    if (m_mode != 3)
        return;
    if (IsGuiThread()) {
        DeliverTrigger(i);
        return;
    }
    // The component may be deleted before the posted call runs, so its members are touched only if
    // the watch still reports it alive.
    PostToGui([this, alive = m_life.Watch(), i] {
        if (alive)
            DeliverTrigger(i);
    });
}

void CInstCode::L2R_MidiEvent(int, int status, int channel, int data1, int data2, short i)
{
    if (m_mode != 3)
        return;
    if (IsGuiThread()) {
        DeliverMidi(status, channel, data1, data2, i);
        return;
    }
    // The event's values are captured by copy, as the caller has returned by the time this runs.
    PostToGui([this, alive = m_life.Watch(), status, channel, data1, data2, i] {
        if (alive)
            DeliverMidi(status, channel, data1, data2, i);
    });
}

void CInstCode::DeliverTrigger(short i)
{
    CConnIn* in = GetInput(i);
    if (!m_pCodeUnit || !in)
        return;
    // Event code can cause a compile that replaces m_pCodeUnit, so the run holds on to the unit it
    // started with.
    CCodeUnit* unit = m_pCodeUnit;
    ++m_eventRuns;
    unit->RunTrigger(in->GetLabel());
    // Runs can nest: a trigger whose code sends back here raises the count to 2. A unit retired by
    // the inner run survives its end, at 1, and is freed when the outer run brings the count to 0.
    if (--m_eventRuns == 0)
        m_retiredUnits.clear();
}

void CInstCode::DeliverMidi(int status, int channel, int data1, int data2, short i)
{
    CConnIn* in = GetInput(i);
    if (!m_pCodeUnit || !in)
        return;
    CCodeUnit* unit = m_pCodeUnit;
    ++m_eventRuns;
    unit->RunMidiEvent(in->GetLabel(), status, channel, data1, data2);
    // The count is shared with DeliverTrigger, so a MIDI event handled inside a trigger does not
    // free the trigger's unit.
    if (--m_eventRuns == 0)
        m_retiredUnits.clear();
}

// ----- editing -----

void CInstCode::NotifyEditor(const CString& oldText, const CString& newText, bool tab, bool click)
{
    CSynth* engine = GetTopLevel();
    CEditNotify::Send(engine ? engine->m_pSchematicWnd : nullptr, &m_editWnd, kEditNotifyEditor, this, oldText,
                      newText, tab, click);
}

void CInstCode::OnEditEnd(const CString& oldText, const CString& newText, bool tab, bool click)
{
    NotifyEditor(oldText, newText, tab, click);
}

float CInstCode::GetEditorZoom()
{
    float zoom = 1.0f, sx = 0.0f, sy = 0.0f;
    ParentModuleView(this, zoom, sx, sy);
    return zoom;
}


// Uses the same rounding as the preview in DrawSnapped, so the text area does not shift when the
// editor opens. At x 10, zoom 10, width 20 and no scroll, left is 111 and right is 310.
CRect CInstCode::EditorRect(float z, float sx, float sy) const
{
    const float x = float(m_x), y = float(m_y);
    const int left = int((x + 1.0f) * z - sx + 1.5f);
    const int top = int(y * z - sy + 1.5f);
    const int right = int(float(left) + z * m_editWidth + 0.5f - 1.0f);
    const int bottom = int(float(top) + z * m_editHeight + 0.5f - 1.0f);
    return CRect(left, top, right, bottom);
}

void CInstCode::OpenEditor()
{
    if (m_editWnd.IsWindow())
        return;
    CSynth* engine = GetTopLevel();
    CSchematicWndFace* window = engine ? engine->m_pSchematicWnd : nullptr;
    gui::Window* parent = window ? window->GetEditParent() : nullptr;
    if (!parent)
        return;
    float z = 1.0f, sx = 0.0f, sy = 0.0f;
    ParentModuleView(this, z, sx, sy);
    // Brought up to date before the window exists, so it opens with the current source.
    if (m_editWnd.GetText() != m_source)
        m_editWnd.SetText(m_source);
    // The window is created hidden and shown afterwards. If creation fails, the preview goes on
    // painting the text.
    if (!m_editWnd.Create(parent, EditorRect(z, sx, sy), WS_CHILD, kEditorWindowId))
        return;
    m_editWnd.ShowWindow(true);
    m_editWnd.SetFocus();
}

void CInstCode::OnMouse(CMouseMsg* msg)
{
    if (msg && msg->m_kind == kMouseLeftDown)
        OpenEditor();
}

// ----- geometry -----

void CInstCode::SetEditWidth(float width, float height)
{
    // Takes the outer size, the one GetRect reports in squares: 24 by 12 gives a text area of 20
    // by 10. The outputs are then moved to the new right edge.
    m_editWidth = ClampSize(width - 4.0f);
    m_editHeight = ClampSize(height - 2.0f);
    for (int k = 0; k < m_outputs.GetSize(); ++k) {
        CConnOut* out = m_outputs[k];
        out->SetOffset(BYTE(int(m_editWidth + 2.0f)), out->GetOffsetY());
        out->SetIndex(BYTE(k));
    }
}

void CInstCode::GetRect(int& x, int& y, int& width, int& height, float zoom)
{
    // Without a symbol the arguments keep the values the caller gave them.
    if (!m_pSymbol)
        return;
    x = int((float(m_x) - 1.0f) * zoom);
    y = int((float(m_y) - 1.0f) * zoom);
    width = int((m_editWidth + 4.0f) * zoom);
    height = int((m_editHeight + 2.0f) * zoom);
}

bool CInstCode::HitEditArea(float x, float y)
{
    // Coordinates are squares relative to the component, and the far edges are excluded: with a
    // width of 20, x runs from 1 to just below 21.
    return 1.0f <= x && x < m_editWidth + 1.0f && 0.0f <= y && y < m_editHeight;
}

// ----- drawing -----

void CInstCode::Draw(gdip::Graphics* graphics, float z, CInstCustom*, gdip::RectF*)
{
    // A zoom of 0 would be a divisor in DrawSnapped.
    if (!graphics || z == 0.0f)
        return;
    DrawSnapped(graphics, int(z * float(m_x)), int(z * float(m_y)), z);
    const gdip::ARGB colour = kCaptionColour;
    GdipTextLabel(graphics, &colour, m_caption, z * float(m_x), z * (float(m_y) - 1.5f), 1.1f * z,
                  int(z * (m_editWidth + 2.0f)));
}

void CInstCode::DrawSnapped(gdip::Graphics* graphics, int px, int py, float z)
{
    if (!graphics || z == 0.0f)
        return;
    // (px, py) is the component's position in pixels. The drawing's origin is one square above
    // it: the text area stands at the position, where the edit window opens.
    const float gx = float(px) / z;
    // Pixels are turned back into squares because the connectors are drawn from square
    // coordinates. With py 50 and zoom 10, gy is 4 and pinY is 5, the component's own row.
    const float gy = float(py) / z - 1.0f;
    auto X = [&](float x) { return (gx + x) * z; };
    auto Y = [&](float y) { return (gy + y) * z; };
    const float bodyWidth = m_editWidth + 2.0f, bodyHeight = m_editHeight + 0.8f;
    const float pinY = gy + 1.0f;

    gdip::SolidBrush shadow{gdip::Color(kShadowColour)};
    graphics->FillRectangle(&shadow, X(0.4f), Y(1.0f), bodyWidth * z, bodyHeight * z);
    DrawConnectorShadows(graphics, z);
    for (int k = 0; k < m_outputs.GetSize(); ++k)
        m_outputs[k]->Draw(graphics, z, gx, pinY);
    for (int i = 0; i < m_inputs.GetSize(); ++i)
        m_inputs[i]->Draw(graphics, z, gx, pinY);
    gdip::SolidBrush body{gdip::Color(ModeColour(m_mode))};
    graphics->FillRectangle(&body, X(0.0f), Y(0.6f), bodyWidth * z, bodyHeight * z);
    // Drawn a second time, as the body has just been painted over the inner parts of the
    // connectors.
    for (int k = 0; k < m_outputs.GetSize(); ++k)
        m_outputs[k]->Draw(graphics, z, gx, pinY);
    for (int i = 0; i < m_inputs.GetSize(); ++i)
        m_inputs[i]->Draw(graphics, z, gx, pinY);
    gdip::SolidBrush field{gdip::Color(kFieldColour)};
    graphics->FillRectangle(&field, X(1.0f), Y(1.0f), m_editWidth * z, m_editHeight * z);
    // The preview paints the source over the text area while no edit window is open.
    if (!m_editWnd.IsWindow()) {
        const int left = int(X(1.0f) + 1.5f);
        const int top = int(Y(1.0f) + 1.5f);
        const int right = int(float(left) + z * m_editWidth + 0.5f - 1.0f);
        const int bottom = int(float(top) + z * m_editHeight + 0.5f - 1.0f);
        // UpdateSource does not pass typed text to the preview, so it is fetched here, and just
        // when it differs.
        if (m_preview.GetText() != m_source) {
            m_preview.SetText(m_source);
        }
        m_preview.DrawPreview(*graphics, left, top, right, bottom, z);
    }
}
