/*
 * Runs a data field on the schematic with a text, an in-place edit box and an optional Properties
 * panel, leaving the value itself to derived hooks. Values arrive by trigger, request, panel
 * change or typed text and are taken in by ReadInput, ReadPanel or ParseText; after triggers,
 * panel changes and edits SendValue passes them on. m_lastTriggerId and m_lastRequestId stop a
 * call id from being handled again when it comes back. m_suppress holds back sending after an
 * edit, and a Var form shows and edits the entered Ref's item in place of its own text.
 */
#include "components/data/values/InstEditBase.h"

#include <cmath>

#include "components/data/values/InstRef.h"
#include "components/data/values/NamedString.h"
#include "components/shared/ParentView.h"
#include "components/shared/PrefabPanel.h"
#include "engine/Synth.h"
#include "gui_base/EditNotify.h"
#include "gui_base/GdipHelpers.h"
#include "gui_base/MouseMsg.h"
#include "gui_base/SchematicWndFace.h"
#include "model/factory/TypeIds.h"
#include "model/links/ConnIn.h"
#include "model/links/ConnOut.h"
#include "model/module/InstModule.h"
#include "model/panels/PropertiesHelper.h"
#include "platform/Archive.h"
#include "platform/graphics/Brush.h"
#include "platform/graphics/Graphics.h"
#include "platform/graphics/GraphicsPath.h"
#include "platform/graphics/Pen.h"
#include "symbols/Symbol.h"

namespace {

const UINT kEditBoxControlId = 1;

// The edit field's bounds: never narrower than one square; never so wide that the output's
// one-byte offset would wrap (a damaged record must not scatter the connectors).
const float kMinEditWidth = 1.0f;
// At this limit the output's offset is 250 + 2 = 252, which still fits in a byte.
const float kMaxEditWidth = 250.0f;

const gdip::ARGB kBodyColour = 0xFF006000;
const gdip::ARGB kShadowColour = 0x80808080;
const gdip::ARGB kFieldColour = 0xFFFFFFFF;
const gdip::ARGB kSharedFieldColour = 0xFF808080;  // not editable per Ref while one is current
const gdip::ARGB kTextColour = 0xFF000000;
const gdip::ARGB kTabLetterColour = 0xFFE6E6E6;
const gdip::ARGB kCaptionColour = 0x80FFFFFF;

}  // namespace

// ----- construction -----

CInstEditBase::CInstEditBase(CSynth* engine, CInstCustom* parent, const CSymbol* symbol, BYTE x, BYTE y,
                             float editWidth, const char* text, int panelResource)
    : CInstCustom(engine, parent, symbol, x, y), m_text(text), m_editWidth(editWidth), m_panelResource(panelResource)
{
}

CInstEditBase::~CInstEditBase()
{
    if (CZVEdit* box = m_pEditBox) {
        m_pEditBox = nullptr;
        box->EndEdit(false, false);  // reports to nobody (no box is open any more), deletes itself
    }
    delete m_pProperties;
}

// ----- helpers -----

const CSymbolArea* CInstEditBase::EditArea() const
{
    return m_pSymbol ? m_pSymbol->FindArea("editArea") : nullptr;
}


// Null alone is ambiguous, so callers must look at underRef: false means the component's own text
// applies, true with null means the entered Ref has nothing at this index. With a base index of 10
// and a list index of 3 the item is number 13.
CNamedString* CInstEditBase::CurrentRefItem(bool* underRef)
{
    *underRef = false;
    if (!m_varFlag)
        return nullptr;
    CSynth* engine = GetTopLevel();
    CInstRef* ref = engine ? dynamic_cast<CInstRef*>(engine->m_pEnteredRef) : nullptr;
    if (!ref)
        return nullptr;
    *underRef = true;
    return ref->GetItem(engine->m_refBaseIndex + m_listIndex);
}

CString CInstEditBase::GetShownText()
{
    bool underRef = false;
    CNamedString* item = CurrentRefItem(&underRef);
    if (!underRef)
        return m_text;
    return item ? item->GetName() : CString("NULL");
}

void CInstEditBase::SendValue(int callId)
{
    // Stored before the trigger goes out, because a receiver may ask back at once with this id,
    // and PullOnRequest must then answer without reading the input again.
    m_lastTriggerId = callId;
    if (CConnOut* out = GetOutput(0))
        out->SendTrigger(callId);
}

void CInstEditBase::MirrorToPanel(int callId)
{
    // Both tests are needed: ToggleFlag keeps the helper when it clears the flag, and a record can
    // set the flag without bringing a helper.
    if (m_propertiesFlag && m_pProperties)
        m_pProperties->SendTrigger(callId, 0);
}

void CInstEditBase::RedrawIfShown()
{
    CSynth* engine = GetTopLevel();
    if (engine && m_pParent && m_pParent == engine->m_pCurrentModule)
        engine->RequestRedraw(this, false, 0, 0, 0, 0, false);
}

void CInstEditBase::RefreshNavigator()
{
    CSynth* engine = GetTopLevel();
    if (engine && engine->m_pSchematicWnd)
        engine->m_pSchematicWnd->RefreshNavigator(true);
}

// ----- record -----

void CInstEditBase::LoadBinData(CArchive& ar, int version)
{
    if (version > 3) {
        float width = 0.0f;
        ar >> width;
        // SetEditWidth expects the full width with 4 squares of frame, while the record holds the
        // field alone: 10 is passed as 14 and ends up as 10 again.
        SetEditWidth(width + 4.0f, 4.0f);
    }
    if (version > 52) {
        BYTE flag = 0;
        ar >> flag;
        m_propertiesFlag = flag ? 1 : 0;
    }
    if (version > 53) {
        BYTE hasProperties = 0;
        ar >> hasProperties;
        if (hasProperties == 1) {
            CreateProperties();
            m_pProperties->LoadBin(ar, version);
        }
    } else if (m_propertiesFlag) {
        // Version 53 stores the flag but no helper data, so a set flag gets a fresh helper.
        CreateProperties();
    }
}

void CInstEditBase::SaveBinData(CArchive& ar)
{
    // Order and sizes must match what LoadBinData reads for versions above 53.
    ar << m_editWidth;
    ar << BYTE(m_propertiesFlag ? 1 : 0);
    ar << BYTE(m_pProperties ? 1 : 0);
    if (m_pProperties)
        m_pProperties->SaveBin(ar);
}

// ----- editing -----

void CInstEditBase::SetEditWidth(float width, float)
{
    float w = width - 4.0f;
    // Written so that a NaN from a damaged record also becomes the lower bound.
    if (!(w >= kMinEditWidth))
        w = kMinEditWidth;
    if (w > kMaxEditWidth)
        w = kMaxEditWidth;
    m_editWidth = w;
    for (int k = 0; k < m_outputs.GetSize(); ++k) {
        CConnOut* out = m_outputs[k];
        out->SetIndex(BYTE(k));
        // The output follows the field's right end, with fractions cut off: a width of 10.7 gives
        // an offset of 12.
        out->SetOffset(BYTE(int(m_editWidth + 2.0f)), out->GetOffsetY());
    }
}

void CInstEditBase::SetTextFromArray(const CStringArray* texts)
{
    if (!texts || texts->GetSize() == 0)
        return;
    m_text = (*texts)[0];
    OnValueEdited();
}

CPtrArray* CInstEditBase::GetData()
{
    // The array is new on each call and passes to the caller; its entry points at the live m_text,
    // which stays the component's.
    CPtrArray* data = new CPtrArray;
    data->Add(&m_text);
    return data;
}

void CInstEditBase::CopyValueFrom(CInstCustom* other)
{
    CInstEditBase* source = dynamic_cast<CInstEditBase*>(other);
    if (!source)
        return;
    // The text is copied, not the value, so the types may differ: "2.5" from a Float gives an Int
    // the value 2 while its text still reads 2.5.
    m_text = source->m_text;
    OnValueEdited();
}

void CInstEditBase::CollectItems(CPtrArray* items)
{
    if (m_varFlag && items)
        items->Add(new CNamedString(m_text));
}

void CInstEditBase::OnValueEdited()
{
    // Parsing happens even under m_suppress, so the value follows the text; only the sending is
    // skipped.
    ParseText();
    if (m_suppress)
        return;
    if (m_propertiesFlag && m_pProperties)
        m_pProperties->SendTrigger(NewCallId(), 0);
    SendValue(NewCallId());
}

void CInstEditBase::OnMouse(CMouseMsg* msg)
{
    if (msg && msg->m_kind == kMouseLeftDown)
        OpenEditWindow();
}

// Takes grid squares relative to the component. Left and top edges count, right and bottom do not:
// an area at x 1 with width 10 covers 1 up to just under 11.
bool CInstEditBase::HitEditArea(float x, float y)
{
    const CSymbolArea* area = EditArea();
    if (!area)
        return false;
    return float(area->x) <= x && x < float(area->x) + m_editWidth && float(area->y) <= y &&
           y < float(area->y + area->height);
}

void CInstEditBase::OpenEditWindow()
{
    const CSymbolArea* area = EditArea();
    if (!area || m_pEditBox)
        return;
    CSynth* engine = GetTopLevel();
    CSchematicWndFace* window = engine ? engine->m_pSchematicWnd : nullptr;
    gui::Window* parent = window ? window->GetEditParent() : nullptr;
    if (!parent)
        return;

    float z = 1.0f, ox = 0.0f, oy = 0.0f;
    ParentModuleView(this, z, ox, oy);
    const float left = float(m_x + area->x) * z - ox;
    const float top = float(m_y + area->y) * z - oy;
    const float width = z * m_editWidth;
    const float height = z * float(area->height);
    // Int and Float draw their drag handle in the field's last square; only "String" lets
    // the box cover it.
    const float allowance = GetTypeId() == TypeId::String ? 0.0f : z;
    // With zoom 8, left 96 and a width of 10 the box runs from 97 to 167, or to 175 for a String.
    const CRect rect(int(left + 1.5f), int(top + 1.5f), int(left + width + 0.5f - 1.0f - allowance),
                     int(top + height + 0.5f - 1.0f));

    CZVEdit* box = new CZVEdit(this);
    if (!box->Create(parent, rect, WS_CHILD | WS_VISIBLE, kEditBoxControlId)) {
        delete box;
        return;
    }
    // Recorded only once the window exists, so a failed Create leaves no dangling pointer and a
    // later press can try again.
    m_pEditBox = box;

    m_suppress = 1;
    bool underRef = false;
    CNamedString* item = CurrentRefItem(&underRef);
    box->SetWindowText(!underRef ? m_text : item ? item->GetName() : CString());
    box->SetFocus();
    // The focus may already have ended the edit (the box then deleted itself).
    if (m_pEditBox)
        m_pEditBox->SetSel(0, -1);
    m_suppress = 0;
}

// Under an entered Ref the typed text renames the Ref's item and m_text stays as it was; if there
// is no such item, the typed text is dropped. OnValueEdited follows in every case, so the current
// m_text is parsed and, unless suppressed, sent.
void CInstEditBase::OnEditCommit()
{
    bool underRef = false;
    CNamedString* item = CurrentRefItem(&underRef);
    if (m_pEditBox) {
        if (!underRef)
            m_text = m_pEditBox->GetWindowText();
        else if (item)
            item->SetName(m_pEditBox->GetWindowText());
    }
    OnValueEdited();
    RefreshNavigator();
}

void CInstEditBase::NotifyTextChange(const CString& oldText, const CString& newText, bool tab, bool click)
{
    if (!m_pEditBox)
        return;
    CSynth* engine = GetTopLevel();
    m_suppress = 1;
    CEditNotify::Send(engine ? engine->m_pSchematicWnd : nullptr, m_pEditBox, kEditNotifyDataBox, this, oldText,
                      newText, tab, click);
    m_suppress = 0;
}

// ----- link protocol -----

void CInstEditBase::L2R_TriggerId(int callId, short)
{
    // Recorded before the input is read, so a request with this id that comes back during the read
    // gets the present value.
    m_lastTriggerId = callId;
    ReadInput(callId);
    FormatText();
    SendValue(callId);
    MirrorToPanel(callId);
    RedrawIfShown();
}

void CInstEditBase::PullOnRequest(int callId)
{
    if (callId == m_lastRequestId)
        return;
    // Noted before the read: if the links lead back here, the nested request with this id returns
    // at the test above and the recursion ends.
    m_lastRequestId = callId;
    CConnIn* in = GetInput(0);
    // An id equal to the last trigger means the value already belongs to that call. Without links
    // the stored value is kept, so typed input survives requests.
    if (callId != m_lastTriggerId && IsRunning() && in && in->GetLinkCount() > 0) {
        ReadInput(callId);
        FormatText();
    }
}

void CInstEditBase::OnPropertiesChanged(int callId, int)
{
    // A change with the last trigger's id is the echo of a value already handled here. The panel
    // is not triggered in return, since the change came from it.
    if (!m_pProperties || callId == m_lastTriggerId)
        return;
    m_lastTriggerId = callId;
    ReadPanel(callId);
    FormatText();
    SendValue(callId);
    RedrawIfShown();
}

// ----- Properties panel -----

void CInstEditBase::CreateProperties()
{
    if (!m_pProperties)
        m_pProperties = new CPropertiesHelper(this, nullptr, 0);
}

void CInstEditBase::ToggleFlag()
{
    if (m_propertiesFlag) {
        // Switching off only clears the flag; the helper and its panel are kept for the next time.
        m_propertiesFlag = 0;
        return;
    }
    CreateProperties();
    CreatePropertiesPanel();
    m_pProperties->SendTrigger(NewCallId(), 0);
    // Set last, so MirrorToPanel and OnValueEdited still leave the panel alone while the first
    // trigger runs.
    m_propertiesFlag = 1;
}

void CInstEditBase::CreatePropertiesPanel()
{
    AttachPrefabPanel(m_pProperties, m_panelResource, GetTopLevel());
}

void CInstEditBase::WriteProperties()
{
    // Unlike MirrorToPanel, this does not test the flag, so the panel is triggered even while it
    // is switched off.
    if (m_pProperties)
        m_pProperties->SendTrigger(NewCallId(), 0);
}

void CInstEditBase::DeletePropertiesPanel()
{
    if (!m_pProperties || m_pProperties->GetKeep() != 0)
        return;
    CInstModule* panel = m_pProperties->GetPanel();
    if (!panel)
        return;
    // Detached before it is deleted, so the helper does not keep a pointer to a dead panel.
    m_pProperties->AttachPanel(nullptr);
    delete panel;
}

// ----- drawing -----

void CInstEditBase::GetRect(int& left, int& top, int& width, int& height, float scale)
{
    // Without a symbol the four results stay as the caller passed them in.
    if (!m_pSymbol)
        return;
    const CGridRect& b = m_pSymbol->GetBounds();
    left = int(scale * float(m_x) + scale * float(b.x));
    top = int(scale * float(m_y) + scale * float(b.y));
    width = int(scale * (m_editWidth + 4.0f));
    height = int(scale * float(b.height));
}

void CInstEditBase::Draw(gdip::Graphics* graphics, float scale, CInstCustom*, gdip::RectF*)
{
    // The casts put the drawing on whole pixels. DrawSnapped adds the subtracted square back: m_y
    // 5 at scale 8 passes 32, and 32 / 8 + 1 is 5 again.
    DrawSnapped(graphics, int(float(m_x) * scale), int(float(m_y - 1) * scale), scale);
    const gdip::ARGB colour = kCaptionColour;
    GdipTextLabel(graphics, &colour, m_caption, float(m_x) * scale, (float(m_y) - 1.5f) * scale, 1.1f * scale,
                  int((m_editWidth + 4.0f) * scale));
}

void CInstEditBase::DrawSnapped(gdip::Graphics* graphics, int px, int py, float scale)
{
    const CSymbolArea* area = EditArea();
    if (!area || scale == 0.0f)
        return;
    // Everything below in pixels from grid squares relative to (gx, gy).
    const float gx = float(px) / scale;
    const float gy = float(py) / scale + 1.0f;
    auto X = [&](float x) { return (gx + x) * scale; };
    auto Y = [&](float y) { return (gy + y) * scale; };

    const float bodyLeft = float(area->x) - 1.0f;
    const float bodyTop = float(area->y) - 0.4f;
    const float bodyWidth = m_editWidth + 2.0f;
    const float bodyHeight = float(area->height) + 0.8f;
    // The tab ends flush with the body's right edge, and half of its 2.5 squares of height hangs
    // below the body.
    const float tabLeft = bodyLeft + bodyWidth - 2.8f;
    const float tabTop = bodyTop + bodyHeight - 1.25f;
    const float tabWidth = 2.8f, tabHeight = 2.5f;
    const float shadow = 0.4f;

    // The shadows are painted before the body, tab and connectors, so that none of them falls on
    // top of a part.
    gdip::SolidBrush shadowBrush{gdip::Color(kShadowColour)};
    graphics->FillRectangle(&shadowBrush, X(bodyLeft + shadow), Y(bodyTop + shadow), bodyWidth * scale,
                            bodyHeight * scale);
    if (m_propertiesFlag)
        graphics->FillEllipse(&shadowBrush, X(tabLeft + shadow), Y(tabTop + shadow), tabWidth * scale,
                              tabHeight * scale);
    CConnIn* in = GetInput(0);
    CConnOut* out = GetOutput(0);
    if (in)
        in->DrawShadow(graphics, scale, gx, gy);
    if (out)
        out->DrawShadow(graphics, scale, gx, gy);

    gdip::SolidBrush bodyBrush{gdip::Color(kBodyColour)};
    graphics->FillRectangle(&bodyBrush, X(bodyLeft), Y(bodyTop), bodyWidth * scale, bodyHeight * scale);
    if (m_propertiesFlag)
        graphics->FillEllipse(&bodyBrush, X(tabLeft), Y(tabTop), tabWidth * scale, tabHeight * scale);
    if (in)
        in->Draw(graphics, scale, gx, gy);
    if (out)
        out->Draw(graphics, scale, gx, gy);

    bool underRef = false;
    CNamedString* item = CurrentRefItem(&underRef);
    CSynth* engine = GetTopLevel();
    const bool refCurrent = engine && dynamic_cast<CInstRef*>(engine->m_pEnteredRef);
    // Grey: a plain component while a Ref is current (its value is shared by every Ref), or a
    // Var form whose Ref has no item at its index (nothing to edit).
    const bool grey = (refCurrent && !m_varFlag) || (underRef && !item);
    gdip::SolidBrush fieldBrush{gdip::Color(grey ? kSharedFieldColour : kFieldColour)};
    graphics->FillRectangle(&fieldBrush, X(float(area->x)), Y(float(area->y)), m_editWidth * scale,
                            float(area->height) * scale);

    // Saved and put back after the text, because the caller's graphics object is used for further
    // drawing.
    const gdip::TextRenderingHint hint = graphics->GetTextRenderingHint();
    graphics->SetTextRenderingHint(gdip::TextRenderingHintAntiAliasGridFit);
    const gdip::RectF layout(X(float(area->x)), Y(float(area->y) + 0.125f), m_editWidth * scale,
                             (float(area->height) - 0.125f) * scale);
    GdipDrawText(graphics, GetShownText(), "Arial", (float(area->height) - 0.5f) * scale, kTextColour,
                 gdip::StringAlignmentNear, gdip::StringAlignmentCenter, &layout, gdip::FontStyleRegular, false);
    graphics->SetTextRenderingHint(hint);

    if (m_propertiesFlag) {
        // The letter P on the tab, at 0.45 of its width and 0.55 of its height.
        const float s = tabLeft + 1.26f, t = tabTop + 1.375f;
        gdip::GraphicsPath letter;
        // One continuous stroke: up the stem, right along the top, round the bowl and back to the
        // stem. The arc's box starts at 0.21 and is 0.21 wide, so its centre lies at 0.315, where
        // both horizontal lines meet it.
        letter.AddLine(X(s), Y(t + 0.75f), X(s), Y(t));
        letter.AddLine(X(s), Y(t), X(s + 0.315f), Y(t));
        letter.AddArc(X(s + 0.21f), Y(t), 0.21f * scale, 0.375f * scale, -90.0f, 180.0f);
        letter.AddLine(X(s + 0.315f), Y(t + 0.375f), X(s), Y(t + 0.375f));
        gdip::Pen pen(gdip::Color(kTabLetterColour), 0.18f * scale);
        graphics->DrawPath(&pen, &letter);
    }
}
