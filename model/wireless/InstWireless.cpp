// The wireless transmitter and receiver: pairing, routing across a pairing, connector types,
// drawing and records. The receiver's code-generation requests are in WirelessMix.cpp, the
// scope walk of the Module in ModuleWireless.cpp.
#include "model/wireless/InstWireless.h"

#include <algorithm>

#include "model/links/ConnIn.h"
#include "model/links/ConnOut.h"
#include "model/links/Conversions.h"
#include "model/panels/GuiPanelRect.h"
#include "model/panels/InstGuiObject.h"
#include "model/module/InstModule.h"
#include "model/links/Link.h"
#include "model/RedrawFreeze.h"
#include "model/factory/TypeIds.h"
#include "platform/Archive.h"
#include "platform/graphics/Graphics.h"
#include "engine/Synth.h"
#include "symbols/ConnType.h"

namespace {

// Records below this version store any non-zero type flags for "typed".
const int kTwoBitFlagsVersion = 60;
// Receiver records from this version on store the order.
const int kReceiverOrderVersion = 58;

// ARGB with alpha in the top byte: both colours are fully opaque, a light green for paired and a
// mid grey for unpaired.
const gdip::ARGB kPairedGlyphColour = 0xff96ff96;
const gdip::ARGB kUnpairedGlyphColour = 0xff8c8c8c;

// Both ends get this same string. Pairing compares captions for equality, so a different text on
// one side would keep a properties transmitter and its receiver apart.
const char* const kPropertiesLabel = "Properties";

// The flags of a type the user chooses: free for Template, following streams for Stream.
BYTE FlagsOfChosenType(int type)
{
    // Cleared flags make the connector count as a template again, so it goes back to CT_TEMPLATE
    // once its last link is gone.
    if (type == CT_TEMPLATE)
        return 0;
    if (type == CT_STREAM)
        return kWirelessTypeChosen | kWirelessFollowsStream;
    return kWirelessTypeChosen;
}

// The untyped stream test shared by both sides (on the input of a transmitter, the output of
// a receiver).
bool IsStreamTypeOf(BYTE flags, int type)
{
    // The order of the tests matters. The follow flag wins even after the connector has taken a
    // concrete type from its neighbours; a type chosen without that flag is not a stream here,
    // whatever its id; the id decides only when neither flag is set.
    if (flags & kWirelessFollowsStream)
        return true;
    if (flags & kWirelessTypeChosen)
        return false;
    return IsStreamTypeId(type);
}

// True for a concrete stream type the user picked. Such a side imposes its type on the sources
// upstream instead of adapting to them.
bool HasFixedStreamTypeOf(BYTE flags, int type)
{
    return (flags & kWirelessTypeChosen) && !IsStreamTypeOf(flags, type) && IsFixedStreamTypeId(type);
}

// Whether R2L_SetInOutType changes a connector of this type and these flags.
bool TakesStreamRequest(BYTE flags, int type)
{
    // The comparison is with the exact value, not a bit test: flags of 0, or with the follow bit
    // set, let a fixed stream type be replaced, while a plainly chosen type gives way only when
    // the connector still holds CT_STREAM.
    return type == CT_STREAM || (flags != kWirelessTypeChosen && IsFixedStreamTypeId(type));
}

BYTE ReadTypeFlags(CArchive& ar, int version)
{
    BYTE flags = 0;
    ar >> flags;
    // In old records the value was just yes or no, so its bits mean nothing. A stored 3 in a
    // version 59 record becomes kWirelessTypeChosen, while in version 60 it is kept as 3; without
    // this an old record could turn on stream following by accident.
    if (version < kTwoBitFlagsVersion && flags != 0)
        flags = kWirelessTypeChosen;
    return flags;
}

// A stored connector type: none or one of the defined ids.
bool IsStorableType(int type)
{
    // CT_NONE is accepted separately from the defined ids. When this says no, both LoadBinData
    // methods fall back to a template connector with cleared flags.
    return type == CT_NONE || IsDefinedConnType(type);
}

// The glyph after the component: two arcs and a dot, green while paired. x, y: the
// component's pixel origin; s: pixels per grid square.
void DrawWirelessGlyph(gdip::Graphics* graphics, float x, float y, float s, bool paired, bool transmitter)
{
    // Without a graphics object nothing is drawn; both Draw and DrawSnapped pass theirs on
    // unchecked.
    if (!graphics)
        return;
    const gdip::Color colour(paired ? kPairedGlyphColour : kUnpairedGlyphColour);
    // The line width scales with the zoom as the shape does: at 10 pixels per square the pen is 2
    // pixels wide.
    gdip::Pen pen(colour, 0.2f * s);
    gdip::SolidBrush brush(colour);
    if (transmitter) {
        // Angles run clockwise from the right. 280 plus 160 ends at 80 degrees, so the arc bulges
        // to the right, away from the component. With s = 10 and x = 100 its box starts at 155 and
        // is 10 wide and 15 high.
        graphics->DrawArc(&pen, x + 5.5f * s, y + 0.25f * s, s, 1.5f * s, 280.0f, 160.0f);
        graphics->DrawArc(&pen, x + 5.6f * s, y + 0.55f * s, 0.5f * s, 0.9f * s, 275.0f, 170.0f);
        // The dot and both arcs share one centre line a square below y: 0.865 + 0.135, 0.25 + 0.75
        // and 0.55 + 0.45 all give 1.0. Change an offset and its size together to keep that.
        graphics->FillEllipse(&brush, x + 5.59f * s, y + 0.865f * s, 0.27f * s, 0.27f * s);
    } else {
        // The mirror image: from 100 to 260 degrees the arc passes 180 and bulges to the left,
        // near the left end of the component.
        graphics->DrawArc(&pen, x + 0.5f * s, y + 0.25f * s, s, 1.5f * s, 100.0f, 160.0f);
        graphics->DrawArc(&pen, x + 0.9f * s, y + 0.55f * s, 0.5f * s, 0.9f * s, 95.0f, 170.0f);
        graphics->FillEllipse(&brush, x + 1.14f * s, y + 0.865f * s, 0.27f * s, 0.27f * s);
    }
}

}  // namespace

// Null for a component of another class, and for null itself, so callers can filter a mixed list
// with it.
CGuiPanelRect* GuiPanelRectOf(CInstCustom* component)
{
    return dynamic_cast<CGuiPanelRect*>(component);
}

// ===== the transmitter =====

CInstWirelessOut::CInstWirelessOut(CSynth* engine, CInstCustom* parent, const CSymbol* symbol, BYTE x, BYTE y)
    : CInstCustom(engine, parent, symbol, x, y)
{
    // A transmitter made without an engine is in no list until Register finds one.
    if (engine)
        JoinEngine(engine);
}

CInstWirelessOut::~CInstWirelessOut()
{
    // The engine it joined, not GetTopLevel: the module holding it may be half destroyed.
    LeaveEngine(m_pEngine);
    // Takes this transmitter out of its receivers' lists, which hold plain pointers and would
    // otherwise keep one to the destroyed object.
    ClearReceivers();
}

// The two kinds of transmitter share this class and differ by type id; Relink uses the answer to
// choose where its scope starts.
bool CInstWirelessOut::IsModuleMode()
{
    return GetTypeId() == TypeId::ModuleWirelessOut;
}

// The engine must not be null. Calling this again for the same engine changes nothing, so the
// constructor and Register may both do it.
void CInstWirelessOut::JoinEngine(CSynth* engine)
{
    // A move to another engine leaves the old one first; once m_pEngine is overwritten, the
    // destructor could no longer find the old lists to take itself out of them.
    if (m_pEngine && m_pEngine != engine)
        LeaveEngine(m_pEngine);
    // Listed once, however often it registers: a Module's Disconnect walks the tracked list
    // and would take a component listed twice out, and put it back, twice.
    if (engine->m_wirelessOuts.Find(this) < 0)
        engine->m_wirelessOuts.Add(this);
    if (engine->m_trackedComponents.Find(this) < 0)
        engine->AddTrackedComponent(this);
    m_pEngine = engine;
}

// Null is allowed: the destructor and Unregister may call this when no engine is joined any more.
void CInstWirelessOut::LeaveEngine(CSynth* engine)
{
    if (!engine)
        return;
    std::vector<CInstWirelessOut*>& list = engine->m_wirelessOuts.Vector();
    // Removes each occurrence of this transmitter in one pass and keeps the order of the others.
    list.erase(std::remove(list.begin(), list.end(), this), list.end());
    engine->RemoveTrackedComponent(this);
    // The engine passed in may differ from the joined one (see Unregister); in that case m_pEngine
    // must survive so that the joined engine can still be left.
    if (engine == m_pEngine)
        m_pEngine = nullptr;
}

// Drops the pointer without touching the engine's lists. The destructor's LeaveEngine then gets
// null and does not call into that engine.
void CInstWirelessOut::ForgetEngine()
{
    m_pEngine = nullptr;
}

// A missing input gives 0. The receiver answers 0 for a missing output too, which is why Matches
// also checks that its output exists.
int CInstWirelessOut::GetInputType() const
{
    CConnIn* in = GetInput(0);
    return in ? in->GetTypeId() : 0;
}

// ----- pairing -----

void CInstWirelessOut::Relink()
{
    // A transmitter in module mode works one level further out: its scope is taken from the parent
    // of the component that holds it, not from that holder.
    CInstCustom* home = GetParent();
    if (home && IsModuleMode())
        home = home->GetParent();
    CInstModule* scope = ModuleOf(home);
    if (!scope)
        return;
    // AddReceiver pairs both sides at once, so every receiver reached holds this transmitter
    // after the walk.
    scope->CollectWirelessInputs(this);
    // Only views are put in layers. For other types the receivers stay in the order the walk found
    // them and their m_order is left as it was.
    if (GetInputType() != CT_VIEW)
        return;
    // Panels draw in receiver order: the stored orders give the layers, a new receiver (-1)
    // goes underneath; then the orders are made 0, 1, 2, ...
    m_receivers.Modify([](std::vector<CInstWirelessIn*>& receivers) {
        // The sort is stable, so receivers with equal orders keep the order of the walk. Stored
        // orders 2, -1, 0, -1 are sorted to -1, -1, 0, 2 and then renumbered 0, 1, 2, 3: both new
        // receivers end up at the bottom.
        std::stable_sort(receivers.begin(), receivers.end(),
                         [](const CInstWirelessIn* a, const CInstWirelessIn* b) { return a->m_order < b->m_order; });
        for (size_t k = 0; k < receivers.size(); ++k)
            receivers[k]->m_order = short(k);
    });
}

// The receivers' m_order is not reset, so a later Relink can sort them back into the layers they
// had.
void CInstWirelessOut::ClearReceivers()
{
    // Only this transmitter leaves each receiver: the receiver's other transmitters keep
    // their pairing with it (and so the receiver never lists a transmitter that has gone).
    for (CInstWirelessIn* receiver : m_receivers.TakeAll())
        receiver->m_transmitters.Remove(this);
}

// Compares two transmitters by the same two things that decide pairing, connector type and
// caption. A transmitter matches itself.
bool CInstWirelessOut::MatchesTransmitter(CInstWirelessOut* other)
{
    return other && other->GetInputType() == GetInputType() && other->m_caption == m_caption;
}

bool CInstWirelessOut::AddReceiver(CInstWirelessIn* receiver)
{
    // The receiver makes the test, so the rule for a match has one home, whichever side starts the
    // pairing.
    if (!receiver || !receiver->MatchesTransmitter(this))
        return false;
    // Both lists change together here. Each side walks its own list and removes itself from the
    // other's when it goes, so a one-sided entry would leave a stale pointer behind.
    m_receivers.Append(receiver);
    receiver->m_transmitters.Append(this);
    return true;
}

// Pairs as AddReceiver does but puts the receiver at a given place in the drawing order. The
// m_order values are not updated here; call RenumberReceivers afterwards, as the receiver's
// Reconnect does.
bool CInstWirelessOut::InsertReceiverAt(CInstWirelessIn* receiver, int position)
{
    if (!receiver || !receiver->MatchesTransmitter(this))
        return false;
    m_receivers.InsertAt(receiver, position);
    receiver->m_transmitters.Append(this);
    return true;
}

// Undoes the pairing on both sides. The remaining receivers keep their m_order, so a gap may stay
// until they are renumbered.
void CInstWirelessOut::RemoveReceiver(CInstWirelessIn* receiver)
{
    if (!receiver)
        return;
    m_receivers.Remove(receiver);
    receiver->m_transmitters.Remove(this);
}

void CInstWirelessOut::MoveReceiver(CInstWirelessIn* receiver, int position)
{
    if (!receiver)
        return;
    m_receivers.Modify([&](std::vector<CInstWirelessIn*>& receivers) {
        const int count = int(receivers.size());
        // The test against m_order takes for granted that orders equal list positions, as they do
        // after Relink or RenumberReceivers. Out of range positions are ignored, not clamped.
        if (count < 2 || position < 0 || position >= count || position == receiver->m_order)
            return;
        auto place = std::find(receivers.begin(), receivers.end(), receiver);
        // Only a receiver of this transmitter moves: another one would be paired one-sided.
        if (place == receivers.end())
            return;
        // The position counts in the list without the receiver: moving A to 2 in A, B, C, D gives
        // B, C, D and then B, C, A, D. The highest position, count - 1, is then the end of the
        // shortened list, still a valid place to insert.
        receivers.erase(place);
        receivers.insert(receivers.begin() + position, receiver);
        for (size_t k = 0; k < receivers.size(); ++k)
            receivers[k]->m_order = short(k);
    });
}

bool CInstWirelessOut::IsLastReceiver(CInstWirelessIn* receiver)
{
    if (!receiver)
        return false;
    const int count = m_receivers.Count();
    // Judged by m_order, not by searching the list, so the orders must be up to date. With no
    // receivers at all, one that has never been given an order (-1) counts as last.
    return count > 0 ? receiver->m_order == count - 1 : receiver->m_order == -1;
}

bool CInstWirelessOut::IsOrderZero(CInstWirelessIn* receiver)
{
    // Order 0 is the bottom layer, since views draw in receiver order.
    return receiver && receiver->m_order == 0;
}

void CInstWirelessOut::RenumberReceivers()
{
    m_receivers.Modify([](std::vector<CInstWirelessIn*>& receivers) {
        for (size_t k = 0; k < receivers.size(); ++k)
            receivers[k]->m_order = short(k);
    });
}

// Builds a separate list, so a call into a receiver that changes the pairing does not disturb the
// caller's loop. Receivers without an output are left out, and the order stays that of the layers.
std::vector<CConnOut*> CInstWirelessOut::ReceiverOutputs() const
{
    std::vector<CConnOut*> outputs;
    for (CInstWirelessIn* receiver : m_receivers.Snapshot()) {
        if (CConnOut* out = receiver->GetOutput(0))
            outputs.push_back(out);
    }
    return outputs;
}

// ----- types -----

bool CInstWirelessOut::IsStreamType() const
{
    return IsStreamTypeOf(m_typeFlags, GetInputType());
}

bool CInstWirelessOut::HasFixedStreamType() const
{
    return HasFixedStreamTypeOf(m_typeFlags, GetInputType());
}

void CInstWirelessOut::SetInputType(short k, int type)
{
    CConnIn* in = GetInput(k);
    if (k != 0 || !in || !IsDefinedConnType(type))
        return;
    // The flags are set before the tests below, since HasFixedStreamType judges them together with
    // the type the base method puts on the connector.
    m_typeFlags = FlagsOfChosenType(type);
    CInstCustom::SetInputType(k, type);
    if (type == CT_STREAM) {
        // One id serves all receivers, so a component reached through two of them can tell that it
        // is the same wave.
        const int id = NewCallId();
        for (CConnOut* out : ReceiverOutputs())
            out->L2R_InOutTypeChanged(id);
    } else if (HasFixedStreamType()) {
        // A fixed stream type is sent the other way, up the input's links, to ask the sources to
        // produce it; the receivers are not told here.
        in->R2L_SetInOutType(NewCallId(), type);
    }
}

bool CInstWirelessOut::IsInputTemplate(short k)
{
    // Still a template while the user has chosen no type, even though the connector may already
    // carry the type of its source.
    return CInstCustom::IsInputTemplate(k) || (GetInput(k) && !(m_typeFlags & kWirelessTypeChosen));
}

bool CInstWirelessOut::IsInputStream(short k)
{
    // Also true when a following transmitter's connector holds a concrete type at the moment,
    // because the flags are asked first.
    return CInstCustom::IsInputStream(k) || (GetInput(k) && IsStreamType());
}

void CInstWirelessOut::InputLinksChanged(short i)
{
    CConnIn* in = GetInput(i);
    if (i != 0 || !in)
        return;
    if (in->GetTypeId() == CT_TEMPLATE) {
        // A free input takes the type of what feeds it, provided it is one IsAnswerType accepts.
        // The type is half of the pairing test, so a change here alters which receivers match when
        // the pairing is next made.
        const int source = in->GetSourceType();
        if (IsAnswerType(source))
            in->SetType(source);
    }
    // With its last link gone, an input whose type was merely adopted becomes free again; a type
    // the user chose stays.
    if (!(m_typeFlags & kWirelessTypeChosen) && in->GetLinkCount() == 0)
        in->SetType(CT_TEMPLATE);
    // Fed by a properties panel, an unlabelled transmitter carries that panel.
    CLink* first = in->GetLink(0);
    CConnOut* start = first ? first->GetStart() : nullptr;
    CInstCustom* source = start ? start->GetOwner() : nullptr;
    if (m_caption.IsEmpty() && IsModulePropertiesGui(source))
        m_caption = kPropertiesLabel;
}

void CInstWirelessOut::L2R_InOutTypeChanged(int callId, short)
{
    // Once per call id either way: a receiver that feeds this transmitter again would pass
    // the wave round for ever.
    if (callId == m_wirelessCallId)
        return;
    // Recorded before anything is forwarded, so a wave that comes back during the calls below is
    // already known.
    m_wirelessCallId = callId;
    if (HasFixedStreamType()) {
        // A transmitter with a fixed type stops the wave and answers with its own type upstream.
        // The answer needs a new id: under the old one, a component that already saw the wave
        // could drop it as a repeat.
        if (CConnIn* in = GetInput(0))
            in->R2L_SetInOutType(NewCallId(), in->GetTypeId());
        return;
    }
    for (CConnOut* out : ReceiverOutputs())
        out->L2R_InOutTypeChanged(callId);
}

void CInstWirelessOut::R2L_SetInOutType(int callId, int type, short)
{
    // Once per call id: the request may come back round through a receiver that feeds the
    // transmitter's own sources.
    if (callId == m_lastCallId)
        return;
    m_lastCallId = callId;
    CConnIn* in = GetInput(0);
    // A refused request has still used up its id, so the same request arriving by another route is
    // dropped at the test above.
    if (!in || !TakesStreamRequest(m_typeFlags, in->GetTypeId()))
        return;
    // Only the connector's type changes, not the flags: a transmitter that follows streams keeps
    // doing so and can take another type later.
    in->SetType(type);
    in->R2L_SetInOutType(callId, type);
}

void CInstWirelessOut::Evaluate()
{
    // Sends a fixed stream type upstream again by way of the wave handler, which turns it into a
    // request to the sources. Without an engine nothing happens.
    if (GetTopLevel() && HasFixedStreamType())
        L2R_InOutTypeChanged(NewCallId(), 0);
}

void CInstWirelessOut::Reevaluate()
{
    // Made before the triggers go out and in force until the method returns, so it spans the
    // triggers of all receivers.
    CRedrawFreeze freeze(GetTopLevel());
    const int id = NewCallId();
    for (CConnOut* out : ReceiverOutputs())
        out->SendTrigger(id);
}

// ----- notifications -----

void CInstWirelessOut::L2R_TriggerId(int callId, short)
{
    // Here and in the methods below, what arrives at the transmitter goes on to the paired
    // receivers' outputs as if they were linked directly. The caller's id is passed on unchanged,
    // so components beyond can recognise a wave that reaches them twice. The connector number is
    // ignored.
    for (CConnOut* out : ReceiverOutputs())
        out->SendTrigger(callId);
}

void CInstWirelessOut::L2R_BusTriggerId(CString name, int callId, short)
{
    for (CConnOut* out : ReceiverOutputs())
        out->L2R_BusTriggerId(name, callId);
}

void CInstWirelessOut::L2R_MidiEvent(int callId, int status, int channel, int data1, int data2, short)
{
    for (CConnOut* out : ReceiverOutputs())
        out->L2R_MidiEvent(callId, status, channel, data1, data2);
}

void CInstWirelessOut::L2R_MidiAllNotesOff(int callId, short)
{
    for (CConnOut* out : ReceiverOutputs())
        out->L2R_MidiAllNotesOff(callId);
}

void CInstWirelessOut::L2R_GetCompileInsts(int callId, CPtrArray* list, short)
{
    for (CConnOut* out : ReceiverOutputs())
        out->L2R_GetCompileInsts(callId, list);
}

void CInstWirelessOut::L2R_BusGetCompileInsts(CString name, int callId, CPtrArray* list, short)
{
    for (CConnOut* out : ReceiverOutputs())
        out->L2R_BusGetCompileInsts(name, callId, list);
}

void CInstWirelessOut::L2R_GetGuiInsts(int callId, CPtrArray* list, short)
{
    for (CConnOut* out : ReceiverOutputs())
        out->L2R_GetGuiInsts(callId, list);
}

void CInstWirelessOut::L2R_GetPresetInsts(CPtrArray* list, short)
{
    for (CConnOut* out : ReceiverOutputs())
        out->L2R_GetPresetInsts(list);
}

void CInstWirelessOut::L2R_MouseEvent(int callId, CMouseMsg* msg, short)
{
    // Taken in reverse: the receiver drawn last lies on top, so it is offered the mouse first.
    const std::vector<CConnOut*> outputs = ReceiverOutputs();
    for (auto out = outputs.rbegin(); out != outputs.rend(); ++out)
        (*out)->L2R_MouseEvent(callId, msg);
}

void CInstWirelessOut::L2R_Draw(int callId, gdip::Graphics* graphics, float offsetX, float offsetY, float scale,
                                short, CInstCustom* context, gdip::RectF* clip)
{
    // Drawn from order 0 upwards, each receiver over the one before; Relink and MoveReceiver set
    // this order.
    for (CConnOut* out : ReceiverOutputs())
        out->L2R_Draw(callId, graphics, offsetX, offsetY, scale, context, clip);
}

bool CInstWirelessOut::L2R_HitTest(int flag, int callId, float x, float y, short)
{
    // The answer is just yes or no, so the first hit ends the search and later receivers are not
    // asked.
    for (CConnOut* out : ReceiverOutputs()) {
        if (out->L2R_HitTest(flag, callId, x, y))
            return true;
    }
    return false;
}

void CInstWirelessOut::L2R_SetVstParameter(int callId, int index, float value, short)
{
    for (CConnOut* out : ReceiverOutputs())
        out->L2R_SetVstParameter(callId, index, value);
}

void CInstWirelessOut::L2R_SetNProgs(int count, short)
{
    for (CConnOut* out : ReceiverOutputs())
        out->L2R_SetNProgs(count);
}

void CInstWirelessOut::L2R_SetCurrentProg(int program, short)
{
    for (CConnOut* out : ReceiverOutputs())
        out->L2R_SetCurrentProg(program);
}

void CInstWirelessOut::L2R_SavePresets(CPresetWriter* writer, short)
{
    for (CConnOut* out : ReceiverOutputs())
        out->L2R_SavePresets(writer);
}

void CInstWirelessOut::L2R_SaveCurrentProg(short)
{
    for (CConnOut* out : ReceiverOutputs())
        out->L2R_SaveCurrentProg();
}

void CInstWirelessOut::L2R_SetLock(int lock, short)
{
    for (CConnOut* out : ReceiverOutputs())
        out->L2R_SetLock(lock);
}

CParserRule* CInstWirelessOut::L2R_GetRule(int callId, short)
{
    // A single rule is returned, so only the first receiver is asked. Null when there is no
    // receiver or it has no output.
    CInstWirelessIn* first = m_receivers.At(0);
    CConnOut* out = first ? first->GetOutput(0) : nullptr;
    return out ? out->L2R_GetRule(callId) : nullptr;
}

void CInstWirelessOut::L2R_ReLink(int callId, short)
{
    for (CConnOut* out : ReceiverOutputs())
        out->L2R_ReLink(callId);
}

void CInstWirelessOut::L2R_OffsetChange(CInstCustom* changed, short)
{
    for (CConnOut* out : ReceiverOutputs())
        out->L2R_OffsetChange(changed);
}

void CInstWirelessOut::L2R_ViewAreaChanged(int callId, short)
{
    for (CConnOut* out : ReceiverOutputs())
        out->L2R_ViewAreaChanged(callId);
}

void CInstWirelessOut::L2R_RelinkInLinksChanged(int callId, short)
{
    // Once per call id, as every component answers the wave (a loop back through a receiver
    // would otherwise never end).
    if (callId == m_lastCallId)
        return;
    m_lastCallId = callId;
    for (CConnOut* out : ReceiverOutputs())
        out->L2R_RelinkInLinksChanged(callId);
}

bool CInstWirelessOut::L2R_AmIRunning(int callId, short)
{
    bool running = false;
    // The call stands to the left of the || on purpose: with the operands swapped, the outputs
    // after the first running one would no longer be asked.
    for (CConnOut* out : ReceiverOutputs())
        running = out->L2R_AmIRunning(callId) || running;
    return running;
}

int CInstWirelessOut::L2R_GetMouseCursor(int callId, short, float x, float y)
{
    // Topmost first, as for mouse events, so the cursor belongs to the view the user sees. -1
    // means that a receiver has no cursor to offer, and the next one below is tried.
    const std::vector<CConnOut*> outputs = ReceiverOutputs();
    for (auto out = outputs.rbegin(); out != outputs.rend(); ++out) {
        const int cursor = (*out)->L2R_GetMouseCursor(callId, x, y);
        if (cursor != -1)
            return cursor;
    }
    return -1;
}

void CInstWirelessOut::L2R_GetWirelessOuts(int callId, CPtrArray* list, short)
{
    // Shares its id with the type wave, not with m_lastCallId. The transmitter adds itself once
    // per call and does not pass the request on to its receivers.
    if (callId == m_wirelessCallId)
        return;
    m_wirelessCallId = callId;
    if (list)
        list->Add(this);
}

// ----- structure -----

void CInstWirelessOut::Register()
{
    if (CSynth* engine = GetTopLevel())
        JoinEngine(engine);
}

void CInstWirelessOut::Unregister()
{
    // The engine above and the engine joined can differ, so both are left. When they are the same,
    // the first call sets m_pEngine to null and the second, with null, does nothing.
    CSynth* engine = GetTopLevel();
    LeaveEngine(engine);
    if (m_pEngine != engine)
        LeaveEngine(m_pEngine);
    ClearReceivers();
}

void CInstWirelessOut::Disconnect()
{
    // The base class cuts the links first; then the transmitter leaves the engine's lists and
    // gives up its receivers.
    CInstCustom::Disconnect();
    Unregister();
}

void CInstWirelessOut::Reconnect()
{
    // Restores the entries in the engine's lists only. The receivers dropped by Disconnect are not
    // paired again here.
    CInstCustom::Reconnect();
    Register();
}

void CInstWirelessOut::Draw(gdip::Graphics* graphics, float zoom, CInstCustom* positionSource, gdip::RectF* clip)
{
    CInstCustom::Draw(graphics, zoom, positionSource, clip);
    // Grid position times pixels per square gives the pixel origin: m_x = 12 at zoom 8 is 96.
    // Drawn after the base class, so the glyph lies over the component.
    DrawWirelessGlyph(graphics, float(m_x) * zoom, float(m_y) * zoom, zoom, GetReceiverCount() > 0, true);
}

void CInstWirelessOut::DrawSnapped(gdip::Graphics* graphics, int px, int py, float zoom)
{
    CInstCustom::DrawSnapped(graphics, px, py, zoom);
    // px and py are already pixels and must not be multiplied by the zoom again.
    DrawWirelessGlyph(graphics, float(px), float(py), zoom, GetReceiverCount() > 0, true);
}

void CInstWirelessOut::LoadBinData(CArchive& ar, int version)
{
    // The transmitter's record holds the type as a full int, where the receiver's has a single
    // byte; the two layouts are not interchangeable.
    int type = 0;
    ar >> type;
    BYTE flags = ReadTypeFlags(ar, version);
    // A type no connector can have (a damaged record) leaves the input free.
    if (!IsStorableType(type)) {
        type = CT_TEMPLATE;
        flags = 0;
    }
    // Set on the connector itself. SetInputType would replace the flags and send type waves while
    // the record is still being read.
    if (CConnIn* in = GetInput(0))
        in->SetType(type);
    m_typeFlags = flags;
}

void CInstWirelessOut::SaveBinData(CArchive& ar)
{
    // The cast fixes the width written; it must stay an int, followed by the flags, as LoadBinData
    // reads them.
    ar << int(GetInputType()) << m_typeFlags;
}

CInstCustom* CInstWirelessOut::Clone(CInstModule* target)
{
    CInstCustom* copy = CInstCustom::Clone(target);
    if (!copy)
        return nullptr;
    // The input may carry a type taken from its source at the moment. The copy should get the
    // user's choice, free or following, not that passing type, so it is set again here; another
    // chosen type is left as the base class copied it.
    if (!(m_typeFlags & kWirelessTypeChosen))
        copy->SetInputType(0, CT_TEMPLATE);
    else if (IsStreamType())
        copy->SetInputType(0, CT_STREAM);
    return copy;
}

// ===== the receiver =====

CInstWirelessIn::CInstWirelessIn(CSynth* engine, CInstCustom* parent, const CSymbol* symbol, BYTE x, BYTE y)
    : CInstCustom(engine, parent, symbol, x, y)
{
}

// Leaves the transmitters' lists, so that none of them forwards to a receiver that is gone.
CInstWirelessIn::~CInstWirelessIn()
{
    ClearTransmitters();
}

int CInstWirelessIn::GetOutputType() const
{
    CConnOut* out = GetOutput(0);
    return out ? out->GetTypeId() : 0;
}

// ----- pairing -----

bool CInstWirelessIn::Matches(int type, const CString& label) const
{
    // The output must exist: a receiver without one reports type 0, as does a transmitter without
    // an input, and two such components with equal captions would otherwise pair.
    return GetOutput(0) && GetOutputType() == type && m_caption == label;
}

bool CInstWirelessIn::MatchesTransmitter(CInstWirelessOut* transmitter) const
{
    return transmitter && Matches(transmitter->GetInputType(), transmitter->GetCaption());
}

// The same pairing as AddReceiver, started from the receiver. It goes to the end of the
// transmitter's list and its m_order is not changed.
bool CInstWirelessIn::AddTransmitter(CInstWirelessOut* transmitter)
{
    if (!MatchesTransmitter(transmitter))
        return false;
    m_transmitters.Append(transmitter);
    transmitter->m_receivers.Append(this);
    return true;
}

// Each transmitter loses this receiver only and keeps its others. m_order stays, as the place to
// go back to.
void CInstWirelessIn::ClearTransmitters()
{
    for (CInstWirelessOut* transmitter : m_transmitters.TakeAll())
        transmitter->m_receivers.Remove(this);
}

std::vector<CConnIn*> CInstWirelessIn::TransmitterInputs() const
{
    // As with ReceiverOutputs, the caller gets its own list, in pairing order and without
    // transmitters that lack an input.
    std::vector<CConnIn*> inputs;
    for (CInstWirelessOut* transmitter : m_transmitters.Snapshot()) {
        if (CConnIn* in = transmitter->GetInput(0))
            inputs.push_back(in);
    }
    return inputs;
}

std::vector<CInstCustom*> CInstWirelessIn::CollectGuiComponents()
{
    std::vector<CInstCustom*> components;
    CConnOut* out = GetOutput(0);
    if (!out)
        return components;
    CPtrArray list;
    // The components are found by sending a request down the output's links under a new id; the
    // ones reached add themselves to the list.
    out->L2R_GetGuiInsts(NewCallId(), &list);
    for (int k = 0; k < list.GetSize(); ++k)
        components.push_back(static_cast<CInstCustom*>(list[k]));
    return components;
}

bool CInstWirelessIn::HasTransmitter(CInstCustom* component)
{
    if (!component)
        return false;
    // Looks among the GUI components reached from this receiver's output, not in m_transmitters.
    // Each call sends a new request through the links.
    const std::vector<CInstCustom*> components = CollectGuiComponents();
    return std::find(components.begin(), components.end(), component) != components.end();
}

void CInstWirelessIn::GetTransmitterAreas(std::vector<gdip::RectF>& areas)
{
    // Components that are not panel rectangles are skipped. Areas are appended; what the caller's
    // list already held stays.
    for (CInstCustom* component : CollectGuiComponents()) {
        if (CGuiPanelRect* panel = GuiPanelRectOf(component)) {
            gdip::RectF rect;
            panel->GetPanelRect(rect);
            areas.push_back(rect);
        }
    }
}

gdip::RectF CInstWirelessIn::GetTransmitterArea()
{
    std::vector<gdip::RectF> areas;
    GetTransmitterAreas(areas);
    // With no panels the result is an empty rectangle at the origin.
    if (areas.empty())
        return gdip::RectF();
    // Starts from the first area, since a union with an empty rectangle would stretch the result
    // to the origin. Areas at (10, 10) sized 5 by 5 and at (30, 20) sized 10 by 10 give (10, 10)
    // sized 30 by 20.
    gdip::RectF area = areas[0];
    for (size_t k = 1; k < areas.size(); ++k)
        gdip::RectF::Union(area, area, areas[k]);
    return area;
}

// ----- types -----

bool CInstWirelessIn::IsStreamType() const
{
    return IsStreamTypeOf(m_typeFlags, GetOutputType());
}

bool CInstWirelessIn::HasFixedStreamType() const
{
    return HasFixedStreamTypeOf(m_typeFlags, GetOutputType());
}

bool CInstWirelessIn::IsStreamReceiver() const
{
    // Goes by the output's present type alone and ignores the flags, unlike IsStreamType. The free
    // types CT_NONE and CT_TEMPLATE count as well.
    switch (GetOutputType()) {
    case CT_NONE:
    case CT_POLY:
    case CT_MONO:
    case CT_TEMPLATE:
    case CT_POLYBOOLEAN:
    case CT_POLYINT:
    case CT_MONO4:
        return true;
    default:
        return false;
    }
}

void CInstWirelessIn::AskFirstTransmitterToFollow()
{
    // Only the first transmitter is asked, with a new id; without transmitters nothing is sent.
    if (CInstWirelessOut* first = m_transmitters.At(0))
        first->R2L_SetInOutType(NewCallId(), CT_STREAM, 0);
}

void CInstWirelessIn::SetOutputType(short k, int type)
{
    CConnOut* out = GetOutput(k);
    if (k != 0 || !out || !IsDefinedConnType(type))
        return;
    // Set first, because downstream components may answer the wave below through R2L_SetInOutType,
    // which decides by these flags.
    m_typeFlags = FlagsOfChosenType(type);
    if (type == CT_STREAM)
        out->L2R_InOutTypeChanged(NewCallId());
    if (type == CT_TEMPLATE) {
        // A freed output takes at once the type its linked inputs want. The flags stay 0, so it
        // remains a template and can change again.
        const int wanted = out->L2R_GetInputType(NewCallId());
        if (IsAnswerType(wanted))
            type = wanted;
    }
    // The chosen type is taken in every case; a fixed stream type is then also handed to
    // the first transmitter, so that the sources upstream produce it.
    CInstCustom::SetOutputType(k, type);
    // The transmitter decides for itself whether to accept: with a plainly chosen type of its own
    // it may refuse.
    if (HasFixedStreamType()) {
        if (CInstWirelessOut* first = m_transmitters.At(0))
            first->R2L_SetInOutType(NewCallId(), type, 0);
    } else if (type == CT_STREAM) {
        out->L2R_InOutTypeChanged(NewCallId());
        // The second wave may have brought a concrete type back from a component downstream. Only
        // when the output is still CT_STREAM is the first transmitter asked to follow.
        if (out->GetTypeId() == CT_STREAM)
            AskFirstTransmitterToFollow();
    }
}

bool CInstWirelessIn::IsOutputTemplate(short k)
{
    // As on the transmitter's side, an adopted type does not stop the output from being a
    // template.
    return CInstCustom::IsOutputTemplate(k) || (GetOutput(k) && !(m_typeFlags & kWirelessTypeChosen));
}

bool CInstWirelessIn::IsOutputStream(short k)
{
    return CInstCustom::IsOutputStream(k) || (GetOutput(k) && IsStreamType());
}

void CInstWirelessIn::OutputLinksChanged(short i)
{
    CConnOut* out = GetOutput(i);
    if (i != 0 || !out)
        return;
    if (out->GetTypeId() == CT_TEMPLATE) {
        // The receiver adopts its type from what it feeds, where the transmitter takes it from its
        // source.
        const int wanted = out->L2R_GetInputType(NewCallId());
        if (IsAnswerType(wanted))
            out->SetType(wanted);
    }
    // Unlinked and not chosen by the user, the output is free again, and so pairs only with
    // transmitters whose input is a template too.
    if (!(m_typeFlags & kWirelessTypeChosen) && out->GetLinkCount() == 0)
        out->SetType(CT_TEMPLATE);
    if (IsStreamType()) {
        out->L2R_InOutTypeChanged(NewCallId());
        // Setting CT_STREAM between the two waves drops a type left from an earlier link, so the
        // answer to the second wave decides.
        out->SetType(CT_STREAM);
        out->L2R_InOutTypeChanged(NewCallId());
        if (out->GetTypeId() == CT_STREAM)
            AskFirstTransmitterToFollow();
    }
    // Feeding a properties panel, an unlabelled receiver pairs with the hidden properties
    // transmitter of the enclosing module.
    CLink* first = out->GetLink(0);
    CConnIn* end = first ? first->GetEnd() : nullptr;
    CInstCustom* target = end ? end->GetOwner() : nullptr;
    if (m_caption.IsEmpty() && IsModulePropertiesGui(target))
        m_caption = kPropertiesLabel;
}

void CInstWirelessIn::R2L_SetInOutType(int callId, int type, short)
{
    // Once per call id: the request goes on to the transmitters, whose sources may be fed by
    // this receiver again.
    if (callId == m_lastCallId)
        return;
    m_lastCallId = callId;
    CConnOut* out = GetOutput(0);
    // A receiver with a plainly chosen type ends the request here, so its transmitters do not hear
    // of it.
    if (!out || !TakesStreamRequest(m_typeFlags, out->GetTypeId()))
        return;
    out->SetType(type);
    // All transmitters are asked, not just the first, because their signals meet in this one
    // output. The id is kept so that loops end.
    for (CInstWirelessOut* transmitter : m_transmitters.Snapshot())
        transmitter->R2L_SetInOutType(callId, type, 0);
}

void CInstWirelessIn::Reevaluate()
{
    CConnOut* out = GetOutput(0);
    // With nothing linked there is nobody to trigger, and the redraw freeze is not needed.
    if (!out || out->GetLinkCount() == 0)
        return;
    CRedrawFreeze freeze(GetTopLevel());
    out->SendTrigger(NewCallId());
}

// ----- value requests -----

float CInstWirelessIn::R2L_GetFloat(int callId, short)
{
    // Several transmitters add up: 0.5 and 0.25 give 0.75. Without transmitters the value is 0.
    float sum = 0.0f;
    for (CConnIn* in : TransmitterInputs())
        sum += in->GetFloat(callId);
    return sum;
}

int CInstWirelessIn::R2L_GetInt(int callId, short)
{
    // Summed exactly: each input's answer is already an int.
    double sum = 0.0;
    for (CConnIn* in : TransmitterInputs())
        sum += in->GetInt(callId);
    // A double holds the sums that an int cannot: 2000000000 twice is 4000000000 here, and the
    // conversion to int happens once, at the end.
    return TruncateToInt(sum);
}

CString CInstWirelessIn::R2L_GetString(int callId, short, CInstCustom*)
{
    // Texts are joined in pairing order with nothing between them: "ab" and "cd" give "abcd".
    // Empty without transmitters.
    CString text;
    for (CConnIn* in : TransmitterInputs())
        text += in->GetString(callId);
    return text;
}

float CInstWirelessIn::R2L_BusGetFloat(CString name, int callId, short)
{
    float sum = 0.0f;
    for (CConnIn* in : TransmitterInputs())
        sum += in->R2L_BusGetFloat(name, callId);
    return sum;
}

int CInstWirelessIn::R2L_BusGetInt(CString name, int callId, short)
{
    double sum = 0.0;
    for (CConnIn* in : TransmitterInputs())
        sum += in->R2L_BusGetInt(name, callId);
    // Converted once after the last addition, as in R2L_GetInt.
    return TruncateToInt(sum);
}

CString CInstWirelessIn::R2L_BusGetString(CString name, int callId, short)
{
    CString text;
    for (CConnIn* in : TransmitterInputs())
        text += in->R2L_BusGetString(name, callId);
    return text;
}

bool CInstWirelessIn::R2L_GetBoolean(int callId, short)
{
    // Booleans, and the objects and arrays requested below, cannot be summed, so these go through
    // FromFirst instead of a loop over the transmitters.
    return FromFirst([&](CConnIn* in) { return in->GetBoolean(callId); });
}

gdip::RectF* CInstWirelessIn::R2L_GetArea(int callId, short)
{
    // The pointer is passed on as it comes back; the receiver neither copies nor frees what it
    // points to. The same holds for the pointer requests below.
    return FromFirst([&](CConnIn* in) { return in->R2L_GetArea(callId); });
}

DWORD* CInstWirelessIn::R2L_GetColor(int callId, short)
{
    return FromFirst([&](CConnIn* in) { return in->R2L_GetColor(callId); });
}

gdip::Pen* CInstWirelessIn::R2L_GetPen(int callId, float scale, short)
{
    return FromFirst([&](CConnIn* in) { return in->R2L_GetPen(callId, scale); });
}

gdip::Font* CInstWirelessIn::R2L_GetFont(int callId, float scale, short)
{
    return FromFirst([&](CConnIn* in) { return in->R2L_GetFont(callId, scale); });
}

CZVBitmap* CInstWirelessIn::R2L_GetZVBitmap(int callId, short)
{
    return FromFirst([&](CConnIn* in) { return in->R2L_GetZVBitmap(callId); });
}

gdip::StringFormat* CInstWirelessIn::R2L_GetStringFormat(int callId, short)
{
    return FromFirst([&](CConnIn* in) { return in->R2L_GetStringFormat(callId); });
}

CValueArray* CInstWirelessIn::R2L_GetGraph(int callId, short)
{
    return FromFirst([&](CConnIn* in) { return in->R2L_GetGraph(callId); });
}

bool CInstWirelessIn::R2L_GetVstCanDo(int callId, CString text, short)
{
    return FromFirst([&](CConnIn* in) { return in->R2L_GetVstCanDo(callId, text); });
}

CInstCustom* CInstWirelessIn::R2L_GetInstCustom(int callId, short)
{
    return FromFirst([&](CConnIn* in) { return in->R2L_GetInstCustom(callId); });
}

std::vector<gdip::Bitmap*>* CInstWirelessIn::R2L_GetBitmapArray(int callId, short)
{
    return FromFirst([&](CConnIn* in) { return in->R2L_GetBitmapArray(callId); });
}

gdip::Bitmap* CInstWirelessIn::R2L_GetBitmap(int callId, short)
{
    return FromFirst([&](CConnIn* in) { return in->R2L_GetBitmap(callId); });
}

std::vector<CString>* CInstWirelessIn::R2L_GetStringArray(int callId, short)
{
    return FromFirst([&](CConnIn* in) { return in->R2L_GetStringArray(callId); });
}

std::vector<int>* CInstWirelessIn::R2L_GetIntArray(int callId, short)
{
    return FromFirst([&](CConnIn* in) { return in->R2L_GetIntArray(callId); });
}

CMem* CInstWirelessIn::R2L_GetMem(int callId, short)
{
    return FromFirst([&](CConnIn* in) { return in->R2L_GetMem(callId); });
}

std::vector<CMem*>* CInstWirelessIn::R2L_GetMemArray(int callId, short)
{
    return FromFirst([&](CConnIn* in) { return in->R2L_GetMemArray(callId); });
}

std::vector<float>* CInstWirelessIn::R2L_GetFloatArray(int callId, short)
{
    return FromFirst([&](CConnIn* in) { return in->R2L_GetFloatArray(callId); });
}

gdip::RectF* CInstWirelessIn::R2L_GetViewArea(int callId, short)
{
    return FromFirst([&](CConnIn* in) { return in->R2L_GetViewArea(callId); });
}

float* CInstWirelessIn::R2L_GetColourMatrix(int callId, short)
{
    return FromFirst([&](CConnIn* in) { return in->R2L_GetColourMatrix(callId); });
}

gdip::RectF* CInstWirelessIn::R2L_BusGetArea(CString name, int callId, short)
{
    return FromFirst([&](CConnIn* in) { return in->R2L_BusGetArea(name, callId); });
}

DWORD* CInstWirelessIn::R2L_BusGetColor(CString name, int callId, short)
{
    return FromFirst([&](CConnIn* in) { return in->R2L_BusGetColor(name, callId); });
}

CValueArray* CInstWirelessIn::R2L_BusGetGraph(CString name, int callId, short)
{
    return FromFirst([&](CConnIn* in) { return in->R2L_BusGetGraph(name, callId); });
}

gdip::Pen* CInstWirelessIn::R2L_BusGetPen(CString name, int callId, float scale, short)
{
    return FromFirst([&](CConnIn* in) { return in->R2L_BusGetPen(name, callId, scale); });
}

std::vector<float>* CInstWirelessIn::R2L_BusGetFloatArray(CString name, int callId, short)
{
    return FromFirst([&](CConnIn* in) { return in->R2L_BusGetFloatArray(name, callId); });
}

std::vector<CString>* CInstWirelessIn::R2L_BusGetStringArray(CString name, int callId, short)
{
    return FromFirst([&](CConnIn* in) { return in->R2L_BusGetStringArray(name, callId); });
}

float* CInstWirelessIn::R2L_BusGetColourMatrix(CString name, int callId, short)
{
    return FromFirst([&](CConnIn* in) { return in->R2L_BusGetColourMatrix(name, callId); });
}


// ----- requests to every transmitter -----

void CInstWirelessIn::R2L_SetCapture(int callId, CLink*, short)
{
    // The link the request came by is not passed on, since it belongs to this receiver's side of
    // the pairing.
    for (CConnIn* in : TransmitterInputs())
        in->R2L_SetCapture(callId);
}

void CInstWirelessIn::R2L_ReleaseCapture(int callId, short)
{
    for (CConnIn* in : TransmitterInputs())
        in->R2L_ReleaseCapture(callId);
}

void CInstWirelessIn::R2L_Invalidate(int callId, short)
{
    // Redraw requests go to all transmitters, because the same view may be shown through each of
    // them.
    for (CConnIn* in : TransmitterInputs())
        in->R2L_Invalidate(callId);
}

void CInstWirelessIn::R2L_InvalidateRegion(int callId, gdip::Region* region, short)
{
    for (CConnIn* in : TransmitterInputs())
        in->R2L_InvalidateRegion(callId, region);
}

void CInstWirelessIn::R2L_PresetChange(int callId, CInstCustom* preset, short)
{
    for (CConnIn* in : TransmitterInputs())
        in->R2L_PresetChange(callId, preset);
}

bool CInstWirelessIn::R2L_GetWndArea(int callId, float* x, float* y, float* width, float* height, short)
{
    // The four pointers carry values in as well as out and must not be null. The values are kept
    // so that each transmitter starts from the same ones, not from what the one before wrote.
    const float x0 = *x, y0 = *y, w0 = *width, h0 = *height;
    bool answer = false;
    for (CConnIn* in : TransmitterInputs()) {
        *x = x0;
        *y = y0;
        *width = w0;
        *height = h0;
        // The last transmitter asked decides: true followed by false gives false.
        answer = in->R2L_GetWndArea(callId, x, y, width, height);
    }
    // After a no, the caller finds its own values again, even if a transmitter wrote to them.
    if (!answer) {
        *x = x0;
        *y = y0;
        *width = w0;
        *height = h0;
    }
    return answer;
}

// ----- structure -----

void CInstWirelessIn::Reconnect()
{
    CInstCustom::Reconnect();
    // Puts the receiver back into its old layer at the first transmitter. An order of 1 among
    // receivers A and B gives A, this, B, renumbered 0, 1, 2. A receiver that never had an order
    // (-1) is left alone.
    CInstWirelessOut* first = m_transmitters.At(0);
    if (first && m_order >= 0 && first->InsertReceiverAt(this, m_order))
        first->RenumberReceivers();
}

void CInstWirelessIn::Draw(gdip::Graphics* graphics, float zoom, CInstCustom* positionSource, gdip::RectF* clip)
{
    CInstCustom::Draw(graphics, zoom, positionSource, clip);
    // Grey means no transmitter is paired at the moment of drawing.
    DrawWirelessGlyph(graphics, float(m_x) * zoom, float(m_y) * zoom, zoom, GetTransmitterCount() > 0, false);
}

void CInstWirelessIn::DrawSnapped(gdip::Graphics* graphics, int px, int py, float zoom)
{
    CInstCustom::DrawSnapped(graphics, px, py, zoom);
    DrawWirelessGlyph(graphics, float(px), float(py), zoom, GetTransmitterCount() > 0, false);
}

void CInstWirelessIn::LoadBinData(CArchive& ar, int version)
{
    // Must be a BYTE, as SaveBinData writes it; reading an int here would swallow the flags and
    // the order.
    BYTE type = 0;
    ar >> type;
    BYTE flags = ReadTypeFlags(ar, version);
    // Older records have no order, so m_order keeps the value it had. It is read before the type
    // is checked, so the whole record is consumed even when the type is rejected.
    if (version >= kReceiverOrderVersion)
        ar >> m_order;
    int connectorType = type;
    if (!IsStorableType(connectorType)) {
        connectorType = CT_TEMPLATE;
        flags = 0;
    }
    // Goes to the connector directly, so that loading neither changes the flags nor asks a
    // transmitter to follow.
    if (CConnOut* out = GetOutput(0))
        out->SetType(connectorType);
    m_typeFlags = flags;
}

void CInstWirelessIn::SaveBinData(CArchive& ar)
{
    // Written in the order LoadBinData reads: type byte, flags, order. A new field belongs at the
    // end, behind a version test.
    ar << BYTE(GetOutputType()) << m_typeFlags << m_order;
}

CInstCustom* CInstWirelessIn::Clone(CInstModule* target)
{
    CInstCustom* copy = CInstCustom::Clone(target);
    if (!copy)
        return nullptr;
    // As with the transmitter, the copy gets the user's choice, not a type the output has taken
    // from its links. The pairing and the order are not set here.
    if (!(m_typeFlags & kWirelessTypeChosen))
        copy->SetOutputType(0, CT_TEMPLATE);
    else if (IsStreamType())
        copy->SetOutputType(0, CT_STREAM);
    return copy;
}
