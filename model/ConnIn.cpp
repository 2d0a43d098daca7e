/*
 * Keeps the ordered list of links that end at one input and passes calls between them and the
 * owning component. L2R calls come in from a link and go to the owner with this input's index; R2L
 * calls go the other way, to the first link, to each in turn or until one answers. List order is
 * mirrored in each link's end position: Renumber writes it, SortLinks and InsertLink read it. The
 * list methods never notify, so NotifyLinksChanged has to follow an edit that the owner must know
 * about.
 */
#include "model/ConnIn.h"

#include <algorithm>

#include "model/Link.h"
#include "symbols/ConnType.h"
#include "symbols/SymbolLibrary.h"
#include "symbols/SymbolPin.h"

CConnIn::CConnIn(CInstCustom* owner, short offsetX, short offsetY)
    : m_pOwner(owner), m_pPin(nullptr), m_offsetX(offsetX), m_offsetY(offsetY), m_index(0)
{
}

CConnIn::~CConnIn()
{
    // The list is copied and emptied before the links go: a link that calls RemoveLink here during
    // its removal then finds nothing, and the loop runs over the copy undisturbed.
    std::vector<CLink*> links = LinksSnapshot();
    m_links.RemoveAll();
    for (CLink* link : links)
        link->RemoveEverywhere(0);
}

// ----- type and geometry -----

bool CConnIn::SetType(int type)
{
    if (type == CT_NONE) {
        m_pPin = nullptr;
        return true;
    }
    if (!IsDefinedConnType(type))
        return false;
    m_pPin = GetInputPrototype(type);
    return true;
}

int CConnIn::GetTypeId() const
{
    return m_pPin ? int(m_pPin->GetType()) : 0;
}

int CConnIn::GetSourceType() const
{
    // Only the first link is asked, so reordering the list with MoveLink can change the answer.
    return m_links.GetSize() > 0 ? m_links[0]->R2L_GetType() : 0;
}

CString CConnIn::GetLabel() const
{
    // A label set here wins over the pin's; without a pin it is returned even when empty.
    if (!m_label.IsEmpty() || !m_pPin)
        return m_label;
    return m_pPin->GetLabel();
}

int CConnIn::GetX() const
{
    // An owner at 10 with an offset of -2 gives 8; without an owner the offset alone is the
    // position.
    return (m_pOwner ? int(m_pOwner->GetGridX()) : 0) + int(m_offsetX);
}

int CConnIn::GetY() const
{
    return (m_pOwner ? int(m_pOwner->GetGridY()) : 0) + int(m_offsetY);
}

bool CConnIn::GetPinGlyph(int& alpha, int& red, int& green, int& blue) const
{
    return m_pPin && m_pPin->GetPinGlyph(alpha, red, green, blue);
}

// ----- link list -----

void CConnIn::Renumber()
{
    // The position is one byte, so the IsFull checks in AddLink and InsertLink are what keep the
    // index within range here.
    for (int k = 0; k < m_links.GetSize(); ++k)
        m_links[k]->SetEndPos(BYTE(k));
}

// renumber takes precedence over sort. Sorting places the link by the position it already carries:
// with 0 and 2 listed, a link holding 1 ends up between them and no position is rewritten. With
// neither flag the link stays last and only its own position is set.
bool CConnIn::AddLink(CLink* link, bool renumber, bool sort)
{
    if (IsFull())
        return false;
    int k = m_links.Add(link);
    if (renumber)
        Renumber();
    else if (sort)
        SortLinks();
    else
        link->SetEndPos(BYTE(k));
    return true;
}

void CConnIn::SortLinks()
{
    int n = m_links.GetSize();
    if (n < 2)
        return;
    auto& v = m_links.Vector();
    // Swapping only on a strictly smaller position keeps equal links in their order, as the stable
    // sort does for longer lists.
    if (n == 2) {
        if (v[1]->GetEndPos() < v[0]->GetEndPos())
            std::swap(v[0], v[1]);
        return;
    }
    std::stable_sort(v.begin(), v.end(),
                     [](const CLink* a, const CLink* b) { return a->GetEndPos() < b->GetEndPos(); });
}

void CConnIn::RemoveLink(CLink* link)
{
    int k = m_links.Find(link);
    if (k >= 0)
        m_links.RemoveAt(k);
    // Runs even when the link was not listed, and closes gaps a sort leaves in place: positions 0,
    // 3 and 5 become 0, 1 and 2.
    Renumber();
}

bool CConnIn::InsertLink(CLink* link)
{
    // A link is never listed twice: one already here is moved to its stored position.
    int present = m_links.Find(link);
    if (present >= 0)
        m_links.RemoveAt(present);
    else if (IsFull())
        return false;
    int p = link->GetEndPos();
    // In an empty list the last index is -1, so every position appends. With A, B, C listed and B
    // holding 0, B is taken out, 0 is not above the last index 1, and the order becomes B, A, C.
    if (p > m_links.GetSize() - 1)
        m_links.Add(link);
    else
        m_links.InsertAt(p, link);
    Renumber();
    return true;
}

// The target is a position in the list after the link has been taken out: moving from 0 to 2 turns
// A, B, C, D into B, C, A, D.
bool CConnIn::MoveLink(int from, int to)
{
    int count = m_links.GetSize();
    if (count == 0 || (from != -1 && (from < 0 || from >= count)) || to < -1 || to > count)
        return false;
    // Resolved before the comparison below, so from -1 and to 3 in a list of four counts as no
    // change.
    if (from == -1)
        from = count - 1;
    if (to == from)
        return true;
    CLink* link = m_links[from];
    m_links.RemoveAt(from);
    if (to == -1 || to >= m_links.GetSize())
        m_links.Add(link);
    else
        m_links.InsertAt(to, link);
    Renumber();
    return true;
}

void CConnIn::DisconnectLinks()
{
    for (CLink* link : LinksSnapshot())
        link->DetachOutputSide(0);
}

void CConnIn::ReconnectLinks()
{
    for (CLink* link : LinksSnapshot())
        link->ReattachOutputSide(0);
}

// Call it once the edit is complete, since the owner may read the links and their order back from
// here.
void CConnIn::NotifyLinksChanged()
{
    if (!m_pOwner || !m_pOwner->GetTopLevel())
        return;
    short i = short(m_index);
    if (m_pOwner->TriggerOnLink(i) && m_links.GetSize() > 0)
        m_pOwner->L2R_TriggerId(m_pOwner->NewCallId(), i);
    m_pOwner->InputLinksChanged(i);
    m_pOwner->L2R_InOutTypeChanged(m_pOwner->NewCallId(), i);
    m_pOwner->L2R_RelinkInLinksChanged(m_pOwner->NewCallId(), i);
}

// ----- virtual operations reached by links -----

bool CConnIn::R2L_GetWndArea(int callId, float* x, float* y, float* width, float* height)
{
    // Each link in turn with the values as they arrived, until one answers.
    const float x0 = *x, y0 = *y, w0 = *width, h0 = *height;
    // A link may overwrite the area before answering false, hence the reset on each pass and once
    // more after the loop.
    for (int k = 0; k < m_links.GetSize(); ++k) {
        *x = x0;
        *y = y0;
        *width = w0;
        *height = h0;
        if (m_links[k]->R2L_GetWndArea(callId, x, y, width, height))
            return true;
    }
    *x = x0;
    *y = y0;
    *width = w0;
    *height = h0;
    return false;
}

int CConnIn::L2R_GetMouseCursor(int callId, float x, float y)
{
    // -1 means no answer: CConnOut::L2R_GetMouseCursor moves on to its next link when it gets it.
    return m_pOwner ? m_pOwner->L2R_GetMouseCursor(callId, short(m_index), x, y) : -1;
}

gdip::RectF* CConnIn::R2L_GetViewArea(int callId)
{
    return m_links.GetSize() > 0 ? m_links[0]->R2L_GetViewArea(callId) : nullptr;
}

void CConnIn::L2R_ViewAreaChanged(int callId)
{
    if (m_pOwner)
        m_pOwner->L2R_ViewAreaChanged(callId, short(m_index));
}

// ----- handlers -----

void CConnIn::L2R_TriggerId(int callId)
{
    // The index tells the owner which of its inputs was reached. Without an owner the call is
    // dropped, as in the other void handlers below.
    if (m_pOwner)
        m_pOwner->L2R_TriggerId(callId, short(m_index));
}

void CConnIn::L2R_BusTriggerId(CString name, int callId)
{
    if (m_pOwner)
        m_pOwner->L2R_BusTriggerId(name, callId, short(m_index));
}

void CConnIn::L2R_MidiEvent(int callId, int status, int channel, int data1, int data2)
{
    if (m_pOwner)
        m_pOwner->L2R_MidiEvent(callId, status, channel, data1, data2, short(m_index));
}

void CConnIn::L2R_MidiAllNotesOff(int callId)
{
    if (m_pOwner)
        m_pOwner->L2R_MidiAllNotesOff(callId, short(m_index));
}

void CConnIn::L2R_Reserved1(int callId, int arg)
{
    if (m_pOwner)
        m_pOwner->L2R_Reserved1(callId, arg, short(m_index));
}

void CConnIn::L2R_Reserved2(int arg1, int arg2, int arg3)
{
    if (m_pOwner)
        m_pOwner->L2R_Reserved2(arg1, arg2, arg3, short(m_index));
}

void CConnIn::L2R_GetCompileInsts(int callId, CPtrArray* list)
{
    if (m_pOwner)
        m_pOwner->L2R_GetCompileInsts(callId, list, short(m_index));
}

void CConnIn::L2R_BusGetCompileInsts(CString name, int callId, CPtrArray* list)
{
    if (m_pOwner)
        m_pOwner->L2R_BusGetCompileInsts(name, callId, list, short(m_index));
}

void CConnIn::L2R_GetGuiInsts(int callId, CPtrArray* list)
{
    if (m_pOwner)
        m_pOwner->L2R_GetGuiInsts(callId, list, short(m_index));
}

void CConnIn::L2R_GetPresetInsts(CPtrArray* list)
{
    if (m_pOwner)
        m_pOwner->L2R_GetPresetInsts(list, short(m_index));
}

void CConnIn::L2R_MouseEvent(int callId, CMouseMsg* msg)
{
    if (m_pOwner)
        m_pOwner->L2R_MouseEvent(callId, msg, short(m_index));
}

void CConnIn::L2R_Draw(int callId, gdip::Graphics* graphics, float offsetX, float offsetY, float scale,
                       CInstCustom* context, gdip::RectF* clip)
{
    if (m_pOwner)
        m_pOwner->L2R_Draw(callId, graphics, offsetX, offsetY, scale, short(m_index), context, clip);
}

bool CConnIn::L2R_HitTest(int flag, int callId, float x, float y)
{
    return m_pOwner && m_pOwner->L2R_HitTest(flag, callId, x, y, short(m_index));
}

int CConnIn::L2R_GetInputType(int callId)
{
    int type = GetTypeId();
    // GetTypeId gives 0 without a pin, so an unbound connector also leaves the question to its
    // owner.
    if (type != CT_NONE && type != CT_TEMPLATE)
        return type;
    return m_pOwner ? m_pOwner->L2R_GetInputType(callId, short(m_index)) : 0;
}

void CConnIn::L2R_SetVstParameter(int callId, int index, float value)
{
    if (m_pOwner)
        m_pOwner->L2R_SetVstParameter(callId, index, value, short(m_index));
}

void CConnIn::L2R_SetNProgs(int count)
{
    if (m_pOwner)
        m_pOwner->L2R_SetNProgs(count, short(m_index));
}

void CConnIn::L2R_SetCurrentProg(int program)
{
    if (m_pOwner)
        m_pOwner->L2R_SetCurrentProg(program, short(m_index));
}

void CConnIn::L2R_SavePresets(CPresetWriter* writer)
{
    if (m_pOwner)
        m_pOwner->L2R_SavePresets(writer, short(m_index));
}

void CConnIn::L2R_SaveCurrentProg()
{
    if (m_pOwner)
        m_pOwner->L2R_SaveCurrentProg(short(m_index));
}

void CConnIn::L2R_SetLock(int lock)
{
    if (m_pOwner)
        m_pOwner->L2R_SetLock(lock, short(m_index));
}

CParserRule* CConnIn::L2R_GetRule(int callId)
{
    return m_pOwner ? m_pOwner->L2R_GetRule(callId, short(m_index)) : nullptr;
}

void CConnIn::L2R_ReLink(int callId)
{
    if (m_pOwner)
        m_pOwner->L2R_ReLink(callId, short(m_index));
}

void CConnIn::L2R_BusReLink(CString name, int callId)
{
    if (m_pOwner)
        m_pOwner->L2R_BusReLink(name, callId, short(m_index));
}

void CConnIn::L2R_OffsetChange(CInstCustom* changed)
{
    if (m_pOwner)
        m_pOwner->L2R_OffsetChange(changed, short(m_index));
}

void CConnIn::L2R_BusOffsetChange(CInstCustom* changed, CString name)
{
    if (m_pOwner)
        m_pOwner->L2R_BusOffsetChange(changed, name, short(m_index));
}

void CConnIn::L2R_InOutTypeChanged(int callId)
{
    if (m_pOwner)
        m_pOwner->L2R_InOutTypeChanged(callId, short(m_index));
}

void CConnIn::L2R_RelinkInLinksChanged(int callId)
{
    if (m_pOwner)
        m_pOwner->L2R_RelinkInLinksChanged(callId, short(m_index));
}

void CConnIn::L2R_GetWirelessOuts(int callId, CPtrArray* list)
{
    if (m_pOwner)
        m_pOwner->L2R_GetWirelessOuts(callId, list, short(m_index));
}

void CConnIn::L2R_RecordSet(int callId, CRecordset* recordSet)
{
    if (m_pOwner)
        m_pOwner->L2R_RecordSet(callId, recordSet, short(m_index));
}

void CConnIn::L2R_VoiceOn(int callId, CVoiceEvent* voice)
{
    if (m_pOwner)
        m_pOwner->L2R_VoiceOn(callId, voice, short(m_index));
}

bool CConnIn::L2R_AmIRunning(int callId)
{
    return m_pOwner && m_pOwner->L2R_AmIRunning(callId, short(m_index));
}

// ----- senders -----

void CConnIn::R2L_SetInOutType(int callId, int type)
{
    // Runs against the handlers above: the type travels up every link to the outputs feeding this
    // input, and with no links nothing is sent.
    for (int k = 0; k < m_links.GetSize(); ++k)
        m_links[k]->R2L_SetInOutType(callId, type);
}
