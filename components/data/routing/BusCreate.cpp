#include "components/data/routing/BusCreate.h"

#include <algorithm>
#include <memory>

#include "engine/RoutineBuild.h"
#include "model/SharedRecords.h"
#include "model/links/SpareConnectors.h"
#include "platform/Archive.h"
#include "platform/graphics/Brush.h"
#include "platform/graphics/Font.h"
#include "platform/graphics/Graphics.h"
#include "platform/graphics/GraphicsPath.h"
#include "symbols/ConnType.h"
#include "symbols/Symbol.h"

namespace {

// Grid column of the channel inputs.
constexpr int kBusInputColumn = 0;
// The tab text of an input beyond the names.
constexpr const char kTabNotApplicable[] = "*n/a";
constexpr const char kEllipsis[] = "...";
// Channel tabs, in grid squares: left inset from the body, top at row 2k + 2.2, height.
constexpr float kTabLeft = 0.7f;
constexpr float kTabTop = 2.2f;
constexpr float kTabHeight = 1.6f;
constexpr gdip::ARGB kTabColour = 0xFF808080;
// The tab's text: its size in points per square, its inset from the tab, and the room the
// tab's round end keeps free of text.
constexpr float kTabFontSize = 0.8f;
constexpr float kTabTextLeft = 0.4f;
constexpr float kTabTextTop = 0.06f;
constexpr float kTabTextMargin = 0.65f;
// The width of the layout a tab text is measured in, pixels.
constexpr float kMeasureWidth = 1024.0f;

int RowOf(int k) { return 2 * k + 3; }

CConnIn* NewChannelInput(CInstCustom* owner, int k)
{
    auto* in = new CConnIn(owner, kBusInputColumn, short(RowOf(k)));
    in->SetType(CT_TEMPLATE);
    in->SetIndex(BYTE(k));
    return in;
}

// The type a channel input shows: its first link's source, Template when there is none.
int ChannelType(const CConnIn* in)
{
    const int type = in->GetSourceType();
    return type == 0 ? CT_TEMPLATE : type;
}

std::unique_ptr<gdip::Font> TabFont(float zoom)
{
    return std::make_unique<gdip::Font>("Arial", kTabFontSize * zoom, gdip::FontStyleRegular, gdip::UnitPoint);
}

float MeasuredWidth(gdip::Graphics* graphics, const gdip::Font* font, const CString& text, float height)
{
    gdip::RectF box;
    graphics->MeasureString(text.c_str(), text.GetLength(), font, gdip::RectF(0, 0, kMeasureWidth, height), &box);
    return box.Width;
}

}  // namespace

CInstBusCreate::CInstBusCreate(CSynth* engine, CInstCustom* parent, const CSymbol* symbol, BYTE x, BYTE y)
    : CInstRouting(engine, parent, symbol, x, y)
{
    // A symbol of another layout (a damaged catalog) still leaves the names input and the
    // output every operation here reaches.
    if (m_inputs.GetSize() == 0) {
        auto* names = new CConnIn(this, kBusInputColumn, short(RowOf(0)));
        names->SetType(CT_STRING);
        names->SetIndex(0);
        m_inputs.Add(names);
    }
    if (m_outputs.GetSize() == 0) {
        auto* out = new CConnOut(this, 6, 3);
        out->SetType(CT_BUS);
        out->SetIndex(0);
        m_outputs.Add(out);
    }
}

CInstBusCreate::~CInstBusCreate()
{
    for (int p = 0; p < m_spares.GetSize(); ++p)
        delete m_spares[p];
}

// ----- record -----

void CInstBusCreate::LoadBinData(CArchive& ar, int)
{
    BYTE count = 0;
    ar >> count;
    for (int k = 0; k < count; ++k)
        m_inputs.Add(NewChannelInput(this, GetInputCount()));
}

void CInstBusCreate::SaveBinData(CArchive& ar)
{
    // Never more than kMaxChannels channel inputs: the count fits its byte.
    ar << BYTE(GetInputCount() - 1);
}

void CInstBusCreate::Evaluate()
{
    ParseNames();
    GrowInputs();
    ApplyNames();
}

// ----- names and inputs -----

void CInstBusCreate::ParseNames()
{
    m_names.RemoveAll();
    SplitCommaList(GetInput(0)->GetString(NewCallId()), m_names);
}

int CInstBusCreate::WantedInputs() const { return std::min(m_names.GetSize(), kMaxChannels) + 1; }

void CInstBusCreate::GrowInputs()
{
    // Linked spares come back (with every spare before them) whatever the names want; then
    // spares and new inputs up to the names. A restored input shows its link's source type.
    MatchConnectorCount(
        m_inputs, m_spares, WantedInputs(), false, [this](int k) { return NewChannelInput(this, k); },
        [](CConnIn* in, int k) {
            in->SetIndex(BYTE(k));
            in->SetType(ChannelType(in));
        });
}

void CInstBusCreate::TrimInputs()
{
    const int wanted = WantedInputs();
    while (GetInputCount() > wanted) {
        CConnIn* last = m_inputs[GetInputCount() - 1];
        if (last->GetLinkCount() > 0)
            break;
        m_inputs.RemoveAt(GetInputCount() - 1);
        m_spares.InsertAt(0, last);
    }
}

void CInstBusCreate::ApplyNames()
{
    for (int k = 1; k < GetInputCount(); ++k) {
        CConnIn* in = GetInput(k);
        in->SetType(ChannelType(in));
        in->SetLabel(k <= m_names.GetSize() ? m_names[k - 1] : CString(kNotApplicable));
    }
}

CConnIn* CInstBusCreate::FirstMatch(const CString& name) const
{
    for (int c = 0; c < m_names.GetSize(); ++c) {
        if (m_names[c] == name)
            return GetInput(c + 1);  // null for a name past the last channel input
    }
    return nullptr;
}

bool CInstBusCreate::ChannelOf(short k, CString& name) const
{
    if (k < 1 || k > m_names.GetSize() || k >= GetInputCount())
        return false;
    name = GetInput(k)->GetLabel();
    return true;
}

CConnIn* CInstBusCreate::GetInputAt(int k)
{
    if (k >= 0 && k < GetInputCount())
        return GetInput(k);
    const int p = k - GetInputCount();
    return GetSpare(p);
}

// ----- bus value requests -----
// The matching input is read with a new call id: the value belongs to this channel's own
// evaluation, not to the bus reader's.

float CInstBusCreate::R2L_BusGetFloat(CString name, int, short)
{
    CConnIn* in = FirstMatch(name);
    return in ? in->GetFloat(NewCallId()) : 0.0f;
}

int CInstBusCreate::R2L_BusGetInt(CString name, int, short)
{
    CConnIn* in = FirstMatch(name);
    return in ? in->GetInt(NewCallId()) : 0;
}

CString CInstBusCreate::R2L_BusGetString(CString name, int, short)
{
    CConnIn* in = FirstMatch(name);
    return in ? in->GetString(NewCallId()) : CString();
}

gdip::RectF* CInstBusCreate::R2L_BusGetArea(CString name, int, short)
{
    CConnIn* in = FirstMatch(name);
    return in ? in->R2L_GetArea(NewCallId()) : nullptr;
}

DWORD* CInstBusCreate::R2L_BusGetColor(CString name, int, short)
{
    CConnIn* in = FirstMatch(name);
    return in ? in->R2L_GetColor(NewCallId()) : nullptr;
}

CValueArray* CInstBusCreate::R2L_BusGetGraph(CString name, int, short)
{
    CConnIn* in = FirstMatch(name);
    return in ? in->R2L_GetGraph(NewCallId()) : nullptr;
}

gdip::Pen* CInstBusCreate::R2L_BusGetPen(CString name, int, float scale, short)
{
    CConnIn* in = FirstMatch(name);
    return in ? in->R2L_GetPen(NewCallId(), scale) : nullptr;
}

float* CInstBusCreate::R2L_BusGetColourMatrix(CString name, int, short)
{
    CConnIn* in = FirstMatch(name);
    return in ? in->R2L_GetColourMatrix(NewCallId()) : nullptr;
}

// ----- bus code build: every channel of the name -----

int CInstBusCreate::R2L_BusGetOffset(CString name, short)
{
    CConnIn* in = FirstMatch(name);
    return in ? in->R2L_GetOffset() : 0;
}

void CInstBusCreate::R2L_BusAllocateOffsets(CString name, int passId, int* cursor, short)
{
    for (int c = 0; c < m_names.GetSize() && c + 1 < GetInputCount(); ++c) {
        if (m_names[c] == name)
            GetInput(c + 1)->R2L_AllocateOffsets(passId, cursor);
    }
}

int CInstBusCreate::R2L_BusCompile(CString name, int passId, BYTE* dataBlock, int stage, BYTE* buffer, int* pos,
                                   short)
{
    int answer = 0;
    bool first = true;
    for (int c = 0; c < m_names.GetSize() && c + 1 < GetInputCount(); ++c) {
        if (m_names[c] != name)
            continue;
        const int a = CRoutineBuild::CompileInputCode(GetInput(c + 1), passId, dataBlock, stage, buffer, pos);
        if (first)
            answer = a;
        first = false;
    }
    return answer;
}

void CInstBusCreate::R2L_BusInitLane(CString name, int passId, CSoundProcess* process, int lane, short)
{
    for (int c = 0; c < m_names.GetSize() && c + 1 < GetInputCount(); ++c) {
        if (m_names[c] == name)
            GetInput(c + 1)->R2L_InitLane(passId, process, lane);
    }
}

void CInstBusCreate::R2L_InitSound(CString name, int passId, CCompileInstList* record, short)
{
    for (int c = 0; c < m_names.GetSize() && c + 1 < GetInputCount(); ++c) {
        if (m_names[c] == name)
            GetInput(c + 1)->R2L_InitData(passId, record);
    }
}

// ----- messages at the inputs -----

void CInstBusCreate::L2R_TriggerId(int callId, short i)
{
    if (i == 0) {
        // The names changed: the whole bus changed.
        ParseNames();
        GrowInputs();
        TrimInputs();
        ApplyNames();
        GetOutput(0)->SendTrigger(callId);
        return;
    }
    if (i >= 1 && i < GetInputCount())
        GetOutput(0)->L2R_BusTriggerId(GetInput(i)->GetLabel(), callId);
}

void CInstBusCreate::L2R_GetCompileInsts(int callId, CPtrArray* list, short i)
{
    if (i >= 1 && i <= m_names.GetSize() && i < GetInputCount())
        GetOutput(0)->L2R_BusGetCompileInsts(m_names[i - 1], callId, list);
}

void CInstBusCreate::L2R_ReLink(int callId, short i)
{
    CString name;
    if (ChannelOf(i, name))
        GetOutput(0)->L2R_BusReLink(name, callId);
}

void CInstBusCreate::L2R_OffsetChange(CInstCustom* changed, short i)
{
    CString name;
    if (ChannelOf(i, name))
        GetOutput(0)->L2R_BusOffsetChange(changed, name);
}

// ----- links -----

void CInstBusCreate::InputLinksChanged(short i)
{
    if (i == 0)
        return;
    if (CConnIn* in = GetInput(i))
        in->SetType(ChannelType(in));
    GrowInputs();
    TrimInputs();
    ApplyNames();
}

// ----- schematic -----

void CInstBusCreate::GetRect(int& x, int& y, int& width, int& height, float zoom)
{
    const int rows = std::max({2, GetInputCount() + 1, GetOutputCount() + 1});
    x = int((float(GetGridX()) - 1.0f) * zoom);
    y = int(float(GetGridY()) * zoom);
    width = int(8.0f * zoom);
    height = int(float(2 * rows + 1) * zoom);
}

CString CInstBusCreate::FitTabText(gdip::Graphics* graphics, const CString& label, float zoom, float limit)
{
    const std::unique_ptr<gdip::Font> font = TabFont(zoom);
    const float height = kTabHeight * zoom;
    if (MeasuredWidth(graphics, font.get(), label, height) < limit)
        return label;
    // The longest prefix shorter than the label that fits with the ellipsis. Prefixes end on
    // whole letters (LetterSizeAt): a kept sequence cut short would draw as other letters.
    int fitting = 0;
    for (int n = LetterSizeAt(label, 0); n < label.GetLength(); n += LetterSizeAt(label, n)) {
        if (!(MeasuredWidth(graphics, font.get(), label.Left(n) + kEllipsis, height) < limit))
            break;
        fitting = n;
    }
    return label.Left(fitting) + kEllipsis;
}

void CInstBusCreate::DrawSnapped(gdip::Graphics* graphics, int px, int py, float zoom)
{
    const float x = float(px);
    const float y = float(py);
    DrawBox(graphics, x, y, zoom, float(2 * GetInputCount() + 3));
    if (GetTypeSymbol() && zoom != 0.0f)
        GetTypeSymbol()->Draw(graphics, zoom, int(x / zoom), int(y / zoom), GetCaption());

    const float width = 6.0f * zoom - 1.7f * zoom;
    const float height = kTabHeight * zoom;
    const std::unique_ptr<gdip::Font> font = TabFont(zoom);
    gdip::SolidBrush tabBrush{gdip::Color(kTabColour)};
    gdip::SolidBrush textBrush{gdip::Color(0xFFFFFFFF)};
    gdip::StringFormat format;
    format.SetAlignment(gdip::StringAlignmentNear);
    format.SetLineAlignment(gdip::StringAlignmentCenter);
    for (int k = 1; k < GetInputCount(); ++k) {
        const CString label = k <= m_names.GetSize() ? GetInput(k)->GetLabel() : CString(kTabNotApplicable);
        if (label.GetLength() == 0)
            continue;
        const float left = x + kTabLeft * zoom;
        const float top = y + (float(2 * k) + kTabTop) * zoom;
        // Square on the left, a half circle on the right.
        gdip::GraphicsPath path;
        path.AddLine(left, top + height, left, top);
        path.AddArc(left + width - height, top, height, height, 270.0f, 90.0f);
        path.AddArc(left + width - height, top, height, height, 0.0f, 90.0f);
        path.CloseFigure();
        graphics->FillPath(&tabBrush, &path);
        const CString text = FitTabText(graphics, label, zoom, width - kTabTextMargin * zoom);
        const gdip::RectF layout(left + kTabTextLeft * zoom, top + kTabTextTop * zoom, width, height);
        graphics->DrawString(text.c_str(), text.GetLength(), font.get(), layout, &format, &textBrush);
    }
    DrawConnectors(graphics, zoom);
}
