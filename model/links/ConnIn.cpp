/*
 * Carries traffic both ways through one input pin. What arrives over a link goes on to the owner
 * with m_index added, so the owner can tell its inputs apart; what the owner asks goes up through
 * m_links, to the first link alone, to the links in turn, or as one combined value. Code-build
 * requests over several links also use a mix record, made on demand, that holds the cell offsets
 * and the call ids already served. One build pass must therefore keep one call id per request, and
 * offsets must be allocated before compiling, which reads them. The order of m_links is shared
 * state that decides which source answers and how text is joined.
 */
#include "model/links/ConnIn.h"

#include <algorithm>

#include "engine/EngineLock.h"
#include "model/links/Conversions.h"
#include "model/links/Link.h"
#include "model/links/LinkList.h"
#include "model/links/MixRecord.h"
#include "platform/MessageBox.h"
#include "symbols/ConnType.h"
#include "symbols/SymbolLibrary.h"
#include "symbols/SymbolPin.h"

// Without a pin the type reads 0, which IsStreamInput counts as a stream type, so a connector that
// has not been typed yet already takes part in the stream mix. The index stays 0 until the owner
// calls SetIndex.
CConnIn::CConnIn(CInstCustom* owner, short offsetX, short offsetY)
    : m_pOwner(owner), m_pPin(nullptr), m_offsetX(offsetX), m_offsetY(offsetY), m_index(0)
{
}

CConnIn::~CConnIn()
{
    // The loop walks a copy and m_links is emptied first, so nothing that RemoveEverywhere sets
    // off can shift the entries being walked or find a link still listed here.
    std::vector<CLink*> links = LinksSnapshot();
    m_links.RemoveAll();
    for (CLink* link : links)
        link->RemoveEverywhere(0);
    // Freed only after the links are gone, so a request that reaches this input during their
    // removal does not meet a deleted record. Either pointer may still be null, which delete
    // accepts.
    delete m_pBusMix;
    m_pBusMix = nullptr;
    delete m_pStreamMix;
    m_pStreamMix = nullptr;
}

// The record has to outlive a single request, because it keeps the call ids, the mix offset and
// the merged array between calls. Code that only looks at the layout reads m_pStreamMix directly,
// so that a look does not create a record.
CStreamMixRecord* CConnIn::StreamMix()
{
    if (!m_pStreamMix)
        m_pStreamMix = new CStreamMixRecord;
    return m_pStreamMix;
}

CBusMixRecord* CConnIn::BusMix()
{
    if (!m_pBusMix)
        m_pBusMix = new CBusMixRecord;
    return m_pBusMix;
}

// ----- type and geometry -----

bool CConnIn::SetType(int type)
{
    // Type 0 means no pin at all, so it is settled before the check that asks for a defined type.
    if (type == CT_NONE) {
        m_pPin = nullptr;
        return true;
    }
    if (!IsDefinedConnType(type))
        return false;
    // Only the pointer changes here: telling the owner or the links is left to the caller. From
    // the next call on the stream and frame tests follow the new pin, while a mix record made
    // under the old type stays in place.
    m_pPin = GetInputPrototype(type);
    return true;
}

int CConnIn::GetTypeId() const
{
    return m_pPin ? int(m_pPin->GetType()) : 0;
}

int CConnIn::GetSourceType() const
{
    return m_links.GetSize() > 0 ? m_links[0]->R2L_GetType() : 0;
}

CString CConnIn::GetLabel() const
{
    // A label set on the connector wins over the pin's. With neither a label nor a pin, the empty
    // m_label is what comes back.
    if (!m_label.IsEmpty() || !m_pPin)
        return m_label;
    return m_pPin->GetLabel();
}

int CConnIn::GetX() const
{
    // A connector without an owner reports its bare offset. With the owner at 12 and an offset of
    // -1 the result is 11.
    return (m_pOwner ? int(m_pOwner->GetGridX()) : 0) + int(m_offsetX);
}

int CConnIn::GetY() const
{
    return (m_pOwner ? int(m_pOwner->GetGridY()) : 0) + int(m_offsetY);
}

bool CConnIn::GetPinGlyph(int& alpha, int& red, int& green, int& blue) const
{
    // Without a pin the answer is false and the four outputs keep whatever the caller had in them.
    return m_pPin && m_pPin->GetPinGlyph(alpha, red, green, blue);
}

void CConnIn::Draw(gdip::Graphics* graphics, float zoom, float x, float y) const
{
    if (m_pPin)
        m_pPin->Draw(graphics, zoom, x + float(m_offsetX), y + float(m_offsetY));
}

void CConnIn::DrawShadow(gdip::Graphics* graphics, float zoom, float x, float y) const
{
    // Unlike Draw, which keeps the fraction, the shadow snaps to whole squares: x = 3.6 becomes
    // int(4.1) = 4, and with an offset of 2 the shadow lies at 6, while the glyph itself is drawn
    // at 5.6.
    if (m_pPin)
        m_pPin->DrawShadow(graphics, zoom, int(m_offsetX) + int(x + 0.5f), int(m_offsetY) + int(y + 0.5f));
}

// ----- link list -----

void CConnIn::Renumber()
{
    // ELinkEnd::End selects the position a link keeps for this list, as opposed to the one for the
    // output connector at its other end.
    RenumberLinks(m_links, ELinkEnd::End);
}

bool CConnIn::AddLink(CLink* link, bool renumber, bool sort)
{
    return AppendLink(m_links, link, ELinkEnd::End, renumber, sort);
}

void CConnIn::SortLinks()
{
    SortLinksByPosition(m_links, ELinkEnd::End);
}

void CConnIn::RemoveLink(CLink* link)
{
    RemoveListedLink(m_links, link, ELinkEnd::End);
}

bool CConnIn::InsertLink(CLink* link)
{
    return InsertLinkAtPosition(m_links, link, ELinkEnd::End);
}

bool CConnIn::MoveLink(int from, int to)
{
    int count = m_links.GetSize();
    // The two ranges differ: from must name an existing link or be -1, while to may also equal
    // count, meaning behind the last link. An empty list is refused even for -1.
    if (count == 0 || (from != -1 && (from < 0 || from >= count)) || to < -1 || to > count)
        return false;
    // Resolved before the comparison below, so that in a list of three a move from -1 to 2 is
    // recognised as no move.
    if (from == -1)
        from = count - 1;
    if (to == from)
        return true;
    CLink* link = m_links[from];
    m_links.RemoveAt(from);
    // The target counts in the list as it stands after the removal. With A B C D, moving 0 to 2
    // leaves B C D and inserts at 2, giving B C A D; moving 0 to 3 finds only three entries left
    // and appends, giving B C D A.
    if (to == -1 || to >= m_links.GetSize())
        m_links.Add(link);
    else
        m_links.InsertAt(to, link);
    // The links between the two places have shifted by one, so their stored positions no longer
    // match their indices until this runs.
    Renumber();
    return true;
}

void CConnIn::DisconnectLinks()
{
    // The snapshot lives for the whole loop, so the walk does not depend on m_links staying still
    // while links detach.
    for (CLink* link : LinksSnapshot())
        link->DetachOutputSide(0);
}

void CConnIn::ReconnectLinks()
{
    // Last to first, the reverse of DisconnectLinks: every link finds its old position free.
    const std::vector<CLink*> links = LinksSnapshot();
    for (auto it = links.rbegin(); it != links.rend(); ++it)
        (*it)->ReattachOutputSide(0);
}

void CConnIn::NotifyLinksChanged()
{
    if (!m_pOwner || !m_pOwner->GetTopLevel())
        return;
    short i = short(m_index);
    // The remaining link is a condition for the trigger only: the messages after it also go out
    // when the last link has just been removed, so the owner learns that the input is now empty.
    if (m_pOwner->TriggerOnLink(i) && m_links.GetSize() > 0)
        m_pOwner->L2R_TriggerId(m_pOwner->NewCallId(), i);
    m_pOwner->InputLinksChanged(i);
    // Call ids are how a receiver recognises a request it has already served, as the mix records
    // below do. A fresh id for each message keeps one from being taken for a repeat of another.
    m_pOwner->L2R_InOutTypeChanged(m_pOwner->NewCallId(), i);
    m_pOwner->L2R_RelinkInLinksChanged(m_pOwner->NewCallId(), i);
}

// ----- virtual operations reached by links -----

bool CConnIn::R2L_GetWndArea(int callId, float* x, float* y, float* width, float* height)
{
    // Each link in turn with the values as they arrived, until one answers.
    const float x0 = *x, y0 = *y, w0 = *width, h0 = *height;
    // A link may change the four values and still answer false, so they are reset before each try
    // and once more after the loop. On failure the caller gets back what it passed in. The
    // pointers are read even without links and must not be null.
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
    // The index is read at the moment of the call and widened from BYTE to the short the owner
    // takes. If the owner reorders its inputs without calling SetIndex, this and the handlers
    // below report the wrong input. Without an owner the message ends here.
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
    // A missing owner counts as no hit.
    return m_pOwner && m_pOwner->L2R_HitTest(flag, callId, x, y, short(m_index));
}

int CConnIn::L2R_GetInputType(int callId)
{
    int type = GetTypeId();
    if (type != CT_NONE && type != CT_TEMPLATE)
        return type;
    // Without an owner a Template input answers 0 here, although GetTypeId reports its type.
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

// ----- reading -----

float CConnIn::GetFloat(int callId)
{
    // Rounding makes the result depend on link order: in single precision 16777216 + 1 + 1 stays
    // at 16777216, while 1 + 1 + 16777216 gives 16777218.
    float sum = 0.0f;
    for (int k = 0; k < m_links.GetSize(); ++k)
        sum += m_links[k]->R2L_GetFloat(callId);
    return sum;
}

int CConnIn::GetInt(int callId)
{
    // In double precision, Int sources exactly: a 32-bit float sum loses the low bits of
    // integers from 2^24 up. Float, String and Boolean sources still arrive as floats, so
    // 1.6 + 1.6 reads 3 and the text 1e3 reads 1000.
    double sum = 0.0;
    for (int k = 0; k < m_links.GetSize(); ++k) {
        CLink* link = m_links[k];
        // Asked link by link, because one input may have sources of different types. An Int of
        // 16777217 beside a Float of 0.5 sums to 16777217.5 and is cut once, at the end, to
        // 16777217; read as a float, the Int would already have become 16777216.
        if (link->R2L_GetType() == CT_INT)
            sum += link->R2L_GetInt(callId);
        else
            sum += link->R2L_GetFloat(callId);
    }
    return TruncateToInt(sum);
}

bool CConnIn::GetBoolean(int callId)
{
    for (int k = 0; k < m_links.GetSize(); ++k) {
        if (m_links[k]->R2L_GetBoolean(callId))
            return true;
    }
    return false;
}

CString CConnIn::GetString(int callId, CInstCustom*)
{
    // The first link's text is taken as it comes, not copied again: a text may be near 1 GiB
    // ("Text Load" into "Text Save"), and each copy costs its size in time and memory.
    CString text;
    for (int k = 0; k < m_links.GetSize(); ++k) {
        if (k == 0)
            text = m_links[k]->R2L_GetString(callId);
        else
            text += m_links[k]->R2L_GetString(callId);
    }
    return text;
}

std::vector<float>* CConnIn::R2L_GetFloatArray(int callId)
{
    const int count = m_links.GetSize();
    // No links gives null rather than an empty array, so callers have to test the pointer.
    if (count == 0)
        return nullptr;
    // This is the source's own vector, not a copy: writing to it would change the source's data.
    if (count == 1)
        return m_links[0]->R2L_GetFloatArray(callId);
    // The buffer lives in the stream mix record whatever the input's type, so the existence of
    // that record does not prove that a stream mix was built. Clearing it overwrites the result
    // handed out by the previous read.
    std::vector<float>& merged = StreamMix()->m_merged;
    merged.clear();
    for (int k = 0; k < m_links.GetSize(); ++k) {
        const std::vector<float>* values = m_links[k]->R2L_GetFloatArray(callId);
        // A source without an array adds nothing. One that hands back this very buffer is passed
        // over too, since adding the buffer to itself would double what has been summed so far.
        if (!values || values == &merged)
            continue;
        // Growing first keeps merged[e] in range, and the zero fill pads the shorter sums. For {1,
        // 2} and {10, 20, 30} the buffer goes from {1, 2} to {1, 2, 0} and then to {11, 22, 30}.
        if (values->size() > merged.size())
            merged.resize(values->size(), 0.0f);
        for (size_t e = 0; e < values->size(); ++e)
            merged[e] += (*values)[e];
    }
    return &merged;
}

gdip::RectF* CConnIn::R2L_GetArea(int callId)
{
    // Here and in the single-value readers below the first link decides alone: if it answers null,
    // the others are not tried. MoveLink can therefore change which source counts.
    return m_links.GetSize() > 0 ? m_links[0]->R2L_GetArea(callId) : nullptr;
}

DWORD* CConnIn::R2L_GetColor(int callId)
{
    return m_links.GetSize() > 0 ? m_links[0]->R2L_GetColor(callId) : nullptr;
}

gdip::Pen* CConnIn::R2L_GetPen(int callId, float scale)
{
    return m_links.GetSize() > 0 ? m_links[0]->R2L_GetPen(callId, scale) : nullptr;
}

CHeapCellArray* CConnIn::R2L_GetPointArray(int callId)
{
    return m_links.GetSize() > 0 ? m_links[0]->R2L_GetPointArray(callId) : nullptr;
}

gdip::Font* CConnIn::R2L_GetFont(int callId, float scale)
{
    return m_links.GetSize() > 0 ? m_links[0]->R2L_GetFont(callId, scale) : nullptr;
}

CZVBitmap* CConnIn::R2L_GetZVBitmap(int callId)
{
    return m_links.GetSize() > 0 ? m_links[0]->R2L_GetZVBitmap(callId) : nullptr;
}

gdip::StringFormat* CConnIn::R2L_GetStringFormat(int callId)
{
    return m_links.GetSize() > 0 ? m_links[0]->R2L_GetStringFormat(callId) : nullptr;
}

CValueArray* CConnIn::R2L_GetGraph(int callId)
{
    return m_links.GetSize() > 0 ? m_links[0]->R2L_GetGraph(callId) : nullptr;
}

CCodeUnit* CConnIn::R2L_GetCode(int callId)
{
    return m_links.GetSize() > 0 ? m_links[0]->R2L_GetCode(callId) : nullptr;
}

bool CConnIn::R2L_GetVstCanDo(int callId, CString text)
{
    return m_links.GetSize() > 0 && m_links[0]->R2L_GetVstCanDo(callId, text);
}

CVstParamInfo* CConnIn::R2L_GetParamInfo(int callId, int paramIndex)
{
    return m_links.GetSize() > 0 ? m_links[0]->R2L_GetParamInfo(callId, paramIndex) : nullptr;
}

CInstCustom* CConnIn::R2L_GetInstCustom(int callId)
{
    return m_links.GetSize() > 0 ? m_links[0]->R2L_GetInstCustom(callId) : nullptr;
}

std::vector<gdip::Bitmap*>* CConnIn::R2L_GetBitmapArray(int callId)
{
    return m_links.GetSize() > 0 ? m_links[0]->R2L_GetBitmapArray(callId) : nullptr;
}

gdip::Bitmap* CConnIn::R2L_GetBitmap(int callId)
{
    return m_links.GetSize() > 0 ? m_links[0]->R2L_GetBitmap(callId) : nullptr;
}

std::vector<CString>* CConnIn::R2L_GetStringArray(int callId)
{
    return m_links.GetSize() > 0 ? m_links[0]->R2L_GetStringArray(callId) : nullptr;
}

std::vector<int>* CConnIn::R2L_GetIntArray(int callId)
{
    return m_links.GetSize() > 0 ? m_links[0]->R2L_GetIntArray(callId) : nullptr;
}

CMem* CConnIn::R2L_GetMem(int callId)
{
    return m_links.GetSize() > 0 ? m_links[0]->R2L_GetMem(callId) : nullptr;
}

std::vector<CMem*>* CConnIn::R2L_GetMemArray(int callId)
{
    return m_links.GetSize() > 0 ? m_links[0]->R2L_GetMemArray(callId) : nullptr;
}

CDatabase* CConnIn::R2L_GetDataBase(int callId)
{
    return m_links.GetSize() > 0 ? m_links[0]->R2L_GetDataBase(callId) : nullptr;
}

float* CConnIn::R2L_GetColourMatrix(int callId)
{
    return m_links.GetSize() > 0 ? m_links[0]->R2L_GetColourMatrix(callId) : nullptr;
}

float CConnIn::R2L_BusGetFloat(CString name, int callId)
{
    float sum = 0.0f;
    for (int k = 0; k < m_links.GetSize(); ++k)
        sum += m_links[k]->R2L_BusGetFloat(name, callId);
    return sum;
}

int CConnIn::R2L_BusGetInt(CString name, int callId)
{
    // Summed exactly (a 32-bit float sum loses the low bits of integers from 2^24 up).
    double sum = 0.0;
    // Each link is asked for its int directly, without the type check in GetInt. Summing in double
    // means that two answers of 2000000000 do not overflow on the way; the conversion back happens
    // once, on the total.
    for (int k = 0; k < m_links.GetSize(); ++k)
        sum += m_links[k]->R2L_BusGetInt(name, callId);
    return TruncateToInt(sum);
}

CString CConnIn::R2L_BusGetString(CString name, int callId)
{
    CString text;
    for (int k = 0; k < m_links.GetSize(); ++k)
        text += m_links[k]->R2L_BusGetString(name, callId);
    return text;
}

gdip::RectF* CConnIn::R2L_BusGetArea(CString name, int callId)
{
    return m_links.GetSize() > 0 ? m_links[0]->R2L_BusGetArea(name, callId) : nullptr;
}

DWORD* CConnIn::R2L_BusGetColor(CString name, int callId)
{
    return m_links.GetSize() > 0 ? m_links[0]->R2L_BusGetColor(name, callId) : nullptr;
}

CValueArray* CConnIn::R2L_BusGetGraph(CString name, int callId)
{
    return m_links.GetSize() > 0 ? m_links[0]->R2L_BusGetGraph(name, callId) : nullptr;
}

gdip::Pen* CConnIn::R2L_BusGetPen(CString name, int callId, float scale)
{
    return m_links.GetSize() > 0 ? m_links[0]->R2L_BusGetPen(name, callId, scale) : nullptr;
}

std::vector<float>* CConnIn::R2L_BusGetFloatArray(CString name, int callId)
{
    return m_links.GetSize() > 0 ? m_links[0]->R2L_BusGetFloatArray(name, callId) : nullptr;
}

std::vector<CString>* CConnIn::R2L_BusGetStringArray(CString name, int callId)
{
    return m_links.GetSize() > 0 ? m_links[0]->R2L_BusGetStringArray(name, callId) : nullptr;
}

float* CConnIn::R2L_BusGetColourMatrix(CString name, int callId)
{
    return m_links.GetSize() > 0 ? m_links[0]->R2L_BusGetColourMatrix(name, callId) : nullptr;
}

CString CConnIn::DumpSourceTaps()
{
    return m_links.GetSize() > 0 ? m_links[0]->DumpSourceTaps() : CString();
}

// ----- senders -----

void CConnIn::R2L_Invalidate(int callId)
{
    for (int k = 0; k < m_links.GetSize(); ++k)
        m_links[k]->R2L_Invalidate(callId);
}

void CConnIn::R2L_InvalidateRegion(int callId, gdip::Region* region)
{
    for (int k = 0; k < m_links.GetSize(); ++k)
        m_links[k]->R2L_InvalidateRegion(callId, region);
}

void CConnIn::R2L_PresetChange(int callId, CInstCustom* preset)
{
    for (int k = 0; k < m_links.GetSize(); ++k)
        m_links[k]->R2L_PresetChange(callId, preset);
}

void CConnIn::R2L_GetProcessInsts(int callId, CPtrArray* list)
{
    // The same list goes to every link, and nothing here filters out an instance that can be
    // reached through two of them.
    for (int k = 0; k < m_links.GetSize(); ++k)
        m_links[k]->R2L_GetProcessInsts(callId, list);
}

void CConnIn::R2L_SetCapture(int callId)
{
    for (int k = 0; k < m_links.GetSize(); ++k)
        m_links[k]->R2L_SetCapture(callId);
}

void CConnIn::R2L_ReleaseCapture(int callId)
{
    for (int k = 0; k < m_links.GetSize(); ++k)
        m_links[k]->R2L_ReleaseCapture(callId);
}

void CConnIn::R2L_SetInOutType(int callId, int type)
{
    for (int k = 0; k < m_links.GetSize(); ++k)
        m_links[k]->R2L_SetInOutType(callId, type);
}

// ----- code build -----

bool CConnIn::IsStreamInput() const
{
    // Allocation, data, lane, offset, compile and size requests consult this list, so a type added
    // here joins the mix in all of them at once. Frame is absent because its requests go to every
    // link without a mix cell.
    switch (GetTypeId()) {
    case CT_NONE:
    case CT_POLY:
    case CT_MONO:
    case CT_TEMPLATE:
    case CT_POLYBOOLEAN:
    case CT_POLYINT:
    case CT_MONO4:
    case CT_STREAM:
        return true;
    default:
        return false;
    }
}

bool CConnIn::IsFrameInput() const
{
    return GetTypeId() == CT_FRAME;
}

void CConnIn::R2L_AllocateOffsets(int callId, int* cursor)
{
    CHECK_ENGINE_LOCK_HELD();
    if (IsFrameInput()) {
        for (int k = 0; k < m_links.GetSize(); ++k)
            m_links[k]->R2L_AllocateOffsets(callId, cursor);
        return;
    }
    // The getter is passed uncalled, so a record is made only if the helper asks for one. For a
    // type that is neither Frame nor stream the cursor stays where it was.
    if (IsStreamInput())
        MixAllocateOffsets(m_links.Vector(), StreamMixGetter(), callId, cursor);
}

void CConnIn::R2L_InitData(int callId, CCompileInstList* record)
{
    CHECK_ENGINE_LOCK_HELD();
    if (IsFrameInput()) {
        for (int k = 0; k < m_links.GetSize(); ++k)
            m_links[k]->R2L_InitData(callId, record);
        return;
    }
    if (IsStreamInput())
        MixInitData(m_links.Vector(), StreamMixGetter(), callId, record);
}

void CConnIn::R2L_InitLane(int callId, CSoundProcess* process, int lane)
{
    CHECK_ENGINE_LOCK_HELD();
    if (IsFrameInput()) {
        for (int k = 0; k < m_links.GetSize(); ++k)
            m_links[k]->R2L_InitLane(callId, process, lane);
        return;
    }
    if (IsStreamInput())
        MixInitLane(m_links.Vector(), StreamMixGetter(), callId, process, lane);
}

int CConnIn::R2L_GetOffset()
{
    if (IsFrameInput())
        return m_links.GetSize() > 0 ? m_links[0]->R2L_GetOffset() : 0;
    // The raw pointer is passed, not StreamMix(): asking for an offset must not create a record,
    // and the pointer may still be null. An answer of 0 can also mean that there is no link or no
    // stream type, so it does not prove that a cell exists.
    return IsStreamInput() ? MixGetOffset(m_links.Vector(), m_pStreamMix) : 0;
}

int CConnIn::R2L_Compile(int callId, BYTE* dataBlock, int stage, BYTE* buffer, int* pos)
{
    CHECK_ENGINE_LOCK_HELD();
    if (IsFrameInput()) {
        // All links are compiled in order, but only the first one's answer is returned, to match
        // R2L_GetOffset, which reads the first link's cell.
        int answer = 0;
        for (int k = 0; k < m_links.GetSize(); ++k) {
            const int a = m_links[k]->R2L_Compile(callId, dataBlock, stage, buffer, pos);
            if (k == 0)
                answer = a;
        }
        return answer;
    }
    if (!IsStreamInput() || m_links.GetSize() == 0)
        return 0;
    // Asked before the guard because its answer is the return value even for a repeated request.
    // On the first pass link 0 is asked again in the loop below with the same id and stage, so
    // sources have to cope with a repeat.
    const int answer = m_links[0]->R2L_Compile(callId, dataBlock, stage, buffer, pos);
    // The stage indexes m_compileCallIds below, so a value outside the range has to leave here.
    if (m_links.GetSize() < 2 || stage < 0 || stage >= kCompileStages)
        return answer;
    CStreamMixRecord* mix = StreamMix();
    if (mix->m_compileCallIds[stage] == callId)
        return answer;
    // Marked before the links are asked, so a request that comes back to this input meanwhile with
    // the same id and stage does not start the loop or emit the mix code a second time.
    mix->m_compileCallIds[stage] = callId;
    for (int k = 0; k < m_links.GetSize(); ++k)
        m_links[k]->R2L_Compile(callId, dataBlock, stage, buffer, pos);
    if (stage != kMixStage)
        return answer;
    // Without a mix cell the sum would be stored at offset 0 of the data block, over
    // whatever lives there: nothing is emitted and the build is told.
    if (!mix->IsAllocated()) {
        ShowMessageBox("CConnIn::R2L_Compile> no mix cell allocated");
        return answer;
    }
    // Gathered after the sources have been compiled, so the mix code lands behind the code that
    // fills their cells. If allocation began at 64 and each of two sources took one 16-byte cell,
    // the mix cell is 64, sources holds {80, 96}, and the sum goes to 64.
    std::vector<int> sources;
    for (int k = 0; k < m_links.GetSize(); ++k)
        sources.push_back(m_links[k]->R2L_GetOffset());
    EmitMixCode(buffer, pos, sources, mix->m_mixOffset);
    return answer;
}

int CConnIn::R2L_GetCodeSize(int callId, int stage)
{
    CHECK_ENGINE_LOCK_HELD();
    int size = 0;
    for (int k = 0; k < m_links.GetSize(); ++k)
        size += m_links[k]->R2L_GetCodeSize(callId, stage);
    // These conditions have to match those under which R2L_Compile emits mix code; otherwise the
    // counted size and the bytes written drift apart. The size pass keeps its own call id, so
    // counting does not make a compile with the same id look already done.
    if (stage == kMixStage && IsStreamInput() && m_links.GetSize() >= 2) {
        CStreamMixRecord* mix = StreamMix();
        if (mix->m_sizeCallId != callId) {
            mix->m_sizeCallId = callId;
            size += MixCodeBytes(m_links.GetSize());
        }
    }
    return size;
}

void CConnIn::R2L_BusAllocateOffsets(CString name, int callId, int* cursor)
{
    CHECK_ENGINE_LOCK_HELD();
    // No type test comes first, and the cases of no link, one link and several are told apart
    // inside the helper.
    MixBusAllocateOffsets(m_links.Vector(), BusMixGetter(), name, callId, cursor);
}

int CConnIn::R2L_BusGetOffset(CString name)
{
    // As in R2L_GetOffset, the raw pointer keeps a mere look at the layout from creating a record.
    return MixBusGetOffset(m_links.Vector(), m_pBusMix, name);
}

int CConnIn::R2L_BusCompile(CString name, int callId, BYTE* dataBlock, int stage, BYTE* buffer, int* pos)
{
    CHECK_ENGINE_LOCK_HELD();
    if (m_links.GetSize() == 0)
        return 0;
    const int answer = m_links[0]->R2L_BusCompile(name, callId, dataBlock, stage, buffer, pos);
    if (m_links.GetSize() < 2 || stage < 0 || stage >= kCompileStages)
        return answer;
    CBusMixRecord* mix = BusMix();
    // The name belongs to the guard because several elements can be compiled under one call id;
    // with the id alone, only the first element would get past it.
    if (mix->m_compileCallIds[stage] == callId && mix->m_compileNames[stage] == name)
        return answer;
    mix->m_compileCallIds[stage] = callId;
    mix->m_compileNames[stage] = name;
    for (int k = 0; k < m_links.GetSize(); ++k)
        m_links[k]->R2L_BusCompile(name, callId, dataBlock, stage, buffer, pos);
    // An element without a mix cell would have its sum stored at offset 0 of the data block.
    const int entry = mix->Find(name);
    if (entry < 0) {
        ShowMessageBox(FormatString("CConnIn::R2L_BusCompile> no mix cell for element=%s", name.c_str()));
        return answer;
    }
    // By now entry is the element's place in m_offsets, so each element's sum goes to its own
    // cell. The sources are asked by name as well, since one link answers with a different offset
    // for each element.
    std::vector<int> sources;
    for (int k = 0; k < m_links.GetSize(); ++k)
        sources.push_back(m_links[k]->R2L_BusGetOffset(name));
    EmitMixCode(buffer, pos, sources, mix->m_offsets[entry]);
    return answer;
}

void CConnIn::R2L_BusInitLane(CString name, int callId, CSoundProcess* process, int lane)
{
    CHECK_ENGINE_LOCK_HELD();
    MixBusInitLane(m_links.Vector(), BusMixGetter(), name, callId, process, lane);
}

void CConnIn::R2L_InitSound(CString name, int callId, CCompileInstList* record)
{
    CHECK_ENGINE_LOCK_HELD();
    // Uses the same record as R2L_BusInitLane, because the guard against repeats is shared between
    // the two and would not work across separate records.
    MixInitSound(m_links.Vector(), BusMixGetter(), name, callId, record);
}
