/*
 * Carries calls and connector types across a module's border. A request from a component inside
 * reaches the input pin, which looks up the module's outer connector at m_inIndex and asks it; a
 * notification from inside takes the mirror path through the output pin and m_outIndex. Both
 * lookups need the module to have numbered the pin first. Types cross the border too: m_typeFlags
 * tells whether a pin's type was chosen and whether it follows a stream, and after a link change
 * or a retyping the parent module resolves its pins again. Type waves carry a call id, which each
 * pin remembers so that a loop of links ends.
 */
#include "model/module/ModulePins.h"

#include "model/factory/TypeIds.h"
#include "model/links/ConnIn.h"
#include "model/links/ConnOut.h"
#include "model/module/InstModule.h"
#include "platform/Archive.h"
#include "platform/MessageBox.h"
#include "symbols/ConnType.h"

namespace {

// The first format version whose generic pins store their flags, the first that stores the
// two flag bits as they are (before it any non-zero flag byte meant "chosen"), and the first
// whose Module Input stores its label.
const int kFlagsVersion = 6;
const int kTwoFlagBitsVersion = 60;
const int kLabelVersion = 11;

// Reads the flag byte of a generic pin record as the version stored it.
BYTE ReadTypeFlags(CArchive& ar, int version)
{
    // Records older than kFlagsVersion hold no flag byte, so nothing may be read for them; their
    // pins count as neither chosen nor following a stream.
    BYTE flags = 0;
    if (version >= kFlagsVersion) {
        ar >> flags;
        // A byte of 2 from version 59 becomes 1, chosen, while the same byte from version 60 is
        // kept as it stands.
        if (version < kTwoFlagBitsVersion && flags != 0)
            flags = 1;
    }
    return flags;
}

}  // namespace

// ===== CInstAllIn =====

CInstAllIn::CInstAllIn(CSynth* engine, CInstCustom* parent, const CSymbol* symbol, BYTE x, BYTE y)
    : CInstAllInBase(engine, parent, symbol, x, y)
{
}

// Takes a listed pin out of its module's list before the object goes. This has to happen here and
// not in the base destructor, where the object is no longer a CInstAllIn. The base destructor then
// finds m_pSavedConn null and deletes nothing; a detached pin goes the other way, skipping this
// block and having its kept connector deleted there.
CInstAllIn::~CInstAllIn()
{
    // A pin out of its module (it keeps its connector) is in no list; a listed pin's module is
    // alive, since its schematic holds the pin.
    if (!m_pSavedConn && m_inIndex >= 0) {
        if (CInstModule* module = ParentModule())
            module->ForgetInputPin(this);
    }
}

// Finds the outer connector that the forwarding methods below hand their calls to. An unnumbered
// pin shows a message naming the operation, while a parent that is no module gives null silently,
// so callers must test the result.
CConnIn* CInstAllIn::OuterInput(const char* operation)
{
    if (m_inIndex == -1) {
        ShowMessageBox(FormatString("CInstAllIn::%s> m_inIndex==-1", operation));
        return nullptr;
    }
    CInstModule* module = ParentModule();
    return module ? module->GetInput(m_inIndex) : nullptr;
}

// Gives the parent module only when that module has a parent of its own. For a pin in a module
// without one the result is null, and the type changes below then skip the module's resolving
// step.
CInstModule* CInstAllIn::ResolvingModule() const
{
    CInstModule* module = ParentModule();
    return module && module->GetParent() ? module : nullptr;
}

// ----- record -----

void CInstAllIn::LoadBinData(CArchive& ar, int version)
{
    // Nothing is read for other component types. SaveBinData has the same test, and the two must
    // stay alike or the archive would be read out of step.
    if (GetTypeId() != TypeId::ModuleInPin)
        return;
    // The type takes one byte here, whereas the output pin's record stores it as an int. The order
    // is type, flags, label.
    BYTE type = 0;
    ar >> type;
    BYTE flags = ReadTypeFlags(ar, version);
    // The label is read before the type is checked, so that a record with an unknown type is still
    // consumed to its end and the next record starts at the right place.
    if (version >= kLabelVersion)
        ar >> m_label;
    // The stored type selects a pin prototype: only the defined types may. A damaged record
    // leaves a free Template pin, which takes its type from its links again.
    if (!IsDefinedConnType(type)) {
        ShowMessageBox(FormatString("CInstAllIn::LoadBinData> unknown connector type %d, Template used", int(type)));
        type = CT_TEMPLATE;
        flags = 0;
    }
    // The type goes straight to the connector, not through SetOutputType, which would work out new
    // flags from the type and start resolving in the middle of loading.
    if (CConnOut* out = GetOutput(0))
        out->SetType(type);
    // Stored after the check above, which clears the flags together with the type: a Template pin
    // left marked as chosen would not count as free.
    m_typeFlags = flags;
}

// Writes the newest layout with all three fields, whatever version the record was loaded from. The
// BYTE cast fixes the width that LoadBinData reads back.
void CInstAllIn::SaveBinData(CArchive& ar)
{
    if (GetTypeId() != TypeId::ModuleInPin)
        return;
    CConnOut* out = GetOutput(0);
    ar << BYTE(out ? out->GetTypeId() : CT_TEMPLATE) << m_typeFlags << m_label;
}

// ----- types -----

void CInstAllIn::OutputLinksChanged(short)
{
    // Three cases follow: a Template pin tries to take a type from its inner links, a stream
    // follower that lost its last inner link returns to Stream, and an unchosen pin without links
    // on either side becomes Template again.
    CConnOut* out = GetOutput(0);
    if (GetTypeId() != TypeId::ModuleInPin || !out)
        return;
    CInstModule* module = ParentModule();
    if (out->GetTypeId() == CT_TEMPLATE) {
        // Asks the inputs linked inside which type they want. Without a usable answer the pin
        // stays Template.
        int wanted = out->L2R_GetInputType(NewCallId());
        if (IsAnswerType(wanted)) {
            out->SetType(wanted);
            // The pin now follows the stream without being marked as chosen, so IsOutputTemplate
            // still answers yes for it.
            if (IsStreamTypeId(wanted))
                m_typeFlags |= kFollowsStream;
        }
    } else if ((m_typeFlags & kFollowsStream) && out->GetLinkCount() == 0) {
        // A pin that followed its inner stream links goes on following the outside.
        out->SetType(CT_STREAM);
        // The outer connector is set before the wave goes out to the sources linked outside, so
        // that both sides of the border show Stream when they are asked.
        if (CConnIn* outer = module ? module->GetInput(m_inIndex) : nullptr) {
            outer->SetType(CT_STREAM);
            outer->R2L_SetInOutType(NewCallId(), CT_STREAM);
        }
    } else if (!(m_typeFlags & kTypeChosen) && out->GetLinkCount() == 0) {
        CConnIn* outer = module ? module->FindInputConnectorOfPin(this) : nullptr;
        // While the outer connector still has a link, the type is kept, because the outside still
        // depends on it. Only a pin with no links inside or outside goes back to Template.
        if (!outer || outer->GetLinkCount() == 0) {
            out->SetType(CT_TEMPLATE);
            m_typeFlags = 0;
        }
    }
    // Reached after each of the cases above, even when this pin's own type did not change, since
    // the link change may matter to the module's other pins.
    if (CInstModule* resolving = ResolvingModule())
        resolving->ResolveInputTypes();
}

// A pin whose type merely came from a link still counts as Template, although its connector shows
// a concrete type, because only a chosen type sets kTypeChosen.
bool CInstAllIn::IsOutputTemplate(short k)
{
    return GetOutput(k) && (CInstCustom::IsOutputTemplate(k) || !(m_typeFlags & kTypeChosen));
}

// A follower remains a stream output after a wave has given its connector a fixed stream type, so
// a later wave can still change it.
bool CInstAllIn::IsOutputStream(short k)
{
    return GetOutput(k) && (CInstCustom::IsOutputStream(k) || (m_typeFlags & kFollowsStream));
}

// Sets the type as a deliberate choice and replaces the flags entirely: Stream gives chosen and
// following, Template gives none, and another type gives chosen alone. Clone relies on this to
// bring a copy's flags in line with its type.
void CInstAllIn::SetOutputType(short k, int type)
{
    CConnOut* out = GetOutput(k);
    if (!out)
        return;
    if (type == CT_STREAM)
        m_typeFlags = kTypeChosen | kFollowsStream;
    else
        m_typeFlags = type != CT_TEMPLATE ? kTypeChosen : 0;
    // A pin set free takes the type its inner links want at once. The flags stay 0, so it still
    // counts as Template although the base class then receives the concrete type.
    if (type == CT_TEMPLATE && k == 0) {
        int wanted = out->L2R_GetInputType(NewCallId());
        if (IsAnswerType(wanted))
            type = wanted;
    }
    CInstCustom::SetOutputType(k, type);
    if (type == CT_STREAM && k == 0) {
        // Lets the inputs linked inside react to the new Stream type. Their answer may come back
        // through R2L_SetInOutType and give this connector a fixed type, which that method also
        // carries outside.
        out->L2R_InOutTypeChanged(NewCallId());
        CInstModule* module = ParentModule();
        CConnIn* outer = module ? module->GetInput(m_inIndex) : nullptr;
        // Stream is sent outside only if the connector still has that type after the inner wave;
        // otherwise it would overwrite the fixed type that has just been settled.
        if (outer && out->GetTypeId() == CT_STREAM)
            outer->R2L_SetInOutType(NewCallId(), CT_STREAM);
    }
    if (CInstModule* resolving = ResolvingModule())
        resolving->ResolveInputTypes();
}

// Carries a type demanded by the inner consumers out to the sources. The pin's connector takes it
// first, then the module's outer connector, then the outside links.
void CInstAllIn::R2L_SetInOutType(int callId, int type, short i)
{
    // Only reports the missing number; the method carries on, unlike the requests that go through
    // OuterInput.
    if (m_inIndex == -1)
        ShowMessageBox("CInstAllIn::R2L_SetInOutType> m_inIndex==-1");
    // Once per call id, as every component answers the wave: a module whose input pin feeds
    // its output pin inside, linked output to input outside, would pass it round for ever.
    if (callId == m_lastCallId)
        return;
    // Remembered before anything is forwarded, because the wave can return here while the calls
    // below are still running.
    m_lastCallId = callId;
    CConnOut* out = GetOutput(i);
    // A pin with a fixed type refuses the wave. The flag is tested as well as the type, since a
    // follower that an earlier wave settled no longer shows CT_STREAM but must still accept a new
    // type.
    if (!out || (out->GetTypeId() != CT_STREAM && !(m_typeFlags & kFollowsStream)))
        return;
    out->SetType(type);
    CInstModule* module = ParentModule();
    if (CConnIn* outer = module ? module->GetInput(m_inIndex) : nullptr) {
        outer->SetType(type);
        // The same call id goes on, so that the test above recognises the wave if it comes round
        // again.
        outer->R2L_SetInOutType(callId, type);
    }
}

// True for a pin deliberately set to one fixed stream type. A pin that was set to Stream also
// carries kFollowsStream and is excluded.
bool CInstAllIn::IsStreamPin() const
{
    CConnOut* out = GetOutput(0);
    return (m_typeFlags & kTypeChosen) && !(m_typeFlags & kFollowsStream) && out &&
           IsFixedStreamTypeId(out->GetTypeId());
}

bool CInstAllIn::IsModuleInput(int)
{
    return GetTypeId() == TypeId::ModuleInPin;
}

// Copies through the base class, then sets the copy's type again where the original was not fixed,
// so that the copy does not stay tied to a type the original took from its links. A pin that
// follows a stream without being chosen meets the first test and is copied as a free Template pin;
// a fixed choice needs no further step.
CInstCustom* CInstAllIn::Clone(CInstModule* target)
{
    CInstCustom* copy = CInstAllInBase::Clone(target);
    if (!copy)
        return nullptr;
    if (!(m_typeFlags & kTypeChosen))
        copy->SetOutputType(0, CT_TEMPLATE);
    else if (m_typeFlags & kFollowsStream)
        copy->SetOutputType(0, CT_STREAM);
    return copy;
}

// ----- requests from inside -----

void CInstAllIn::R2L_AllocateOffsets(int callId, int* cursor, short)
{
    // The requests below share one pattern. The last short, the number of the pin's own output,
    // goes unused because the pin stands for a single outer connector, chosen by m_inIndex. Call
    // id and name are handed on unchanged, so the request outside counts as the same one.
    if (CConnIn* in = OuterInput("R2L_AllocateOffsets"))
        in->R2L_AllocateOffsets(callId, cursor);
}

void CInstAllIn::R2L_BusAllocateOffsets(CString name, int callId, int* cursor, short)
{
    if (CConnIn* in = OuterInput("R2L_BusAllocateOffsets"))
        in->R2L_BusAllocateOffsets(name, callId, cursor);
}

int CInstAllIn::R2L_Compile(int callId, BYTE* dataBlock, int stage, BYTE* buffer, int* pos, short)
{
    CConnIn* in = OuterInput("R2L_Compile");
    // Without an outer connector the result is 0, and neither the buffer nor the position is
    // touched by this pin.
    return in ? in->R2L_Compile(callId, dataBlock, stage, buffer, pos) : 0;
}

int CInstAllIn::R2L_BusCompile(CString name, int callId, BYTE* dataBlock, int stage, BYTE* buffer, int* pos, short)
{
    CConnIn* in = OuterInput("R2L_BusCompile");
    return in ? in->R2L_BusCompile(name, callId, dataBlock, stage, buffer, pos) : 0;
}

void CInstAllIn::R2L_InitData(int callId, CCompileInstList* record, short)
{
    if (CConnIn* in = OuterInput("R2L_InitData"))
        in->R2L_InitData(callId, record);
}

void CInstAllIn::R2L_InitLane(int callId, CSoundProcess* process, int lane, short)
{
    if (CConnIn* in = OuterInput("R2L_InitLane"))
        in->R2L_InitLane(callId, process, lane);
}

void CInstAllIn::R2L_BusInitLane(CString name, int callId, CSoundProcess* process, int lane, short)
{
    if (CConnIn* in = OuterInput("R2L_BusInitLane"))
        in->R2L_BusInitLane(name, callId, process, lane);
}

void CInstAllIn::R2L_InitSound(CString name, int callId, CCompileInstList* record, short)
{
    if (CConnIn* in = OuterInput("R2L_InitSound"))
        in->R2L_InitSound(name, callId, record);
}

int CInstAllIn::R2L_GetOffset(short)
{
    CConnIn* in = OuterInput("R2L_GetOffset");
    return in ? in->R2L_GetOffset() : 0;
}

int CInstAllIn::R2L_BusGetOffset(CString name, short)
{
    CConnIn* in = OuterInput("R2L_BusGetOffset");
    return in ? in->R2L_BusGetOffset(name) : 0;
}

void CInstAllIn::R2L_SetCapture(int callId, CLink*, short)
{
    // Each outside link flags itself as the capture route.
    if (CConnIn* in = OuterInput("R2L_SetCapture"))
        in->R2L_SetCapture(callId);
}

void CInstAllIn::R2L_ReleaseCapture(int callId, short)
{
    if (CConnIn* in = OuterInput("R2L_ReleaseCapture"))
        in->R2L_ReleaseCapture(callId);
}

float CInstAllIn::R2L_GetFloat(int callId, short)
{
    CConnIn* in = OuterInput("R2L_GetFloat");
    return in ? in->GetFloat(callId) : 0.0f;
}

int CInstAllIn::R2L_GetInt(int callId, short)
{
    CConnIn* in = OuterInput("R2L_GetInt");
    return in ? in->GetInt(callId) : 0;
}

CString CInstAllIn::R2L_GetString(int callId, short, CInstCustom* context)
{
    CConnIn* in = OuterInput("R2L_GetString");
    // Leaving here also protects the index sum below: for an unnumbered pin, m_inIndex + 1 would
    // be 0 and name the Ref's reference input.
    if (!in)
        return CString();
    if (context) {
        // A Ref's input 0 carries the component it refers to; its inputs 1 onwards stand for
        // that module's inputs 0 onwards.
        CConnIn* reference = context->GetInput(0);
        // The detour applies only when the context refers to the very module this pin sits in; for
        // another context the module's own outer connector answers.
        if (reference && reference->R2L_GetInstCustom(callId) == m_pParent) {
            // A pin with m_inIndex 2 reads the Ref's input 3. If the Ref has no such input the
            // answer is an empty string, not the value linked at the module itself.
            CConnIn* refInput = context->GetInput(m_inIndex + 1);
            return refInput ? refInput->GetString(callId) : CString();
        }
    }
    return in->GetString(callId);
}

gdip::RectF* CInstAllIn::R2L_GetArea(int callId, short)
{
    CConnIn* in = OuterInput("R2L_GetArea");
    // Null stands for no value in the requests that return a pointer, so the components inside
    // have to be ready for it.
    return in ? in->R2L_GetArea(callId) : nullptr;
}

DWORD* CInstAllIn::R2L_GetColor(int callId, short)
{
    CConnIn* in = OuterInput("R2L_GetColor");
    return in ? in->R2L_GetColor(callId) : nullptr;
}

gdip::Pen* CInstAllIn::R2L_GetPen(int callId, float scale, short)
{
    CConnIn* in = OuterInput("R2L_GetPen");
    return in ? in->R2L_GetPen(callId, scale) : nullptr;
}

bool CInstAllIn::R2L_GetBoolean(int callId, short)
{
    CConnIn* in = OuterInput("R2L_GetBoolean");
    return in && in->GetBoolean(callId);
}

gdip::Font* CInstAllIn::R2L_GetFont(int callId, float scale, short)
{
    CConnIn* in = OuterInput("R2L_GetFont");
    return in ? in->R2L_GetFont(callId, scale) : nullptr;
}

CZVBitmap* CInstAllIn::R2L_GetZVBitmap(int callId, short)
{
    CConnIn* in = OuterInput("R2L_GetZVBitmap");
    return in ? in->R2L_GetZVBitmap(callId) : nullptr;
}

gdip::StringFormat* CInstAllIn::R2L_GetStringFormat(int callId, short)
{
    CConnIn* in = OuterInput("R2L_GetStringFormat");
    return in ? in->R2L_GetStringFormat(callId) : nullptr;
}

CValueArray* CInstAllIn::R2L_GetGraph(int callId, short)
{
    CConnIn* in = OuterInput("R2L_GetGraph");
    return in ? in->R2L_GetGraph(callId) : nullptr;
}

float CInstAllIn::R2L_BusGetFloat(CString name, int callId, short)
{
    CConnIn* in = OuterInput("R2L_BusGetFloat");
    return in ? in->R2L_BusGetFloat(name, callId) : 0.0f;
}

int CInstAllIn::R2L_BusGetInt(CString name, int callId, short)
{
    CConnIn* in = OuterInput("R2L_BusGetInt");
    return in ? in->R2L_BusGetInt(name, callId) : 0;
}

CString CInstAllIn::R2L_BusGetString(CString name, int callId, short)
{
    CConnIn* in = OuterInput("R2L_BusGetString");
    return in ? in->R2L_BusGetString(name, callId) : CString();
}

gdip::RectF* CInstAllIn::R2L_BusGetArea(CString name, int callId, short)
{
    CConnIn* in = OuterInput("R2L_BusGetArea");
    return in ? in->R2L_BusGetArea(name, callId) : nullptr;
}

DWORD* CInstAllIn::R2L_BusGetColor(CString name, int callId, short)
{
    CConnIn* in = OuterInput("R2L_BusGetColor");
    return in ? in->R2L_BusGetColor(name, callId) : nullptr;
}

CValueArray* CInstAllIn::R2L_BusGetGraph(CString name, int callId, short)
{
    CConnIn* in = OuterInput("R2L_BusGetGraph");
    return in ? in->R2L_BusGetGraph(name, callId) : nullptr;
}

gdip::Pen* CInstAllIn::R2L_BusGetPen(CString name, int callId, float scale, short)
{
    CConnIn* in = OuterInput("R2L_BusGetPen");
    return in ? in->R2L_BusGetPen(name, callId, scale) : nullptr;
}

bool CInstAllIn::R2L_GetVstCanDo(int callId, CString text, short)
{
    CConnIn* in = OuterInput("R2L_GetVstCanDo");
    return in && in->R2L_GetVstCanDo(callId, text);
}

CInstCustom* CInstAllIn::R2L_GetInstCustom(int callId, short)
{
    CConnIn* in = OuterInput("R2L_GetInstCustom");
    return in ? in->R2L_GetInstCustom(callId) : nullptr;
}

void CInstAllIn::R2L_Invalidate(int callId, short)
{
    if (CConnIn* in = OuterInput("R2L_Invalidate"))
        in->R2L_Invalidate(callId);
}

void CInstAllIn::R2L_InvalidateRegion(int callId, gdip::Region* region, short)
{
    if (CConnIn* in = OuterInput("R2L_InvalidateRegion"))
        in->R2L_InvalidateRegion(callId, region);
}

void CInstAllIn::R2L_PresetChange(int callId, CInstCustom* preset, short)
{
    if (CConnIn* in = OuterInput("R2L_PresetChange"))
        in->R2L_PresetChange(callId, preset);
}

bool CInstAllIn::R2L_GetWndArea(int callId, float* x, float* y, float* width, float* height, short)
{
    CConnIn* in = OuterInput("R2L_GetWndArea");
    // On false for want of a connector, the four output values are left as the caller had them.
    return in && in->R2L_GetWndArea(callId, x, y, width, height);
}

std::vector<gdip::Bitmap*>* CInstAllIn::R2L_GetBitmapArray(int callId, short)
{
    CConnIn* in = OuterInput("R2L_GetBitmapArray");
    return in ? in->R2L_GetBitmapArray(callId) : nullptr;
}

gdip::Bitmap* CInstAllIn::R2L_GetBitmap(int callId, short)
{
    CConnIn* in = OuterInput("R2L_GetBitmap");
    return in ? in->R2L_GetBitmap(callId) : nullptr;
}

std::vector<CString>* CInstAllIn::R2L_GetStringArray(int callId, short)
{
    CConnIn* in = OuterInput("R2L_GetStringArray");
    return in ? in->R2L_GetStringArray(callId) : nullptr;
}

std::vector<int>* CInstAllIn::R2L_GetIntArray(int callId, short)
{
    CConnIn* in = OuterInput("R2L_GetIntArray");
    return in ? in->R2L_GetIntArray(callId) : nullptr;
}

CMem* CInstAllIn::R2L_GetMem(int callId, short)
{
    CConnIn* in = OuterInput("R2L_GetMem");
    return in ? in->R2L_GetMem(callId) : nullptr;
}

std::vector<CMem*>* CInstAllIn::R2L_GetMemArray(int callId, short)
{
    CConnIn* in = OuterInput("R2L_GetMemArray");
    return in ? in->R2L_GetMemArray(callId) : nullptr;
}

std::vector<float>* CInstAllIn::R2L_GetFloatArray(int callId, short)
{
    CConnIn* in = OuterInput("R2L_GetFloatArray");
    return in ? in->R2L_GetFloatArray(callId) : nullptr;
}

gdip::RectF* CInstAllIn::R2L_GetViewArea(int callId, short)
{
    CConnIn* in = OuterInput("R2L_GetViewArea");
    return in ? in->R2L_GetViewArea(callId) : nullptr;
}

CDatabase* CInstAllIn::R2L_GetDataBase(int callId, short)
{
    CConnIn* in = OuterInput("R2L_GetDataBase");
    return in ? in->R2L_GetDataBase(callId) : nullptr;
}

std::vector<float>* CInstAllIn::R2L_BusGetFloatArray(CString name, int callId, short)
{
    CConnIn* in = OuterInput("R2L_BusGetFloatArray");
    return in ? in->R2L_BusGetFloatArray(name, callId) : nullptr;
}

std::vector<CString>* CInstAllIn::R2L_BusGetStringArray(CString name, int callId, short)
{
    CConnIn* in = OuterInput("R2L_BusGetStringArray");
    return in ? in->R2L_BusGetStringArray(name, callId) : nullptr;
}

float* CInstAllIn::R2L_GetColourMatrix(int callId, short)
{
    CConnIn* in = OuterInput("R2L_GetColourMatrix");
    return in ? in->R2L_GetColourMatrix(callId) : nullptr;
}

float* CInstAllIn::R2L_BusGetColourMatrix(CString name, int callId, short)
{
    CConnIn* in = OuterInput("R2L_BusGetColourMatrix");
    return in ? in->R2L_BusGetColourMatrix(name, callId) : nullptr;
}

// ===== CInstAllOut =====

CInstAllOut::CInstAllOut(CSynth* engine, CInstCustom* parent, const CSymbol* symbol, BYTE x, BYTE y)
    : CInstAllOutBase(engine, parent, symbol, x, y)
{
}

// The mirror of the input pin's destructor: a listed pin leaves its module here, while a detached
// one leaves its kept connector to the base destructor.
CInstAllOut::~CInstAllOut()
{
    if (!m_pSavedConn && m_outIndex >= 0) {
        if (CInstModule* module = ParentModule())
            module->ForgetOutputPin(this);
    }
}

// The counterpart of OuterInput for notifications: an unnumbered pin shows a message and gives
// null, and a parent that is no module gives null without one.
CConnOut* CInstAllOut::OuterOutput(const char* operation)
{
    if (m_outIndex == -1) {
        ShowMessageBox(FormatString("CInstAllOut::%s> m_outIndex==-1", operation));
        return nullptr;
    }
    CInstModule* module = ParentModule();
    return module ? module->GetOutput(m_outIndex) : nullptr;
}

CInstModule* CInstAllOut::ResolvingModule() const
{
    CInstModule* module = ParentModule();
    return module && module->GetParent() ? module : nullptr;
}

// ----- record -----

void CInstAllOut::LoadBinData(CArchive& ar, int version)
{
    if (GetTypeId() != TypeId::ModuleOutPin)
        return;
    // The output pin's record stores the type as an int and has no label, so the two kinds of pin
    // cannot share a reader beyond the flag byte.
    int type = 0;
    ar >> type;
    BYTE flags = ReadTypeFlags(ar, version);
    if (!IsDefinedConnType(type)) {
        ShowMessageBox(FormatString("CInstAllOut::LoadBinData> unknown connector type %d, Template used", type));
        type = CT_TEMPLATE;
        flags = 0;
    }
    // Set directly on the connector, since SetInputType would replace the flags and make the
    // module resolve its types during loading.
    if (CConnIn* in = GetInput(0))
        in->SetType(type);
    m_typeFlags = flags;
}

void CInstAllOut::SaveBinData(CArchive& ar)
{
    if (GetTypeId() != TypeId::ModuleOutPin)
        return;
    CConnIn* in = GetInput(0);
    // The int cast must match the variable LoadBinData reads into; the one-byte form of the input
    // pin would shift what follows.
    ar << int(in ? in->GetTypeId() : CT_TEMPLATE) << m_typeFlags;
}

// ----- types -----

void CInstAllOut::Evaluate()
{
    // A pin with a fixed stream type announces it to the sources inside. L2R_InOutTypeChanged
    // handles such a pin in its first branch, so nothing is sent outside from here.
    if (GetTopLevel() && IsStreamPin())
        L2R_InOutTypeChanged(NewCallId(), 0);
}

// Reacts to links made or removed inside. A Template pin takes its source's type, and an unchosen
// pin with no links on either side becomes Template again; a chosen type survives the loss of its
// links.
void CInstAllOut::InputLinksChanged(short)
{
    CConnIn* in = GetInput(0);
    if (GetTypeId() != TypeId::ModuleOutPin || !in)
        return;
    if (in->GetTypeId() == CT_TEMPLATE) {
        // The type comes from the source linked at the connector, where the input pin has to ask
        // its consumers through a wave.
        int source = in->GetSourceType();
        if (IsAnswerType(source)) {
            in->SetType(source);
            if (IsStreamTypeId(source))
                m_typeFlags |= kFollowsStream;
        }
    } else if (!(m_typeFlags & kTypeChosen) && in->GetLinkCount() == 0) {
        // Unlike the input pin, no fall-back to Stream: what an output feeds decides.
        CInstModule* module = ParentModule();
        CConnOut* outer = module ? module->FindOutputConnectorOfPin(this) : nullptr;
        // As long as something outside is linked to the module's output, the type is kept for it.
        if (!outer || outer->GetLinkCount() == 0) {
            in->SetType(CT_TEMPLATE);
            m_typeFlags = 0;
        }
    }
    if (CInstModule* resolving = ResolvingModule())
        resolving->ResolveOutputTypes();
}

bool CInstAllOut::IsInputTemplate(short k)
{
    return GetInput(k) && (CInstCustom::IsInputTemplate(k) || !(m_typeFlags & kTypeChosen));
}

bool CInstAllOut::IsInputStream(short k)
{
    return GetInput(k) && (CInstCustom::IsInputStream(k) || (m_typeFlags & kFollowsStream));
}

// Setting the type from here counts as the user's choice; RetypeInput with false changes the type
// and leaves the flags alone.
void CInstAllOut::SetInputType(short k, int type)
{
    RetypeInput(k, type, true);
}

// Gives the pin a type, lets the neighbours react and has the module resolve its output types.
// With userChoice false, m_typeFlags keeps its value, so a free pin stays free whatever type it is
// given.
void CInstAllOut::RetypeInput(short k, int type, bool userChoice)
{
    CConnIn* in = GetInput(k);
    if (!in)
        return;
    CInstCustom::SetInputType(k, type);
    if (userChoice)
        m_typeFlags = type != CT_TEMPLATE ? kTypeChosen : 0;
    if (type == CT_STREAM) {
        // Replaces the plain chosen flag set just above: a chosen Stream also has to follow, or
        // IsStreamPin and R2L_SetInOutType would not treat it as open to a fixed type.
        if (userChoice)
            m_typeFlags = kTypeChosen | kFollowsStream;
        CInstModule* module = ParentModule();
        // The consumers outside hear of the new Stream type and may answer with a fixed one, which
        // arrives through R2L_SetInOutType.
        if (CConnOut* outer = module ? module->GetOutput(m_outIndex) : nullptr)
            outer->L2R_InOutTypeChanged(NewCallId());
    } else if (type == CT_TEMPLATE && k == 0) {
        // A freed pin takes its source's type straight away if there is a usable one, without
        // being marked as chosen.
        int source = in->GetSourceType();
        if (IsAnswerType(source))
            in->SetType(source);
    }
    if (CInstModule* resolving = ResolvingModule())
        resolving->ResolveOutputTypes();
}

// Carries a type demanded by the consumers outside into the module: the pin's connector and the
// outer connector take it, then the sources inside. A pin that neither is Stream nor follows one
// stops the wave.
void CInstAllOut::R2L_SetInOutType(int callId, int type, short i)
{
    if (callId == m_lastCallId)
        return;
    // Set before the wave continues, so that a path leading back to this pin ends at the test
    // above.
    m_lastCallId = callId;
    CConnIn* in = GetInput(i);
    if (!in || (in->GetTypeId() != CT_STREAM && !(m_typeFlags & kFollowsStream)))
        return;
    in->SetType(type);
    CInstModule* module = ParentModule();
    if (CConnOut* outer = module ? module->GetOutput(m_outIndex) : nullptr)
        outer->SetType(type);
    in->R2L_SetInOutType(callId, type);
}

// A change of type inside normally passes through to the consumers outside. A pin with a fixed
// stream type turns it round instead and sends its own type back to the sources.
void CInstAllOut::L2R_InOutTypeChanged(int callId, short)
{
    if (IsStreamPin()) {
        // The sources inside settle on the pin's fixed type, once per wave.
        if (callId == m_lastTypeCallId)
            return;
        // This branch keeps its id in a field of its own and leaves m_lastCallId alone, which the
        // other waves through this pin use.
        m_lastTypeCallId = callId;
        // The answer travels under a new id, because components that have already handled callId
        // would otherwise ignore it.
        if (CConnIn* in = GetInput(0))
            in->R2L_SetInOutType(NewCallId(), in->GetTypeId());
        return;
    }
    // Once per call id, as every component passes the wave on (see R2L_SetInOutType).
    if (callId == m_lastCallId)
        return;
    m_lastCallId = callId;
    if (CConnOut* out = OuterOutput("L2R_InOutTypeChanged"))
        out->L2R_InOutTypeChanged(callId);
}

// The same test as for the input pin, on the connector inside: chosen, not following, and of a
// fixed stream type.
bool CInstAllOut::IsStreamPin() const
{
    CConnIn* in = GetInput(0);
    return (m_typeFlags & kTypeChosen) && !(m_typeFlags & kFollowsStream) && in &&
           IsFixedStreamTypeId(in->GetTypeId());
}

bool CInstAllOut::IsModuleOutput(int)
{
    return GetTypeId() == TypeId::ModuleOutPin;
}

// Sets the copy's type again unless the original has a fixed choice. An unchosen pin gives a
// Template copy even if it follows a stream, and a chosen Stream gives a copy that follows again.
CInstCustom* CInstAllOut::Clone(CInstModule* target)
{
    CInstCustom* copy = CInstAllOutBase::Clone(target);
    if (!copy)
        return nullptr;
    if (!(m_typeFlags & kTypeChosen))
        copy->SetInputType(0, CT_TEMPLATE);
    else if (m_typeFlags & kFollowsStream)
        copy->SetInputType(0, CT_STREAM);
    return copy;
}

// ----- notifications from inside -----

void CInstAllOut::L2R_TriggerId(int callId, short)
{
    // Through SendTrigger, so that the value cells running code reads outside are refreshed.
    if (CConnOut* out = OuterOutput("L2R_TriggerId"))
        out->SendTrigger(callId);
}

void CInstAllOut::L2R_BusTriggerId(CString name, int callId, short)
{
    // The notifications below go to the outer connector at m_outIndex and on to the links outside.
    // Without a connector a notification ends here, and those with a result return a neutral
    // value.
    if (CConnOut* out = OuterOutput("L2R_BusTriggerId"))
        out->L2R_BusTriggerId(name, callId);
}

void CInstAllOut::L2R_MidiEvent(int callId, int status, int channel, int data1, int data2, short)
{
    if (CConnOut* out = OuterOutput("L2R_MidiEvent"))
        out->L2R_MidiEvent(callId, status, channel, data1, data2);
}

void CInstAllOut::L2R_MidiAllNotesOff(int callId, short)
{
    if (CConnOut* out = OuterOutput("L2R_MidiAllNotesOff"))
        out->L2R_MidiAllNotesOff(callId);
}

void CInstAllOut::L2R_GetCompileInsts(int callId, CPtrArray* list, short)
{
    if (CConnOut* out = OuterOutput("L2R_GetCompileInsts"))
        out->L2R_GetCompileInsts(callId, list);
}

void CInstAllOut::L2R_BusGetCompileInsts(CString name, int callId, CPtrArray* list, short)
{
    if (CConnOut* out = OuterOutput("L2R_BusGetCompileInsts"))
        out->L2R_BusGetCompileInsts(name, callId, list);
}

void CInstAllOut::L2R_GetGuiInsts(int callId, CPtrArray* list, short)
{
    if (CConnOut* out = OuterOutput("L2R_GetGuiInsts"))
        out->L2R_GetGuiInsts(callId, list);
}

void CInstAllOut::L2R_GetPresetInsts(CPtrArray* list, short)
{
    if (CConnOut* out = OuterOutput("L2R_GetPresetInsts"))
        out->L2R_GetPresetInsts(list);
}

void CInstAllOut::L2R_MouseEvent(int callId, CMouseMsg* msg, short)
{
    if (CConnOut* out = OuterOutput("L2R_MouseEvent"))
        out->L2R_MouseEvent(callId, msg);
}

void CInstAllOut::L2R_Draw(int callId, gdip::Graphics* graphics, float offsetX, float offsetY, float scale, short,
                           CInstCustom* context, gdip::RectF* clip)
{
    if (CConnOut* out = OuterOutput("L2R_Draw"))
        out->L2R_Draw(callId, graphics, offsetX, offsetY, scale, context, clip);
}

bool CInstAllOut::L2R_HitTest(int flag, int callId, float x, float y, short)
{
    CConnOut* out = OuterOutput("L2R_HitTest");
    return out && out->L2R_HitTest(flag, callId, x, y);
}

// Nothing is passed outside. The lookup's result is dropped, so its one effect is the message for
// an unnumbered pin.
void CInstAllOut::L2R_Reserved3(int, int, int, short)
{
    OuterOutput("L2R_Reserved3");
}

void CInstAllOut::L2R_SetVstParameter(int callId, int index, float value, short)
{
    if (CConnOut* out = OuterOutput("L2R_SetVstParameter"))
        out->L2R_SetVstParameter(callId, index, value);
}

void CInstAllOut::L2R_SetNProgs(int count, short)
{
    if (CConnOut* out = OuterOutput("L2R_SetNProgs"))
        out->L2R_SetNProgs(count);
}

void CInstAllOut::L2R_SetCurrentProg(int program, short)
{
    if (CConnOut* out = OuterOutput("L2R_SetCurrentProg"))
        out->L2R_SetCurrentProg(program);
}

void CInstAllOut::L2R_SavePresets(CPresetWriter* writer, short)
{
    if (CConnOut* out = OuterOutput("L2R_SavePresets"))
        out->L2R_SavePresets(writer);
}

void CInstAllOut::L2R_SaveCurrentProg(short)
{
    if (CConnOut* out = OuterOutput("L2R_SaveCurrentProg"))
        out->L2R_SaveCurrentProg();
}

void CInstAllOut::L2R_SetLock(int lock, short)
{
    if (CConnOut* out = OuterOutput("L2R_SetLock"))
        out->L2R_SetLock(lock);
}

CParserRule* CInstAllOut::L2R_GetRule(int callId, short)
{
    CConnOut* out = OuterOutput("L2R_GetRule");
    return out ? out->L2R_GetRule(callId) : nullptr;
}

void CInstAllOut::L2R_ReLink(int callId, short)
{
    if (CConnOut* out = OuterOutput("L2R_ReLink"))
        out->L2R_ReLink(callId);
}

void CInstAllOut::L2R_OffsetChange(CInstCustom* changed, short)
{
    if (CConnOut* out = OuterOutput("L2R_OffsetChange"))
        out->L2R_OffsetChange(changed);
}

// Like L2R_Reserved3, this ends at the border: the lookup can report a missing number, but the
// outside is not told.
void CInstAllOut::L2R_DataChange(int, short)
{
    OuterOutput("L2R_DataChange");
}

void CInstAllOut::L2R_BusReLink(CString name, int callId, short)
{
    if (CConnOut* out = OuterOutput("L2R_BusReLink"))
        out->L2R_BusReLink(name, callId);
}

void CInstAllOut::L2R_BusOffsetChange(CInstCustom* changed, CString name, short)
{
    if (CConnOut* out = OuterOutput("L2R_BusOffsetChange"))
        out->L2R_BusOffsetChange(changed, name);
}

void CInstAllOut::L2R_GetWirelessOuts(int callId, CPtrArray* list, short)
{
    if (CConnOut* out = OuterOutput("L2R_GetWirelessOuts"))
        out->L2R_GetWirelessOuts(callId, list);
}

int CInstAllOut::L2R_GetMouseCursor(int callId, short, float x, float y)
{
    CConnOut* out = OuterOutput("L2R_GetMouseCursor");
    // Without a connector the answer is -1 and not 0, so a caller can tell it from a cursor
    // numbered 0.
    return out ? out->L2R_GetMouseCursor(callId, x, y) : -1;
}

void CInstAllOut::L2R_ViewAreaChanged(int callId, short)
{
    if (CConnOut* out = OuterOutput("L2R_ViewAreaChanged"))
        out->L2R_ViewAreaChanged(callId);
}

void CInstAllOut::L2R_RelinkInLinksChanged(int callId, short)
{
    // Once per call id, as every component passes the wave on (see R2L_SetInOutType).
    if (callId == m_lastCallId)
        return;
    // The field is shared with the type waves, so a wave of one kind must not reuse the id of
    // another, or this pin would drop it as already seen.
    m_lastCallId = callId;
    if (CConnOut* out = OuterOutput("L2R_RelinkInLinksChanged"))
        out->L2R_RelinkInLinksChanged(callId);
}

bool CInstAllOut::L2R_AmIRunning(int callId, short)
{
    CConnOut* out = OuterOutput("L2R_AmIRunning");
    // A pin without an outer connector answers false, as nothing outside can be asked.
    return out && out->L2R_AmIRunning(callId);
}
