/*
 * Joins one output connector to one input connector and passes calls between them: requests go to
 * m_pStart, notifications to m_pEnd, and a link without that end gives a neutral answer. The link
 * is listed in both connectors and in the parent's schematic; the detach methods take it out of
 * those lists but keep the end pointers and positions, so the matching reattach method can put it
 * back. Triggers and plain value requests pass a repeat guard that breaks loops. The record names
 * components by schematic slot, so the components must be in place before a link is loaded.
 */
#include "model/links/Link.h"

#include "model/links/ConnIn.h"
#include "model/links/ConnOut.h"
#include "model/module/InstModule.h"
#include "model/Schematic.h"
#include "platform/Archive.h"
#include "platform/Exceptions.h"
#include "platform/MessageBox.h"
#include "engine/Synth.h"
#include "gui_base/MouseMsg.h"

// ----- bend points -----

bool CLinkPoints::Append(BYTE x, BYTE y)
{
    if (GetCount() >= kMaxLinkPoints)
        return false;
    // Both bytes are pushed together, so the array length stays even and point i lies at bytes 2 *
    // i and 2 * i + 1, which the other point methods rely on.
    m_bytes.push_back(x);
    m_bytes.push_back(y);
    return true;
}

void CLinkPoints::SetAt(int i, BYTE x, BYTE y)
{
    if (!Exists(i))
        return;
    m_bytes[size_t(2 * i)] = x;
    m_bytes[size_t(2 * i + 1)] = y;
}

bool CLinkPoints::InsertAt(int i, BYTE x, BYTE y)
{
    // The new point goes in front of point i. Because point i must already exist, an empty list
    // refuses every insert and a new last point has to come through Append.
    if (!Exists(i) || GetCount() >= kMaxLinkPoints)
        return false;
    const BYTE pair[2] = {x, y};
    m_bytes.insert(m_bytes.begin() + 2 * i, pair, pair + 2);
    return true;
}

void CLinkPoints::RemoveAt(int i)
{
    if (!Exists(i))
        return;
    m_bytes.erase(m_bytes.begin() + 2 * i, m_bytes.begin() + 2 * i + 2);
}

void CLinkPoints::Offset(int dx, int dy)
{
    // Each sum is cut to one byte: 5 with dx -2 gives 3, but 250 with dx 10 wraps to 4, so the
    // caller must choose a shift that keeps every point within 0 to 255. Writing the test as k + 1
    // < size also keeps an empty array out of the loop, where size - 1 would wrap.
    for (size_t k = 0; k + 1 < m_bytes.size(); k += 2) {
        m_bytes[k] = BYTE(m_bytes[k] + dx);
        m_bytes[k + 1] = BYTE(m_bytes[k + 1] + dy);
    }
}

// ----- lifecycle -----

CLink::CLink(CInstCustom* parent)
    : m_pParentInstCustom(parent), m_pEnd(nullptr), m_pStart(nullptr), m_pPoints(nullptr),
      m_triggerRepeats(0), m_requestRepeats(0), m_lastTriggerId(-1), m_lastRequestId(-1),
      m_startPos(0), m_endPos(0), m_flags(0)
{
    // A null parent is only reported and the link is still built. ParentSchematic then answers
    // null, so such a link can neither enter nor leave a schematic.
    if (!parent)
        ShowMessageBox("CLink::CLink>pParentInstCustom==NULL");
}

// The bend points are all that is freed here. Connectors and the schematic hold plain pointers to
// the link, so it must be out of their lists before it is deleted.
CLink::~CLink()
{
    delete m_pPoints;
}

// The point array is made on first use. A null m_pPoints is a valid state that means no bend
// points, and SaveBin writes it as count 0.
CLinkPoints* CLink::EnsurePoints()
{
    if (!m_pPoints)
        m_pPoints = new CLinkPoints;
    return m_pPoints;
}

void CLink::DeletePoints()
{
    delete m_pPoints;
    m_pPoints = nullptr;
}

CSchematic* CLink::ParentSchematic() const
{
    // The IsModule test has to come before the static_cast, which does not check the type itself.
    // Callers must expect null for a missing or non-module parent.
    if (!m_pParentInstCustom || !m_pParentInstCustom->IsModule())
        return nullptr;
    return static_cast<CInstModule*>(m_pParentInstCustom)->GetSchematic();
}

int CLink::ParentRecordVersion() const
{
    // Without a parent module there is no record version to ask for, so the general file version
    // stands in.
    if (!m_pParentInstCustom || !m_pParentInstCustom->IsModule())
        return GetFileVersion();
    return static_cast<CInstModule*>(m_pParentInstCustom)->GetRecordVersion();
}

CInstCustom* CLink::SlotComponent(int slot) const
{
    CSchematic* schematic = ParentSchematic();
    return schematic ? schematic->GetComponent(slot) : nullptr;
}

void CLink::LeaveSchematic()
{
    CSchematic* schematic = ParentSchematic();
    const int position = schematic ? schematic->FindLink(this) : -1;
    // A link that is not listed leaves m_schematicPos alone. A second call, as when both sides are
    // detached in turn, therefore keeps the position found by the first.
    if (position < 0)
        return;
    m_schematicPos = position;
    schematic->RemoveLink(this);
}

void CLink::EnterSchematic()
{
    if (CSchematic* schematic = ParentSchematic())
        schematic->InsertLinkAt(this, m_schematicPos);
}

// Works for a detached link too, because detaching clears the list entries but not m_pStart and
// m_pEnd. Callers run it last, so the owners see the lists in their new state.
void CLink::NotifyEnds()
{
    if (m_pStart)
        m_pStart->NotifyLinksChanged();
    if (m_pEnd)
        m_pEnd->NotifyLinksChanged();
}

// ----- wiring -----

bool CLink::SetStartConnector(CConnOut* out)
{
    // The old connector is left before the new one is tried. If the new list is full the answer is
    // false and the link has no start at all; it does not fall back to the old one. Setting the
    // same connector again moves the link to the end of its list.
    if (m_pStart)
        m_pStart->RemoveLink(this);
    m_pStart = nullptr;
    if (out && !out->AddLink(this, true, false))
        return false;
    m_pStart = out;
    return true;
}

bool CLink::SetEndConnector(CConnIn* in)
{
    if (m_pEnd)
        m_pEnd->RemoveLink(this);
    // Cleared before AddLink so that a refused link never points at an input that does not list
    // it.
    m_pEnd = nullptr;
    if (in && !in->AddLink(this, true, false))
        return false;
    m_pEnd = in;
    return true;
}

void CLink::RemoveEverywhere(int)
{
    // The flag matters because m_pStart stays set after a detach, when the output no longer lists
    // the link. The input's list is not touched here, so the caller must deal with that entry
    // itself.
    if (m_pStart && !(m_flags & kDetachedOutput))
        m_pStart->RemoveLink(this);
    if (m_pParentInstCustom)
        LeaveSchematic();
    else
        ShowMessageBox("CLink::RemoveEverywhere>m_pParentInstCustom==NULL");
    // Must stay the last statement: no member may be used after it, and the caller's pointer is
    // dead on return.
    delete this;
}

void CLink::RemoveAtInput(int)
{
    // The mirror of RemoveEverywhere: the input's list is cleaned and the output's entry is left
    // to the caller, which suits an output that is going through its own links.
    if (m_pEnd && !(m_flags & kDetachedInput))
        m_pEnd->RemoveLink(this);
    LeaveSchematic();
    delete this;
}

void CLink::Detach(bool notify)
{
    // Only the list entries go. m_pStart, m_pEnd and the stored positions remain, and Reattach
    // needs them to find the connectors and the old places in their lists.
    if (m_pStart)
        m_pStart->RemoveLink(this);
    if (m_pEnd)
        m_pEnd->RemoveLink(this);
    LeaveSchematic();
    // Both flags are set so that RemoveEverywhere and RemoveAtInput do not try to take the link
    // out of connector lists it has already left.
    m_flags |= kDetachedInput | kDetachedOutput;
    if (notify)
        NotifyEnds();
}

bool CLink::Reattach()
{
    // Both lists or neither: a link listed at one end only would be deleted twice.
    if (m_pStart && !m_pStart->InsertLink(this))
        return false;
    if (m_pEnd && !m_pEnd->InsertLink(this)) {
        // The output has just accepted the link, so that step is undone before failing and the
        // link ends up in neither list. The flags are not changed on this path.
        if (m_pStart)
            m_pStart->RemoveLink(this);
        return false;
    }
    // If the link is still listed, this also refreshes m_schematicPos, so EnterSchematic puts it
    // back where it was. If it is not listed, the position saved at detach time is used.
    LeaveSchematic();  // never listed twice
    EnterSchematic();
    // Feedback and capture marks belong to the wiring before the detach, so they are dropped
    // together with the detach flags.
    m_flags &= BYTE(~(kDetachedInput | kDetachedOutput | kFeedback | kCaptureRoute));
    NotifyEnds();
    return true;
}

void CLink::DetachOutputSide(int)
{
    // The input keeps the link in its list. Only the output and the schematic lose it, and
    // kDetachedOutput alone records that.
    if (m_pStart)
        m_pStart->RemoveLink(this);
    LeaveSchematic();
    m_flags |= kDetachedOutput;
    NotifyEnds();
}

void CLink::DetachInputSide(int)
{
    if (m_pEnd)
        m_pEnd->RemoveLink(this);
    LeaveSchematic();
    m_flags |= kDetachedInput;
    NotifyEnds();
}

bool CLink::ReattachOutputSide(int)
{
    if (m_pStart && !m_pStart->InsertLink(this))
        return false;
    // Tested before the flags are cleared below. When both sides were detached, the first reattach
    // call enters the schematic and clears both flags; the second then finds neither set and does
    // not insert the link again.
    if (m_flags & (kDetachedInput | kDetachedOutput))
        EnterSchematic();
    m_flags &= BYTE(~(kDetachedInput | kDetachedOutput | kFeedback | kCaptureRoute));
    NotifyEnds();
    return true;
}

bool CLink::ReattachInputSide(int)
{
    // InsertLink refuses when the list is full. Returning before anything else changes leaves the
    // flags set, so the link still counts as detached.
    if (m_pEnd && !m_pEnd->InsertLink(this))
        return false;
    if (m_flags & (kDetachedInput | kDetachedOutput))
        EnterSchematic();
    m_flags &= BYTE(~(kDetachedInput | kDetachedOutput | kFeedback | kCaptureRoute));
    NotifyEnds();
    return true;
}

bool CLink::TouchesExcludedModule() const
{
    // Looks only at the components that own the two connectors, not at modules further out. A
    // missing end is skipped.
    for (CInstCustom* c : {m_pStart ? m_pStart->GetOwner() : nullptr, m_pEnd ? m_pEnd->GetOwner() : nullptr}) {
        if (c && c->IsModule() && static_cast<CInstModule*>(c)->IsExcludedFromExport())
            return true;
    }
    return false;
}

void CLink::SetFeedback(bool on)
{
    if (on)
        m_flags |= kFeedback;
    else
        m_flags &= BYTE(~kFeedback);
}

// ----- record -----

void CLink::SaveBin(CArchive& ar)
{
    // Refused before the first byte: a record that disagrees with what follows it would
    // misalign the rest of the schematic record.
    if (!m_pStart || !m_pEnd)
        throw CArchiveException(CArchiveException::badIndex, "link record without both connectors");
    int count = m_pPoints ? m_pPoints->GetCount() : 0;
    if (count > kMaxLinkPoints)
        throw CArchiveException(CArchiveException::badCount, "link holds more bend points than its record can count");
    // Positions are single bytes numbered from 0, so 256 links use 0 to 255 and one more could not
    // be told apart from an earlier link.
    if (m_pStart->GetLinkCount() > kMaxConnectorLinks || m_pEnd->GetLinkCount() > kMaxConnectorLinks)
        throw CArchiveException(CArchiveException::badCount,
                                "connector holds more links than its link positions can number");
    // LoadBin reads the fields in this same order. With two bend points the record takes 1 + 4
    // bytes for the points, 3 for each end and 2 for the positions, 13 in all.
    ar << BYTE(count);
    for (int k = 0; k < count; ++k)
        ar << m_pPoints->GetX(k) << m_pPoints->GetY(k);
    // A connector without an owner is written as slot -1, which LoadBin treats as an empty slot.
    ar << short(m_pStart->GetOwner() ? m_pStart->GetOwner()->GetSchematicIndex() : -1);
    ar << m_pStart->GetIndex();
    ar << short(m_pEnd->GetOwner() ? m_pEnd->GetOwner()->GetSchematicIndex() : -1);
    ar << m_pEnd->GetIndex();
    ar << m_startPos << m_endPos;
}

void CLink::LoadBin(CArchive& ar, int version)
{
    if (version > 1 || ParentRecordVersion() >= 3) {
        BYTE count = 0;
        ar >> count;
        // Every stored pair is read even when Append refuses it, because skipping the reads would
        // shift all fields that follow. With count 0 no point array is made.
        for (int k = 0; k < count; ++k) {
            BYTE x = 0, y = 0;
            ar >> x >> y;
            EnsurePoints()->Append(x, y);
        }
    } else {
        // Older records hold one short here instead of bend points. It is read only to move the
        // archive on to the slots.
        short skipped = 0;
        ar >> skipped;
    }
    short startSlot = 0, endSlot = 0;
    BYTE outIndex = 0, inIndex = 0;
    ar >> startSlot >> outIndex >> endSlot >> inIndex;
    // Records before version 62 carry no positions. AddLink then gets sort as false and numbers
    // the links in the order they are loaded.
    const bool storedPositions = version >= 62;
    if (storedPositions)
        ar >> m_startPos >> m_endPos;

    // A slot outside the schematic (negative or past the end) counts as an empty slot.
    CInstCustom* startComponent = SlotComponent(startSlot);
    CInstCustom* endComponent = SlotComponent(endSlot);
    if (!startComponent)
        ShowMessageBox(FormatString("CLink::LoadBin> pStart==NULL startArrayPosition=%d", int(startSlot)));
    if (!endComponent)
        ShowMessageBox(FormatString("CLink::LoadBin> pEnd==NULL startCaption=%s endArrayPosition=%d",
                                    startComponent ? startComponent->GetCaption().c_str() : "", int(endSlot)));
    // The return comes only after all fields are read, so the next record still starts at the
    // right byte. The link itself keeps both ends null.
    if (!startComponent || !endComponent)
        return;

    // Both connectors are looked up and checked for room before either AddLink, so the link is
    // never listed at one end only.
    CConnIn* in = endComponent->GetInput(inIndex);
    CConnOut* out = startComponent->GetOutput(outIndex);
    // A connector whose list is full cannot number another link: the link is dropped.
    if (!in || !out || in->IsFull() || out->IsFull())
        return;
    // Renumbering is off because it would overwrite the stored position with the load order. With
    // sorting on, links loaded with positions 2, 0, 1 end up listed as 0, 1, 2.
    out->AddLink(this, false, storedPositions);
    in->AddLink(this, false, storedPositions);
    m_pStart = out;
    m_pEnd = in;
}

// ----- guards -----

bool CLink::PassGuard(int callId, int& lastId, short& repeats)
{
    // A new id starts a new pass, so the count restarts and the feedback mark goes. Only the
    // latest id is remembered, so two ids that take turns reset the count each time. The mark is
    // shared by the trigger and request guards, while ids and counts are separate.
    if (callId != lastId) {
        if (m_flags & kFeedback)
            SetFeedback(false);
        lastId = callId;
        repeats = 0;
        return true;
    }
    if (repeats >= kFeedbackRepeats)
        SetFeedback(true);
    // For a stop limit of N, the first call with an id passes with the count at 0, and N + 1
    // repeats pass while the count goes from 0 to N. The next is refused. The count is not raised
    // after that, so it cannot overflow however long a loop runs.
    if (repeats > kStopRepeats)
        return false;
    ++repeats;
    return true;
}

bool CLink::PassTrigger(int callId)
{
    return PassGuard(callId, m_lastTriggerId, m_triggerRepeats);
}

bool CLink::PassRequest(int callId)
{
    return PassGuard(callId, m_lastRequestId, m_requestRepeats);
}

// ----- virtual relays -----

bool CLink::R2L_GetWndArea(int callId, float* x, float* y, float* width, float* height)
{
    // Without a start the answer is false and the four output values are left unwritten, so the
    // caller may read them only after true.
    return m_pStart && m_pStart->R2L_GetWndArea(callId, x, y, width, height);
}

gdip::RectF* CLink::R2L_GetViewArea(int callId)
{
    return m_pStart ? m_pStart->R2L_GetViewArea(callId) : nullptr;
}

void CLink::L2R_ViewAreaChanged(int callId)
{
    if (m_pEnd)
        m_pEnd->L2R_ViewAreaChanged(callId);
}

std::vector<float>* CLink::R2L_BusGetFloatArray(CString name, int callId)
{
    return m_pStart ? m_pStart->R2L_BusGetFloatArray(name, callId) : nullptr;
}

std::vector<CString>* CLink::R2L_BusGetStringArray(CString name, int callId)
{
    return m_pStart ? m_pStart->R2L_BusGetStringArray(name, callId) : nullptr;
}

// ----- request relays -----

void CLink::R2L_AllocateOffsets(int callId, int* cursor)
{
    // An unconnected link reserves nothing and leaves the cursor where it was.
    if (m_pStart)
        m_pStart->R2L_AllocateOffsets(callId, cursor);
}

int CLink::R2L_Compile(int callId, BYTE* dataBlock, int stage, BYTE* buffer, int* pos)
{
    return m_pStart ? m_pStart->R2L_Compile(callId, dataBlock, stage, buffer, pos) : 0;
}

void CLink::R2L_InitData(int callId, CCompileInstList* record)
{
    if (m_pStart)
        m_pStart->R2L_InitData(callId, record);
}

void CLink::R2L_InitLane(int callId, CSoundProcess* process, int lane)
{
    if (m_pStart)
        m_pStart->R2L_InitLane(callId, process, lane);
}

int CLink::R2L_GetOffset()
{
    // Offset 0 is also what an output answers before any allocation, so 0 does not show whether
    // the link is connected.
    return m_pStart ? m_pStart->R2L_GetOffset() : 0;
}

gdip::RectF* CLink::R2L_GetArea(int callId)
{
    return m_pStart ? m_pStart->R2L_GetArea(callId) : nullptr;
}

DWORD* CLink::R2L_GetColor(int callId)
{
    return m_pStart ? m_pStart->R2L_GetColor(callId) : nullptr;
}

gdip::Pen* CLink::R2L_GetPen(int callId, float scale)
{
    return m_pStart ? m_pStart->R2L_GetPen(callId, scale) : nullptr;
}

gdip::Font* CLink::R2L_GetFont(int callId, float scale)
{
    return m_pStart ? m_pStart->R2L_GetFont(callId, scale) : nullptr;
}

CHeapCellArray* CLink::R2L_GetPointArray(int callId)
{
    return m_pStart ? m_pStart->R2L_GetPointArray(callId) : nullptr;
}

CZVBitmap* CLink::R2L_GetZVBitmap(int callId)
{
    return m_pStart ? m_pStart->R2L_GetZVBitmap(callId) : nullptr;
}

gdip::StringFormat* CLink::R2L_GetStringFormat(int callId)
{
    return m_pStart ? m_pStart->R2L_GetStringFormat(callId) : nullptr;
}

CValueArray* CLink::R2L_GetGraph(int callId)
{
    return m_pStart ? m_pStart->R2L_GetGraph(callId) : nullptr;
}

CCodeUnit* CLink::R2L_GetCode(int callId)
{
    return m_pStart ? m_pStart->R2L_GetCode(callId) : nullptr;
}

CVstParamInfo* CLink::R2L_GetParamInfo(int callId, int paramIndex)
{
    return m_pStart ? m_pStart->R2L_GetParamInfo(callId, paramIndex) : nullptr;
}

CInstCustom* CLink::R2L_GetInstCustom(int callId)
{
    return m_pStart ? m_pStart->R2L_GetInstCustom(callId) : nullptr;
}

void CLink::R2L_Invalidate(int callId)
{
    if (m_pStart)
        m_pStart->R2L_Invalidate(callId);
}

void CLink::R2L_InvalidateRegion(int callId, gdip::Region* region)
{
    if (m_pStart)
        m_pStart->R2L_InvalidateRegion(callId, region);
}

void CLink::R2L_GetProcessInsts(int callId, CPtrArray* list)
{
    if (m_pStart)
        m_pStart->R2L_GetProcessInsts(callId, list);
}

void CLink::R2L_PresetChange(int callId, CInstCustom* preset)
{
    if (m_pStart)
        m_pStart->R2L_PresetChange(callId, preset);
}

void CLink::R2L_SetInOutType(int callId, int type)
{
    if (m_pStart)
        m_pStart->R2L_SetInOutType(callId, type);
}

int CLink::R2L_GetCodeSize(int callId, int stage)
{
    return m_pStart ? m_pStart->R2L_GetCodeSize(callId, stage) : 0;
}

std::vector<gdip::Bitmap*>* CLink::R2L_GetBitmapArray(int callId)
{
    return m_pStart ? m_pStart->R2L_GetBitmapArray(callId) : nullptr;
}

gdip::Bitmap* CLink::R2L_GetBitmap(int callId)
{
    return m_pStart ? m_pStart->R2L_GetBitmap(callId) : nullptr;
}

std::vector<CString>* CLink::R2L_GetStringArray(int callId)
{
    return m_pStart ? m_pStart->R2L_GetStringArray(callId) : nullptr;
}

std::vector<int>* CLink::R2L_GetIntArray(int callId)
{
    return m_pStart ? m_pStart->R2L_GetIntArray(callId) : nullptr;
}

CMem* CLink::R2L_GetMem(int callId)
{
    return m_pStart ? m_pStart->R2L_GetMem(callId) : nullptr;
}

std::vector<CMem*>* CLink::R2L_GetMemArray(int callId)
{
    return m_pStart ? m_pStart->R2L_GetMemArray(callId) : nullptr;
}

std::vector<float>* CLink::R2L_GetFloatArray(int callId)
{
    return m_pStart ? m_pStart->R2L_GetFloatArray(callId) : nullptr;
}

CDatabase* CLink::R2L_GetDataBase(int callId)
{
    return m_pStart ? m_pStart->R2L_GetDataBase(callId) : nullptr;
}

float* CLink::R2L_GetColourMatrix(int callId)
{
    return m_pStart ? m_pStart->R2L_GetColourMatrix(callId) : nullptr;
}

int CLink::R2L_GetType()
{
    return m_pStart ? m_pStart->R2L_GetType() : 0;
}

CString CLink::DumpSourceTaps()
{
    return m_pStart ? m_pStart->DumpValueTaps() : CString();
}

void CLink::R2L_BusAllocateOffsets(CString name, int callId, int* cursor)
{
    if (m_pStart)
        m_pStart->R2L_BusAllocateOffsets(name, callId, cursor);
}

int CLink::R2L_BusCompile(CString name, int callId, BYTE* dataBlock, int stage, BYTE* buffer, int* pos)
{
    return m_pStart ? m_pStart->R2L_BusCompile(name, callId, dataBlock, stage, buffer, pos) : 0;
}

void CLink::R2L_BusInitLane(CString name, int callId, CSoundProcess* process, int lane)
{
    if (m_pStart)
        m_pStart->R2L_BusInitLane(name, callId, process, lane);
}

void CLink::R2L_InitSound(CString name, int callId, CCompileInstList* record)
{
    if (m_pStart)
        m_pStart->R2L_InitSound(name, callId, record);
}

int CLink::R2L_BusGetOffset(CString name)
{
    return m_pStart ? m_pStart->R2L_BusGetOffset(name) : 0;
}

float CLink::R2L_BusGetFloat(CString name, int callId)
{
    // Bus requests skip PassRequest, so repeats of a call id are neither counted nor stopped here,
    // unlike in the plain Float, Boolean, String and Int requests.
    return m_pStart ? m_pStart->R2L_BusGetFloat(name, callId) : 0.0f;
}

int CLink::R2L_BusGetInt(CString name, int callId)
{
    return m_pStart ? m_pStart->R2L_BusGetInt(name, callId) : 0;
}

CString CLink::R2L_BusGetString(CString name, int callId)
{
    return m_pStart ? m_pStart->R2L_BusGetString(name, callId) : CString();
}

gdip::RectF* CLink::R2L_BusGetArea(CString name, int callId)
{
    return m_pStart ? m_pStart->R2L_BusGetArea(name, callId) : nullptr;
}

DWORD* CLink::R2L_BusGetColor(CString name, int callId)
{
    return m_pStart ? m_pStart->R2L_BusGetColor(name, callId) : nullptr;
}

CValueArray* CLink::R2L_BusGetGraph(CString name, int callId)
{
    return m_pStart ? m_pStart->R2L_BusGetGraph(name, callId) : nullptr;
}

gdip::Pen* CLink::R2L_BusGetPen(CString name, int callId, float scale)
{
    return m_pStart ? m_pStart->R2L_BusGetPen(name, callId, scale) : nullptr;
}

float* CLink::R2L_BusGetColourMatrix(CString name, int callId)
{
    return m_pStart ? m_pStart->R2L_BusGetColourMatrix(name, callId) : nullptr;
}

bool CLink::R2L_GetVstCanDo(int callId, CString text)
{
    return m_pStart && m_pStart->R2L_GetVstCanDo(callId, text);
}

float CLink::R2L_GetFloat(int callId)
{
    // The end is tested first, so calls on an unconnected link do not raise the repeat count. A
    // request refused as a loop answers 0.0, which the asker cannot tell from a real zero.
    if (!m_pStart || !PassRequest(callId))
        return 0.0f;
    return m_pStart->R2L_GetFloat(callId);
}

bool CLink::R2L_GetBoolean(int callId)
{
    if (!m_pStart || !PassRequest(callId))
        return false;
    return m_pStart->R2L_GetBoolean(callId);
}

CString CLink::R2L_GetString(int callId)
{
    if (!m_pStart || !PassRequest(callId))
        return CString();
    // A link has no component context to offer, so it passes null. Conversion to text happens in
    // the output connector, not here.
    return m_pStart->R2L_GetString(callId, nullptr);
}

int CLink::R2L_GetInt(int callId)
{
    if (!m_pStart || !PassRequest(callId))
        return 0;
    return m_pStart->R2L_GetInt(callId);
}

void CLink::R2L_SetCapture(int callId)
{
    // Marks this link as the one that may carry captured mouse messages. One output can feed
    // several links, and L2R_MouseEvent uses the mark to keep those messages off the others.
    m_flags |= kCaptureRoute;
    if (m_pStart)
        m_pStart->R2L_SetCapture(callId, this);
}

void CLink::R2L_ReleaseCapture(int callId)
{
    // Once this is cleared, captured moves and release messages no longer pass this link.
    m_flags &= BYTE(~kCaptureRoute);
    if (m_pStart)
        m_pStart->R2L_ReleaseCapture(callId);
}

// ----- notification relays -----

void CLink::L2R_SetNProgs(int count)
{
    if (m_pEnd)
        m_pEnd->L2R_SetNProgs(count);
}

void CLink::L2R_SetCurrentProg(int program)
{
    if (m_pEnd)
        m_pEnd->L2R_SetCurrentProg(program);
}

void CLink::L2R_SavePresets(CPresetWriter* writer)
{
    if (m_pEnd)
        m_pEnd->L2R_SavePresets(writer);
}

void CLink::L2R_SaveCurrentProg()
{
    if (m_pEnd)
        m_pEnd->L2R_SaveCurrentProg();
}

void CLink::L2R_SetLock(int lock)
{
    if (m_pEnd)
        m_pEnd->L2R_SetLock(lock);
}

void CLink::L2R_SetVstParameter(int callId, int index, float value)
{
    if (m_pEnd)
        m_pEnd->L2R_SetVstParameter(callId, index, value);
}

int CLink::L2R_GetInputType(int callId)
{
    // The output's own L2R_GetInputType takes 0 as no answer and goes on to its next link, so an
    // unconnected link does not end that search.
    return m_pEnd ? m_pEnd->L2R_GetInputType(callId) : 0;
}

bool CLink::L2R_HitTest(int flag, int callId, float x, float y)
{
    return m_pEnd && m_pEnd->L2R_HitTest(flag, callId, x, y);
}

void CLink::L2R_Draw(int callId, gdip::Graphics* graphics, float offsetX, float offsetY, float scale,
                     CInstCustom* context, gdip::RectF* clip)
{
    if (m_pEnd)
        m_pEnd->L2R_Draw(callId, graphics, offsetX, offsetY, scale, context, clip);
}

void CLink::L2R_GetCompileInsts(int callId, CPtrArray* list)
{
    if (m_pEnd)
        m_pEnd->L2R_GetCompileInsts(callId, list);
}

void CLink::L2R_GetGuiInsts(int callId, CPtrArray* list)
{
    if (m_pEnd)
        m_pEnd->L2R_GetGuiInsts(callId, list);
}

void CLink::L2R_GetPresetInsts(CPtrArray* list)
{
    if (m_pEnd)
        m_pEnd->L2R_GetPresetInsts(list);
}

void CLink::L2R_MidiEvent(int callId, int status, int channel, int data1, int data2)
{
    if (m_pEnd)
        m_pEnd->L2R_MidiEvent(callId, status, channel, data1, data2);
}

void CLink::L2R_MidiAllNotesOff(int callId)
{
    if (m_pEnd)
        m_pEnd->L2R_MidiAllNotesOff(callId);
}

CParserRule* CLink::L2R_GetRule(int callId)
{
    return m_pEnd ? m_pEnd->L2R_GetRule(callId) : nullptr;
}

void CLink::L2R_OffsetChange(CInstCustom* changed)
{
    if (m_pEnd)
        m_pEnd->L2R_OffsetChange(changed);
}

void CLink::L2R_ReLink(int callId)
{
    if (m_pEnd)
        m_pEnd->L2R_ReLink(callId);
}

void CLink::L2R_InOutTypeChanged(int callId)
{
    if (m_pEnd)
        m_pEnd->L2R_InOutTypeChanged(callId);
}

void CLink::L2R_GetWirelessOuts(int callId, CPtrArray* list)
{
    if (m_pEnd)
        m_pEnd->L2R_GetWirelessOuts(callId, list);
}

int CLink::L2R_GetMouseCursor(int callId, float x, float y)
{
    // An unconnected link answers -1 here, where the other integer relays answer 0.
    return m_pEnd ? m_pEnd->L2R_GetMouseCursor(callId, x, y) : -1;
}

void CLink::L2R_RelinkInLinksChanged(int callId)
{
    if (m_pEnd)
        m_pEnd->L2R_RelinkInLinksChanged(callId);
}

void CLink::L2R_RecordSet(int callId, CRecordset* recordSet)
{
    if (m_pEnd)
        m_pEnd->L2R_RecordSet(callId, recordSet);
}

void CLink::L2R_VoiceOn(int callId, CVoiceEvent* voice)
{
    if (m_pEnd)
        m_pEnd->L2R_VoiceOn(callId, voice);
}

bool CLink::L2R_AmIRunning(int callId)
{
    return m_pEnd && m_pEnd->L2R_AmIRunning(callId);
}

void CLink::L2R_Reserved1(int callId, int arg)
{
    if (m_pEnd)
        m_pEnd->L2R_Reserved1(callId, arg);
}

void CLink::L2R_Reserved2(int arg1, int arg2, int arg3)
{
    if (m_pEnd)
        m_pEnd->L2R_Reserved2(arg1, arg2, arg3);
}

void CLink::L2R_BusTriggerId(CString name, int callId)
{
    // Unlike L2R_TriggerId, this does not go through PassTrigger, so a bus trigger that comes
    // round again is not stopped by the link.
    if (m_pEnd)
        m_pEnd->L2R_BusTriggerId(name, callId);
}

void CLink::L2R_BusGetCompileInsts(CString name, int callId, CPtrArray* list)
{
    if (m_pEnd)
        m_pEnd->L2R_BusGetCompileInsts(name, callId, list);
}

void CLink::L2R_BusReLink(CString name, int callId)
{
    if (m_pEnd)
        m_pEnd->L2R_BusReLink(name, callId);
}

void CLink::L2R_BusOffsetChange(CInstCustom* changed, CString name)
{
    if (m_pEnd)
        m_pEnd->L2R_BusOffsetChange(changed, name);
}

void CLink::L2R_TriggerId(int callId)
{
    // When wiring forms a loop, the same call id returns to this link on each round until the
    // guard refuses it. The trigger then ends here, while the output still serves its remaining
    // links.
    if (!m_pEnd || !PassTrigger(callId))
        return;
    m_pEnd->L2R_TriggerId(callId);
}

void CLink::L2R_MouseEvent(int callId, CMouseMsg* msg)
{
    if (!m_pEnd || !msg)
        return;
    // Captured moves and the release message pass only on the link that asked for capture. All
    // other kinds go through whatever the mark says.
    if (msg->m_kind == kMouseCaptureReleased || msg->m_kind == kMouseCapturedMove) {
        if (!(m_flags & kCaptureRoute))
            return;
    } else if (msg->m_kind == kMouseLeftDown) {
        // A new press ends any earlier capture. This must come before the input sees the message,
        // because the input may call R2L_SetCapture while handling it, and clearing afterwards
        // would wipe out that new mark.
        m_flags &= BYTE(~kCaptureRoute);
    }
    m_pEnd->L2R_MouseEvent(callId, msg);
}
