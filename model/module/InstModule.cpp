/*
 * Implements a component that holds a schematic of its own and joins it to the schematic around
 * it. Outer connector i is paired by array position with pin i inside: a pull (R2L) at an output
 * goes on at input 0 of the output pin, a push (L2R) at an input goes on from output 0 of the
 * input pin. Changes to the pairing touch the pin and connector arrays together, and
 * PlaceConnectors must then renumber them. Type resolution gives both ends of a pair one type. The
 * list of GUIs settles which one is shown, and a shown panel supplies the body size.
 */
#include "model/module/InstModule.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <vector>

#include "model/links/ConnIn.h"
#include "model/links/ConnOut.h"
#include "model/links/Conversions.h"
#include "model/module/Developer.h"
#include "model/panels/InstGuiObject.h"
#include "model/links/Link.h"
#include "model/module/ModuleAutoLink.h"
#include "model/panels/ModulePanel.h"
#include "model/module/ModulePins.h"
#include "model/faces/RefContext.h"
#include "model/Schematic.h"
#include "engine/AppSettings.h"
#include "engine/Synth.h"
#include "model/factory/TypeIds.h"
#include "symbols/ConnType.h"
#include "symbols/SymbolLibrary.h"

namespace {

// One pin with its outer connector and the pin's place (rectangle at zoom 1.0), for sorting.
template <class Pin, class Conn>
struct SPinPair {
    Pin* pin;
    Conn* connector;
    int x;
    int y;
};

// Drops the pairs without pin or connector (a connector without pin is the module's and is
// destroyed; a pin without connector is told it has none), then sorts by y, then x, equal
// places keeping their order.
template <class Pin, class Conn, class SetIndex>
std::vector<SPinPair<Pin, Conn>> SortedPairs(CArrayT<Pin*>& pins, CArrayT<Conn*>& connectors, SetIndex setIndex)
{
    // Both arrays are copied into pairs, emptied and refilled, so they come out equally long even
    // if they went in unequal. With 3 pins and 2 connectors the loop runs 3 times; the third pin
    // leaves the array but is not deleted here.
    std::vector<SPinPair<Pin, Conn>> pairs;
    const int count = std::max(pins.GetSize(), connectors.GetSize());
    for (int k = 0; k < count; ++k) {
        Pin* pin = k < pins.GetSize() ? pins[k] : nullptr;
        Conn* connector = k < connectors.GetSize() ? connectors[k] : nullptr;
        if (pin && connector) {
            SPinPair<Pin, Conn> p{pin, connector, 0, 0};
            int width = 0, height = 0;
            // Only the corner serves as sort key; width and height are needed for the call and
            // then dropped.
            pin->GetRect(p.x, p.y, width, height, 1.0f);
            pairs.push_back(p);
        } else if (pin) {
            setIndex(pin, -1);
        } else {
            delete connector;
        }
    }
    // Rows come before columns: pins at (5, 2), (1, 4) and (3, 2) are ordered (3, 2), (5, 2), (1,
    // 4). The sort is stable so that pins at the same place do not swap their connectors, and with
    // them the outer links, from one arrangement to the next.
    std::stable_sort(pairs.begin(), pairs.end(), [](const SPinPair<Pin, Conn>& a, const SPinPair<Pin, Conn>& b) {
        return a.y < b.y || (a.y == b.y && a.x < b.x);
    });
    pins.RemoveAll();
    connectors.RemoveAll();
    for (const auto& p : pairs) {
        pins.Add(p.pin);
        connectors.Add(p.connector);
    }
    return pairs;
}

}  // namespace

// ----- construction -----

CInstModule::CInstModule(CSynth* engine, CInstCustom* parent, const CSymbol* symbol, BYTE x, BYTE y)
    : CInstCustom(engine, parent, symbol, x, y),
      m_pSynth(engine),
      m_pSchematic(new CSchematic(this)),
      m_zoom(GetAppSettings().m_defaultZoom),  // held by the settings to the zooms a view takes
      m_recordVersion(GetFileVersion())
{
}

CInstModule::~CInstModule()
{
    // The engine holds a plain pointer to this module, which would dangle after the deletion. It
    // is cleared only if it still names this module, since another one may have taken its place.
    if (m_pSynth && m_pSynth->m_pLastExportedModule == this)
        m_pSynth->m_pLastExportedModule = nullptr;
    // The auto-links first: their hidden GUIs leave the GUI list as they go. Each is taken
    // out of its field before it is deleted, so that no GUI leaving meanwhile asks it to
    // switch on again.
    CModuleAutoLink* autoLink = m_pGuiAutoLink;
    m_pGuiAutoLink = nullptr;
    delete autoLink;
    autoLink = m_pPropertiesAutoLink;
    m_pPropertiesAutoLink = nullptr;
    delete autoLink;
    // The pins go with the schematic; the connectors they stand for go with the base. Emptied
    // first so that no dying pin looks for itself here.
    m_inPins.RemoveAll();
    m_outPins.RemoveAll();
    m_guis.RemoveAll();
    // With no shown GUI, ShownPanel answers null, so a component dying with the schematic cannot
    // lead a size or view query to a panel that is already gone.
    m_pShownGui = nullptr;
    m_pKeptModuleGui = nullptr;
    delete m_pSchematic;
    m_pSchematic = nullptr;
}

CString CInstModule::GetName()
{
    return "Module";
}

CString CInstModule::GetDescription()
{
    return "Empty module component. Use this to section off parts of your schematic into reusable "
           "blocks or to create a VST/VSTi";
}

// ----- pins -----

CInstAllIn* CInstModule::AddInputPin(int connType, const CSymbol* symbol, int x, int y)
{
    // Returns null when memory runs out. For a type without an input prototype the pin is returned
    // alone: it is not listed and gets no outer connector, so the two arrays stay paired. This
    // method does not hand the pin to the inner schematic itself.
    CInstAllIn* pin = new (std::nothrow) CInstAllIn(m_pSynth, this, symbol, BYTE(x), BYTE(y));
    if (!pin || !GetInputPrototype(connType))
        return pin;
    const int n = m_inPins.GetSize();
    // Uses the row rule of PlaceConnectors, two squares per connector after a first gap of two:
    // the third input (n = 2) sits at y = 6.
    CConnIn* connector = new CConnIn(this, short(kBodyOffsetX), short(2 * n + 2));
    connector->SetType(connType);
    connector->SetIndex(BYTE(n));
    pin->SetInIndex(n);
    m_inputs.Add(connector);
    // n is the current length of the pin array, so this appends and puts the pin at the position
    // its connector has in m_inputs.
    m_inPins.SetAtGrow(n, pin);
    return pin;
}

CInstAllOut* CInstModule::AddOutputPin(int connType, const CSymbol* symbol, int x, int y)
{
    CInstAllOut* pin = new (std::nothrow) CInstAllOut(m_pSynth, this, symbol, BYTE(x), BYTE(y));
    if (!pin || !GetOutputPrototype(connType))
        return pin;
    const int n = m_outPins.GetSize();
    // The x offset assumes the default body width. On a module of another width the connector
    // reaches the real right edge when PlaceConnectors next runs.
    CConnOut* connector = new CConnOut(this, BYTE(kDefaultWidth + kBodyOffsetX), BYTE(2 * n + 2));
    connector->SetType(connType);
    connector->SetIndex(BYTE(n));
    pin->SetOutIndex(n);
    m_outputs.Add(connector);
    m_outPins.SetAtGrow(n, pin);
    return pin;
}

CInstAllIn* CInstModule::GetInputPin(int i) const
{
    // The range test lets callers pass a connector index unchecked; an index without a pin gives
    // null, which the forwarding methods turn into a neutral answer.
    return i >= 0 && i < m_inPins.GetSize() ? m_inPins[i] : nullptr;
}

CInstAllOut* CInstModule::GetOutputPin(int i) const
{
    return i >= 0 && i < m_outPins.GetSize() ? m_outPins[i] : nullptr;
}

CConnIn* CInstModule::FindInputConnectorOfPin(const CInstAllInBase* pin) const
{
    for (int k = 0; k < m_inPins.GetSize(); ++k) {
        // The cast brings both pointers to the same base type, so that object identity is
        // compared. The position found in the pin array is also the index of the outer connector.
        if (m_inPins[k] && static_cast<const CInstAllInBase*>(m_inPins[k]) == pin)
            return GetInput(k);
    }
    return nullptr;
}

CConnOut* CInstModule::FindOutputConnectorOfPin(const CInstAllOutBase* pin) const
{
    for (int k = 0; k < m_outPins.GetSize(); ++k) {
        if (m_outPins[k] && static_cast<const CInstAllOutBase*>(m_outPins[k]) == pin)
            return GetOutput(k);
    }
    return nullptr;
}

// Detaches pin and connector without destroying either, so the caller must already hold both
// pointers to keep or delete them. An index that is not valid in both arrays changes nothing,
// which avoids removing half a pair. Later connectors keep their old numbers and places until
// PlaceConnectors or ArrangeConnectors runs.
bool CInstModule::RemoveInputPinAt(int i)
{
    if (i < 0 || i >= m_inPins.GetSize() || i >= m_inputs.GetSize())
        return false;
    m_inPins.RemoveAt(i);
    m_inputs.RemoveAt(i);
    return true;
}

// Same contract as RemoveInputPinAt: both objects survive, both arrays shrink or neither does, and
// renumbering is left to the caller.
bool CInstModule::RemoveOutputPinAt(int i)
{
    if (i < 0 || i >= m_outPins.GetSize() || i >= m_outputs.GetSize())
        return false;
    m_outPins.RemoveAt(i);
    m_outputs.RemoveAt(i);
    return true;
}

// Counterpart of RemoveInputPinAt. If either pointer is null nothing is inserted and both stay
// with the caller. An index out of range means append: with three pairs, -1 and 7 both become 3.
// The numbers of the pairs behind the new one are stale until the connectors are placed again.
void CInstModule::InsertInputPinAt(int i, CInstAllIn* pin, CConnIn* connector)
{
    if (!pin || !connector)
        return;
    // Both arrays have the same length (the invariant), so one index places both.
    if (i < 0 || i > m_inPins.GetSize() || i > m_inputs.GetSize())
        i = std::min(m_inPins.GetSize(), m_inputs.GetSize());
    m_inPins.InsertAt(i, pin);
    m_inputs.InsertAt(i, connector);
}

void CInstModule::InsertOutputPinAt(int i, CInstAllOut* pin, CConnOut* connector)
{
    if (!pin || !connector)
        return;
    // An index equal to the length is valid and appends; beyond it, or below zero, the pair also
    // goes to the end.
    if (i < 0 || i > m_outPins.GetSize() || i > m_outputs.GetSize())
        i = std::min(m_outPins.GetSize(), m_outputs.GetSize());
    m_outPins.InsertAt(i, pin);
    m_outputs.InsertAt(i, connector);
}

// Drops a pin from the pairing and destroys its outer connector, but not the pin itself. A pin
// that is not listed is ignored, which is what makes it harmless for pins to call here after the
// destructor has emptied the arrays.
void CInstModule::ForgetInputPin(const CInstAllIn* pin)
{
    const int k = pin ? m_inPins.Find(const_cast<CInstAllIn*>(pin)) : -1;
    if (k < 0)
        return;
    m_inPins.RemoveAt(k);
    if (k < m_inputs.GetSize()) {
        // Both arrays are shortened before the connector is deleted, so anything its destructor
        // sets off finds them paired and without the dying connector.
        CConnIn* connector = m_inputs[k];
        m_inputs.RemoveAt(k);
        delete connector;
    }
    // The pairs behind the removed one have moved down by one and need new indices and rows.
    PlaceConnectors();
}

void CInstModule::ForgetOutputPin(const CInstAllOut* pin)
{
    const int k = pin ? m_outPins.Find(const_cast<CInstAllOut*>(pin)) : -1;
    if (k < 0)
        return;
    // As for inputs, the pin and its connector leave the arrays first and the connector is deleted
    // afterwards.
    m_outPins.RemoveAt(k);
    if (k < m_outputs.GetSize()) {
        CConnOut* connector = m_outputs[k];
        m_outputs.RemoveAt(k);
        delete connector;
    }
    PlaceConnectors();
}

// ----- layout -----

int CInstModule::NeededHeight() const
{
    // The longer side decides: 3 inputs and 5 outputs need 2 x 5 + 2 = 12 squares. A module
    // without connectors needs 2.
    return 2 * std::max(m_inputs.GetSize(), m_outputs.GetSize()) + 2;
}

// Null both for no GUI and for a GUI that is not a panel, since dynamic_cast passes null through.
// Callers can therefore use the result as the single test for panel behaviour.
CModulePanel* PanelOf(CInstCustom* gui)
{
    return dynamic_cast<CModulePanel*>(gui);
}

CModulePanel* CInstModule::ShownPanel() const
{
    return PanelOf(m_pShownGui);
}

// A shown panel GUI carries the body size while it is shown.
int CInstModule::BodyWidth() const
{
    CModulePanel* panel = ShownPanel();
    return panel ? panel->GetBodyWidth() : m_width;
}

int CInstModule::BodyHeight() const
{
    CModulePanel* panel = ShownPanel();
    return panel ? panel->GetBodyHeight() : m_height;
}

// Writes to the place BodyWidth and BodyHeight read from. While a panel is shown, m_width and
// m_height keep their earlier values, so the module returns to them once no panel is shown.
void CInstModule::SetBodySize(int width, int height)
{
    if (CModulePanel* panel = ShownPanel()) {
        panel->SetBodySize(width, height);
        return;
    }
    m_width = width;
    m_height = height;
}

// Rewrites index and offset of the connectors from their array positions, without sorting. It has
// to follow a change of the arrays or of the body width, because links and pins find each other
// through these indices and the outputs sit at the right edge.
void CInstModule::PlaceConnectors()
{
    for (int k = 0; k < m_inputs.GetSize(); ++k) {
        m_inputs[k]->SetIndex(BYTE(k));
        m_inputs[k]->SetOffset(short(kBodyOffsetX), short(2 * k + 2));
        // The connector array may be longer than the pin array, or hold a connector whose pin is
        // null, so the pin is tested before it is told its number.
        if (k < m_inPins.GetSize() && m_inPins[k])
            m_inPins[k]->SetInIndex(k);
    }
    const int right = BodyWidth() + kBodyOffsetX;
    for (int k = 0; k < m_outputs.GetSize(); ++k) {
        m_outputs[k]->SetIndex(BYTE(k));
        m_outputs[k]->SetOffset(BYTE(right), BYTE(2 * k + 2));
        if (k < m_outPins.GetSize() && m_outPins[k])
            m_outPins[k]->SetOutIndex(k);
    }
}

// Makes the outer order follow the places of the pins inside: moving a pin above another one moves
// its connector up as well. The body then grows if the connectors need more room, but it is not
// shrunk here: with 5 inputs a height of 8 becomes 12, while a height of 20 stays.
void CInstModule::ArrangeConnectors()
{
    SortedPairs(m_inPins, m_inputs, [](CInstAllIn* pin, int index) { pin->SetInIndex(index); });
    SortedPairs(m_outPins, m_outputs, [](CInstAllOut* pin, int index) { pin->SetOutIndex(index); });
    // Connectors can be placed before the height is adjusted, because their offsets depend on the
    // row and the body width, and the width is not changed below.
    PlaceConnectors();
    const int height = std::max(BodyHeight(), NeededHeight());
    if (height != BodyHeight()) {
        SetBodySize(BodyWidth(), height);
        if (CModulePanel* panel = ShownPanel())
            panel->RecomputeViewArea();
    }
}

// The body is 2 squares narrower than the width passed in: 12.7 gives 10.7, cut to 10. Without a
// shown GUI the given height is ignored in favour of the default height, which ResizeBody still
// raises if the connectors need more.
void CInstModule::SetEditWidth(float width, float height)
{
    // Saturating truncation: the sizes come from mouse arithmetic and must not overflow.
    ResizeBody(TruncateToInt(double(width) - 2.0), m_pShownGui ? TruncateToInt(double(height)) : kDefaultHeight);
}

// The limits are applied before the size is stored: -3 x 1 on a module with 4 inputs and no
// outputs becomes 2 x 10. The new width must be stored before ArrangeConnectors, which takes the
// right edge for the outputs from it.
void CInstModule::ResizeBody(int w, int h)
{
    w = std::max(w, 2);
    h = std::max(h, NeededHeight());
    SetBodySize(w, h);
    if (CModulePanel* panel = ShownPanel())
        panel->RecomputeViewArea();
    ArrangeConnectors();
}

// For a change that leaves the requested size alone, such as moved pins or panel contents: the
// view area is recomputed and the connectors are sorted again. The body may still grow in
// ArrangeConnectors.
void CInstModule::Relayout()
{
    if (CModulePanel* panel = ShownPanel())
        panel->RecomputeViewArea();
    ArrangeConnectors();
}

// Maps any input to a zoom from 1.0 up to kMaxZoom. Values of 1 or less, NaN and infinity all give
// 1.0, so infinity does not end up at the upper limit; 0.5 gives 1.0 too.
float CInstModule::ViewZoom(float zoom)
{
    return std::isfinite(zoom) && zoom > 1.0f ? std::min(zoom, kMaxZoom) : 1.0f;
}

void CInstModule::SetZoom(float zoom)
{
    m_zoom = ViewZoom(zoom);
}

// Differs from SetZoom in two ways: a value that is zero, negative, NaN or infinite leaves the
// present zoom alone instead of resetting it to 1.0, and zooms below 1.0 are kept down to
// kMinStoredZoom.
void CInstModule::SetStoredZoom(float zoom)
{
    if (zoom > 0.0f && std::isfinite(zoom))
        m_zoom = std::max(kMinStoredZoom, std::min(zoom, kMaxZoom));
}

// ----- boundary types -----

void CInstModule::ResolveInputTypes()
{
    // Without a top level there is no engine, and template pins are then not resolved by asking
    // their neighbours; they keep what they have. For each complete pair the type is worked out
    // from the inner connector and finally written to both ends.
    CSynth* engine = GetTopLevel();
    for (int i = 0; i < m_inPins.GetSize(); ++i) {
        CInstAllIn* pin = m_inPins[i];
        CConnIn* outer = GetInput(i);
        CConnOut* inner = pin ? pin->GetOutput(0) : nullptr;
        if (!outer || !inner)
            continue;
        int t = inner->GetTypeId();
        const bool innerLinked = inner->GetLinkCount() > 0;
        const bool outerLinked = outer->GetLinkCount() > 0;
        if (pin->IsOutputTemplate(0)) {
            if (t == CT_TEMPLATE) {
                // A template pin learns from the side that is linked. With nothing linked inside,
                // the type comes from the source outside; with links only inside, the inputs they
                // lead to are asked. With links on both sides, or on neither, it remains a
                // template here.
                if (!innerLinked)
                    t = outerLinked && engine ? outer->GetSourceType() : CT_TEMPLATE;
                else if (!outerLinked && engine)
                    t = inner->L2R_GetInputType(NewCallId());
            } else if (!innerLinked && !outerLinked) {
                // The pin had taken a type, but its last link is gone on both sides. Clearing the
                // flags also drops the stream mark set by InputLinksChanged, so the pin is open to
                // a different type at the next link.
                pin->SetTypeFlags(0);
                t = CT_TEMPLATE;
            }
        } else if (pin->IsStreamPin()) {
            // A stream pin that is not a template has its own type, so the type is announced
            // upstream instead of being learned from there.
            outer->R2L_SetInOutType(NewCallId(), t);
        }
        // A neighbour that has no type to offer must not leave the pair without one; the pin goes
        // back to being a template and can be resolved later.
        if (t == CT_NONE)
            t = CT_TEMPLATE;
        outer->SetType(t);
        inner->SetType(t);
    }
}

// Mirror of ResolveInputTypes with the directions exchanged: outside are the inputs fed by this
// module, inside is the source. Stream inputs of a pin need an extra step first, because their
// type is settled by a wave and not by a single question.
void CInstModule::ResolveOutputTypes()
{
    CSynth* engine = GetTopLevel();
    for (int i = 0; i < m_outPins.GetSize(); ++i) {
        CInstAllOut* pin = m_outPins[i];
        CConnOut* outer = GetOutput(i);
        CConnIn* inner = pin ? pin->GetInput(0) : nullptr;
        if (!outer || !inner)
            continue;
        int t = inner->GetTypeId();
        if (pin->IsInputStream(0)) {
            // The inputs fed from outside tell the pin their stream type through the wave.
            inner->SetType(CT_STREAM);
            outer->L2R_InOutTypeChanged(NewCallId());
            // The type is read again because the wave just sent may have come back through the pin
            // and replaced CT_STREAM with a definite type.
            t = inner->GetTypeId();
            // If nothing is linked outside, or the wave brought no definite type, the present type
            // is sent on to the components inside, so that they do not keep one from an earlier
            // link.
            if ((outer->GetLinkCount() == 0 || t == CT_STREAM) && engine)
                inner->R2L_SetInOutType(NewCallId(), t);
        } else if (pin->IsStreamPin()) {
            inner->R2L_SetInOutType(NewCallId(), t);
        }
        if (pin->IsInputTemplate(0)) {
            const bool innerLinked = inner->GetLinkCount() > 0;
            const bool outerLinked = outer->GetLinkCount() > 0;
            if (t == CT_TEMPLATE) {
                // For an output the outside is downstream, so linked inputs there are asked
                // through a wave; if only the inside is linked, its source gives the type.
                if (!innerLinked)
                    t = outerLinked && engine ? outer->L2R_GetInputType(NewCallId()) : CT_TEMPLATE;
                else if (!outerLinked && engine)
                    t = inner->GetSourceType();
            } else if (!innerLinked && !outerLinked) {
                pin->SetTypeFlags(0);
                t = CT_TEMPLATE;
            }
        }
        if (t == CT_NONE)
            t = CT_TEMPLATE;
        outer->SetType(t);
        inner->SetType(t);
    }
}

// Gives a still undecided template pin the type of the new outside source, then resolves all input
// pins of the module. The inner connector is set first: ResolveInputTypes then finds a definite
// type with a link outside, keeps it and copies it to the outer connector. When a link was
// removed, the same call returns an unlinked template pin to its open state.
void CInstModule::InputLinksChanged(short i)
{
    CInstAllIn* pin = GetInputPin(i);
    CConnIn* outer = GetInput(i);
    CConnOut* inner = pin ? pin->GetOutput(0) : nullptr;
    // Only a connector that is still CT_TEMPLATE takes the source's type; a pin that has already
    // settled is not changed by this step when another link arrives.
    if (outer && inner && IsInputTemplate(i) && inner->GetTypeId() == CT_TEMPLATE) {
        int t = outer->GetSourceType();
        if (IsAnswerType(t)) {
            inner->SetType(t);
            // The mark is added to the existing flags and records that the stream type was
            // learned, not fixed. ResolveInputTypes clears it with the type once both sides are
            // unlinked.
            if (IsStreamTypeId(t))
                pin->SetTypeFlags(pin->GetTypeFlags() | CInstAllIn::kFollowsStream);
        }
    }
    ResolveInputTypes();
}

void CInstModule::OutputLinksChanged(short i)
{
    CInstAllOut* pin = GetOutputPin(i);
    // A stream output goes back to the general stream type and the method ends there, without the
    // template handling or the pass over the other outputs.
    if (pin && IsOutputStream(i)) {
        pin->RetypeInput(0, CT_STREAM, false);
        return;
    }
    CConnOut* outer = GetOutput(i);
    CConnIn* inner = pin ? pin->GetInput(0) : nullptr;
    if (outer && inner && IsOutputTemplate(i) && inner->GetTypeId() == CT_TEMPLATE) {
        // The answer comes from the inputs this output now feeds. It is used only if IsAnswerType
        // accepts it; otherwise the pin stays a template for ResolveOutputTypes to deal with.
        int t = outer->L2R_GetInputType(NewCallId());
        if (IsAnswerType(t)) {
            inner->SetType(t);
            if (IsStreamTypeId(t))
                pin->SetTypeFlags(pin->GetTypeFlags() | CInstAllOut::kFollowsStream);
        }
    }
    ResolveOutputTypes();
}

// An input of the module is seen from inside as output 0 of its pin, which is why the question
// changes from input to output. An index without a pin answers false. The three tests below follow
// the same pattern.
bool CInstModule::IsInputTemplate(short k)
{
    CInstAllIn* pin = GetInputPin(k);
    return pin && pin->IsOutputTemplate(0);
}

bool CInstModule::IsOutputTemplate(short k)
{
    CInstAllOut* pin = GetOutputPin(k);
    return pin && pin->IsInputTemplate(0);
}

bool CInstModule::IsInputStream(short k)
{
    CInstAllIn* pin = GetInputPin(k);
    return pin && pin->IsOutputStream(0);
}

bool CInstModule::IsOutputStream(short k)
{
    CInstAllOut* pin = GetOutputPin(k);
    return pin && pin->IsInputStream(0);
}

// A type change arriving from the left either ends here or goes on inside. A stream pin has a type
// of its own and answers upstream with it; for another pin the wave continues from its inner
// connector under the same call id.
void CInstModule::L2R_InOutTypeChanged(int callId, short i)
{
    CInstAllIn* pin = GetInputPin(i);
    if (!pin)
        return;
    if (pin->IsStreamPin()) {
        // The pin's fixed type goes back upstream, once per wave.
        if (callId == m_lastTypeChangeId)
            return;
        // The id is stored before the answer is sent, so that the same wave coming back during the
        // call is stopped by the test above. The answer gets an id of its own because it is a new
        // wave in the other direction.
        m_lastTypeChangeId = callId;
        if (CConnIn* outer = GetInput(i))
            outer->R2L_SetInOutType(NewCallId(), outer->GetTypeId());
        return;
    }
    if (CConnOut* inner = pin->GetOutput(0))
        inner->L2R_InOutTypeChanged(callId);
}

void CInstModule::R2L_SetInOutType(int callId, int type, short i)
{
    // Goes to the pin itself, not to its inner connector as the forwarding methods below do, so
    // the pin can take the type for its input 0 and decide what happens next.
    if (CInstAllOut* pin = GetOutputPin(i))
        pin->R2L_SetInOutType(callId, type, 0);
}

// ----- boundary forwarding -----

CConnIn* CInstModule::PinInput(short i) const
{
    // The way in for calls that pull through output i: the links inside end at input 0 of the pin.
    // Null if there is no such pin; the R2L methods then do nothing or return 0, false, an empty
    // string or null.
    CInstAllOut* pin = GetOutputPin(i);
    return pin ? pin->GetInput(0) : nullptr;
}

CConnOut* CInstModule::PinOutput(short i) const
{
    // The way in for calls that push through input i: the links inside start at output 0 of the
    // pin. Without a pin the push ends here.
    CInstAllIn* pin = GetInputPin(i);
    return pin ? pin->GetOutput(0) : nullptr;
}

void CInstModule::R2L_AllocateOffsets(int callId, int* cursor, short i)
{
    // The cursor is passed on as it is, so components inside take their offsets from the same
    // running count as those outside, and the boundary takes up none. The call id is also
    // unchanged: the module is part of the same wave.
    if (CConnIn* in = PinInput(i))
        in->R2L_AllocateOffsets(callId, cursor);
}

void CInstModule::R2L_BusAllocateOffsets(CString name, int callId, int* cursor, short i)
{
    if (CConnIn* in = PinInput(i))
        in->R2L_BusAllocateOffsets(name, callId, cursor);
}

int CInstModule::R2L_Compile(int callId, BYTE* dataBlock, int stage, BYTE* buffer, int* pos, short i)
{
    CConnIn* in = PinInput(i);
    // Buffer and position are handed through, so code from inside lands directly in the caller's
    // stream. Without a pin nothing is written and the position does not move.
    return in ? in->R2L_Compile(callId, dataBlock, stage, buffer, pos) : 0;
}

int CInstModule::R2L_BusCompile(CString name, int callId, BYTE* dataBlock, int stage, BYTE* buffer, int* pos,
                                short i)
{
    CConnIn* in = PinInput(i);
    // The bus name is passed on unread; finding the member it stands for is left to the components
    // inside.
    return in ? in->R2L_BusCompile(name, callId, dataBlock, stage, buffer, pos) : 0;
}

void CInstModule::R2L_InitData(int callId, CCompileInstList* record, short i)
{
    if (CConnIn* in = PinInput(i))
        in->R2L_InitData(callId, record);
}

void CInstModule::R2L_InitLane(int callId, CSoundProcess* process, int lane, short i)
{
    if (CConnIn* in = PinInput(i))
        in->R2L_InitLane(callId, process, lane);
}

void CInstModule::R2L_BusInitLane(CString name, int callId, CSoundProcess* process, int lane, short i)
{
    if (CConnIn* in = PinInput(i))
        in->R2L_BusInitLane(name, callId, process, lane);
}

void CInstModule::R2L_InitSound(CString name, int callId, CCompileInstList* record, short i)
{
    if (CConnIn* in = PinInput(i))
        in->R2L_InitSound(name, callId, record);
}

int CInstModule::R2L_GetOffset(short i)
{
    CConnIn* in = PinInput(i);
    // 0 is also the answer without a pin, so a caller cannot tell that case from a real offset of
    // 0.
    return in ? in->R2L_GetOffset() : 0;
}

int CInstModule::R2L_BusGetOffset(CString name, short i)
{
    CConnIn* in = PinInput(i);
    return in ? in->R2L_BusGetOffset(name) : 0;
}

void CInstModule::R2L_SetCapture(int callId, CLink*, short i)
{
    // Each inside link flags itself as the capture route.
    if (CConnIn* in = PinInput(i))
        in->R2L_SetCapture(callId);
}

void CInstModule::R2L_ReleaseCapture(int callId, short i)
{
    if (CConnIn* in = PinInput(i))
        in->R2L_ReleaseCapture(callId);
}

float CInstModule::R2L_GetFloat(int callId, short i)
{
    CConnIn* in = PinInput(i);
    // The plain value reads (float, int, string, boolean) use the connector's own getters, unlike
    // the neighbouring methods, which call the connector function of the same name.
    return in ? in->GetFloat(callId) : 0.0f;
}

int CInstModule::R2L_GetInt(int callId, short i)
{
    CConnIn* in = PinInput(i);
    return in ? in->GetInt(callId) : 0;
}

CString CInstModule::R2L_GetString(int callId, short i, CInstCustom* context)
{
    CConnIn* in = PinInput(i);
    // The context travels with the request, so that a component inside is read on behalf of the
    // same caller as one outside.
    return in ? in->GetString(callId, context) : CString();
}

gdip::RectF* CInstModule::R2L_GetArea(int callId, short i)
{
    CConnIn* in = PinInput(i);
    // Like the other getters that return a pointer, this passes on what the inside delivers: the
    // module makes no copy and frees nothing, and callers must be ready for null.
    return in ? in->R2L_GetArea(callId) : nullptr;
}

DWORD* CInstModule::R2L_GetColor(int callId, short i)
{
    CConnIn* in = PinInput(i);
    return in ? in->R2L_GetColor(callId) : nullptr;
}

gdip::Pen* CInstModule::R2L_GetPen(int callId, float scale, short i)
{
    CConnIn* in = PinInput(i);
    return in ? in->R2L_GetPen(callId, scale) : nullptr;
}

bool CInstModule::R2L_GetBoolean(int callId, short i)
{
    CConnIn* in = PinInput(i);
    return in && in->GetBoolean(callId);
}

gdip::Font* CInstModule::R2L_GetFont(int callId, float scale, short i)
{
    CConnIn* in = PinInput(i);
    return in ? in->R2L_GetFont(callId, scale) : nullptr;
}

CZVBitmap* CInstModule::R2L_GetZVBitmap(int callId, short i)
{
    CConnIn* in = PinInput(i);
    return in ? in->R2L_GetZVBitmap(callId) : nullptr;
}

gdip::StringFormat* CInstModule::R2L_GetStringFormat(int callId, short i)
{
    CConnIn* in = PinInput(i);
    return in ? in->R2L_GetStringFormat(callId) : nullptr;
}

CValueArray* CInstModule::R2L_GetGraph(int callId, short i)
{
    CConnIn* in = PinInput(i);
    return in ? in->R2L_GetGraph(callId) : nullptr;
}

float CInstModule::R2L_BusGetFloat(CString name, int callId, short i)
{
    CConnIn* in = PinInput(i);
    return in ? in->R2L_BusGetFloat(name, callId) : 0.0f;
}

int CInstModule::R2L_BusGetInt(CString name, int callId, short i)
{
    CConnIn* in = PinInput(i);
    return in ? in->R2L_BusGetInt(name, callId) : 0;
}

CString CInstModule::R2L_BusGetString(CString name, int callId, short i)
{
    CConnIn* in = PinInput(i);
    return in ? in->R2L_BusGetString(name, callId) : CString();
}

gdip::RectF* CInstModule::R2L_BusGetArea(CString name, int callId, short i)
{
    CConnIn* in = PinInput(i);
    return in ? in->R2L_BusGetArea(name, callId) : nullptr;
}

DWORD* CInstModule::R2L_BusGetColor(CString name, int callId, short i)
{
    CConnIn* in = PinInput(i);
    return in ? in->R2L_BusGetColor(name, callId) : nullptr;
}

CValueArray* CInstModule::R2L_BusGetGraph(CString name, int callId, short i)
{
    CConnIn* in = PinInput(i);
    return in ? in->R2L_BusGetGraph(name, callId) : nullptr;
}

gdip::Pen* CInstModule::R2L_BusGetPen(CString name, int callId, float scale, short i)
{
    CConnIn* in = PinInput(i);
    return in ? in->R2L_BusGetPen(name, callId, scale) : nullptr;
}

bool CInstModule::R2L_GetVstCanDo(int callId, CString text, short i)
{
    CConnIn* in = PinInput(i);
    return in && in->R2L_GetVstCanDo(callId, text);
}

CInstCustom* CInstModule::R2L_GetInstCustom(int callId, short i)
{
    CConnIn* in = PinInput(i);
    return in ? in->R2L_GetInstCustom(callId) : nullptr;
}

void CInstModule::R2L_Invalidate(int callId, short i)
{
    if (CConnIn* in = PinInput(i))
        in->R2L_Invalidate(callId);
}

void CInstModule::R2L_InvalidateRegion(int callId, gdip::Region* region, short i)
{
    if (CConnIn* in = PinInput(i))
        in->R2L_InvalidateRegion(callId, region);
}

void CInstModule::R2L_PresetChange(int callId, CInstCustom* preset, short i)
{
    if (CConnIn* in = PinInput(i))
        in->R2L_PresetChange(callId, preset);
}

bool CInstModule::R2L_GetWndArea(int callId, float* x, float* y, float* width, float* height, short i)
{
    CConnIn* in = PinInput(i);
    // Without a pin the four results are left untouched and the answer is false, so the caller
    // must test it before using them.
    return in && in->R2L_GetWndArea(callId, x, y, width, height);
}

std::vector<gdip::Bitmap*>* CInstModule::R2L_GetBitmapArray(int callId, short i)
{
    CConnIn* in = PinInput(i);
    return in ? in->R2L_GetBitmapArray(callId) : nullptr;
}

gdip::Bitmap* CInstModule::R2L_GetBitmap(int callId, short i)
{
    CConnIn* in = PinInput(i);
    return in ? in->R2L_GetBitmap(callId) : nullptr;
}

std::vector<CString>* CInstModule::R2L_GetStringArray(int callId, short i)
{
    CConnIn* in = PinInput(i);
    return in ? in->R2L_GetStringArray(callId) : nullptr;
}

std::vector<int>* CInstModule::R2L_GetIntArray(int callId, short i)
{
    CConnIn* in = PinInput(i);
    return in ? in->R2L_GetIntArray(callId) : nullptr;
}

CMem* CInstModule::R2L_GetMem(int callId, short i)
{
    CConnIn* in = PinInput(i);
    return in ? in->R2L_GetMem(callId) : nullptr;
}

std::vector<CMem*>* CInstModule::R2L_GetMemArray(int callId, short i)
{
    CConnIn* in = PinInput(i);
    return in ? in->R2L_GetMemArray(callId) : nullptr;
}

std::vector<float>* CInstModule::R2L_GetFloatArray(int callId, short i)
{
    CConnIn* in = PinInput(i);
    return in ? in->R2L_GetFloatArray(callId) : nullptr;
}

gdip::RectF* CInstModule::R2L_GetViewArea(int callId, short i)
{
    CConnIn* in = PinInput(i);
    return in ? in->R2L_GetViewArea(callId) : nullptr;
}

CDatabase* CInstModule::R2L_GetDataBase(int callId, short i)
{
    CConnIn* in = PinInput(i);
    return in ? in->R2L_GetDataBase(callId) : nullptr;
}

std::vector<float>* CInstModule::R2L_BusGetFloatArray(CString name, int callId, short i)
{
    CConnIn* in = PinInput(i);
    return in ? in->R2L_BusGetFloatArray(name, callId) : nullptr;
}

std::vector<CString>* CInstModule::R2L_BusGetStringArray(CString name, int callId, short i)
{
    CConnIn* in = PinInput(i);
    return in ? in->R2L_BusGetStringArray(name, callId) : nullptr;
}

float* CInstModule::R2L_GetColourMatrix(int callId, short i)
{
    CConnIn* in = PinInput(i);
    return in ? in->R2L_GetColourMatrix(callId) : nullptr;
}

float* CInstModule::R2L_BusGetColourMatrix(CString name, int callId, short i)
{
    CConnIn* in = PinInput(i);
    return in ? in->R2L_BusGetColourMatrix(name, callId) : nullptr;
}

void CInstModule::L2R_TriggerId(int callId, short i)
{
    // Through SendTrigger, so that the value cells running code reads inside are refreshed.
    if (CConnOut* out = PinOutput(i))
        out->SendTrigger(callId);
}

void CInstModule::L2R_BusTriggerId(CString name, int callId, short i)
{
    if (CConnOut* out = PinOutput(i))
        out->L2R_BusTriggerId(name, callId);
}

void CInstModule::L2R_MidiEvent(int callId, int status, int channel, int data1, int data2, short i)
{
    if (CConnOut* out = PinOutput(i))
        out->L2R_MidiEvent(callId, status, channel, data1, data2);
}

void CInstModule::L2R_MidiAllNotesOff(int callId, short i)
{
    if (CConnOut* out = PinOutput(i))
        out->L2R_MidiAllNotesOff(callId);
}

void CInstModule::L2R_GetCompileInsts(int callId, CPtrArray* list, short i)
{
    if (CConnOut* out = PinOutput(i))
        out->L2R_GetCompileInsts(callId, list);
}

void CInstModule::L2R_BusGetCompileInsts(CString name, int callId, CPtrArray* list, short i)
{
    if (CConnOut* out = PinOutput(i))
        out->L2R_BusGetCompileInsts(name, callId, list);
}

void CInstModule::L2R_GetGuiInsts(int callId, CPtrArray* list, short i)
{
    if (CConnOut* out = PinOutput(i))
        out->L2R_GetGuiInsts(callId, list);
}

void CInstModule::L2R_GetPresetInsts(CPtrArray* list, short i)
{
    if (CConnOut* out = PinOutput(i))
        out->L2R_GetPresetInsts(list);
}

void CInstModule::L2R_MouseEvent(int callId, CMouseMsg* msg, short i)
{
    if (CConnOut* out = PinOutput(i))
        out->L2R_MouseEvent(callId, msg);
}

void CInstModule::L2R_Draw(int callId, gdip::Graphics* graphics, float offsetX, float offsetY, float scale, short i,
                           CInstCustom* context, gdip::RectF* clip)
{
    // With a Ref as draw context, its item base is raised by the list base while the draw
    // passes inside, so that the Var components inside address their own items.
    CRefContext* ref = CRefContext::Of(context);
    // Nested modules add up: with a list base of 2 in the outer module and 3 in the inner one, a
    // component in the inner one draws with the base raised by 5. Another kind of context gives
    // null here and is passed on unchanged.
    if (ref)
        ref->m_baseIndex += m_listBase;
    if (CConnOut* out = PinOutput(i))
        out->L2R_Draw(callId, graphics, offsetX, offsetY, scale, context, clip);
    // Takes back exactly what was added, because the context is shared: whatever is drawn after
    // this module must find the base it had before.
    if (ref)
        ref->m_baseIndex -= m_listBase;
}

bool CInstModule::L2R_HitTest(int flag, int callId, float x, float y, short i)
{
    CConnOut* out = PinOutput(i);
    // Without a pin nothing can be hit, so the test goes on to other components.
    return out && out->L2R_HitTest(flag, callId, x, y);
}

void CInstModule::L2R_SetVstParameter(int callId, int index, float value, short i)
{
    if (CConnOut* out = PinOutput(i))
        out->L2R_SetVstParameter(callId, index, value);
}

void CInstModule::L2R_SetNProgs(int count, short i)
{
    if (CConnOut* out = PinOutput(i))
        out->L2R_SetNProgs(count);
}

void CInstModule::L2R_SetCurrentProg(int program, short i)
{
    if (CConnOut* out = PinOutput(i))
        out->L2R_SetCurrentProg(program);
}

void CInstModule::L2R_SavePresets(CPresetWriter* writer, short i)
{
    if (CConnOut* out = PinOutput(i))
        out->L2R_SavePresets(writer);
}

void CInstModule::L2R_SaveCurrentProg(short i)
{
    if (CConnOut* out = PinOutput(i))
        out->L2R_SaveCurrentProg();
}

void CInstModule::L2R_SetLock(int lock, short i)
{
    if (CConnOut* out = PinOutput(i))
        out->L2R_SetLock(lock);
}

CParserRule* CInstModule::L2R_GetRule(int callId, short i)
{
    CConnOut* out = PinOutput(i);
    return out ? out->L2R_GetRule(callId) : nullptr;
}

void CInstModule::L2R_ReLink(int callId, short i)
{
    if (CConnOut* out = PinOutput(i))
        out->L2R_ReLink(callId);
}

void CInstModule::L2R_OffsetChange(CInstCustom* changed, short i)
{
    if (CConnOut* out = PinOutput(i))
        out->L2R_OffsetChange(changed);
}

// Does nothing on purpose of the interface: a data change at an input stops at the boundary and is
// not forwarded like the calls around it.
void CInstModule::L2R_DataChange(int, short) {}

void CInstModule::L2R_BusReLink(CString name, int callId, short i)
{
    if (CConnOut* out = PinOutput(i))
        out->L2R_BusReLink(name, callId);
}

void CInstModule::L2R_BusOffsetChange(CInstCustom* changed, CString name, short i)
{
    if (CConnOut* out = PinOutput(i))
        out->L2R_BusOffsetChange(changed, name);
}

void CInstModule::L2R_GetWirelessOuts(int callId, CPtrArray* list, short i)
{
    if (CConnOut* out = PinOutput(i))
        out->L2R_GetWirelessOuts(callId, list);
}

int CInstModule::L2R_GetMouseCursor(int callId, short i, float x, float y)
{
    CConnOut* out = PinOutput(i);
    // The answer without a pin is -1 here, not the 0 that the other integer forwards give.
    return out ? out->L2R_GetMouseCursor(callId, x, y) : -1;
}

void CInstModule::L2R_ViewAreaChanged(int callId, short i)
{
    if (CConnOut* out = PinOutput(i))
        out->L2R_ViewAreaChanged(callId);
}

void CInstModule::L2R_RelinkInLinksChanged(int callId, short i)
{
    if (CConnOut* out = PinOutput(i))
        out->L2R_RelinkInLinksChanged(callId);
}

bool CInstModule::L2R_AmIRunning(int callId, short i)
{
    CConnOut* out = PinOutput(i);
    return out && out->L2R_AmIRunning(callId);
}

// ----- building inside -----

CInstCustom* CInstModule::AddComponentAt(int typeId, int px, int py, float zoom)
{
    // A zoom that is not a positive number would turn the division into an undefined cast.
    if (px < 0 || py < 0 || !(zoom > 0.0f) || !std::isfinite(zoom) || m_pSchematic->IsFull())
        return nullptr;
    // Pixels are rounded to the nearest grid square: at zoom 10, pixel 34 gives 3.9 and so square
    // 3, pixel 37 gives 4.2 and so square 4.
    const int x = TruncateToInt(std::floor(double(px) / zoom + 0.5));
    const int y = TruncateToInt(std::floor(double(py) / zoom + 0.5));
    CInstCustom* component = CreateInst(m_pSynth, this, typeId, x, y);
    // Until the schematic accepts the component it belongs to this method, which has to delete it
    // on a refusal. A type for which nothing could be created falls through and returns null.
    if (component && !m_pSchematic->AddComponent(component)) {
        delete component;
        return nullptr;
    }
    return component;
}

CInstCustom* CInstModule::DropComponent(int px, int py, const CSymbol* symbol, float zoom, float scrollX,
                                        float scrollY)
{
    CInstCustom* component = symbol ? AddComponentAt(symbol->GetId(), px, py, zoom) : nullptr;
    if (!component)
        return nullptr;
    // A module outside an engine can still take the component; there is then nothing to recompile,
    // and the controls are created without a parent window.
    CSynth* engine = GetTopLevel();
    if (engine)
        engine->Recompile(true, true, true);
    component->CreateControls(engine ? engine->m_pSchematicWnd : nullptr, zoom, scrollX, scrollY);
    return component;
}

// Returns null for a missing component or an index out of range. The method itself compares no
// types, so the caller has to decide beforehand whether these two connectors may be joined.
CLink* CInstModule::AddLink(CInstCustom* source, CInstCustom* target, int outIndex, int inIndex)
{
    if (!source || !target || outIndex < 0 || outIndex >= source->GetOutputCount() || inIndex < 0 ||
        inIndex >= target->GetInputCount())
        return nullptr;
    CConnOut* out = source->GetOutput(outIndex);
    CConnIn* in = target->GetInput(inIndex);
    // A full connector cannot number another link; nothing is made rather than a link that
    // has one end only.
    if (out->IsFull() || in->IsFull())
        return nullptr;
    CLink* link = new CLink(this);
    link->SetEndConnector(in);
    link->SetStartConnector(out);
    // The link is handed to the schematic with both ends attached, so the schematic does not
    // receive a half-made one.
    m_pSchematic->AddLink(link);
    return link;
}

// ----- lookups -----

CInstCustom* CInstModule::FindComponentByType(int typeId) const
{
    // Looks at the direct contents of this module only, not into modules nested inside, and
    // returns the first match in the schematic's order.
    for (int k = 0; k < m_pSchematic->GetComponentCount(); ++k) {
        CInstCustom* c = m_pSchematic->GetComponent(k);
        if (c && c->GetTypeId() == typeId)
            return c;
    }
    return nullptr;
}

CInstCustom* CInstModule::FindTooltipHelp() const
{
    return FindComponentByType(TypeId::TooltipHelp);
}

// Changes the list and nothing else: which GUI is shown, the auto-links and the layout stay as
// they are, and an entry already present is not looked for. AddGui is the full operation.
void CInstModule::AppendGui(CInstCustom* gui)
{
    if (gui)
        m_guis.Add(gui);
}

void CInstModule::RemoveGuiEntry(CInstCustom* gui)
{
    int k = m_guis.Find(gui);
    if (k >= 0)
        m_guis.RemoveAt(k);
}

void CInstModule::AddGui(CInstCustom* gui)
{
    // Null means that no GUI is to be shown. Shown and kept GUI are both forgotten while the list
    // keeps its entries, and the connectors move to the module's own body width.
    if (!gui) {
        m_pShownGui = nullptr;
        m_pKeptModuleGui = nullptr;
        ArrangeConnectors();
        return;
    }
    const bool properties = IsModulePropertiesGui(gui);
    // Properties GUIs and module GUIs have one auto-link each, so an arriving GUI affects the one
    // of its own kind. The hidden GUI of that auto-link is excepted, since it would otherwise
    // switch off the link it belongs to.
    CModuleAutoLink* autoLink = properties ? m_pPropertiesAutoLink : m_pGuiAutoLink;
    if (autoLink && autoLink->IsOn() && gui != autoLink->GetHiddenGui())
        autoLink->DisableIfOn();
    // A GUI put back that never left is listed once.
    if (m_guis.Find(gui) < 0)
        m_guis.Add(gui);
    // A properties GUI is listed but does not push aside one that is shown; body and connectors
    // are unaffected, so the layout is skipped too. A module GUI, in contrast, replaces whatever
    // is shown.
    if (properties && m_pShownGui)
        return;
    m_pShownGui = gui;
    // Remembered apart from the shown GUI, so that RemoveGui can return to the module GUI when a
    // properties GUI shown in its place goes.
    if (!properties)
        m_pKeptModuleGui = gui;
    if (CModulePanel* panel = ShownPanel())
        panel->RecomputeViewArea();
    // The body size may now come from a different panel, which moves the right edge and may leave
    // too little height for the connectors.
    ArrangeConnectors();
}

void CInstModule::RemoveGui(CInstCustom* gui)
{
    if (!gui)
        return;
    const bool properties = IsModulePropertiesGui(gui);
    CModuleAutoLink* autoLink = properties ? m_pPropertiesAutoLink : m_pGuiAutoLink;
    // Reverse of the step in AddGui: an auto-link that gave way to a real GUI comes back when that
    // GUI goes. The hidden GUI leaving by itself must not trigger this.
    if (autoLink && autoLink->IsSuspended() && gui != autoLink->GetHiddenGui()) {
        // Only once the last GUI of its kind has gone: with another one still in the list
        // the module would show the hidden GUI next to it and store an auto-link that no
        // load switches on again.
        bool another = false;
        // The leaving GUI is still in the list at this point and has to be left out of the search.
        for (int k = 0; k < m_guis.GetSize() && !another; ++k)
            another = m_guis[k] && m_guis[k] != gui && IsModulePropertiesGui(m_guis[k]) == properties;
        if (!another)
            autoLink->Enable(true);
    }
    const bool wasShown = gui == m_pShownGui;
    if (wasShown)
        m_pShownGui = nullptr;
    RemoveGuiEntry(gui);
    // Three cases: a GUI that is both shown and kept leaves nothing shown; one that is only shown
    // gives way to the kept module GUI; one that is only kept is forgotten while the shown GUI
    // stays. Connectors are not placed again here.
    if (gui == m_pKeptModuleGui)
        m_pKeptModuleGui = nullptr;
    else if (wasShown)
        m_pShownGui = m_pKeptModuleGui;
}

CInstCustom* CInstModule::FindPropertiesGui() const
{
    for (int k = 0; k < m_guis.GetSize(); ++k) {
        if (IsModulePropertiesGui(m_guis[k]))
            return m_guis[k];
    }
    return nullptr;
}

// The first listed GUI that is not a properties GUI. Null entries are passed over explicitly, so
// that one of them does not end the search early.
CInstCustom* CInstModule::FindModuleGui() const
{
    for (int k = 0; k < m_guis.GetSize(); ++k) {
        if (m_guis[k] && !IsModulePropertiesGui(m_guis[k]))
            return m_guis[k];
    }
    return nullptr;
}

bool CInstModule::IsPropertiesShown() const
{
    return IsModulePropertiesGui(m_pShownGui);
}

float CInstModule::GetViewLeft() const
{
    // The zeros are the answer when no panel is shown, as GetViewArea is then not called. The
    // other three view getters work the same way, each fetching the whole area for one value.
    float x = 0.0f, y = 0.0f, w = 0.0f, h = 0.0f;
    if (CModulePanel* panel = ShownPanel())
        panel->GetViewArea(x, y, w, h);
    return x;
}

float CInstModule::GetViewTop() const
{
    float x = 0.0f, y = 0.0f, w = 0.0f, h = 0.0f;
    if (CModulePanel* panel = ShownPanel())
        panel->GetViewArea(x, y, w, h);
    return y;
}

float CInstModule::GetViewWidth() const
{
    float x = 0.0f, y = 0.0f, w = 0.0f, h = 0.0f;
    if (CModulePanel* panel = ShownPanel())
        panel->GetViewArea(x, y, w, h);
    return w;
}

float CInstModule::GetViewHeight() const
{
    float x = 0.0f, y = 0.0f, w = 0.0f, h = 0.0f;
    if (CModulePanel* panel = ShownPanel())
        panel->GetViewArea(x, y, w, h);
    return h;
}

// Clears the reference only if it still names this component, so one that leaves late does not
// remove the entry of its successor.
void CInstModule::ClearToChildMguis(CInstCustom* component)
{
    if (m_pToChildMguis == component)
        m_pToChildMguis = nullptr;
}

void CInstModule::ClearChildPresets(CInstCustom* component)
{
    if (m_pToChildPresets == component)
        m_pToChildPresets = nullptr;
}

int CInstModule::CountModuleGuis() const
{
    int count = 0;
    for (int k = 0; k < m_guis.GetSize(); ++k) {
        if (m_guis[k] && !IsModulePropertiesGui(m_guis[k]))
            ++count;
    }
    return count;
}

// ----- tests of the whole module -----

bool CInstModule::AreAllPinsMidiOrMono() const
{
    // At least one input and one output are required; without this test a module with no
    // connectors would pass both loops and answer true.
    if (m_inputs.GetSize() == 0 || m_outputs.GetSize() == 0)
        return false;
    for (int k = 0; k < m_inputs.GetSize(); ++k) {
        int t = m_inputs[k]->GetTypeId();
        if (t != CT_MONO && t != CT_MIDI)
            return false;
    }
    for (int k = 0; k < m_outputs.GetSize(); ++k) {
        int t = m_outputs[k]->GetTypeId();
        if (t != CT_MONO && t != CT_MIDI)
            return false;
    }
    return true;
}

// The argument is an index into the connector types, not a type id, and is converted first. One
// matching connector on either side is enough.
bool CInstModule::HasConnectorType(int index)
{
    const int type = ConnTypeIndexToId(index);
    // For poly, outputs are searched for mono instead: a module with a mono output and no poly
    // input still counts as a match.
    const int outputType = type == CT_POLY ? CT_MONO : type;
    for (int k = 0; k < m_inputs.GetSize(); ++k) {
        if (m_inputs[k]->GetTypeId() == type)
            return true;
    }
    for (int k = 0; k < m_outputs.GetSize(); ++k) {
        if (m_outputs[k]->GetTypeId() == outputType)
            return true;
    }
    return false;
}

bool CInstModule::IsInCategory()
{
    // Searched among the direct contents only; a Developer component in a nested module does not
    // change the answer of this one.
    if (FindComponentByType(TypeId::Developer))
        return false;
    return CInstCustom::IsInCategory();
}

bool CInstModule::IsPanelVisible() const
{
    CModulePanel* panel = ShownPanel();
    // Without a shown panel there is no border setting to ask, and the answer is true.
    return !panel || panel->HasBorder();
}

// ----- Var items of a Ref -----

int CInstModule::IsFlagged()
{
    // Despite the name the result is a count, used to number the items in one run. Each component
    // is told the index of its first item before it reports how many it has: results of 1, 0, 2
    // and 1 give the indices 0, 1, 1 and 3 and a total of 4. A nested module takes part with the
    // total of its own contents.
    int count = 0;
    for (int k = 0; k < m_pSchematic->GetComponentCount(); ++k) {
        CInstCustom* c = m_pSchematic->GetComponent(k);
        if (!c)
            continue;
        c->SetListIndex(count);
        count += c->IsFlagged();
    }
    m_listCount = count;
    return count;
}

void CInstModule::CollectItems(CPtrArray* items)
{
    // Walks the components in the same order as IsFlagged. The two orders must stay alike, or the
    // collected items would no longer stand at the indices given out there.
    for (int k = 0; k < m_pSchematic->GetComponentCount(); ++k) {
        if (CInstCustom* c = m_pSchematic->GetComponent(k))
            c->CollectItems(items);
    }
}
