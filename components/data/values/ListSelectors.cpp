// "Settings" and "Index Selector": list components that answer the picked row.
#include "components/data/values/ListSelectors.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "components/shared/PinAccess.h"
#include "components/shared/PrefabPanel.h"
#include "engine/AppSettings.h"
#include "engine/Synth.h"
#include "model/SharedRecords.h"
#include "model/module/InstModule.h"
#include "model/panels/PropertiesHelper.h"
#include "platform/Archive.h"
#include "platform/graphics/Brush.h"
#include "platform/graphics/Graphics.h"
#include "platform/graphics/GraphicsPath.h"
#include "platform/graphics/Pen.h"

namespace {

// Builds two list components on one base that keeps the rows in m_items and the picked row in
// m_selected. One has fixed rows and works out its value when a reader asks for it. The other
// rebuilds its rows from its inputs in FillItems, which also repairs the selection, and mirrors
// options and index to a properties panel through an owned helper. The triggers sent here carry a
// call id but no value, so the selection and the rows have to be up to date before an output or a
// panel pin is fired.
const DWORD kListAccent = 0xFF80C080;    // ARGB: outline of the selected row
const DWORD kListSelected = 0xFF004000;  // ARGB: fill of the selected row

// The list's record starts at this version (the base reads nothing before it).
const int kFirstListVersion = 13;

// The "Drop List" prefab panel ("MODULE" resource).
const int kDropListPanel = 188;

// The panel's pins the Index Selector writes: all options, and the index.
const short kOptionsPin = 3;
// R2L_GetInt answers the index on a literal 0, so a new number here needs the same change there;
// kOptionsPin is tested by name in R2L_GetString.
const short kIndexPin = 0;

// The position of a text is its row number in RowValue's switch, so a text moved or inserted here
// needs its case moved too.
const char* const kSettingsRows[] = {
    "Default Zoom Level",        "Sample Rate",          "ASIO Frames Prefered Size",
    "ASIO Frames Min Size",      "ASIO Frames Max Size", "ASIO Frames Granularity",
};
// Follows the array, and with it the upper bound in RowValue. A seventh text without a case of its
// own would pass that bound and reach the default branch, which answers the granularity.
const int kSettingsRowCount = int(sizeof(kSettingsRows) / sizeof(kSettingsRows[0]));

}  // namespace

// ----- Settings -----

CInstSettings::CInstSettings(CSynth* engine, CInstCustom* parent, const CSymbol* symbol, BYTE x, BYTE y)
    : CInstDeviceList(engine, parent, symbol, x, y)
{
    m_accentColour = kListAccent;
    m_selectedColour = kListSelected;
    m_linkSelected = 0;
    // A virtual call made in a constructor runs this class's version, so an override in a class
    // derived from this one would not be used here.
    FillItems();
}

void CInstSettings::FillItems()
{
    // Emptied first so that a second fill does not append the six rows again and leave twelve.
    m_items.RemoveAll();
    for (const char* text : kSettingsRows)
        m_items.Add(text);
}

bool CInstSettings::SelectDevice(int row)
{
    // The base handles the pick before the output fires, because a reader that answers the trigger
    // gets the value of whatever GetSelected() returns at that moment.
    CInstDeviceList::SelectDevice(row);
    SendFromOutput(this, 0, NewCallId());
    return true;
}

int CInstSettings::GetHeight()
{
    // Takes the taller of the list and the room for the connectors: one output needs 2 * 1 + 3 =
    // 5.
    return std::max(2 * GetOutputCount() + 3, CInstDeviceList::GetHeight());
}

float CInstSettings::RowValue(int row)
{
    // Answered ahead of the engine check, since this setting comes from the application and is
    // there without an engine.
    if (row == 0)
        return GetAppSettings().m_defaultZoom;
    // Turns away -1 (no selection) and rows past the end; what passes is 1 to 5, so the default
    // branch below stands for row 5 alone.
    if (row < 0 || row >= kSettingsRowCount || !GetTopLevel())
        return 0.0f;
    switch (row) {
    case 1: return float(GetSampleRate());
    case 2: return float(GetAsioBufferSize());
    case 3: return float(GetAsioMinBufferSize());
    case 4: return float(GetAsioMaxBufferSize());
    default: return float(GetAsioBufferGranularity());
    }
}

float CInstSettings::R2L_GetFloat(int, short i)
{
    return i == 0 ? RowValue(GetSelected()) : 0.0f;
}

int CInstSettings::R2L_GetInt(int, short i)
{
    // Goes through the float value and drops the fraction: a default zoom of 7.5 is answered as 7.
    return i == 0 ? int(RowValue(GetSelected())) : 0;
}

void CInstSettings::Disconnect()
{
    // The qualified name calls the component base directly and passes over CInstDeviceList;
    // Reconnect does the same, so the two have to be changed as a pair.
    CInstCustom::Disconnect();
}

void CInstSettings::Reconnect()
{
    CInstCustom::Reconnect();
}

// ----- Index Selector -----

CInstIndexSelector::CInstIndexSelector(CSynth* engine, CInstCustom* parent, const CSymbol* symbol, BYTE x, BYTE y)
    : CInstDeviceList(engine, parent, symbol, x, y)
{
    m_accentColour = kListAccent;
    m_selectedColour = kListSelected;
    m_linkSelected = 0;
    m_indent = 0.5f;
    FillItems();
}

CInstIndexSelector::~CInstIndexSelector()
{
    // The helper is owned here; it is null when properties were never needed, and deleting null
    // does nothing.
    delete m_pProperties;
}

void CInstIndexSelector::FillItems()
{
    // The rows are rebuilt from the inputs at each call: split, copied to a vector that the
    // standard sort can work on, sorted if asked, then added. Callers can therefore run this as
    // often as they like without doubling rows.
    m_items.RemoveAll();
    CStringArray items;
    SplitCommaList(InputText(this, 0, NewCallId()), items);
    std::vector<CString> rows;
    rows.reserve(size_t(items.GetSize()));
    for (int k = 0; k < items.GetSize(); ++k)
        rows.push_back(items[k]);
    if (InputBoolean(this, 1, NewCallId())) {
        // Byte order, case-sensitive; equal options keep their order.
        std::stable_sort(rows.begin(), rows.end(), [](const CString& a, const CString& b) {
            // With plain ASCII, capitals come before small letters: "b,a,B" is listed as B, a, b.
            return std::strcmp(a, b) < 0;
        });
    }
    for (const CString& row : rows)
        m_items.Add(row);

    // Checked after the rows are added, so the bound is the new list's. With row 4 selected and a
    // new list of three, 4 >= 3 moves the selection to row 0. An empty list sets -1, so the former
    // row is forgotten and the next list with options starts at row 0. Since an index is kept and
    // not a text, turning the sort on can change the selected text.
    if (rows.empty())
        m_selected = -1;
    else if (m_selected >= GetRowCount() || m_selected < 0)
        SetSelected(0);
}

bool CInstIndexSelector::SelectDevice(int row)
{
    // Set before anything is sent, so that both outputs and the panel read the new row.
    SetSelected(row);
    const int id = NewCallId();
    SendFromOutput(this, 0, id);
    SendFromOutput(this, 1, id);
    // The options have not changed, so the panel is told about the index alone.
    WritePin(id, kIndexPin);
    return true;
}

void CInstIndexSelector::DeselectDevice(int) {}

int CInstIndexSelector::GetHeight()
{
    // The inputs set the least height here: two of them need 2 * 2 + 3 = 7.
    return std::max(2 * GetInputCount() + 3, CInstDeviceList::GetHeight());
}

void CInstIndexSelector::Evaluate()
{
    // Runs ahead of the engine check, so the rows are refreshed even without an engine; m_rect
    // then keeps its last values.
    FillItems();
    CSynth* engine = GetTopLevel();
    if (!engine)
        return;
    auto* module = dynamic_cast<CInstModule*>(m_pParent);
    // A parent that is null or not a CInstModule makes the cast give null, and the default zoom
    // setting stands in.
    const float zoom = module ? module->GetZoom() : GetAppSettings().m_defaultZoom;
    GetRect(m_rect[0], m_rect[1], m_rect[2], m_rect[3], zoom);
}

void CInstIndexSelector::L2R_TriggerId(int callId, short i)
{
    // Refilled before the panel is told, because the panel's request for the options is answered
    // from m_items.
    FillItems();
    if (i == 1) {
        if (CSynth* engine = GetTopLevel())
            engine->RequestRedraw(this, false, 0, 0, 0, 0, false);
    }
    // Options go before the index, so the panel can have the new list when it is given a position
    // in it. Both carry the caller's id, which keeps them part of the same call.
    WritePin(callId, kOptionsPin);
    WritePin(callId, kIndexPin);
}

int CInstIndexSelector::R2L_GetInt(int, short i)
{
    if (i != 0)
        return 0;
    const int row = GetSelected();
    // An empty list (-1) is answered as 0, so from this number alone a reader cannot tell it from
    // the first row.
    return row < 0 ? 0 : row;
}

CString CInstIndexSelector::R2L_GetString(int, short i, CInstCustom*)
{
    if (i == 1)
        return GetRowText(GetSelected());
    // This number is not one of the component's two outputs: it serves the panel, and gives an
    // empty string while the flag is off.
    if (i == kOptionsPin && m_propertiesFlag) {
        CString all;
        // The texts are joined in the order of the rows, after any sorting, so the index the panel
        // gets counts in the same order. The comma goes in front of each row but the first: a, b
        // and c give "a,b,c", and a single row has no comma.
        for (int row = 0; row < GetRowCount(); ++row) {
            if (row > 0)
                all += ",";
            all += m_items[row];
        }
        return all;
    }
    return CString();
}

void CInstIndexSelector::SetTextFromArray(const CStringArray* texts)
{
    // The array serves as a signal: its texts are not read, and a null or empty one leaves the
    // panel untold.
    if (!texts || texts->GetSize() < 1)
        return;
    WritePin(NewCallId(), kOptionsPin);
    WritePin(NewCallId(), kIndexPin);
}

// ----- record -----

void CInstIndexSelector::LoadBinData(CArchive& ar, int version)
{
    // Everything is read before anything is taken: a record cut short raises the archive's
    // exception and leaves the component as it was.
    float width = m_width, height = m_height;
    // The locals start from the present values, so a record older than kFirstListVersion keeps the
    // width, height and row the component already has.
    int row = m_selected;
    if (version >= kFirstListVersion)
        ar >> width >> height >> row;
    BYTE flag = 0, hasProperties = 0;
    ar >> flag >> hasProperties;
    // Held by a unique_ptr so that an exception in LoadBin frees the half-read helper and leaves
    // m_pProperties untouched.
    std::unique_ptr<CPropertiesHelper> loaded;
    if (hasProperties == 1) {
        loaded = std::make_unique<CPropertiesHelper>(this, nullptr, 0);
        loaded->LoadBin(ar, version);
    }

    // Nothing below reads the archive any more, so from here on the members can be changed.
    m_width = width;
    m_height = height;
    // Kept as stored: the options arrive with the links, and the next fill checks the range.
    m_selected = row < -1 ? -1 : row;
    SetEditWidth(m_width + 2.0f, m_height);
    m_propertiesFlag = flag ? 1 : 0;
    if (loaded) {
        CInstModule* panel = nullptr;
        // An open panel is taken off the old helper before that helper is deleted, then handed to
        // the new one, so it stays open across a load. When the record holds no helper, the
        // present one is kept.
        if (m_pProperties && (panel = m_pProperties->GetPanel()) != nullptr)
            m_pProperties->AttachPanel(nullptr);
        delete m_pProperties;
        m_pProperties = loaded.release();
        if (panel)
            m_pProperties->AttachPanel(panel);
    }
}

void CInstIndexSelector::SaveBinData(CArchive& ar)
{
    // The base writes the part of the record that LoadBinData reads by itself rather than through
    // the base, so a field added to the base's record has to be read there as well.
    CInstDeviceList::SaveBinData(ar);
    // The two bytes are independent: switching the flag off keeps the helper, so 0 followed by 1
    // is a normal record. The second byte tells the reader whether a helper's layout follows.
    ar << BYTE(m_propertiesFlag ? 1 : 0) << BYTE(m_pProperties ? 1 : 0);
    if (m_pProperties)
        m_pProperties->SaveBin(ar);
}

// ----- properties panel -----

void CInstIndexSelector::WritePin(int callId, short pin)
{
    // Callers rely on this test and call without checking first. The panel is sent a trigger, not
    // the value, so rows and selection must be final before the call.
    if (m_propertiesFlag && m_pProperties)
        m_pProperties->SendTrigger(callId, pin);
}

void CInstIndexSelector::CreateProperties()
{
    if (!m_pProperties)
        m_pProperties = new CPropertiesHelper(this, nullptr, 0);
}

void CInstIndexSelector::CreatePropertiesPanel()
{
    // Works on the helper, so CreateProperties has to come first, as in ToggleFlag.
    AttachPrefabPanel(m_pProperties, kDropListPanel, GetTopLevel());
}

void CInstIndexSelector::ToggleFlag()
{
    // The helper and the panel are made while the flag is still 0, so a WritePin during that time
    // sends nothing. Once the flag is 1 both pins are sent to fill the panel. Switching off
    // changes the flag alone and leaves helper and panel in place.
    if (!m_propertiesFlag) {
        CreateProperties();
        CreatePropertiesPanel();
    }
    m_propertiesFlag = m_propertiesFlag ? 0 : 1;
    if (m_propertiesFlag) {
        WritePin(NewCallId(), kOptionsPin);
        WritePin(NewCallId(), kIndexPin);
    }
}

void CInstIndexSelector::WriteProperties()
{
    if (m_propertiesFlag && GetTopLevel()) {
        WritePin(NewCallId(), kOptionsPin);
        WritePin(NewCallId(), kIndexPin);
    }
}

void CInstIndexSelector::DeletePropertiesPanel()
{
    // A non-zero keep value holds the panel. When the panel does go, the helper stays, and
    // SaveBinData still writes its layout.
    if (!m_pProperties || m_pProperties->GetKeep() != 0)
        return;
    CInstModule* panel = m_pProperties->GetPanel();
    if (!panel)
        return;
    // Detached first so the helper is not left pointing at a deleted panel; the pointer was
    // fetched above because the helper gives it up here.
    m_pProperties->AttachPanel(nullptr);
    delete panel;
}

void CInstIndexSelector::OnPropertiesChanged(int callId, int)
{
    if (!m_pProperties)
        return;
    // The index is asked of the helper, not taken from the second argument. With three rows, 0 to
    // 2 are accepted and 3 leaves the former row selected; the outputs fire either way.
    const int row = m_pProperties->GetInt(callId);
    // A panel index outside the options is not taken as a selection (the list's rows and
    // drawing assume a row it holds).
    if (row >= 0 && row < GetRowCount())
        SetSelected(row);
    SendFromOutput(this, 0, callId);
    SendFromOutput(this, 1, callId);
    CSynth* engine = GetTopLevel();
    // A redraw is asked for only when the parent is the engine's current module.
    if (engine && m_pParent && m_pParent == engine->m_pCurrentModule)
        engine->RequestRedraw(this, false, 0, 0, 0, 0, false);
}

// ----- drawing -----

void CInstIndexSelector::DrawSnapped(gdip::Graphics* graphics, int px, int py, float zoom)
{
    // The base draws first so that the tab lies on top of the list.
    CInstDeviceList::DrawSnapped(graphics, px, py, zoom);
    // Written as !(zoom > 0) so that a NaN zoom is turned away too; zoom <= 0 would let it
    // through.
    if (!m_propertiesFlag || !graphics || !(zoom > 0))
        return;
    // The Properties tab at the body's lower right, with the letter P.
    const float s = zoom;
    // Puts the tab's right edge on the body's: with width 10, zoom 10 and px 0, left is 72 and 72
    // + 28 = 100. The top is half the tab's height above the body's bottom, so the lower half
    // hangs below it.
    const float left = float(px) + (m_width - 2.8f) * s;
    const float top = float(py) + (float(GetHeight()) - 1.25f) * s;
    const float w = 2.8f * s, h = 2.5f * s;
    // Half transparent (alpha 0x80) and drawn before the tab, which covers all of it but the
    // offset edge.
    gdip::SolidBrush shadow{gdip::Color(0x80808080)};
    graphics->FillEllipse(&shadow, left + 0.4f * s, top + 0.4f * s, w, h);
    gdip::SolidBrush tab{gdip::Color(0xFF606060)};
    graphics->FillEllipse(&tab, left, top, w, h);
    // Fills the band from a quarter to half of the tab's height at full width, so the ellipse's
    // sides run straight where they meet the body's bottom edge.
    graphics->FillRectangle(&tab, left, top + 0.625f * s, w, 0.625f * s);

    const float lx = left + 1.26f * s, ly = top + 1.375f * s;
    gdip::GraphicsPath letter;
    // One continuous stroke: up the stem, along the top, round the bowl and back to the stem. The
    // arc's box is centred on lx + 0.315 * s, so its half turn from -90 degrees starts and ends
    // exactly where the neighbouring lines do; moving one point means moving the others.
    letter.AddLine(lx, ly + 0.75f * s, lx, ly);
    letter.AddLine(lx, ly, lx + 0.315f * s, ly);
    letter.AddArc(lx + 0.21f * s, ly, 0.21f * s, 0.375f * s, -90.0f, 180.0f);
    letter.AddLine(lx + 0.315f * s, ly + 0.375f * s, lx, ly + 0.375f * s);
    gdip::Pen pen(gdip::Color(0xFFE6E6E6), 0.18f * s);
    graphics->DrawPath(&pen, &letter);
}
