// The Slider and ADSR Ctrl: their editors and handles, mouse, drawing, records, code texts
// and the lane values they write during a code build.
#include "components/graphics/controls/PanelControls.h"

#include <algorithm>
#include <cmath>

#include "engine/EngineLock.h"
#include "engine/EnvelopeStageRef.h"
#include "engine/SoundProcess.h"
#include "engine/Synth.h"
#include "gui_base/GdipHelpers.h"
#include "gui_base/MouseMsg.h"
#include "model/links/ConnOut.h"
#include "model/module/InstModule.h"
#include "platform/Archive.h"
#include "platform/graphics/Graphics.h"
#include "platform/graphics/Image.h"
#include "platform/graphics/Pen.h"
#include "platform/window/Window.h"

namespace {

// ARGB with alpha in the top byte. DrawPanel also clears its bitmap with this opaque black, so the
// translucent frame, handles and lines blend over black and not over whatever the panel holds.
const gdip::ARGB kBodyColour = 0xFF000000;
const gdip::ARGB kFrameColour = 0x80FFFFFF;
const gdip::ARGB kLineColour = 0xC8FFFF40;
const gdip::ARGB kSliderHandleColour = 0x80FFFF00;

// OnLaneInit asks LaneCell for "value", so renaming the variable here means renaming it there too.
const char* const kSliderCode = "float value=1.0;movaps xmm0,value;movaps out0,xmm0;";

// One statement a line: the declarations, then the instructions.
const char* const kADSRCode =
    "float attack=0.0005;" "float decay=-0.0005;" "float sustain=0.5;" "float release=-0.0001;"
    "float relSamples=-500;" "float value=0.0;" "float valueOff=0.0;" "float stage=1.0;"
    "float stageAttack=0.5;" "float stageDecay=1.5;" "float stageSustain=2.5;" "float stageRelease=3.5;"
    "float stageFree=4.5;" "float one=1.0;" "float zero=0.0;" "float half=0.5;" "float bcalculated=0.0;"
    "movaps xmm0,value;" "mov eax,ecx;" "and eax,3;" "cmp eax,0;" "jnz end;" "movaps xmm1,stage;"
    "movaps xmm2,xmm1;" "movaps xmm3,xmm1;" "cmpps xmm2,stageAttack,5;" "cmpps xmm3,stageDecay,2;"
    "andps xmm3,xmm2;" "movaps xmm4,xmm3;" "andps xmm3,attack;" "addps xmm0,xmm3;" "movaps xmm2,xmm1;"
    "movaps xmm3,xmm1;" "cmpps xmm2,stageDecay,5;" "cmpps xmm3,stageSustain,2;" "andps xmm3,xmm2;"
    "movaps xmm5,xmm3;" "andps xmm3,decay;" "addps xmm0,xmm3;" "movaps xmm2,xmm1;" "movaps xmm3,xmm1;"
    "cmpps xmm2,stageSustain,5;" "cmpps xmm3,stageRelease,2;" "andps xmm3,xmm2;" "movaps xmm7,xmm3;"
    "andnps xmm7,xmm0;" "movaps xmm0,xmm7;" "andps xmm3,sustain;" "addps xmm0,xmm3;" "movaps xmm2,xmm1;"
    "movaps xmm3,xmm1;" "cmpps xmm2,stageRelease,5;" "cmpps xmm3,stageFree,2;" "andps xmm3,xmm2;"
    "movaps xmm6,xmm3;" "andps xmm2,release;" "addps xmm0,xmm2;" "movaps xmm2,xmm0;" "cmpps xmm2,one,5;"
    "andps xmm2,xmm4;" "andps xmm2,one;" "movaps xmm3,xmm0;" "cmpps xmm3,sustain,2;" "andps xmm3,xmm5;"
    "andps xmm3,one;" "movaps xmm4,xmm0;" "cmpps xmm4,zero,2;" "andps xmm4,xmm6;" "andps xmm4,one;"
    "movaps xmm1,stage;" "addps xmm1,xmm2;" "addps xmm1,xmm3;" "addps xmm1,xmm4;" "movaps stage,xmm1;"
    "movaps xmm2,xmm1;" "movaps xmm3,bcalculated;" "cmpps xmm3,half,2;" "andps xmm3,xmm6;" "movaps xmm4,value;"
    "movaps xmm5,relSamples;" "rcpps xmm5,xmm5;" "mulps xmm5,xmm4;" "andps xmm5,xmm3;" "movaps xmm4,release;"
    "movaps xmm6,xmm3;" "andnps xmm6,xmm4;" "addps xmm6,xmm5;" "movaps release,xmm6;" "movaps xmm5,xmm3;"
    "andps xmm5,one;" "movaps xmm4,bcalculated;" "movaps xmm6,xmm3;" "andnps xmm6,xmm4;" "addps xmm6,xmm5;"
    "movaps bcalculated,xmm6;" "movaps xmm2,xmm1;" "cmpps xmm2,stageFree,2;" "andps xmm0,xmm2;"
    "movaps value,xmm0;" "end:" "movaps out0,xmm0;";

}  // namespace

// ===== the shared editor =====

CInstHandleEditor::CInstHandleEditor(CSynth* engine, CInstCustom* parent, const CSymbol* symbol, BYTE x, BYTE y,
                                     float width, float height)
    : CInstDynBase2(engine, parent, symbol, x, y), m_editorWidth(width), m_editorHeight(height)
{
}

// This class owns the shapes that the derived constructors allocate and push into m_handles.
CInstHandleEditor::~CInstHandleEditor()
{
    // A component deleted during its drag must not stay the engine's capture owner.
    CSynth* engine = GetTopLevel();
    // Another component may hold the capture at this moment; only our own claim is cleared.
    if (engine && engine->m_pMouseCapture == this)
        engine->m_pMouseCapture = nullptr;
    for (CGuiShape* handle : m_handles)
        delete handle;
}

// The negated test also catches NaN, which fails each comparison: a NaN read from an archive
// becomes kMinEditorSize instead of passing through std::min.
float CInstHandleEditor::ClampSize(float size)
{
    if (!(size >= kMinEditorSize))
        return kMinEditorSize;
    return std::min(size, kMaxEditorSize);
}

// Same NaN handling as ClampSize: NaN and negatives give 0, anything above 1 gives 1. The lane
// formulas rely on parameters staying in 0..1.
float CInstHandleEditor::ClampUnit(float value)
{
    if (!(value >= 0.0f))
        return 0.0f;
    return std::min(value, 1.0f);
}

// Numbers the outputs in order and moves them to the right edge of the body, keeping their
// vertical offset. It depends on m_editorWidth, so it must run after each change of the width. The
// fraction is dropped: a width of 18 gives offset 20, and so does 18.7.
void CInstHandleEditor::PlaceOutputs()
{
    for (int k = 0; k < m_outputs.GetSize(); ++k) {
        CConnOut* out = m_outputs[k];
        out->SetIndex(BYTE(k));
        out->SetOffset(BYTE(int(m_editorWidth + 2.0f)), out->GetOffsetY());
    }
}

void CInstHandleEditor::RedrawIfShown()
{
    CSynth* engine = GetTopLevel();
    // The separate m_pParent test matters: with no parent and no current module the two null
    // pointers would compare equal and request a redraw.
    if (engine && m_pParent && m_pParent == engine->m_pCurrentModule)
        engine->RequestRedraw(this, false, 0, 0, 0, 0, false);
}

// ----- geometry -----

void CInstHandleEditor::GetRect(int& x, int& y, int& width, int& height, float scale)
{
    // The rectangle is one square wider than the body on the left and on the right, while its
    // height equals the body's. For a width of 18, m_x = 10 and scale 8, x is 72 and the width 22
    // * 8 = 176. SetEditWidth undoes the same margins.
    x = int((float(m_x) - 1.0f) * scale);
    y = int(float(m_y) * scale);
    width = int((m_editorWidth + 4.0f) * scale);
    height = int((m_editorHeight + 2.0f) * scale);
}

// Takes a point relative to the editor's top left corner. Where handles overlap, the first in
// m_handles wins, so the order in which a constructor pushes them decides which one is grabbed.
CGuiShape* CInstHandleEditor::HandleAt(float x, float y)
{
    for (CGuiShape* handle : m_handles) {
        if (handle->HitTest(x, y, m_editorWidth, m_editorHeight))
            return handle;
    }
    return nullptr;
}

bool CInstHandleEditor::HitEditArea(float x, float y)
{
    // The editor lies one square inside the body, hence the 1 taken off each coordinate. OnMouse
    // does the same after also subtracting the component's position.
    return HandleAt(x - 1.0f, y - 1.0f) != nullptr;
}

// ----- mouse -----

void CInstHandleEditor::OnHandleMoved(int) {}

// A drag runs through three messages: a left press on a handle takes the capture and sets
// m_pDragged, captured moves go to DragTo, and the release clears both. Moves and releases without
// a handle in m_pDragged do nothing.
void CInstHandleEditor::OnMouse(CMouseMsg* msg)
{
    if (!msg || IgnoresMouse())
        return;
    // Kept for DragTo, which falls back on it when the parent is not a CInstModule.
    if (msg->m_zoom > 0.0f)
        m_mouseZoom = msg->m_zoom;
    CSynth* engine = GetTopLevel();
    CInstCustom* owner = engine ? engine->m_pMouseCapture : nullptr;
    CGuiShape* hit = HandleAt(msg->m_x - float(m_x) - 1.0f, msg->m_y - float(m_y) - 1.0f);
    if (msg->m_kind == kMouseCaptureReleased && m_pDragged && owner) {
        gui::Window::ReleaseCapture();
        engine->m_pMouseCapture = nullptr;
        m_pDragged = nullptr;
    } else if (msg->m_kind == kMouseCapturedMove && m_pDragged && owner) {
        // The pixel point as the message carries it; made from the grid point without one.
        const int px = msg->m_pPixel ? msg->m_pPixel[0] : int(msg->m_x * msg->m_zoom);
        const int py = msg->m_pPixel ? msg->m_pPixel[1] : int(msg->m_y * msg->m_zoom);
        owner->DragTo(0, px, py, msg->m_pGraphics);
    } else if (msg->m_kind == kMouseLeftDown && hit && !m_pDragged && !owner && engine) {
        // Reached only when no component owns the capture, so a press cannot take over a drag
        // already running elsewhere. The window capture and the engine's owner pointer are set
        // together and must be cleared together.
        engine->CaptureMouse();
        engine->m_pMouseCapture = this;
        m_pDragged = hit;
    }
}

// Converts a window pixel to editor squares and moves the dragged handle there. With zoom 8, m_x =
// 10 and px = 120, the handle goes to 120 / 8 - 10 - 1 = 4 squares from the editor's left edge.
void CInstHandleEditor::DragTo(int, int px, int py, gdip::Graphics* graphics)
{
    auto* module = dynamic_cast<CInstModule*>(m_pParent);
    const float zoom = module ? module->GetZoom() : m_mouseZoom;
    float sx = 0.0f, sy = 0.0f;
    if (module)
        module->GetScrollOrigin(sx, sy);
    // Guards the divisions below; a zero, negative or NaN zoom leaves the handle where it was.
    if (!(zoom > 0.0f))
        return;
    if (m_pDragged) {
        m_pDragged->MoveTo(float(px) / zoom - float(m_x) - 1.0f, float(py) / zoom - float(m_y) - 1.0f, m_editorWidth,
                           m_editorHeight);
        // Must follow MoveTo: the ADSR override reads the moved handle positions back to work out
        // its parameters, and the drawing below uses those.
        OnHandleMoved(m_pDragged->GetKind());
    }
    // The message's graphics is the window's client area: the copy goes less the scroll
    // origin. The window's own messages carry none; it repaints the component instead.
    if (graphics)
        DrawPanel(sx, sy, graphics, zoom);
    RedrawIfShown();
}

void CInstHandleEditor::EndDrag(int, int, int)
{
    m_pDragged = nullptr;
    if (CSynth* engine = GetTopLevel())
        engine->m_pMouseCapture = nullptr;
    gui::Window::ReleaseCapture();
}

// ----- drawing -----

void CInstHandleEditor::DrawBody(gdip::Graphics* graphics, float x, float y, float scale)
{
    const gdip::ARGB colour = kBodyColour;
    GdipRoundRectFillColour(graphics, &colour, x, y, (m_editorWidth + 2.0f) * scale, (m_editorHeight + 2.0f) * scale,
                            scale);
}

void CInstHandleEditor::DrawFrame(gdip::Graphics* graphics, float s)
{
    gdip::Pen frame(gdip::Color(kFrameColour), 0.2f * s);
    // The outline is shrunk by one pen width so that its right and bottom strokes stay inside the
    // editor.
    GdipRoundRectOutline(graphics, &frame, 0.0f, 0.0f, s * m_editorWidth - 0.2f * s, s * m_editorHeight - 0.2f * s, s);
}

void CInstHandleEditor::DrawHandles(gdip::Graphics* graphics, float scale)
{
    for (CGuiShape* handle : m_handles)
        handle->Draw(graphics, scale, m_editorWidth, m_editorHeight);
}

// Takes graph coordinates from 0 to 1 with y pointing up, and flips y for the screen. In an editor
// 7 squares high at scale 10, y = 0.7 lands at (1 - 0.7) * 70 = 21 pixels from the top.
void CInstHandleEditor::DrawGraphLine(gdip::Graphics* graphics, const gdip::Pen* pen, float s, float x1, float y1,
                                      float x2, float y2)
{
    graphics->DrawLine(pen, x1 * m_editorWidth * s, (1.0f - y1) * m_editorHeight * s, x2 * m_editorWidth * s,
                       (1.0f - y2) * m_editorHeight * s);
}

// Renders the editor into an off-screen bitmap and copies it in one go. The offsets are subtracted
// from the component's own position, which lets callers pass a scroll origin or shift the picture
// to another point.
void CInstHandleEditor::DrawPanel(float offsetX, float offsetY, gdip::Graphics* graphics, float s)
{
    const int width = int(s * m_editorWidth);
    const int height = int(s * m_editorHeight);
    // At a very small scale the truncated size can reach 0, and a bitmap needs at least one pixel
    // each way.
    if (!graphics || width <= 0 || height <= 0)
        return;
    gdip::Bitmap bitmap(width, height, gdip::PixelFormat32bppARGB);
    {
        // The inner scope ends this Graphics before the bitmap is drawn, so its output is complete
        // by then. Lines come last and lie over the handles.
        gdip::Graphics editor(&bitmap);
        editor.SetSmoothingMode(gdip::SmoothingModeHighQuality);
        editor.SetTextRenderingHint(gdip::TextRenderingHintAntiAlias);
        editor.Clear(gdip::Color(kBodyColour));
        DrawFrame(&editor, s);
        DrawHandles(&editor, s);
        DrawLines(&editor, s);
    }
    graphics->SetSmoothingMode(gdip::SmoothingModeNone);
    // One square in from the body's corner, cut to whole pixels: with m_x = 10, scale 8.5 and no
    // offset, x is 85 + 8 = 93.
    graphics->DrawImage(&bitmap, float(int(float(m_x) * s + float(int(s)) - offsetX)),
                        float(int(float(m_y) * s + float(int(s)) - offsetY)));
    // The caller's smoothing mode is not saved; after this call it is high quality, whatever it
    // was before.
    graphics->SetSmoothingMode(gdip::SmoothingModeHighQuality);
}

// ===== Slider =====

CInstSlider::CInstSlider(CSynth* engine, CInstCustom* parent, const CSymbol* symbol, BYTE x, BYTE y)
    : CInstHandleEditor(engine, parent, symbol, x, y, 18.0f, 2.0f)
{
    // The shape is bound to m_value itself, so moving the handle changes the value with no
    // conversion. There is no y variable, as the slider has only one direction.
    auto* handle = new CGuiShape(1, m_value, 0.5f, 1.5f, 1.0f, &m_value, nullptr);
    handle->m_bRelativeWidth = 0;
    handle->SetRangeX(0.0f, 1.0f);
    handle->SetColour(kSliderHandleColour);
    m_handles.push_back(handle);
    PlaceOutputs();
    // The text has to be in place first, since CompileCode takes no argument.
    m_codeText = kSliderCode;
    CompileCode();
}

// Reads the fields in the order SaveBinData writes them and clamps each one, so a damaged archive
// cannot bring in an impossible size or value.
void CInstSlider::LoadBinData(CArchive& ar, int)
{
    float width = 0.0f, height = 0.0f, value = 0.0f;
    ar >> width >> height >> value;
    m_editorWidth = ClampSize(width);
    m_editorHeight = ClampSize(height);
    m_value = ClampUnit(value);
    PlaceOutputs();
}

void CInstSlider::SaveBinData(CArchive& ar)
{
    ar << m_editorWidth << m_editorHeight << m_value;
}

void CInstSlider::SetEditWidth(float width, float)
{
    // The given width includes the 4 squares that GetRect adds, so 22 gives an editor width of 18.
    // The height argument is ignored here.
    m_editorWidth = ClampSize(width - 4.0f);
    PlaceOutputs();
}

// While the parent module's panel edit is on, the slider leaves the mouse alone. A parent that is
// not a CInstModule never blocks it.
bool CInstSlider::IgnoresMouse()
{
    auto* module = dynamic_cast<CInstModule*>(m_pParent);
    return module && module->GetPanelEdit() != 0;
}

void CInstSlider::Draw(gdip::Graphics* graphics, float scale, CInstCustom*, gdip::RectF*)
{
    DrawBody(graphics, float(m_x) * scale, float(m_y) * scale, scale);
    DrawPanel(0.0f, 0.0f, graphics, scale);
    DrawConnectors(graphics, scale);
}

void CInstSlider::DrawSnapped(gdip::Graphics* graphics, int px, int py, float scale)
{
    // The pins below are placed by dividing by the scale.
    if (scale == 0.0f)
        return;
    DrawBody(graphics, float(px), float(py), scale);
    // The editor one square inside the body at the pixel point.
    DrawPanel(float(m_x) * scale - float(px), float(m_y) * scale - float(py), graphics, scale);
    DrawPins(graphics, scale, float(px) / scale, float(py) / scale);
}

void CInstSlider::DrawLines(gdip::Graphics* graphics, float s)
{
    gdip::Pen pen(gdip::Color(kLineColour), 0.3f * s);
    pen.SetStartCap(gdip::LineCapRound);
    pen.SetEndCap(gdip::LineCapRound);
    DrawGraphLine(graphics, &pen, s, m_value, 1.0f, m_value, 0.0f);
}

// Copies the current value into the lane's cell, replacing the 1.0 declared in the code text. The
// caller must hold the engine lock.
void CInstSlider::OnLaneInit(int, CSoundProcess* process, int lane, short)
{
    CHECK_ENGINE_LOCK_HELD();
    if (float* cell = LaneCell(process, lane, "value"))
        *cell = m_value;
}

// ===== ADSR Ctrl =====

CInstADSRCtrl::CInstADSRCtrl(CSynth* engine, CInstCustom* parent, const CSymbol* symbol, BYTE x, BYTE y)
    : CInstHandleEditor(engine, parent, symbol, x, y, 12.0f, 7.0f)
{
    // The kind numbers 1, 2 and 4 are the cases of OnHandleMoved. This handle sets two parameters:
    // its x gives the decay and its y the sustain level.
    auto* decay = new CGuiShape(2, m_decayX, m_handleY, 1.5f, 1.5f, &m_decayX, &m_handleY);
    decay->m_bRelativeWidth = 0;
    decay->m_bRelativeHeight = 0;
    // The left limit follows m_attackX, so the decay point cannot pass the attack point. Positions
    // are parameters divided by 4, which makes 0.25 the length of a full parameter of 1.
    decay->SetLiveMinX(&m_attackX, 0.25f);
    decay->SetRangeY(0.0f, 1.0f);
    auto* attack = new CGuiShape(1, m_attackX, 0.5f, 1.0f, 1.0f, &m_attackX, nullptr);
    attack->m_bRelativeWidth = 0;
    attack->SetRangeX(0.0f, 0.25f);
    auto* release = new CGuiShape(4, m_releaseX, 0.5f, 1.0f, 1.0f, &m_releaseX, nullptr);
    release->m_bRelativeWidth = 0;
    release->SetLiveMinX(&m_sustainEndX, 0.25f);
    // Decay goes first so that HandleAt finds it first when handles overlap.
    for (CGuiShape* handle : {decay, attack, release}) {
        handle->SetColour(0x80FFFFFF);
        m_handles.push_back(handle);
    }
    PlaceOutputs();
    // In this code stage 1 adds attack until value reaches 1, stage 2 adds decay until it falls to
    // sustain, stage 3 holds sustain, and stage 4 adds release until 0. Each limit reached adds 1
    // to stage, and past 4.5 the value is forced to 0. The work is done only when the low two bits
    // of ecx are 0; otherwise the last value is output again.
    m_codeText = kADSRCode;
    CompileCode();
}

// Derives the handle positions from the parameters; OnHandleMoved does the reverse. Attack 0.4,
// decay 0.2 and sustain 0.7 give x = 0.1 and 0.15 and y = 0.3, since handle y points down.
// m_sustainLength only spaces the picture: LaneValues does not use it and it is not saved.
void CInstADSRCtrl::PlaceFromParameters()
{
    m_attackX = m_attack / 4.0f;
    m_decayX = (m_attack + m_decay) / 4.0f;
    m_sustainEndX = (m_attack + m_decay + m_sustainLength) / 4.0f;
    m_releaseX = (m_attack + m_decay + m_sustainLength + m_release) / 4.0f;
    m_handleY = 1.0f - m_sustain;
}

void CInstADSRCtrl::SetParameters(float a, float d, float s, float r)
{
    m_attack = ClampUnit(a);
    m_decay = ClampUnit(d);
    m_sustain = ClampUnit(s);
    m_release = ClampUnit(r);
    PlaceFromParameters();
}

void CInstADSRCtrl::LoadBinData(CArchive& ar, int)
{
    float width = 0.0f, height = 0.0f, a = 0.0f, d = 0.0f, s = 0.0f, r = 0.0f;
    ar >> width >> height >> a >> d >> s >> r;
    m_editorWidth = ClampSize(width);
    m_editorHeight = ClampSize(height);
    SetParameters(a, d, s, r);
    PlaceOutputs();
}

void CInstADSRCtrl::SaveBinData(CArchive& ar)
{
    ar << m_editorWidth << m_editorHeight << m_attack << m_decay << m_sustain << m_release;
}

void CInstADSRCtrl::SetEditWidth(float width, float height)
{
    m_editorWidth = ClampSize(width - 4.0f);
    m_editorHeight = ClampSize(height - 2.0f);
    PlaceOutputs();
}

// Turns the moved handle's position back into its parameter, then shifts the handles to its right
// so that their own parameters keep their values.
void CInstADSRCtrl::OnHandleMoved(int kind)
{
    switch (kind) {
    case 1:
        m_attack = m_attackX * 4.0f;
        // Moving attack from 0.4 to 0.8 with decay 0.2 takes the decay handle from 0.15 to 0.25,
        // and decay stays 0.2.
        m_decayX = (m_attack + m_decay) / 4.0f;
        m_sustainEndX = (m_attack + m_decay + m_sustainLength) / 4.0f;
        m_releaseX = (m_attack + m_decay + m_sustainLength + m_release) / 4.0f;
        break;
    case 2:
        // A handle's parameter is its distance from the point where its stage starts: 0.25 with
        // attack at 0.1 gives a decay of 0.6.
        m_decay = (m_decayX - m_attackX) * 4.0f;
        m_sustainEndX = (m_attack + m_decay + m_sustainLength) / 4.0f;
        m_releaseX = (m_attack + m_decay + m_sustainLength + m_release) / 4.0f;
        m_sustain = 1.0f - m_handleY;
        break;
    case 4:
        // Release is the last stage, so no other handle has to follow.
        m_release = (m_releaseX - m_sustainEndX) * 4.0f;
        break;
    default:
        break;
    }
}

void CInstADSRCtrl::Draw(gdip::Graphics* graphics, float scale, CInstCustom* positionSource, gdip::RectF* clip)
{
    DrawBody(graphics, float(m_x) * scale, float(m_y) * scale, scale);
    // Comes after the body, which would otherwise cover it.
    CInstCustom::Draw(graphics, scale, positionSource, clip);
    DrawPanel(0.0f, 0.0f, graphics, scale);
}

void CInstADSRCtrl::DrawSnapped(gdip::Graphics* graphics, int px, int py, float scale)
{
    if (scale == 0.0f)
        return;
    DrawBody(graphics, float(px), float(py), scale);
    CInstCustom::DrawSnapped(graphics, px, py, scale);
    // The offset cancels the m_x * scale that DrawPanel adds. With m_x = 10, scale 8 and px = 83
    // it is -3, and the editor lands at 80 + 8 + 3 = 91, one square inside the body.
    DrawPanel(float(m_x) * scale - float(px), float(m_y) * scale - float(py), graphics, scale);
}

void CInstADSRCtrl::DrawBodyAt(float x, float y, gdip::Graphics* graphics, float scale)
{
    DrawBody(graphics, x, y, scale);
    CInstCustom::Draw(graphics, scale, nullptr, nullptr);
    DrawPanel(x, y, graphics, scale);
}

void CInstADSRCtrl::DrawLines(gdip::Graphics* graphics, float s)
{
    gdip::Pen pen(gdip::Color(kLineColour), 0.3f * s);
    pen.SetStartCap(gdip::LineCapRound);
    pen.SetEndCap(gdip::LineCapRound);
    const float a = m_attack, d = m_decay, sus = m_sustain, r = m_release, l = m_sustainLength;
    // The corner points use the same sums as PlaceFromParameters, which keeps the curve joined to
    // the handles.
    DrawGraphLine(graphics, &pen, s, 0.0f, 0.0f, a / 4.0f, 1.0f);
    DrawGraphLine(graphics, &pen, s, a / 4.0f, 1.0f, (a + d) / 4.0f, sus);
    DrawGraphLine(graphics, &pen, s, (a + d) / 4.0f, sus, (a + d + l) / 4.0f, sus);
    DrawGraphLine(graphics, &pen, s, (a + d + l) / 4.0f, sus, (a + d + l + r) / 4.0f, 0.0f);
}

void CInstADSRCtrl::L2R_Draw(int callId, gdip::Graphics* graphics, float offsetX, float offsetY, float scale, short,
                             CInstCustom*, gdip::RectF* clip)
{
    if (!graphics)
        return;
    DrawFrame(graphics, scale);
    DrawHandles(graphics, scale);
    // Whatever is linked to output 0 draws between the handles and the lines, so the curve stays
    // on top.
    if (CConnOut* out = GetOutput(0))
        out->L2R_Draw(callId, graphics, offsetX, offsetY, scale, nullptr, clip);
    DrawLines(graphics, scale);
}

float CInstADSRCtrl::R2L_GetFloat(int, short)
{
    return 0.0f;
}

int CInstADSRCtrl::R2L_GetInt(int, short)
{
    const long double factor = 10.001f;
    return int(std::trunc((std::pow(10000.0L, (long double)m_attack) - 1.0L) * factor + 1.0L));
}

// ----- lane values -----

long long CInstADSRCtrl::Steps(float p)
{
    const long double factor = 4.00004f;
    return (long long)std::trunc((std::pow(100000.0L, (long double)p) - 1.0L) * factor + 1.0L);
}

// Converts the parameters to the amounts the code adds per update. The factor 4 matches the code's
// test of the low two bits of ecx, which skips three counts out of four.
CInstADSRCtrl::SLaneValues CInstADSRCtrl::LaneValues(float a, float d, float s, float r)
{
    const long long stepsA = Steps(a), stepsD = Steps(d), stepsR = Steps(r);
    SLaneValues v;
    v.sustain = s;
    // At least 4 steps, so the increment never exceeds 1: attack 0 reaches full level in a single
    // update instead of jumping to 4.
    v.attack = float(4.0L / (long double)std::max(4LL, stepsA));
    // Negative, as the level falls from 1 to s: with s = 0.5 and d = 0.5 it is -0.5 / 1261 * 4,
    // about -0.0016.
    v.decay = float(-(1.0L - s) / (long double)stepsD * 4.0L);
    v.release = float(-((long double)s / (long double)stepsR) * 4.0L);
    // In its first release update the code replaces release with value times the reciprocal of
    // relSamples, so the fall starts from the level actually reached. The minus sign makes that
    // slope negative, and the minimum of 1 keeps the divisor from being 0 when r is 0. For r = 0.5
    // it is -(1261 / 4) = -315.
    v.relSamples = float(-std::max(1LL, stepsR / 4));
    return v;
}

void CInstADSRCtrl::OnLaneInit(int, CSoundProcess* process, int lane, short)
{
    CHECK_ENGINE_LOCK_HELD();
    if (!m_pCodeUnit)
        return;
    const SLaneValues v = LaneValues(m_attack, m_decay, m_sustain, m_release);
    const std::pair<const char*, float> values[] = {{"sustain", v.sustain},
                                                    {"attack", v.attack},
                                                    {"decay", v.decay},
                                                    {"release", v.release},
                                                    {"relSamples", v.relSamples}};
    // The names must match the declarations in kADSRCode; a name without a cell is skipped.
    for (const auto& value : values) {
        if (float* cell = LaneCell(process, lane, value.first))
            *cell = value.second;
    }
    // The code has no step of its own out of the sustain stage, so stage has to be changed from
    // outside. That is why the process is given this cell's address, while its value is left alone
    // here.
    float* stage = LaneCell(process, lane, "stage");
    if (!stage)
        return;
    // Every code build initialises the lane again: one item per cell is enough, and the list
    // must not grow with each rebuild.
    for (const CEnvelopeStageRef* item : process->m_laneItems[lane]) {
        if (item->m_pStage == stage)
            return;
    }
    process->AddLaneItem(stage, lane);
}
