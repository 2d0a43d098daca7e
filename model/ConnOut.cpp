/*
 * Keeps the ordered list of links that start at one output and stands between them and the owning
 * component. R2L requests arriving through a link are handed to the owner with this output's
 * index, and its answer goes straight back; L2R messages fan out over the links in list order.
 * That order is mirrored in each link's start position, which Renumber writes and SortLinks and
 * InsertLink read. Without an owner a request yields zero, false, null or an empty string, so
 * callers have to cope with those answers.
 */
#include "model/ConnOut.h"

#include <algorithm>

#include "model/ConnIn.h"
#include "model/Link.h"
#include "runtime/Synth.h"
#include "symbols/ConnType.h"
#include "symbols/SymbolLibrary.h"
#include "symbols/SymbolPin.h"

// Offsets arrive as bytes, 0 to 255, so they cannot place an output left of or above its owner,
// while an input's signed offsets can.
CConnOut::CConnOut(CInstCustom* owner, BYTE offsetX, BYTE offsetY)
    : m_pOwner(owner), m_pPin(nullptr), m_offsetX(offsetX), m_offsetY(offsetY), m_index(0)
{
}

CConnOut::~CConnOut()
{
    // The links are moved to a local copy first. A RemoveLink call made here while a link is being
    // removed then meets an empty list, and the loop does not depend on m_links.
    std::vector<CLink*> links = LinksSnapshot();
    m_links.RemoveAll();
    for (CLink* link : links)
        link->RemoveAtInput(0);
}

// ----- type and geometry -----

bool CConnOut::SetType(int type)
{
    if (type == CT_NONE) {
        m_pPin = nullptr;
        return true;
    }
    // A refused id leaves the old pin bound, and with it the type, the default label and the
    // glyph.
    if (!IsDefinedConnType(type))
        return false;
    m_pPin = GetOutputPrototype(type);
    return true;
}

int CConnOut::GetTypeId() const
{
    return m_pPin ? int(m_pPin->GetType()) : 0;
}

CString CConnOut::GetLabel() const
{
    if (!m_label.IsEmpty() || !m_pPin)
        return m_label;
    return m_pPin->GetLabel();
}

int CConnOut::GetX() const
{
    // An owner at 10 with an offset of 6 gives 16; without an owner the offset alone is the
    // position.
    return (m_pOwner ? int(m_pOwner->GetGridX()) : 0) + int(m_offsetX);
}

int CConnOut::GetY() const
{
    return (m_pOwner ? int(m_pOwner->GetGridY()) : 0) + int(m_offsetY);
}

bool CConnOut::GetPinGlyph(int& alpha, int& red, int& green, int& blue) const
{
    return m_pPin && m_pPin->GetPinGlyph(alpha, red, green, blue);
}

// ----- link list -----

void CConnOut::Renumber()
{
    // Touches start positions only. A link's end position belongs to the list of the input
    // connector at its other end and must keep its value.
    for (int k = 0; k < m_links.GetSize(); ++k)
        m_links[k]->SetStartPos(BYTE(k));
}

// With sort the link's stored start position decides its place, so links can be added in any order
// and still end up in their stored order. With renumber the list order as it stands becomes the
// stored one. With neither, the new link takes the last index. False means the list was full and
// the link was not added.
bool CConnOut::AddLink(CLink* link, bool renumber, bool sort)
{
    if (IsFull())
        return false;
    int k = m_links.Add(link);
    if (renumber)
        Renumber();
    else if (sort)
        SortLinks();
    else
        link->SetStartPos(BYTE(k));
    return true;
}

void CConnOut::SortLinks()
{
    int n = m_links.GetSize();
    if (n < 2)
        return;
    auto& v = m_links.Vector();
    if (n == 2) {
        if (v[1]->GetStartPos() < v[0]->GetStartPos())
            std::swap(v[0], v[1]);
        return;
    }
    // Orders the list without rewriting positions: links holding 4, 1 and 6 end up as 1, 4 and 6
    // until something calls Renumber.
    std::stable_sort(v.begin(), v.end(),
                     [](const CLink* a, const CLink* b) { return a->GetStartPos() < b->GetStartPos(); });
}

void CConnOut::RemoveLink(CLink* link)
{
    int k = m_links.Find(link);
    if (k >= 0)
        m_links.RemoveAt(k);
    // Closes the gap: after the link at 1 of three is removed, the one that held 2 holds 1.
    Renumber();
}

bool CConnOut::InsertLink(CLink* link)
{
    // A link is never listed twice: one already here is moved to its stored position.
    int present = m_links.Find(link);
    if (present >= 0)
        m_links.RemoveAt(present);
    else if (IsFull())
        return false;
    int p = link->GetStartPos();
    // A stored position beyond the end becomes an append: a link holding 5, inserted into a list
    // of three, goes last and is renumbered to 3.
    if (p > m_links.GetSize() - 1)
        m_links.Add(link);
    else
        m_links.InsertAt(p, link);
    Renumber();
    return true;
}

void CConnOut::DisconnectLinks()
{
    // Works on a copy, so the loop holds even if a call changes m_links.
    for (CLink* link : LinksSnapshot())
        link->DetachInputSide(0);
}

void CConnOut::ReconnectLinks()
{
    for (CLink* link : LinksSnapshot())
        link->ReattachInputSide(0);
}

// Unlike the input's version, this needs no top level, sends no trigger and draws no call ids; the
// owner gets a single message.
void CConnOut::NotifyLinksChanged()
{
    if (m_pOwner)
        m_pOwner->OutputLinksChanged(short(m_index));
}

// ----- handlers -----

bool CConnOut::R2L_GetWndArea(int callId, float* x, float* y, float* width, float* height)
{
    // The four pointers go on to the owner, which can write straight into the caller's variables;
    // without an owner they keep their values.
    return m_pOwner && m_pOwner->R2L_GetWndArea(callId, x, y, width, height, short(m_index));
}

int CConnOut::L2R_GetMouseCursor(int callId, float x, float y)
{
    int answer = -1;
    // The first answer other than -1 ends the search: if the links would give -1, 3 and 5, the
    // result is 3 and the third is never asked. With no links the result is -1.
    for (int k = 0; k < m_links.GetSize() && answer == -1; ++k)
        answer = m_links[k]->L2R_GetMouseCursor(callId, x, y);
    return answer;
}

gdip::RectF* CConnOut::R2L_GetViewArea(int callId)
{
    return m_pOwner ? m_pOwner->R2L_GetViewArea(callId, short(m_index)) : nullptr;
}

void CConnOut::L2R_ViewAreaChanged(int callId)
{
    for (int k = 0; k < m_links.GetSize(); ++k)
        m_links[k]->L2R_ViewAreaChanged(callId);
}

void CConnOut::R2L_AllocateOffsets(int callId, int* cursor)
{
    // The cursor is passed on as a pointer, so the caller sees any advance the owner makes;
    // without an owner it stays where it was.
    if (m_pOwner)
        m_pOwner->R2L_AllocateOffsets(callId, cursor, short(m_index));
}

int CConnOut::R2L_Compile(int callId, BYTE* dataBlock, int stage, BYTE* buffer, int* pos)
{
    // Without an owner the result is 0, and neither buffer nor pos is touched.
    return m_pOwner ? m_pOwner->R2L_Compile(callId, dataBlock, stage, buffer, pos, short(m_index)) : 0;
}

void CConnOut::R2L_InitData(int callId, CCompileInstList* record)
{
    if (m_pOwner)
        m_pOwner->R2L_InitData(callId, record, short(m_index));
}

void CConnOut::R2L_InitLane(int callId, CSoundProcess* process, int lane)
{
    if (m_pOwner)
        m_pOwner->R2L_InitLane(callId, process, lane, short(m_index));
}

int CConnOut::R2L_GetOffset()
{
    return m_pOwner ? m_pOwner->R2L_GetOffset(short(m_index)) : 0;
}

void CConnOut::R2L_BusAllocateOffsets(CString name, int callId, int* cursor)
{
    // The name is handed on unread; what it selects is up to the owner.
    if (m_pOwner)
        m_pOwner->R2L_BusAllocateOffsets(name, callId, cursor, short(m_index));
}

int CConnOut::R2L_BusCompile(CString name, int callId, BYTE* dataBlock, int stage, BYTE* buffer, int* pos)
{
    return m_pOwner ? m_pOwner->R2L_BusCompile(name, callId, dataBlock, stage, buffer, pos, short(m_index)) : 0;
}

void CConnOut::R2L_BusInitLane(CString name, int callId, CSoundProcess* process, int lane)
{
    if (m_pOwner)
        m_pOwner->R2L_BusInitLane(name, callId, process, lane, short(m_index));
}

void CConnOut::R2L_InitSound(CString name, int callId, CCompileInstList* record)
{
    if (m_pOwner)
        m_pOwner->R2L_InitSound(name, callId, record, short(m_index));
}

int CConnOut::R2L_BusGetOffset(CString name)
{
    return m_pOwner ? m_pOwner->R2L_BusGetOffset(name, short(m_index)) : 0;
}

float CConnOut::R2L_GetFloat(int callId)
{
    // A 0 can be a real value or the lack of an owner, and the caller cannot tell which.
    return m_pOwner ? m_pOwner->R2L_GetFloat(callId, short(m_index)) : 0.0f;
}

int CConnOut::R2L_GetInt(int callId)
{
    return m_pOwner ? m_pOwner->R2L_GetInt(callId, short(m_index)) : 0;
}

bool CConnOut::R2L_GetBoolean(int callId)
{
    return m_pOwner && m_pOwner->R2L_GetBoolean(callId, short(m_index));
}

CString CConnOut::R2L_GetString(int callId, CInstCustom* context)
{
    return m_pOwner ? m_pOwner->R2L_GetString(callId, short(m_index), context) : CString();
}

gdip::RectF* CConnOut::R2L_GetArea(int callId)
{
    // The pointer is returned as the owner gave it: nothing is copied or released here. The other
    // pointer getters work the same way.
    return m_pOwner ? m_pOwner->R2L_GetArea(callId, short(m_index)) : nullptr;
}

DWORD* CConnOut::R2L_GetColor(int callId)
{
    return m_pOwner ? m_pOwner->R2L_GetColor(callId, short(m_index)) : nullptr;
}

gdip::Pen* CConnOut::R2L_GetPen(int callId, float scale)
{
    return m_pOwner ? m_pOwner->R2L_GetPen(callId, scale, short(m_index)) : nullptr;
}

gdip::Font* CConnOut::R2L_GetFont(int callId, float scale)
{
    return m_pOwner ? m_pOwner->R2L_GetFont(callId, scale, short(m_index)) : nullptr;
}

CHeapCellArray* CConnOut::R2L_GetPointArray(int callId)
{
    return m_pOwner ? m_pOwner->R2L_GetPointArray(callId, short(m_index)) : nullptr;
}

CZVBitmap* CConnOut::R2L_GetZVBitmap(int callId)
{
    return m_pOwner ? m_pOwner->R2L_GetZVBitmap(callId, short(m_index)) : nullptr;
}

gdip::StringFormat* CConnOut::R2L_GetStringFormat(int callId)
{
    return m_pOwner ? m_pOwner->R2L_GetStringFormat(callId, short(m_index)) : nullptr;
}

CValueArray* CConnOut::R2L_GetGraph(int callId)
{
    return m_pOwner ? m_pOwner->R2L_GetGraph(callId, short(m_index)) : nullptr;
}

CCodeUnit* CConnOut::R2L_GetCode(int callId)
{
    return m_pOwner ? m_pOwner->R2L_GetCode(callId, short(m_index)) : nullptr;
}

CVstParamInfo* CConnOut::R2L_GetParamInfo(int callId, int paramIndex)
{
    return m_pOwner ? m_pOwner->R2L_GetParamInfo(callId, paramIndex, short(m_index)) : nullptr;
}

bool CConnOut::R2L_GetVstCanDo(int callId, CString text)
{
    return m_pOwner && m_pOwner->R2L_GetVstCanDo(callId, text, short(m_index));
}

CInstCustom* CConnOut::R2L_GetInstCustom(int callId)
{
    // The owner's operation chooses the component to report, so the result need not be m_pOwner
    // itself.
    return m_pOwner ? m_pOwner->R2L_GetInstCustom(callId, short(m_index)) : nullptr;
}

std::vector<gdip::Bitmap*>* CConnOut::R2L_GetBitmapArray(int callId)
{
    return m_pOwner ? m_pOwner->R2L_GetBitmapArray(callId, short(m_index)) : nullptr;
}

gdip::Bitmap* CConnOut::R2L_GetBitmap(int callId)
{
    return m_pOwner ? m_pOwner->R2L_GetBitmap(callId, short(m_index)) : nullptr;
}

std::vector<CString>* CConnOut::R2L_GetStringArray(int callId)
{
    return m_pOwner ? m_pOwner->R2L_GetStringArray(callId, short(m_index)) : nullptr;
}

std::vector<int>* CConnOut::R2L_GetIntArray(int callId)
{
    return m_pOwner ? m_pOwner->R2L_GetIntArray(callId, short(m_index)) : nullptr;
}

CMem* CConnOut::R2L_GetMem(int callId)
{
    return m_pOwner ? m_pOwner->R2L_GetMem(callId, short(m_index)) : nullptr;
}

std::vector<CMem*>* CConnOut::R2L_GetMemArray(int callId)
{
    return m_pOwner ? m_pOwner->R2L_GetMemArray(callId, short(m_index)) : nullptr;
}

std::vector<float>* CConnOut::R2L_GetFloatArray(int callId)
{
    return m_pOwner ? m_pOwner->R2L_GetFloatArray(callId, short(m_index)) : nullptr;
}

CDatabase* CConnOut::R2L_GetDataBase(int callId)
{
    return m_pOwner ? m_pOwner->R2L_GetDataBase(callId, short(m_index)) : nullptr;
}

float* CConnOut::R2L_GetColourMatrix(int callId)
{
    return m_pOwner ? m_pOwner->R2L_GetColourMatrix(callId, short(m_index)) : nullptr;
}

int CConnOut::R2L_GetCodeSize(int callId, int stage)
{
    return m_pOwner ? m_pOwner->R2L_GetCodeSize(callId, stage, short(m_index)) : 0;
}

float CConnOut::R2L_BusGetFloat(CString name, int callId)
{
    return m_pOwner ? m_pOwner->R2L_BusGetFloat(name, callId, short(m_index)) : 0.0f;
}

int CConnOut::R2L_BusGetInt(CString name, int callId)
{
    return m_pOwner ? m_pOwner->R2L_BusGetInt(name, callId, short(m_index)) : 0;
}

CString CConnOut::R2L_BusGetString(CString name, int callId)
{
    return m_pOwner ? m_pOwner->R2L_BusGetString(name, callId, short(m_index)) : CString();
}

gdip::RectF* CConnOut::R2L_BusGetArea(CString name, int callId)
{
    return m_pOwner ? m_pOwner->R2L_BusGetArea(name, callId, short(m_index)) : nullptr;
}

DWORD* CConnOut::R2L_BusGetColor(CString name, int callId)
{
    return m_pOwner ? m_pOwner->R2L_BusGetColor(name, callId, short(m_index)) : nullptr;
}

CValueArray* CConnOut::R2L_BusGetGraph(CString name, int callId)
{
    return m_pOwner ? m_pOwner->R2L_BusGetGraph(name, callId, short(m_index)) : nullptr;
}

gdip::Pen* CConnOut::R2L_BusGetPen(CString name, int callId, float scale)
{
    return m_pOwner ? m_pOwner->R2L_BusGetPen(name, callId, scale, short(m_index)) : nullptr;
}

std::vector<float>* CConnOut::R2L_BusGetFloatArray(CString name, int callId)
{
    return m_pOwner ? m_pOwner->R2L_BusGetFloatArray(name, callId, short(m_index)) : nullptr;
}

std::vector<CString>* CConnOut::R2L_BusGetStringArray(CString name, int callId)
{
    return m_pOwner ? m_pOwner->R2L_BusGetStringArray(name, callId, short(m_index)) : nullptr;
}

float* CConnOut::R2L_BusGetColourMatrix(CString name, int callId)
{
    return m_pOwner ? m_pOwner->R2L_BusGetColourMatrix(name, callId, short(m_index)) : nullptr;
}

void CConnOut::R2L_Invalidate(int callId)
{
    if (m_pOwner)
        m_pOwner->R2L_Invalidate(callId, short(m_index));
}

void CConnOut::R2L_InvalidateRegion(int callId, gdip::Region* region)
{
    if (m_pOwner)
        m_pOwner->R2L_InvalidateRegion(callId, region, short(m_index));
}

void CConnOut::R2L_GetProcessInsts(int callId, CPtrArray* list)
{
    if (m_pOwner)
        m_pOwner->R2L_GetProcessInsts(callId, list, short(m_index));
}

void CConnOut::R2L_PresetChange(int callId, CInstCustom* preset)
{
    if (m_pOwner)
        m_pOwner->R2L_PresetChange(callId, preset, short(m_index));
}

void CConnOut::R2L_SetInOutType(int callId, int type)
{
    // Needs at least one link as well as an owner: an unconnected output ignores a type change.
    if (m_pOwner && m_links.GetSize() > 0)
        m_pOwner->R2L_SetInOutType(callId, type, short(m_index));
}

void CConnOut::R2L_SetCapture(int callId, CLink* link)
{
    // The link is passed along with the index, so the owner can tell which of an output's links
    // made the request. R2L_ReleaseCapture passes no link.
    if (m_pOwner)
        m_pOwner->R2L_SetCapture(callId, link, short(m_index));
}

void CConnOut::R2L_ReleaseCapture(int callId)
{
    if (m_pOwner)
        m_pOwner->R2L_ReleaseCapture(callId, short(m_index));
}

CString CConnOut::DumpValueTaps() const
{
    return CString();
}

// ----- senders -----

void CConnOut::SendTrigger(int callId)
{
    CSynth* engine = m_pOwner ? m_pOwner->GetTopLevel() : nullptr;
    // The depth rises only when the trigger goes to two or more links. Nested sends add up: if a
    // send over three links leads, before it returns, to another over two in the same engine, the
    // depth is 2 during the inner one; a send over a single link adds nothing. Without an engine
    // the links are still triggered, just not counted.
    if (engine && m_links.GetSize() > 1)
        ++engine->m_fanOutDepth;
    for (int k = 0; k < m_links.GetSize(); ++k)
        m_links[k]->L2R_TriggerId(callId);
    // Comes after the loop so that the raised depth covers everything the links do in response;
    // the last test keeps the counter from going below zero.
    if (engine && m_links.GetSize() > 1 && engine->m_fanOutDepth > 0)
        --engine->m_fanOutDepth;
}

void CConnOut::L2R_MidiEvent(int callId, int status, int channel, int data1, int data2)
{
    // All links get the same event and callId, in list order; nothing here stops the round early.
    for (int k = 0; k < m_links.GetSize(); ++k)
        m_links[k]->L2R_MidiEvent(callId, status, channel, data1, data2);
}

void CConnOut::L2R_InOutTypeChanged(int callId)
{
    for (int k = 0; k < m_links.GetSize(); ++k)
        m_links[k]->L2R_InOutTypeChanged(callId);
}

void CConnOut::L2R_RelinkInLinksChanged(int callId)
{
    int type = GetTypeId();
    // Only these four types pass the message on, while L2R_InOutTypeChanged is sent whatever the
    // type. An output without a pin has type 0 and so stops here too.
    if (type != CT_POLY && type != CT_MONO && type != CT_MONO4 && type != CT_STREAM)
        return;
    for (int k = 0; k < m_links.GetSize(); ++k)
        m_links[k]->L2R_RelinkInLinksChanged(callId);
}
