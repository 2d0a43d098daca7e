/*
 * Gives components their common behaviour: it builds one connector per symbol pin, draws the
 * symbol with pins, caption and shadows, answers hit tests, and writes and reads the shared part
 * of the saved record. Most other methods are empty or neutral defaults that a component class
 * replaces where it has something to do. Type changes travel between components through the
 * connectors, upstream by R2L_SetInOutType and downstream by L2R_InOutTypeChanged, and
 * m_lastCallId stops a walk that comes back to a component it has visited. Connector k in the
 * lists stands for pin k of the symbol, and much of the code relies on that match. The engine is
 * not stored here but looked up through the parents by GetTopLevel.
 */
#include "model/InstCustom.h"

#include <atomic>

#include "model/links/ConnIn.h"
#include "model/links/ConnOut.h"
#include "model/factory/FactoryTable.h"
#include "model/module/InstModule.h"
#include "model/RedrawFreeze.h"
#include "model/Schematic.h"
#include "model/factory/TypeIds.h"
#include "platform/Archive.h"
#include "platform/File.h"
#include "platform/MessageBox.h"
#include "engine/Synth.h"
#include "gui_base/GdipHelpers.h"
#include "gui_base/SchematicWndFace.h"
#include "symbols/ConnType.h"
#include "symbols/Symbol.h"

namespace {

// Call ids of components that have no engine. Taken from any thread, so atomic.
std::atomic<int> g_callIdWithoutEngine{0};

// ARGB of the caption label above a component (the label helper draws its own box colours).
const gdip::ARGB kCaptionColour = 0x80FFFFFF;

}  // namespace

// ----- construction -----

CInstCustom::CInstCustom(CSynth* engine, CInstCustom* parent, const CSymbol* symbol, BYTE x, BYTE y)
    : m_pParent(parent), m_pSymbol(symbol), m_lastCallId(-1), m_schematicIndex(-1), m_x(x), m_y(y)
{
    (void)engine;
    // A module's pins come from the pin components placed inside it, so its symbol builds no
    // connectors here. Without a symbol both lists stay empty too, and the bounds checks elsewhere
    // then answer null or false.
    if (!symbol || symbol->GetId() == TypeId::Module)
        return;
    // Outputs before inputs; a connector's offset is its pin position in whole grid squares.
    for (int k = 0; k < symbol->GetOutputCount(); ++k) {
        const CSymbolOutPin* pin = symbol->GetOutput(k);
        CConnOut* out = new CConnOut(this, BYTE(pin->GetOffsetX(0)), BYTE(pin->GetOffsetY(0)));
        out->SetPin(pin);
        // The index equals the position in m_outputs and in the symbol's pin list.
        // OutputLinksChanged and R2L_SetInOutType use one k for both, so a connector added out of
        // order would be paired with the wrong pin.
        out->SetIndex(BYTE(k));
        m_outputs.Add(out);
    }
    for (int k = 0; k < symbol->GetInputCount(); ++k) {
        const CSymbolInPin* pin = symbol->GetInput(k);
        CConnIn* in = new CConnIn(this, short(pin->GetOffsetX(0)), short(pin->GetOffsetY(0)));
        in->SetPin(pin);
        in->SetIndex(BYTE(k));
        m_inputs.Add(in);
    }
}

// The component owns its connectors. The lists are emptied right after the deletes so that they
// hold no pointers to freed connectors.
CInstCustom::~CInstCustom()
{
    for (int k = 0; k < m_inputs.GetSize(); ++k)
        delete m_inputs[k];
    m_inputs.RemoveAll();
    for (int k = 0; k < m_outputs.GetSize(); ++k)
        delete m_outputs[k];
    m_outputs.RemoveAll();
}

// ----- drawing and geometry -----

void CInstCustom::Draw(gdip::Graphics* graphics, float zoom, CInstCustom*, gdip::RectF*)
{
    // This check also covers DrawCaptionLabel below, which reads the symbol's bounds without
    // testing the pointer.
    if (!m_pSymbol)
        return;
    DrawShadow(graphics, zoom);
    m_pSymbol->Draw(graphics, zoom, m_x, m_y, m_caption, 0.0f);
    DrawPins(graphics, zoom, float(m_x), float(m_y));
    DrawCaptionLabel(graphics, float(m_x) * zoom, float(m_y) * zoom, zoom);
}

// Draws at a pixel position, such as one under the mouse, and leaves m_x and m_y as they are.
void CInstCustom::DrawSnapped(gdip::Graphics* graphics, int px, int py, float zoom)
{
    // The zoom is the divisor below, so zero has to be turned away first.
    if (!m_pSymbol || zoom == 0.0f)
        return;
    const float gx = float(px) / zoom;
    const float gy = float(py) / zoom;
    DrawShadow(graphics, zoom);
    // The symbol takes whole squares, so the fraction is cut off: px 105 at zoom 10 gives gx 10.5
    // and the symbol is placed at square 10.
    m_pSymbol->Draw(graphics, zoom, int(gx), int(gy), m_caption, 0.0f);
    DrawPins(graphics, zoom, gx, gy);
    DrawCaptionLabel(graphics, float(px), float(py), zoom);
}

void CInstCustom::DrawBodyAt(float, float, gdip::Graphics*, float) {}

void CInstCustom::DrawConnectors(gdip::Graphics* graphics, float zoom)
{
    DrawPins(graphics, zoom, float(m_x), float(m_y));
}

// The position x, y is in grid squares, not pixels, and is passed in so that DrawSnapped can draw
// the pins away from the stored position.
void CInstCustom::DrawPins(gdip::Graphics* graphics, float zoom, float x, float y) const
{
    for (int k = 0; k < m_outputs.GetSize(); ++k) {
        if (m_outputs[k])
            m_outputs[k]->Draw(graphics, zoom, x, y);
    }
    for (int k = 0; k < m_inputs.GetSize(); ++k) {
        if (m_inputs[k])
            m_inputs[k]->Draw(graphics, zoom, x, y);
    }
}

// Unlike DrawPins, this takes pixels. The caller must have checked m_pSymbol, as Draw and
// DrawSnapped do.
void CInstCustom::DrawCaptionLabel(gdip::Graphics* graphics, float px, float py, float zoom) const
{
    const gdip::ARGB colour = kCaptionColour;
    // Offsets and sizes scale with the zoom: at zoom 10 the label goes 15 pixels above py, and a
    // symbol 6 squares wide gives a width of 60.
    GdipTextLabel(graphics, &colour, m_caption, px, py - 1.5f * zoom, 1.1f * zoom,
                  int(zoom * float(m_pSymbol->GetBounds().width)));
}

void CInstCustom::DrawShadow(gdip::Graphics* graphics, float zoom)
{
    // The symbol is tested here again because the connector shadows below do not need one.
    if (m_pSymbol)
        m_pSymbol->DrawShadow(graphics, zoom, m_x, m_y);
    DrawConnectorShadows(graphics, zoom);
}

void CInstCustom::DrawConnectorShadows(gdip::Graphics* graphics, float zoom)
{
    for (int k = 0; k < m_outputs.GetSize(); ++k) {
        if (m_outputs[k])
            m_outputs[k]->DrawShadow(graphics, zoom, float(m_x), float(m_y));
    }
    for (int k = 0; k < m_inputs.GetSize(); ++k) {
        if (m_inputs[k])
            m_inputs[k]->DrawShadow(graphics, zoom, float(m_x), float(m_y));
    }
}

namespace {

// The pixel lies strictly inside the two-square box centred on the grid point.
bool NearPin(int gx, int gy, int px, int py, float zoom)
{
    // For a pin at square 5 and zoom 10 the box runs from 40 to 60, and the strict comparisons
    // accept pixels 41 to 59.
    const float x = float(px), y = float(py);
    return float(gx - 1) * zoom < x && x < float(gx + 1) * zoom && float(gy - 1) * zoom < y &&
           y < float(gy + 1) * zoom;
}

}  // namespace

// Pins less than two squares apart have overlapping boxes. The search runs in index order, so the
// lower index wins there; null means that no output is near.
CConnOut* CInstCustom::FindOutputAt(int px, int py, float zoom) const
{
    for (int k = 0; k < m_outputs.GetSize(); ++k) {
        CConnOut* out = m_outputs[k];
        if (out && NearPin(out->GetGridX(), out->GetGridY(), px, py, zoom))
            return out;
    }
    return nullptr;
}

// Works as FindOutputAt does, on the inputs. A caller that asks both decides by its own order
// which side wins where an input and an output lie close together.
CConnIn* CInstCustom::FindInputAt(int px, int py, float zoom) const
{
    for (int k = 0; k < m_inputs.GetSize(); ++k) {
        CConnIn* in = m_inputs[k];
        if (in && NearPin(in->GetGridX(), in->GetGridY(), px, py, zoom))
            return in;
    }
    return nullptr;
}

bool CInstCustom::HitTest(int px, int py, float zoom)
{
    // A negative size hits nothing: a component without symbol has no rectangle.
    int x = 0, y = 0, w = -1, h = -1;
    // GetRect leaves the four values alone when there is no symbol, and no px satisfies 0 <= px <=
    // -1. With a real rectangle both edges count: x 20 and width 30 accept 20 to 50.
    GetRect(x, y, w, h, zoom);
    return x <= px && px <= x + w && y <= py && py <= y + h;
}

void CInstCustom::DrawHighlight(gdip::Graphics* graphics, float zoom, int gridX, int gridY)
{
    if (m_pSymbol)
        m_pSymbol->DrawBoundsGdi(graphics, zoom, gridX, gridY);
}

int CInstCustom::Reserved1() { return 2; }

int CInstCustom::Reserved2(int value)
{
    if (value == 0)
        return 1;
    if (value == 1)
        return 2;
    return 0;
}

void CInstCustom::SetOutIndex(int) {}
void CInstCustom::SetInIndex(int) {}

void CInstCustom::GetRect(int& x, int& y, int& width, int& height, float zoom)
{
    // The arguments keep what the caller put in them, so a caller has to set them beforehand, as
    // HitTest does.
    if (!m_pSymbol)
        return;
    const CGridRect& b = m_pSymbol->GetBounds();
    // The symbol's bounds are relative to the component's square: m_x 3, bounds x 1 and zoom 10
    // give pixel 40. Position and size are cut to whole pixels separately.
    x = int(m_x * zoom + zoom * b.x);
    y = int(m_y * zoom + zoom * b.y);
    width = int(zoom * b.width);
    height = int(zoom * b.height);
}

void CInstCustom::BeforeChange() {}
void CInstCustom::AfterChange() {}
bool CInstCustom::OwnsControl(int) { return false; }
void CInstCustom::OnControlChanged() {}
void CInstCustom::OnProcessRemoved(CSoundProcess*) {}

// ----- the common record -----

void CInstCustom::LoadBin(CArchive& ar, int version)
{
    // The type id is not read here. Whoever loads the record must take it off first, because it
    // decides which class to make before there is an object to call. From there on the order must
    // match SaveBin field by field.
    ar >> m_x >> m_y >> m_caption;
    // The class's own data follows the common fields. The version is handed on so that an override
    // can tell older layouts apart.
    LoadBinData(ar, version);
}

void CInstCustom::SaveBin(CArchive& ar)
{
    // The id leads the record as a short, and Clone reads it back with the same width. Changing
    // the width or the place would shift the fields that follow.
    if (m_pSymbol)
        ar << short(m_pSymbol->GetId());
    ar << m_x << m_y << m_caption;
    SaveBinData(ar);
}

void CInstCustom::OnMouse(CMouseMsg*) {}
bool CInstCustom::HitEditArea(float, float) { return false; }
void CInstCustom::LoadBinData(CArchive&, int) {}
void CInstCustom::SaveBinData(CArchive&) {}
void CInstCustom::OnDataReady() {}
void CInstCustom::ProcessBlock(int) {}
void CInstCustom::CreateControls(CSchematicWndFace*, float, float, float) {}

void CInstCustom::OffsetPosition(int dx, int dy, float)
{
    // Positions are bytes, so the sum is cut to 0 to 255: 250 + 10 becomes 4 and 2 - 3 becomes
    // 255. The caller has to keep the move inside the grid.
    m_x = BYTE(m_x + dx);
    m_y = BYTE(m_y + dy);
}

void CInstCustom::SetPosition(int x, int y, float)
{
    m_x = BYTE(x);
    m_y = BYTE(y);
}

// Unlike OffsetPosition, this ends in SetPosition with the zoom, so a class that does more in
// SetPosition, for instance for its controls, gets that done on a move as well.
void CInstCustom::MoveBy(int dx, int dy, float zoom)
{
    m_x = BYTE(m_x + dx);
    m_y = BYTE(m_y + dy);
    // The fields already hold the new position here, so an override of SetPosition cannot learn
    // the old one from them.
    SetPosition(m_x, m_y, zoom);
}

void CInstCustom::DestroyControls() {}
void CInstCustom::Reserved3(int, int, int) {}
void CInstCustom::vCompile(int, BYTE*) {}
void CInstCustom::AllocateSection(int, int*) {}
void CInstCustom::StartLane(int, CSoundProcess*, int) {}
void CInstCustom::InitLane(int, CSoundProcess*, int) {}
void CInstCustom::RunInitCode(int, CSoundProcess*) {}
void CInstCustom::AddProcess(CSoundProcess*) {}
BYTE CInstCustom::GetX() { return m_x; }
BYTE CInstCustom::GetY() { return m_y; }
void CInstCustom::SetEditWidth(float, float) {}
bool CInstCustom::IsResizable() { return false; }
void CInstCustom::EndDrag(int, int, int) {}
void CInstCustom::DragTo(int, int, int, gdip::Graphics*) {}
void CInstCustom::DrawPanel(float, float, gdip::Graphics*, float) {}
bool CInstCustom::HitTestView(float, float) { return false; }
void CInstCustom::Evaluate() {}

bool CInstCustom::HasTag(const char* tag)
{
    return m_pSymbol && m_pSymbol->HasTag(tag);
}

void CInstCustom::InputLinksChanged(short) {}

// Gives a stream pin its declared type back once its last link is gone, after R2L_SetInOutType had
// set it to another type.
void CInstCustom::OutputLinksChanged(short i)
{
    // The index is checked against both the symbol and the list, since the two can differ in
    // length: a module has a symbol but gets no connectors from the constructor.
    if (!m_pSymbol || i < 0 || i >= m_pSymbol->GetOutputCount() || i >= m_outputs.GetSize())
        return;
    CConnOut* out = m_outputs[i];
    // Three conditions must hold: no link is left, the symbol declares the pin as a stream, and
    // the connector currently has some other type. The last one avoids a needless walk when
    // nothing changed.
    if (out->GetLinkCount() != 0 || m_pSymbol->GetOutput(i)->GetType() != CT_STREAM ||
        out->GetTypeId() == CT_STREAM)
        return;
    out->SetType(CT_STREAM);
    for (int k = 0; k < m_pSymbol->GetInputCount() && k < m_inputs.GetSize(); ++k) {
        // The symbol tells what the pin was declared as, the connector what it is now. Pins
        // declared with a fixed type are left alone.
        if (m_pSymbol->GetInput(k)->GetType() != CT_STREAM || m_inputs[k]->GetTypeId() == CT_STREAM)
            continue;
        m_inputs[k]->SetType(CT_STREAM);
        // A fresh id per input matters: with a shared one, a component that the first input's walk
        // had reached would ignore the request from the second.
        m_inputs[k]->R2L_SetInOutType(NewCallId(), CT_STREAM);
    }
}

// ----- requests -----

void CInstCustom::R2L_AllocateOffsets(int, int*, short) {}
void CInstCustom::R2L_BusAllocateOffsets(CString, int, int*, short) {}
// The defaults for requests mean "nothing here": zero, false, an empty string or null. Code that
// asks for a pointer must therefore expect null from a component that does not serve that type.
int CInstCustom::R2L_Compile(int, BYTE*, int, BYTE*, int*, short) { return 0; }
int CInstCustom::R2L_BusCompile(CString, int, BYTE*, int, BYTE*, int*, short) { return 0; }
void CInstCustom::R2L_InitData(int, CCompileInstList*, short) {}
void CInstCustom::R2L_InitLane(int, CSoundProcess*, int, short) {}
void CInstCustom::R2L_BusInitLane(CString, int, CSoundProcess*, int, short) {}
void CInstCustom::R2L_InitSound(CString, int, CCompileInstList*, short) {}
int CInstCustom::R2L_GetOffset(short) { return 0; }
int CInstCustom::R2L_BusGetOffset(CString, short) { return 0; }
void CInstCustom::R2L_SetCapture(int, CLink*, short) {}
void CInstCustom::R2L_ReleaseCapture(int, short) {}
float CInstCustom::R2L_GetFloat(int, short) { return 0.0f; }
int CInstCustom::R2L_GetInt(int, short) { return 0; }
CString CInstCustom::R2L_GetString(int, short, CInstCustom*) { return CString(); }
gdip::RectF* CInstCustom::R2L_GetArea(int, short) { return nullptr; }
DWORD* CInstCustom::R2L_GetColor(int, short) { return nullptr; }
gdip::Pen* CInstCustom::R2L_GetPen(int, float, short) { return nullptr; }
CHeapCellArray* CInstCustom::R2L_GetPointArray(int, short) { return nullptr; }
bool CInstCustom::R2L_GetBoolean(int, short) { return false; }
gdip::Font* CInstCustom::R2L_GetFont(int, float, short) { return nullptr; }
CZVBitmap* CInstCustom::R2L_GetZVBitmap(int, short) { return nullptr; }
gdip::StringFormat* CInstCustom::R2L_GetStringFormat(int, short) { return nullptr; }
CValueArray* CInstCustom::R2L_GetGraph(int, short) { return nullptr; }
CCodeUnit* CInstCustom::R2L_GetCode(int, short) { return nullptr; }
float CInstCustom::R2L_BusGetFloat(CString, int, short) { return 0.0f; }
int CInstCustom::R2L_BusGetInt(CString, int, short) { return 0; }
CString CInstCustom::R2L_BusGetString(CString, int, short) { return CString(); }
gdip::RectF* CInstCustom::R2L_BusGetArea(CString, int, short) { return nullptr; }
DWORD* CInstCustom::R2L_BusGetColor(CString, int, short) { return nullptr; }
CValueArray* CInstCustom::R2L_BusGetGraph(CString, int, short) { return nullptr; }
gdip::Pen* CInstCustom::R2L_BusGetPen(CString, int, float, short) { return nullptr; }
bool CInstCustom::R2L_GetVstCanDo(int, CString, short) { return false; }
CVstParamInfo* CInstCustom::R2L_GetParamInfo(int, int, short) { return nullptr; }
CInstCustom* CInstCustom::R2L_GetInstCustom(int, short) { return nullptr; }
void CInstCustom::R2L_Invalidate(int, short) {}
void CInstCustom::R2L_InvalidateRegion(int, gdip::Region*, short) {}
void* CInstCustom::Reserved4(int, int) { return nullptr; }
void CInstCustom::R2L_GetProcessInsts(int, CPtrArray*, short) {}
void CInstCustom::R2L_PresetChange(int, CInstCustom*, short) {}

// ----- notifications -----

void CInstCustom::L2R_TriggerId(int, short) {}
// An empty notification also ends the walk, since nothing is sent on to the outputs. A class that
// should let one pass has to forward it itself, as L2R_InOutTypeChanged does.
void CInstCustom::L2R_BusTriggerId(CString, int, short) {}
void CInstCustom::L2R_MidiEvent(int, int, int, int, int, short) {}
void CInstCustom::L2R_MidiAllNotesOff(int, short) {}
void CInstCustom::L2R_Reserved1(int, int, short) {}
void CInstCustom::L2R_Reserved2(int, int, int, short) {}
void CInstCustom::L2R_GetCompileInsts(int, CPtrArray*, short) {}
void CInstCustom::L2R_BusGetCompileInsts(CString, int, CPtrArray*, short) {}
void CInstCustom::L2R_GetGuiInsts(int, CPtrArray*, short) {}
void CInstCustom::L2R_GetPresetInsts(CPtrArray*, short) {}
void CInstCustom::L2R_MouseEvent(int, CMouseMsg*, short) {}
void CInstCustom::L2R_Draw(int, gdip::Graphics*, float, float, float, short, CInstCustom*, gdip::RectF*) {}
bool CInstCustom::L2R_HitTest(int, int, float, float, short) { return false; }
int CInstCustom::L2R_GetInputType(int, short) { return 0; }
void CInstCustom::L2R_Reserved3(int, int, int, short) {}
void CInstCustom::L2R_SetVstParameter(int, int, float, short) {}
void CInstCustom::L2R_SetNProgs(int, short) {}
void CInstCustom::L2R_SetCurrentProg(int, short) {}
void CInstCustom::L2R_SavePresets(CPresetWriter*, short) {}
void CInstCustom::L2R_SaveCurrentProg(short) {}
void CInstCustom::L2R_SetLock(int, short) {}
CParserRule* CInstCustom::L2R_GetRule(int, short) { return nullptr; }

// ----- structure -----

void CInstCustom::Disconnect()
{
    // Reconnect depends on this order. With two inputs and two outputs the links leave as in 0, in
    // 1, out 0, out 1 and come back as out 1, out 0, in 1, in 0; a change here needs the mirrored
    // change there.
    for (int k = 0; k < m_inputs.GetSize(); ++k)
        m_inputs[k]->DisconnectLinks();
    for (int k = 0; k < m_outputs.GetSize(); ++k)
        m_outputs[k]->DisconnectLinks();
}

void CInstCustom::Reconnect()
{
    // The reverse of Disconnect, link by link: each link goes back into the lists it left at
    // the position it left, so the connectors' and the schematic's lists come back as they
    // were (two links of this component to one connector would swap places otherwise).
    for (int k = m_outputs.GetSize() - 1; k >= 0; --k)
        m_outputs[k]->ReconnectLinks();
    for (int k = m_inputs.GetSize() - 1; k >= 0; --k)
        m_inputs[k]->ReconnectLinks();
}

void CInstCustom::SetTextFromArray(const CStringArray*) {}

// The schematic window gets the edit first, and when it answers true the text is not set here as
// well. Without an engine or a window, or when the window declines, the component takes the new
// text directly.
void CInstCustom::ApplyTextEdit(const CString& oldText, const CString& newText)
{
    CSynth* engine = GetTopLevel();
    if (engine && engine->m_pSchematicWnd && engine->m_pSchematicWnd->ApplyTextChange(this, oldText, newText))
        return;
    // The array lives only until this method returns, so an override of SetTextFromArray must copy
    // the strings it wants to keep.
    CStringArray texts;
    texts.Add(newText);
    SetTextFromArray(&texts);
}

// Reached when a class without its own GetData is asked for data. It reports that and still
// answers an empty array, so the caller can go on without a null test; no pointer is kept here, so
// the array is the caller's to delete.
CPtrArray* CInstCustom::GetData()
{
    ShowMessageBox("Error: GetData");
    return new CPtrArray;
}

void CInstCustom::CopyValueFrom(CInstCustom*) {}
int CInstCustom::HitDragHandle(int, int) { return -1; }

// The index is a name-table index of a connector type, as in the list in IsInCategory, and not a
// pin number.
bool CInstCustom::HasConnectorType(int index)
{
    return m_pSymbol && m_pSymbol->HasPinOfType(index);
}

bool CInstCustom::IsTabStop() { return false; }
void CInstCustom::BeginEdit() {}
CString CInstCustom::GetName() { return GetFactoryName(GetTypeId()); }
CString CInstCustom::GetDescription() { return GetFactoryDescription(GetTypeId()); }
bool CInstCustom::IsModule() { return false; }
void CInstCustom::AfterCompile() {}
bool CInstCustom::IsComponentProxy() { return false; }
int CInstCustom::IsFlagged() { return 0; }
void CInstCustom::CollectItems(CPtrArray*) {}
void CInstCustom::SetListIndex(int) {}
bool CInstCustom::RedrawAllOnEdit() { return false; }

// Copies the component into the target module by way of its saved record, so a class that saves
// and loads its data properly needs no copy code of its own. Null means that nothing was added; an
// exception from reading the record passes through to the caller.
CInstCustom* CInstCustom::Clone(CInstModule* target)
{
    // Without a symbol SaveBin would write no type id, and CreateInst would have no class to make.
    if (!target || !m_pSymbol)
        return nullptr;
    CSchematic* schematic = target->GetSchematic();
    if (!schematic || schematic->GetComponentCount() >= kMaxSchematicComponents)
        return nullptr;
    // The whole common record, type id first, as the schematic would store it.
    CMemFile file;
    {
        CArchive out(&file, CArchive::store);
        SaveBin(out);
        // Closing pushes out what the archive still buffers, so that the file is complete before
        // it is rewound and read.
        out.Close();
    }
    // The factory answers null for an id without a maker, so a null here is a normal outcome.
    CInstCustom* clone = target->CreateInst(target->GetTopLevel(), target, GetTypeId(), m_x, m_y);
    if (!clone)
        return nullptr;
    // The count before adding is the index of the next free place: with 12 components, 0 to 11 are
    // taken and the clone gets 12. It is set before LoadBin, so loading code already sees it.
    clone->SetSchematicIndex(short(schematic->GetComponentCount()));
    // Read back before the clone joins the schematic, so that a record that does not read
    // back leaves no half-made component in the list.
    try {
        file.SeekToBegin();
        CArchive in(&file, CArchive::load);
        // Takes the leading id off the record, since LoadBin starts at the position. The value is
        // not needed, as the clone has been made already.
        short typeId = 0;
        in >> typeId;
        // The record was written a moment ago in the current layout, hence the current file
        // version.
        clone->LoadBin(in, GetFileVersion());
    } catch (...) {
        // No list holds the clone yet, so it has to be deleted here before the exception goes on.
        delete clone;
        throw;
    }
    // Sets the caption once more after loading, so that it matches the source whatever the class's
    // own load code did to it.
    clone->m_caption = m_caption;
    // A refused clone still belongs to this method; once added, it is left to the schematic.
    if (!schematic->AddComponent(clone)) {
        delete clone;
        return nullptr;
    }
    return clone;
}

// Looks at the connector's present type, which SetType can change, and not at the type the symbol
// declares. An index outside the list answers false.
bool CInstCustom::IsInputTemplate(short k)
{
    return k >= 0 && k < m_inputs.GetSize() && m_inputs[k]->GetTypeId() == CT_TEMPLATE;
}

bool CInstCustom::IsOutputTemplate(short k)
{
    return k >= 0 && k < m_outputs.GetSize() && m_outputs[k]->GetTypeId() == CT_TEMPLATE;
}

// Changes just this connector and starts no walk to the linked components. An index outside the
// list is ignored.
void CInstCustom::SetInputType(short k, int type)
{
    if (k >= 0 && k < m_inputs.GetSize())
        m_inputs[k]->SetType(type);
}

void CInstCustom::SetOutputType(short k, int type)
{
    if (k >= 0 && k < m_outputs.GetSize())
        m_outputs[k]->SetType(type);
}

bool CInstCustom::IsModuleOutput(int) { return false; }
bool CInstCustom::IsModuleInput(int) { return false; }
bool CInstCustom::TriggerOnLink(short) { return true; }
void CInstCustom::FreeProcesses() {}
bool CInstCustom::R2L_GetWndArea(int, float*, float*, float*, float*, short) { return false; }
bool CInstCustom::IsToParentMgui() { return false; }
bool CInstCustom::IsToParentManager() { return false; }
CConnIn* CInstCustom::GetInputAt(int k) { return GetInput(k); }
void CInstCustom::Reserved5(CPtrArray*) {}
void CInstCustom::OnLaneStart(int, CSoundProcess*, int) {}
void CInstCustom::AfterLaneStart(int, CSoundProcess*, int) {}
bool CInstCustom::IsTimer() { return false; }
int CInstCustom::GetDataSize(int) { return 0; }
void CInstCustom::FreeSharedData() {}
void CInstCustom::L2R_ReLink(int, short) {}
void CInstCustom::L2R_OffsetChange(CInstCustom*, short) {}
void CInstCustom::L2R_DataChange(int, short) {}
std::vector<gdip::Bitmap*>* CInstCustom::R2L_GetBitmapArray(int, short) { return nullptr; }
gdip::Bitmap* CInstCustom::R2L_GetBitmap(int, short) { return nullptr; }
std::vector<CString>* CInstCustom::R2L_GetStringArray(int, short) { return nullptr; }
std::vector<int>* CInstCustom::R2L_GetIntArray(int, short) { return nullptr; }
CMem* CInstCustom::R2L_GetMem(int, short) { return nullptr; }
std::vector<CMem*>* CInstCustom::R2L_GetMemArray(int, short) { return nullptr; }
std::vector<float>* CInstCustom::R2L_GetFloatArray(int, short) { return nullptr; }
void CInstCustom::Unregister() {}
void CInstCustom::Register() {}

// Tells whether the parent's schematic really holds this component at m_schematicIndex. It is
// false when another component stands at that index, and for a clone that has its index but has
// not been added yet.
bool CInstCustom::StandsAtOwnIndex() const
{
    // The cast gives null both for a missing parent and for a parent that is not a module, so one
    // test covers the two.
    const auto* module = dynamic_cast<const CInstModule*>(m_pParent);
    const CSchematic* schematic = module ? module->GetSchematic() : nullptr;
    return schematic && schematic->GetComponent(m_schematicIndex) == this;
}

void CInstCustom::L2R_InOutTypeChanged(int callId, short)
{
    // When two paths lead here, or the links form a loop, the second arrival carries the same id
    // and stops.
    if (callId == m_lastCallId)
        return;
    // Must be stored before the outputs are called, or a loop of links would recurse without end.
    // The field is shared with R2L_SetInOutType and L2R_RelinkInLinksChanged, so a walk of one
    // kind must not reuse the id of another.
    m_lastCallId = callId;
    for (int k = 0; k < m_outputs.GetSize(); ++k)
        m_outputs[k]->L2R_InOutTypeChanged(callId);
}

int CInstCustom::R2L_GetCodeSize(int, int, short) { return 0; }
void CInstCustom::L2R_BusReLink(CString, int, short) {}
void CInstCustom::L2R_BusOffsetChange(CInstCustom*, CString, short) {}

// Gives the stream pins a common type and passes it upstream. With inputs declared stream, float,
// stream, inputs 0 and 2 change and forward the request, while input 1 stays as it is.
void CInstCustom::R2L_SetInOutType(int callId, int type, short)
{
    if (callId == m_lastCallId)
        return;
    m_lastCallId = callId;
    if (!m_pSymbol)
        return;
    for (int k = 0; k < m_pSymbol->GetInputCount() && k < m_inputs.GetSize(); ++k) {
        // Tests the declared type, because a connector that an earlier walk changed no longer says
        // that it is a stream pin.
        if (m_pSymbol->GetInput(k)->GetType() != CT_STREAM)
            continue;
        m_inputs[k]->SetType(type);
        m_inputs[k]->R2L_SetInOutType(callId, type);
    }
    // The outputs take the type as well but send nothing on; this walk goes upstream through the
    // inputs.
    for (int k = 0; k < m_pSymbol->GetOutputCount() && k < m_outputs.GetSize(); ++k) {
        if (m_pSymbol->GetOutput(k)->GetType() == CT_STREAM)
            m_outputs[k]->SetType(type);
    }
}

bool CInstCustom::IsEditableData() { return false; }
void CInstCustom::OnPropertiesChanged(int, int) {}
bool CInstCustom::GetFlag() { return false; }
CPropertiesHelper* CInstCustom::GetProperties() { return nullptr; }
void CInstCustom::ToggleFlag() {}
bool CInstCustom::IsWirelessInput() { return false; }
bool CInstCustom::IsWirelessOutput() { return false; }

bool CInstCustom::IsInCategory()
{
    // The tag "high" decides at once, ahead of the excluding tags and the pin types. A component
    // without a symbol skips the tags, has no pins to match below and so ends up as true.
    if (m_pSymbol) {
        if (m_pSymbol->HasTag("high"))
            return true;
        static const char* const kExcludingTags[] = {"low", "Maths", "Compare", "Convert",
                                                     "Flow", "GUI", "Code", "Other"};
        for (const char* tag : kExcludingTags) {
            if (m_pSymbol->HasTag(tag))
                return false;
        }
    }
    // Name-table indices of the connector types outside the plain set (View, Area, Graph,
    // Mouse, Colour, Pen, Bitmap, Font, StringFormat, Pointer, Bus, Frame, the arrays,
    // PolyInt, Preset, Mono4, Rule, MonoBoolean, MonoInt and the memory types), in the
    // order in which they are asked.
    static const int kExcludingTypes[] = {8, 9, 11, 13, 14, 15, 18, 19, 17, 20, 23, 24, 25, 28,
                                          29, 30, 31, 33, 34, 36, 37, 39, 38, 27, 35, 32, 22};
    // One matching pin is enough to exclude the component, so the order of the list affects how
    // soon the answer comes and not what it is.
    for (int index : kExcludingTypes) {
        if (HasConnectorType(index))
            return false;
    }
    return true;
}

void CInstCustom::L2R_GetWirelessOuts(int, CPtrArray*, short) {}

// Answers by the present type, so a stream pin that has taken on another type gives false until
// OutputLinksChanged or a walk sets it back.
bool CInstCustom::IsInputStream(short k)
{
    return k >= 0 && k < m_inputs.GetSize() && m_inputs[k]->GetTypeId() == CT_STREAM;
}

bool CInstCustom::IsOutputStream(short k)
{
    return k >= 0 && k < m_outputs.GetSize() && m_outputs[k]->GetTypeId() == CT_STREAM;
}

int CInstCustom::L2R_GetMouseCursor(int, short, float, float) { return -1; }
gdip::RectF* CInstCustom::R2L_GetViewArea(int, short) { return nullptr; }
void CInstCustom::L2R_ViewAreaChanged(int, short) {}

// Uses the same guard as L2R_InOutTypeChanged: the id is stored first, then the notice goes to the
// outputs.
void CInstCustom::L2R_RelinkInLinksChanged(int callId, short)
{
    if (callId == m_lastCallId)
        return;
    m_lastCallId = callId;
    for (int k = 0; k < m_outputs.GetSize(); ++k)
        m_outputs[k]->L2R_RelinkInLinksChanged(callId);
}

void CInstCustom::Reevaluate()
{
    // The freeze is a named local so that it lasts until Evaluate has returned; as an unnamed
    // temporary it would end before Evaluate began.
    CRedrawFreeze freeze(GetTopLevel());
    Evaluate();
}

CDatabase* CInstCustom::R2L_GetDataBase(int, short) { return nullptr; }
void CInstCustom::L2R_RecordSet(int, CRecordset*, short) {}
std::vector<float>* CInstCustom::R2L_BusGetFloatArray(CString, int, short) { return nullptr; }
std::vector<CString>* CInstCustom::R2L_BusGetStringArray(CString, int, short) { return nullptr; }
// The default hands out the existing connector or null. This and GetOutputForNewLink are separate
// from GetInput and GetOutput so that a class can answer differently when a link is being made.
CConnIn* CInstCustom::GetInputForNewLink(int k) { return GetInput(k); }
CConnOut* CInstCustom::GetOutputForNewLink(int k) { return GetOutput(k); }
void CInstCustom::Reserved6(int, int) {}
void CInstCustom::UpdateLaneFrequency(int, CSoundProcess*, int) {}
void CInstCustom::L2R_VoiceOn(int, CVoiceEvent*, short) {}
void CInstCustom::EditIdle() {}
void CInstCustom::Reserved7(CString, int, int, int) {}
void CInstCustom::CreatePropertiesPanel() {}
void CInstCustom::WriteProperties() {}
void CInstCustom::DeletePropertiesPanel() {}

// Climbs from parent to parent. This default ends in null where there is no parent, so an engine
// can come only from an override further up. A component whose parents lead to none has to work
// without it.
CSynth* CInstCustom::GetTopLevel()
{
    return m_pParent ? m_pParent->GetTopLevel() : nullptr;
}

void CInstCustom::BindProcessData() {}
bool CInstCustom::Reserved8() { return false; }
float* CInstCustom::R2L_GetColourMatrix(int, short) { return nullptr; }
float* CInstCustom::R2L_BusGetColourMatrix(CString, int, short) { return nullptr; }
void CInstCustom::SampleRateChanged() {}
bool CInstCustom::L2R_AmIRunning(int, short) { return false; }

// ----- non-virtual -----

int CInstCustom::NewCallId()
{
    // Components under one engine draw from the same counter, which keeps their walks apart.
    CSynth* engine = GetTopLevel();
    if (engine)
        return engine->NewCallId();
    // fetch_add answers the value before the increment, so the ids run 0, 1, 2. None of the first
    // ones equals -1, the starting value of m_lastCallId, which would make a new component ignore
    // its first walk.
    return g_callIdWithoutEngine.fetch_add(1);
}

// The search starts at the parent, so a component is not inside itself, while indirect parents
// count: for a component in module B within module A, both give true. Null gives false.
bool CInstCustom::IsInside(const CInstCustom* component) const
{
    for (const CInstCustom* p = m_pParent; p; p = p->m_pParent) {
        if (p == component)
            return true;
    }
    return false;
}

bool CInstCustom::IsRunning()
{
    CSynth* engine = GetTopLevel();
    // A component without an engine counts as running. With one, the answer depends on a depth
    // counter, so it stays true until the outermost of several nested levels has ended.
    return !engine || engine->m_fanOutDepth > 0;
}

// Zero stands for no symbol. It cannot be mistaken for a real component, since row 0 of the
// factory table makes nothing.
int CInstCustom::GetTypeId() const
{
    return m_pSymbol ? m_pSymbol->GetId() : 0;
}

// An index outside the list, including a negative one, gives null, so callers can probe without
// asking for the count first.
CConnIn* CInstCustom::GetInput(int k) const
{
    return k >= 0 && k < m_inputs.GetSize() ? m_inputs[k] : nullptr;
}

CConnOut* CInstCustom::GetOutput(int k) const
{
    return k >= 0 && k < m_outputs.GetSize() ? m_outputs[k] : nullptr;
}
