// "Trigger Button" and "Colour": panel components with a prefab properties panel.
#include "components/graphics/controls/PanelValueComponents.h"

#include <cstdlib>
#include <memory>

#include "components/shared/PinAccess.h"
#include "components/shared/PrefabPanel.h"
#include "engine/Synth.h"
#include "gui_base/GdipHelpers.h"
#include "gui_base/MouseMsg.h"
#include "gui_base/SchematicWndFace.h"
#include "model/module/InstModule.h"
#include "model/panels/PropertiesHelper.h"
#include "platform/Archive.h"
#include "platform/window/ColourDialog.h"

namespace {

// The prefab panels of the two components ("MODULE" resources).
const int kPushButtonPanel = 186;
const int kColourControlPanel = 185;

// ARGB to a colour reference (red in the low byte, blue in the third) and back, opaque.
DWORD ArgbToColorRef(DWORD argb)
{
    return ((argb >> 16) & 0xFF) | (argb & 0xFF00) | (argb & 0xFF) << 16;
}

// The inverse with alpha forced to 0xFF: 0x00332211 becomes 0xFF112233. Bits above the third byte
// of the reference are ignored.
DWORD OpaqueFromColorRef(DWORD ref)
{
    return 0xFF000000u | (ref & 0xFF) << 16 | (ref & 0xFF00) | ((ref >> 16) & 0xFF);
}

}  // namespace

// ----- Trigger Button -----

CInstTriggerButton::CInstTriggerButton(CSynth* engine, CInstCustom* parent, const CSymbol* symbol, BYTE x, BYTE y)
    : CInstPanelBase(engine, parent, symbol, x, y)
{
}

void CInstTriggerButton::CreateProperties()
{
    // A helper already made is kept, together with the panel attached to it.
    if (!m_pProperties)
        m_pProperties = new CPropertiesHelper(this, nullptr, 0);
}

void CInstTriggerButton::CreatePropertiesPanel()
{
    AttachPrefabPanel(m_pProperties, kPushButtonPanel, GetTopLevel());
}

void CInstTriggerButton::OnPropertiesChanged(int callId, int)
{
    if (m_pProperties)
        SendFromOutput(this, 0, callId);
}

void CInstTriggerButton::LoadBinData(CArchive& ar, int version)
{
    // Older records hold nothing for this component, so reading here would eat bytes that belong
    // to whatever follows in the archive.
    if (version > 58)
        CInstPanelBase::LoadBinData(ar, version);
}

bool CInstTriggerButton::HitEditArea(float x, float y)
{
    return x >= 1.0f && x <= 3.0f && y >= 2.0f && y <= 4.0f;
}

void CInstTriggerButton::OnMouse(CMouseMsg* msg)
{
    // Where the press lies is the schematic window's business (HitEditArea): every press
    // delivered here is one trigger.
    if (msg && msg->m_kind == kMouseLeftDown)
        SendFromOutput(this, 0, NewCallId());
}

// ----- Colour -----

CInstColour::Chooser CInstColour::s_chooser;

CInstColour::CInstColour(CSynth* engine, CInstCustom* parent, const CSymbol* symbol, BYTE x, BYTE y)
    : CInstPanelBase(engine, parent, symbol, x, y)
{
}

void CInstColour::CreateProperties()
{
    if (!m_pProperties)
        m_pProperties = new CPropertiesHelper(this, nullptr, 0);
}

void CInstColour::CreatePropertiesPanel()
{
    AttachPrefabPanel(m_pProperties, kColourControlPanel, GetTopLevel());
}

void CInstColour::OnPropertiesChanged(int callId, int)
{
    // The id is recorded before anything is sent, so a change that comes back round with the same
    // id ends here instead of looping.
    if (!m_pProperties || callId == m_lastCallId)
        return;
    m_lastCallId = callId;
    if (DWORD* colour = m_pProperties->GetColor(callId))
        m_colour = *colour;
    // Sent after the colour is stored: a receiver that asks for it during the trigger already gets
    // the new one.
    SendFromOutput(this, 0, callId);
    CSynth* engine = GetTopLevel();
    if (engine && m_pParent && m_pParent == engine->m_pCurrentModule)
        engine->RequestRedraw(this, false, 0, 0, 0, 0, false);
}

void CInstColour::SetTextFromArray(const CStringArray* texts)
{
    if (!texts || texts->GetSize() < 1)
        return;
    // "255" is 0x000000FF, red in a colour reference, and becomes 0xFFFF0000. A text without
    // leading digits parses as 0 and gives opaque black.
    m_colour = OpaqueFromColorRef(DWORD(std::strtoul((*texts)[0], nullptr, 10)));
    if (m_bShown && m_pProperties)
        m_pProperties->SendTrigger(NewCallId(), 0);
}

// ----- record -----

void CInstColour::LoadBinData(CArchive& ar, int version)
{
    // Everything is read into locals and a helper of its own first: a record cut short
    // raises the archive's exception with the component untouched.
    BYTE shown = 0;
    bool makeHelper = false;
    // Owned here until the whole record is read, so an exception on the way frees the half-loaded
    // helper.
    std::unique_ptr<CPropertiesHelper> loaded;
    BYTE argb[4] = {0, 0, 0, 0};
    // The base's part is read field by field instead of through its LoadBinData, which would
    // change members before the colour bytes are in. It must stay in step with what the base
    // writes in SaveBinData.
    if (version >= 59) {
        BYTE hasProperties = 0;
        ar >> shown >> hasProperties;
        if (hasProperties) {
            loaded = std::make_unique<CPropertiesHelper>(this, nullptr, 0);
            loaded->LoadBin(ar, version);
        }
        ar >> argb[0] >> argb[1] >> argb[2] >> argb[3];
    } else {
        int shownWord = 0;
        ar >> shownWord;
        // Just the low byte counts: 0x100 reads as not shown.
        shown = BYTE(shownWord & 0xFF);
        ar >> argb[0] >> argb[1] >> argb[2] >> argb[3];
        if (version >= 54) {
            int hasProperties = 0;
            ar >> hasProperties;
            if (hasProperties & 0xFF) {
                loaded = std::make_unique<CPropertiesHelper>(this, nullptr, 0);
                loaded->LoadBin(ar, version);
            }
        } else {
            makeHelper = shown != 0;
        }
    }

    // Nothing is read from the archive below this point, so members may change now.
    m_bShown = shown ? 1 : 0;
    // Each byte is widened to DWORD before its shift; as an int, an alpha of 0xFF shifted by 24
    // would run into the sign bit.
    m_colour = DWORD(argb[0]) << 24 | DWORD(argb[1]) << 16 | DWORD(argb[2]) << 8 | DWORD(argb[3]);
    if (loaded) {
        // A panel already attached moves to the loaded helper, which lays it out.
        CInstModule* panel = nullptr;
        // The panel is detached before the old helper is deleted, so that it is never attached to
        // a deleted helper or to both at once.
        if (m_pProperties && (panel = m_pProperties->GetPanel()) != nullptr)
            m_pProperties->AttachPanel(nullptr);
        delete m_pProperties;
        m_pProperties = loaded.release();
        if (panel)
            m_pProperties->AttachPanel(panel);
    } else if (makeHelper) {
        CreateProperties();
    }
}

void CInstColour::SaveBinData(CArchive& ar)
{
    CInstPanelBase::SaveBinData(ar);
    // Byte by byte from the top, the order LoadBinData reads: 0xFF112233 is written as FF 11 22
    // 33.
    ar << BYTE(m_colour >> 24) << BYTE(m_colour >> 16) << BYTE(m_colour >> 8) << BYTE(m_colour);
}

// ----- link protocol -----

DWORD* CInstColour::R2L_GetColor(int, short)
{
    // The address of the member itself: a holder sees later changes without asking again, and must
    // not use it after the component is gone.
    return &m_colour;
}

// ----- drawing and mouse -----

void CInstColour::Draw(gdip::Graphics* graphics, float scale, CInstCustom* positionSource, gdip::RectF* clip)
{
    CInstPanelBase::Draw(graphics, scale, positionSource, clip);
    DrawSwatch(graphics, float(m_x) * scale, float(m_y) * scale, scale);
}

void CInstColour::DrawSnapped(gdip::Graphics* graphics, int px, int py, float scale)
{
    CInstPanelBase::DrawSnapped(graphics, px, py, scale);
    DrawSwatch(graphics, float(px), float(py), scale);
}

void CInstColour::DrawSwatch(gdip::Graphics* graphics, float x, float y, float s)
{
    const gdip::ARGB colour = m_colour;
    // The same rectangle as in HitEditArea, 1.25 to 3.75 by 2 to 4 squares; change both together.
    GdipRoundRectFillColour(graphics, &colour, x + 1.25f * s, y + 2.0f * s, 2.5f * s, 2.0f * s, s);
}

bool CInstColour::HitEditArea(float x, float y)
{
    return x >= 1.25f && x < 3.75f && y >= 2.0f && y < 4.0f;
}

void CInstColour::OnMouse(CMouseMsg* msg)
{
    if (!msg || msg->m_kind != kMouseLeftDown)
        return;
    const DWORD before = ArgbToColorRef(m_colour);
    DWORD chosen = 0;
    // The dialog runs its own message loop, in which the component can be deleted. The watch is a
    // local, so it can be asked afterwards without touching a member.
    const CLifeToken::CWatch alive = m_life.Watch();
    const bool ok = s_chooser ? s_chooser(before, &chosen) : gui::ChooseColour(nullptr, before, &chosen);
    if (!ok || !alive)
        return;
    m_colour = OpaqueFromColorRef(chosen);
    SendFromOutput(this, 0, NewCallId());
    CSynth* engine = GetTopLevel();
    if (!engine)
        return;
    // The old and new references go to the undo record; SetTextFromArray takes such a reference
    // back. Their top byte is 0, so the conversion to int never turns them negative.
    if (engine->m_pSchematicWnd)
        engine->m_pSchematicWnd->ApplyValueChange(this, int(before), int(ArgbToColorRef(m_colour)));
    if (m_pParent && m_pParent == engine->m_pCurrentModule)
        engine->RequestRedraw(nullptr, false, 0, 0, 0, 0, false);
}
