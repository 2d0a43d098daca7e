/*
 * Passes requests and events between an owning instance and the links on one of its outputs. R2L_
 * calls go to m_pOwner with this output's index added, and the plain value getters convert between
 * types on the way; L2R_ calls and SendTrigger are handed to the links in m_links. Float, int and
 * boolean outputs also keep a value tap, which mirrors the current value into the data blocks of
 * sound processes. For that, R2L_AllocateOffsets must choose the cell's offset before R2L_InitLane
 * stores the address and first value; from then on SendTrigger refreshes the cells. The build
 * passes expect the engine lock to be held already.
 */
#include "model/links/ConnOut.h"

#include <algorithm>

#include "code/CodeUnit.h"
#include "engine/CompileInstList.h"
#include "model/links/ConnIn.h"
#include "model/links/Conversions.h"
#include "model/links/Link.h"
#include "model/links/LinkList.h"
#include "model/links/ValueTap.h"
#include "platform/Numbers.h"
#include "engine/EngineLock.h"
#include "engine/SoundProcess.h"
#include "engine/Synth.h"
#include "gui_base/MouseMsg.h"
#include "symbols/ConnType.h"
#include "symbols/SymbolLibrary.h"
#include "symbols/SymbolPin.h"

// Without a pin, GetTypeId answers 0 and nothing is drawn until SetType installs one. The owner
// receives index 0 with each request until m_index is set.
CConnOut::CConnOut(CInstCustom* owner, BYTE offsetX, BYTE offsetY)
    : m_pOwner(owner), m_pPin(nullptr), m_offsetX(offsetX), m_offsetY(offsetY), m_index(0)
{
}

// Lets go of the links first, then dismantles the value tap along with the entries that sound
// processes hold for this output.
CConnOut::~CConnOut()
{
    std::vector<CLink*> links = LinksSnapshot();
    // The list is emptied before the links are told, so while RemoveAtInput runs this output no
    // longer lists them; the loop works from the copy taken above.
    m_links.RemoveAll();
    for (CLink* link : links)
        link->RemoveAtInput(0);

    // Exchanging the pointer detaches the tap in one atomic step, so a later GetValueTap finds
    // null instead of a tap that is being taken apart.
    CValueTap* tap = m_pValueTap.exchange(nullptr);
    if (!tap)
        return;
    std::vector<CValueTapCell*> cells = tap->TakeAllCells();
    // The engine lock is taken only when there are cells to release; a tap without cells is simply
    // deleted.
    if (!cells.empty()) {
        // A process that goes away on the audio thread walks its output list under this lock.
        CEngineLockGuard lock;
        for (CValueTapCell* cell : cells) {
            // A cell may have no process, in which case there is no output list to clean up and
            // only the cell is deleted.
            if (cell->m_pProcess) {
                auto& outputs = cell->m_pProcess->m_outputs.Vector();
                // Erase-remove drops each occurrence of this output, so the process keeps no
                // pointer to it even if it was listed more than once.
                outputs.erase(std::remove(outputs.begin(), outputs.end(), static_cast<void*>(this)),
                              outputs.end());
            }
            delete cell;
        }
    }
    delete tap;
}

// ----- type and geometry -----

bool CConnOut::SetType(int type)
{
    // CT_NONE is accepted as a request to clear the pin, so it is handled before the check for
    // defined types.
    if (type == CT_NONE) {
        m_pPin = nullptr;
        return true;
    }
    // An undefined type is refused and the present pin stays as it was.
    if (!IsDefinedConnType(type))
        return false;
    // The pin comes from the symbol library as a prototype; this class only points at it, and the
    // destructor does not delete it.
    m_pPin = GetOutputPrototype(type);
    return true;
}

int CConnOut::GetTypeId() const
{
    return m_pPin ? int(m_pPin->GetType()) : 0;
}

// The output's own label wins; an empty one falls back to the pin's label, and with no pin either
// the result is empty. The send-by-label helpers at the end compare against this result, so an
// output without its own label can still be found by its pin's.
CString CConnOut::GetLabel() const
{
    if (!m_label.IsEmpty() || !m_pPin)
        return m_label;
    return m_pPin->GetLabel();
}

// Position is the owner's grid position plus the fixed offset: an owner at 20 with offset 3 gives
// 23. Without an owner the offset alone is returned.
int CConnOut::GetX() const
{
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

void CConnOut::Draw(gdip::Graphics* graphics, float zoom, float x, float y) const
{
    if (m_pPin)
        m_pPin->Draw(graphics, zoom, x + float(m_offsetX), y + float(m_offsetY));
}

// Unlike Draw, the shadow is placed on whole coordinates: the offset is added to the position
// rounded by adding 0.5 and truncating, so offset 3 with x 10.6 gives 3 + 11 = 14.
void CConnOut::DrawShadow(gdip::Graphics* graphics, float zoom, float x, float y) const
{
    if (m_pPin)
        m_pPin->DrawShadow(graphics, zoom, int(m_offsetX) + int(x + 0.5f), int(m_offsetY) + int(y + 0.5f));
}

// ----- link list -----

void CConnOut::Renumber()
{
    // The list helpers are told ELinkEnd::Start throughout, because this output is the start end
    // of each link it lists.
    RenumberLinks(m_links, ELinkEnd::Start);
}

bool CConnOut::AddLink(CLink* link, bool renumber, bool sort)
{
    return AppendLink(m_links, link, ELinkEnd::Start, renumber, sort);
}

void CConnOut::SortLinks()
{
    SortLinksByPosition(m_links, ELinkEnd::Start);
}

void CConnOut::RemoveLink(CLink* link)
{
    RemoveListedLink(m_links, link, ELinkEnd::Start);
}

bool CConnOut::InsertLink(CLink* link)
{
    return InsertLinkAtPosition(m_links, link, ELinkEnd::Start);
}

void CConnOut::DisconnectLinks()
{
    // Walks a copy of the list, so a detaching link may change m_links without disturbing the
    // loop.
    for (CLink* link : LinksSnapshot())
        link->DetachInputSide(0);
}

void CConnOut::ReconnectLinks()
{
    // Last to first, the reverse of DisconnectLinks: every link finds its old position free.
    const std::vector<CLink*> links = LinksSnapshot();
    for (auto it = links.rbegin(); it != links.rend(); ++it)
        (*it)->ReattachInputSide(0);
}

// Tells the owner which of its outputs changed; without an owner there is nobody to tell. The
// index travels as a short here and in the requests below, so it has to fit that range.
void CConnOut::NotifyLinksChanged()
{
    if (m_pOwner)
        m_pOwner->OutputLinksChanged(short(m_index));
}

// ----- handlers -----

bool CConnOut::R2L_GetWndArea(int callId, float* x, float* y, float* width, float* height)
{
    return m_pOwner && m_pOwner->R2L_GetWndArea(callId, x, y, width, height, short(m_index));
}

// Asks the links in list order and stops at the first answer other than -1. If none has a cursor
// to offer, or there are no links, -1 is returned.
int CConnOut::L2R_GetMouseCursor(int callId, float x, float y)
{
    int answer = -1;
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

// Decides which outputs get a cell in the data block. The build passes, R2L_GetOffset and
// SendTrigger must agree on this, so they all ask here.
bool CConnOut::IsTapType() const
{
    int type = GetTypeId();
    return type == CT_FLOAT || type == CT_INT || type == CT_BOOLEAN;
}

// Reserves the tap's cell in the data block being laid out; other types leave the reservation to
// the owner.
void CConnOut::R2L_AllocateOffsets(int callId, int* cursor)
{
    CHECK_ENGINE_LOCK_HELD();
    if (!IsTapType()) {
        if (m_pOwner)
            m_pOwner->R2L_AllocateOffsets(callId, cursor, short(m_index));
        return;
    }
    CValueTap* tap = CreateValueTap();
    // An output can be reached more than once in one pass, and the call id makes only the first
    // visit reserve space. With the cursor at 32, the first visit takes offset 32 and moves the
    // cursor to 48; a second visit with the same id changes nothing.
    if (!cursor || tap->m_allocCallId == callId)
        return;
    tap->m_allocCallId = callId;
    tap->m_offset = *cursor;
    *cursor += 16;  // one 16-byte cell, one float per lane
}

int CConnOut::R2L_Compile(int callId, BYTE* dataBlock, int stage, BYTE* buffer, int* pos)
{
    CHECK_ENGINE_LOCK_HELD();
    return m_pOwner ? m_pOwner->R2L_Compile(callId, dataBlock, stage, buffer, pos, short(m_index)) : 0;
}

// Records this output in the instruction list's taps, at most once per call id; for types without
// a tap the owner does the work.
void CConnOut::R2L_InitData(int callId, CCompileInstList* record)
{
    CHECK_ENGINE_LOCK_HELD();
    if (!IsTapType()) {
        if (m_pOwner)
            m_pOwner->R2L_InitData(callId, record, short(m_index));
        return;
    }
    CValueTap* tap = CreateValueTap();
    if (tap->m_initCallId == callId)
        return;
    // The call is marked as seen even when no record was passed.
    tap->m_initCallId = callId;
    if (record)
        record->m_taps.Add(this);
}

// Connects one lane of a process to this output's cell and writes the starting value there. It
// relies on the offset chosen by R2L_AllocateOffsets.
void CConnOut::R2L_InitLane(int callId, CSoundProcess* process, int lane)
{
    CHECK_ENGINE_LOCK_HELD();
    if (!IsTapType()) {
        if (m_pOwner)
            m_pOwner->R2L_InitLane(callId, process, lane, short(m_index));
        return;
    }
    CValueTap* tap = CreateValueTap();
    // One call id may cover several lanes, so call and lane are compared together. Only the latest
    // pair is remembered, so repeats are recognised when they follow directly.
    if (tap->m_initCallId == callId && tap->m_initLane == lane)
        return;
    tap->m_initCallId = callId;
    tap->m_initLane = lane;
    if (!process)
        return;
    process->AddOutput(this);
    // Guards the stores into the data block: a lane outside 0..3, or a cell beyond the block
    // (a layout larger than the process's block), would write into other memory.
    if (lane < 0 || lane > 3 || !process->m_pData || tap->m_offset < 0 ||
        tap->m_offset > process->m_dataSize - 16)
        return;
    // Each lane has its own four-byte float in the 16-byte cell: offset 48 and lane 2 give byte 48
    // + 8 = 56. With a block of 64 bytes, 48 is the last offset the check above lets through.
    float* address = reinterpret_cast<float*>(process->m_pData + tap->m_offset + 4 * lane);
    // Registering the address is what lets SendTrigger reach this lane later through StoreAll.
    AddValueTapCell(new CValueTapCell(address, process, lane));
    // The converting getter is used because the cell holds a float whatever the type: an int 5 is
    // stored as 5.0 and a true boolean as 1.0.
    float value = R2L_GetFloat(callId);
    // The atomic store keeps a concurrent reader from seeing a half-written float. Relaxed order
    // is enough for a single value, but it makes no promise about other memory.
    __atomic_store(address, &value, __ATOMIC_RELAXED);
}

// For tap types the answer is the offset picked by R2L_AllocateOffsets, so that pass has to come
// first; without a tap it is 0. Other types ask the owner.
int CConnOut::R2L_GetOffset()
{
    if (IsTapType())
        return GetValueTapCell();
    return m_pOwner ? m_pOwner->R2L_GetOffset(short(m_index)) : 0;
}

// The bus calls carry a name along with the index and go to the owner for every type; taps play no
// part in them.
void CConnOut::R2L_BusAllocateOffsets(CString name, int callId, int* cursor)
{
    CHECK_ENGINE_LOCK_HELD();
    if (m_pOwner)
        m_pOwner->R2L_BusAllocateOffsets(name, callId, cursor, short(m_index));
}

int CConnOut::R2L_BusCompile(CString name, int callId, BYTE* dataBlock, int stage, BYTE* buffer, int* pos)
{
    CHECK_ENGINE_LOCK_HELD();
    return m_pOwner ? m_pOwner->R2L_BusCompile(name, callId, dataBlock, stage, buffer, pos, short(m_index)) : 0;
}

void CConnOut::R2L_BusInitLane(CString name, int callId, CSoundProcess* process, int lane)
{
    CHECK_ENGINE_LOCK_HELD();
    if (m_pOwner)
        m_pOwner->R2L_BusInitLane(name, callId, process, lane, short(m_index));
}

void CConnOut::R2L_InitSound(CString name, int callId, CCompileInstList* record)
{
    CHECK_ENGINE_LOCK_HELD();
    if (m_pOwner)
        m_pOwner->R2L_InitSound(name, callId, record, short(m_index));
}

int CConnOut::R2L_BusGetOffset(CString name)
{
    return m_pOwner ? m_pOwner->R2L_BusGetOffset(name, short(m_index)) : 0;
}

// Asks the owner in the output's own type and converts the answer to float. Ints beyond 24 bits
// may lose their last digits: 16777217 becomes 16777216.
float CConnOut::R2L_GetFloat(int callId)
{
    if (!m_pOwner)
        return 0.0f;
    const short i = short(m_index);
    switch (GetTypeId()) {
    case CT_STRING:
        return float(Atof(m_pOwner->R2L_GetString(callId, i, nullptr)));
    case CT_INT:
        return float(m_pOwner->R2L_GetInt(callId, i));
    // A trigger carries no value, so the getters answer zero, false or an empty string without
    // calling the owner.
    case CT_TRIGGER:
        return 0.0f;
    case CT_BOOLEAN:
        return m_pOwner->R2L_GetBoolean(callId, i) ? 1.0f : 0.0f;
    default:
        return m_pOwner->R2L_GetFloat(callId, i);
    }
}

// Same scheme as R2L_GetFloat with int as the target; a boolean gives 1 or 0, and types not listed
// are asked for an int directly.
int CConnOut::R2L_GetInt(int callId)
{
    if (!m_pOwner)
        return 0;
    const short i = short(m_index);
    switch (GetTypeId()) {
    case CT_STRING:
        return Atoi(m_pOwner->R2L_GetString(callId, i, nullptr));
    case CT_FLOAT:
        return FloatToInt(m_pOwner->R2L_GetFloat(callId, i));
    case CT_TRIGGER:
        return 0;
    case CT_BOOLEAN:
        return m_pOwner->R2L_GetBoolean(callId, i) ? 1 : 0;
    default:
        return m_pOwner->R2L_GetInt(callId, i);
    }
}

// Numbers count as true when they are not zero, so 0.3 is true here. The float is compared
// directly, without passing through an int that could lose the fraction.
bool CConnOut::R2L_GetBoolean(int callId)
{
    if (!m_pOwner)
        return false;
    const short i = short(m_index);
    switch (GetTypeId()) {
    case CT_INT:
        return m_pOwner->R2L_GetInt(callId, i) != 0;
    case CT_FLOAT:
        return m_pOwner->R2L_GetFloat(callId, i) != 0.0f;  // a NaN counts as true
    case CT_STRING:
        return StringToBoolean(m_pOwner->R2L_GetString(callId, i, nullptr));
    case CT_TRIGGER:
        return false;
    default:
        return m_pOwner->R2L_GetBoolean(callId, i);
    }
}

// Gives a text form for each listed type and leaves the others to the owner. The context is passed
// on only in that last case; the conversions do not use it.
CString CConnOut::R2L_GetString(int callId, CInstCustom* context)
{
    if (!m_pOwner)
        return CString();
    const short i = short(m_index);
    switch (GetTypeId()) {
    case CT_BOOLEAN:
        return m_pOwner->R2L_GetBoolean(callId, i) ? "True" : "False";
    case CT_INT:
        return FormatString("%d", m_pOwner->R2L_GetInt(callId, i));
    case CT_FLOAT:
        return FloatToString(m_pOwner->R2L_GetFloat(callId, i));
    case CT_CODE: {
        CCodeUnit* unit = m_pOwner->R2L_GetCode(callId, i);
        // An owner without a code unit to offer yields an empty string.
        return unit ? unit->Dump() : CString();
    }
    case CT_TRIGGER:
        return CString();
    case CT_FLOATARRAY:
        return FloatArrayToString(m_pOwner->R2L_GetFloatArray(callId, i));
    default:
        return m_pOwner->R2L_GetString(callId, i, context);
    }
}

// From here on the object getters pass the owner's pointer through unconverted and do not check
// the output's type. Callers must expect null, which is the answer when there is no owner.
gdip::RectF* CConnOut::R2L_GetArea(int callId)
{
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

// Unlike R2L_GetFloat, the bus getters do no type conversion: the owner's answer for the name is
// returned as it is.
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
    // A type change is passed on only while at least one link is attached; an output without links
    // leaves the owner alone.
    if (m_pOwner && m_links.GetSize() > 0)
        m_pOwner->R2L_SetInOutType(callId, type, short(m_index));
}

void CConnOut::R2L_SetCapture(int callId, CLink* link)
{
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
    CValueTap* tap = GetValueTap();
    return tap ? tap->Dump() : CString();
}

// ----- value tap -----

CValueTap* CConnOut::CreateValueTap()
{
    // The usual case: the tap exists already and is returned without allocating.
    CValueTap* tap = GetValueTap();
    if (tap)
        return tap;
    CValueTap* made = new CValueTap;
    // Made on the build thread; a racing maker (none in practice) keeps the first.
    if (m_pValueTap.compare_exchange_strong(tap, made, std::memory_order_acq_rel))
        return made;
    // The exchange failed, so another tap was installed first. The failed exchange has loaded that
    // pointer into tap, which is why the spare is deleted and tap returned.
    delete made;
    return tap;
}

// Returns the byte offset of the cell in the data block, not a cell object; 0 means no tap yet or
// a cell at the very start.
int CConnOut::GetValueTapCell() const
{
    CValueTap* tap = GetValueTap();
    return tap ? tap->m_offset : 0;
}

// Creates the tap on demand, so a cell can be added before any build pass has made one. A null
// cell is refused without creating it.
bool CConnOut::AddValueTapCell(CValueTapCell* cell)
{
    if (!cell)
        return false;
    return CreateValueTap()->AddCell(cell);
}

// Drops the cells that belong to one process and keeps those of others; the tap itself stays for
// later use.
void CConnOut::RemoveValueTaps(CSoundProcess* process)
{
    CValueTap* tap = GetValueTap();
    if (!tap)
        return;
    // The engine lock is taken only when the owner has a top level, which is the engine object
    // SendTrigger works with; otherwise the cells are deleted without it.
    if (m_pOwner && m_pOwner->GetTopLevel()) {
        CEngineLockGuard lock;
        tap->DeleteCellsOf(process);
    } else {
        tap->DeleteCellsOf(process);
    }
}

// ----- senders -----

void CConnOut::SendTrigger(int callId)
{
    // Triggers the links first and refreshes the tap cells afterwards. The engine is null when
    // there is no owner or the owner has no top level; the links are still triggered then, but the
    // cells are left alone.
    CSynth* engine = m_pOwner ? m_pOwner->GetTopLevel() : nullptr;
    // Lowered exactly when raised here, whatever the deliveries do to the link list.
    const bool fanOut = engine && m_links.GetSize() > 1;
    // The depth is raised only while one trigger spreads over several links: two links raise it by
    // one for the whole loop, a single link leaves it unchanged.
    if (fanOut)
        engine->m_fanOutDepth.fetch_add(1);
    // The count is read at every step, so the index stays within the list if a receiver shortens
    // it.
    for (int k = 0; k < m_links.GetSize(); ++k)
        m_links[k]->L2R_TriggerId(callId);
    if (fanOut)
        engine->m_fanOutDepth.fetch_sub(1);

    // Cells are refreshed only for tap types and only while the engine is not silenced.
    if (!engine || engine->IsSilenced() || !IsTapType())
        return;
    CValueTap* tap = GetValueTap();
    // Without cells there is nowhere to store the value, so the owner is not asked to compute it.
    if (!tap || tap->GetCellCount() == 0)
        return;
    // Read once, outside the cell lock (the owner computes it), then stored into every cell.
    tap->StoreAll(R2L_GetFloat(callId));
}

// This and the forwarders below hand the same arguments to each link in list order; with no links
// they do nothing.
void CConnOut::L2R_BusTriggerId(CString name, int callId)
{
    for (int k = 0; k < m_links.GetSize(); ++k)
        m_links[k]->L2R_BusTriggerId(name, callId);
}

void CConnOut::L2R_MidiEvent(int callId, int status, int channel, int data1, int data2)
{
    for (int k = 0; k < m_links.GetSize(); ++k)
        m_links[k]->L2R_MidiEvent(callId, status, channel, data1, data2);
}

void CConnOut::L2R_MidiAllNotesOff(int callId)
{
    for (int k = 0; k < m_links.GetSize(); ++k)
        m_links[k]->L2R_MidiAllNotesOff(callId);
}

void CConnOut::L2R_VoiceOn(int callId, CVoiceEvent* voice)
{
    for (int k = 0; k < m_links.GetSize(); ++k)
        m_links[k]->L2R_VoiceOn(callId, voice);
}

void CConnOut::L2R_GetCompileInsts(int callId, CPtrArray* list)
{
    for (int k = 0; k < m_links.GetSize(); ++k)
        m_links[k]->L2R_GetCompileInsts(callId, list);
}

void CConnOut::L2R_BusGetCompileInsts(CString name, int callId, CPtrArray* list)
{
    for (int k = 0; k < m_links.GetSize(); ++k)
        m_links[k]->L2R_BusGetCompileInsts(name, callId, list);
}

void CConnOut::L2R_GetGuiInsts(int callId, CPtrArray* list)
{
    for (int k = 0; k < m_links.GetSize(); ++k)
        m_links[k]->L2R_GetGuiInsts(callId, list);
}

void CConnOut::L2R_GetPresetInsts(CPtrArray* list)
{
    for (int k = 0; k < m_links.GetSize(); ++k)
        m_links[k]->L2R_GetPresetInsts(list);
}

void CConnOut::L2R_GetWirelessOuts(int callId, CPtrArray* list)
{
    for (int k = 0; k < m_links.GetSize(); ++k)
        m_links[k]->L2R_GetWirelessOuts(callId, list);
}

void CConnOut::L2R_SetNProgs(int count)
{
    for (int k = 0; k < m_links.GetSize(); ++k)
        m_links[k]->L2R_SetNProgs(count);
}

void CConnOut::L2R_SetCurrentProg(int program)
{
    for (int k = 0; k < m_links.GetSize(); ++k)
        m_links[k]->L2R_SetCurrentProg(program);
}

void CConnOut::L2R_SavePresets(CPresetWriter* writer)
{
    for (int k = 0; k < m_links.GetSize(); ++k)
        m_links[k]->L2R_SavePresets(writer);
}

void CConnOut::L2R_SaveCurrentProg()
{
    for (int k = 0; k < m_links.GetSize(); ++k)
        m_links[k]->L2R_SaveCurrentProg();
}

void CConnOut::L2R_SetLock(int lock)
{
    for (int k = 0; k < m_links.GetSize(); ++k)
        m_links[k]->L2R_SetLock(lock);
}

void CConnOut::L2R_SetVstParameter(int callId, int index, float value)
{
    for (int k = 0; k < m_links.GetSize(); ++k)
        m_links[k]->L2R_SetVstParameter(callId, index, value);
}

void CConnOut::L2R_ReLink(int callId)
{
    for (int k = 0; k < m_links.GetSize(); ++k)
        m_links[k]->L2R_ReLink(callId);
}

void CConnOut::L2R_BusReLink(CString name, int callId)
{
    for (int k = 0; k < m_links.GetSize(); ++k)
        m_links[k]->L2R_BusReLink(name, callId);
}

void CConnOut::L2R_OffsetChange(CInstCustom* changed)
{
    for (int k = 0; k < m_links.GetSize(); ++k)
        m_links[k]->L2R_OffsetChange(changed);
}

void CConnOut::L2R_BusOffsetChange(CInstCustom* changed, CString name)
{
    for (int k = 0; k < m_links.GetSize(); ++k)
        m_links[k]->L2R_BusOffsetChange(changed, name);
}

void CConnOut::L2R_RecordSet(int callId, CRecordset* recordSet)
{
    for (int k = 0; k < m_links.GetSize(); ++k)
        m_links[k]->L2R_RecordSet(callId, recordSet);
}

void CConnOut::L2R_Draw(int callId, gdip::Graphics* graphics, float offsetX, float offsetY, float scale,
                        CInstCustom* context, gdip::RectF* clip)
{
    for (int k = 0; k < m_links.GetSize(); ++k)
        m_links[k]->L2R_Draw(callId, graphics, offsetX, offsetY, scale, context, clip);
}

void CConnOut::L2R_InOutTypeChanged(int callId)
{
    for (int k = 0; k < m_links.GetSize(); ++k)
        m_links[k]->L2R_InOutTypeChanged(callId);
}

// Only the four stream types pass this on; for any other type the notice ends here.
void CConnOut::L2R_RelinkInLinksChanged(int callId)
{
    int type = GetTypeId();
    if (type != CT_POLY && type != CT_MONO && type != CT_MONO4 && type != CT_STREAM)
        return;
    for (int k = 0; k < m_links.GetSize(); ++k)
        m_links[k]->L2R_RelinkInLinksChanged(callId);
}

void CConnOut::L2R_MouseEvent(int callId, CMouseMsg* msg)
{
    if (!msg)
        return;
    // A receiver may change the list: the index is checked against the count at each step.
    for (int k = m_links.GetSize() - 1; k >= 0 && !msg->m_bHandled; --k) {
        // If five links shrink to two while k is 4, steps 3 and 2 are passed over and delivery
        // resumes at 1. Going from last to first offers the message to the link at the end of the
        // list first, until one marks it handled.
        if (k < m_links.GetSize())
            m_links[k]->L2R_MouseEvent(callId, msg);
    }
}

// The first link that reports a hit ends the search, so later links are not asked.
bool CConnOut::L2R_HitTest(int flag, int callId, float x, float y)
{
    for (int k = 0; k < m_links.GetSize(); ++k) {
        if (m_links[k]->L2R_HitTest(flag, callId, x, y))
            return true;
    }
    return false;
}

int CConnOut::L2R_GetInputType(int callId)
{
    for (int k = 0; k < m_links.GetSize(); ++k) {
        int type = m_links[k]->L2R_GetInputType(callId);
        // CT_NONE and CT_TEMPLATE say nothing definite about the type, so the search goes on to
        // the next link; CT_NONE is returned if no link gives a concrete one.
        if (type != CT_NONE && type != CT_TEMPLATE)
            return type;
    }
    return CT_NONE;
}

// Only the first link is asked, so the order of the list decides which rule is returned.
CParserRule* CConnOut::L2R_GetRule(int callId)
{
    return m_links.GetSize() > 0 ? m_links[0]->L2R_GetRule(callId) : nullptr;
}

bool CConnOut::L2R_AmIRunning(int callId)
{
    bool running = false;
    for (int k = 0; k < m_links.GetSize(); ++k)
        running = m_links[k]->L2R_AmIRunning(callId) || running;
    return running;
}

// ----- event code's calls on its owner -----

namespace {

// The count is read again at every step: what a trigger sets off may change the owner.
void SendTriggerByLabel(CInstCustom* owner, const CString& outputName)
{
    for (int k = 0; k < owner->GetOutputCount(); ++k) {
        CConnOut* output = owner->GetOutput(k);
        // Each matching output gets a new call id, so receivers that compare ids treat the
        // triggers as separate calls. Labels need not be unique: all outputs with the name are
        // triggered, and an unknown name does nothing.
        if (output != nullptr && output->GetLabel() == outputName)
            output->SendTrigger(owner->NewCallId());
    }
}

// The MIDI counterpart of the helper above, with the same label matching and a new id per output.
// The owner must not be null, since it is used without a check.
void SendMidiByLabel(CInstCustom* owner, const CString& outputName, int status, int channel, int data1, int data2)
{
    for (int k = 0; k < owner->GetOutputCount(); ++k) {
        CConnOut* output = owner->GetOutput(k);
        if (output != nullptr && output->GetLabel() == outputName)
            output->L2R_MidiEvent(owner->NewCallId(), status, channel, data1, data2);
    }
}

// Installed before main, so event code of every unit reaches its owner's outputs.
[[maybe_unused]] const bool s_codeOwnerCallsInstalled = (SetCodeOwnerCalls({&SendTriggerByLabel, &SendMidiByLabel}), true);

}  // namespace
