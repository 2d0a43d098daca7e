// "Slider" and "ADSR Ctrl" in the schematic: made by the factory with their names, outputs and
// rectangles; dragged through mouse messages as the schematic window sends them (the Slider
// stopping at 0 and 1 with its line following, the ADSR handles moving the points behind them
// and held by their limits, the Slider still while its panel is in edit mode); records against
// Python struct fixtures, damaged sizes and parameters kept in range; the ADSR graph on a front
// panel.
#include <gtest/gtest.h>

#include <cmath>
#include <iterator>
#include <string>

#include "components/graphics/controls/PanelControls.h"
#include "gui_base/MouseMsg.h"
#include "model/factory/TypeIds.h"
#include "model/links/ConnOut.h"
#include "model/module/InstModule.h"
#include "platform/graphics/Graphics.h"
#include "platform/graphics/Image.h"
#include "tests/engine/CodeBuildTestSupport.h"
#include "tests/support/TestSupport.h"

using modeltest::FromHexLines;
using modeltest::Load;
using modeltest::PythonArchive;
using modeltest::Store;

namespace {

const float kControlZoom = 10.0f;

DWORD ControlPixel(gdip::Bitmap& image, int x, int y)
{
    gdip::Color c;
    image.GetPixel(x, y, &c);
    return c.GetValue();
}
// A pixel of the yellow line (0xC8FFFF40 over black, a handle or white): red and green at 200
// or more, blue at most 106.
bool IsLine(DWORD c)
{
    return ((c >> 16) & 0xFF) > 190 && ((c >> 8) & 0xFF) > 190 && (c & 0xFF) < 120;
}

class PanelControlsTest : public codebuildtest::CodeBuildFixture {
protected:
    PanelControlsTest()
    {
        Root()->SetZoom(kControlZoom);
        // The window's messages carry schematic pixels, its scroll origin included.
        Root()->SetScrollOrigin(50.0f, 30.0f);
    }
    template <class C>
    C* Make(int typeId, BYTE x, BYTE y)
    {
        auto* c = dynamic_cast<C*>(Root()->CreateInst(&engine, Root(), typeId, x, y));
        EXPECT_NE(c, nullptr);
        if (c)
            Root()->GetSchematic()->AddComponent(c);
        return c;
    }
    // One message as the schematic window sends it: pixel point of the schematic at the zoom.
    void Send(CInstCustom* c, int kind, int px, int py)
    {
        int pixel[2] = {px, py};
        CMouseMsg msg(nullptr, pixel, kControlZoom, kind);
        c->OnMouse(&msg);
    }
    // Press at one point, move to another, release there.
    void Drag(CInstCustom* c, int fromX, int fromY, int toX, int toY)
    {
        Send(c, kMouseLeftDown, fromX, fromY);
        EXPECT_EQ(engine.m_pMouseCapture, c) << "the press did not take the mouse";
        Send(c, kMouseCapturedMove, toX, toY);
        Send(c, kMouseCaptureReleased, toX, toY);
        EXPECT_EQ(engine.m_pMouseCapture, nullptr);
    }
};

}  // namespace

TEST_F(PanelControlsTest, TheFactoryMakesBothWithTheirNamesOutputsAndRectangles)
{
    auto* slider = Make<CInstSlider>(TypeId::Slider, 3, 4);
    auto* adsr = Make<CInstADSRCtrl>(TypeId::ADSRCtrl, 3, 4);
    ASSERT_TRUE(slider && adsr);
    EXPECT_EQ(std::string(slider->GetName()), "Slider");
    EXPECT_EQ(std::string(adsr->GetName()), "ADSR Ctrl");
    EXPECT_EQ(std::string(slider->GetDescription()), "");
    EXPECT_EQ(std::string(adsr->GetDescription()), "");
    EXPECT_TRUE(slider->IsResizable());
    ASSERT_NE(slider->GetCodeUnit(), nullptr);
    ASSERT_NE(adsr->GetCodeUnit(), nullptr);
    EXPECT_EQ(adsr->GetInputCount(), 1);
    struct Case {
        CInstHandleEditor* c;
        int outputX, outputY;
        float scale;
        int rect[4];
    };
    // x = trunc((3 - 1) s), y = trunc(4 s), (width + 4) s by (height + 2) s, each truncated.
    const Case cases[] = {
        {slider, 20, 2, 10.0f, {20, 40, 220, 40}}, {slider, 20, 2, 7.3f, {14, 29, 160, 29}},
        {adsr, 14, 3, 10.0f, {20, 40, 160, 90}},   {adsr, 14, 3, 7.3f, {14, 29, 116, 65}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(std::string(k.c->GetName()) + " at " + std::to_string(k.scale));
        ASSERT_EQ(k.c->GetOutputCount(), 1);
        EXPECT_EQ(k.c->GetOutput(0)->GetOffsetX(), k.outputX);
        EXPECT_EQ(k.c->GetOutput(0)->GetOffsetY(), k.outputY);
        EXPECT_EQ(k.c->GetOutput(0)->GetIndex(), 0);
        int r[4] = {-1, -1, -1, -1};
        k.c->GetRect(r[0], r[1], r[2], r[3], k.scale);
        EXPECT_EQ(std::vector<int>(r, r + 4), std::vector<int>(k.rect, k.rect + 4));
    }
    // A resize: the Slider keeps its height; the outputs move to trunc(width + 2).
    slider->SetEditWidth(30.5f, 9.0f);
    EXPECT_EQ(slider->GetEditorWidth(), 26.5f);
    EXPECT_EQ(slider->GetEditorHeight(), 2.0f);
    EXPECT_EQ(slider->GetOutput(0)->GetOffsetX(), 28);
    adsr->SetEditWidth(20.0f, 12.0f);
    EXPECT_EQ(adsr->GetEditorWidth(), 16.0f);
    EXPECT_EQ(adsr->GetEditorHeight(), 10.0f);
    EXPECT_EQ(adsr->GetOutput(0)->GetOffsetX(), 18);
    // Sizes below one square or not numbers become one square; the bitmap stays bounded.
    adsr->SetEditWidth(2.0f, NAN);
    EXPECT_EQ(adsr->GetEditorWidth(), 1.0f);
    EXPECT_EQ(adsr->GetEditorHeight(), 1.0f);
    adsr->SetEditWidth(1e30f, 1e30f);
    EXPECT_EQ(adsr->GetEditorWidth(), 250.0f);
}

// The Slider's handle: 1.5 squares wide at the value (0.5 of 18: x 8.25 to 9.75 from the
// editor, which starts one square inside the body), the editor's full height.
TEST_F(PanelControlsTest, TheSliderHitsItsHandleAndStopsAtBothEnds)
{
    auto* slider = Make<CInstSlider>(TypeId::Slider, 3, 4);
    ASSERT_NE(slider, nullptr);
    struct Hit {
        float x, y;
        bool hit;
    };
    for (const Hit& h : {Hit{9.25f, 1.0f, true}, Hit{10.75f, 3.0f, true}, Hit{10.0f, 2.0f, true},
                         Hit{9.24f, 2.0f, false}, Hit{10.76f, 2.0f, false}, Hit{10.0f, 3.01f, false},
                         Hit{10.0f, 0.99f, false}})
        EXPECT_EQ(slider->HitEditArea(h.x, h.y), h.hit) << h.x << "," << h.y;

    // Editor at pixels x 40 to 220, y 50 to 70; the handle's centre at (130, 60).
    struct Step {
        int toX;
        float value;
    };
    int handleX = 130;
    for (const Step& s : {Step{400, 1.0f}, Step{-20, 0.0f}, Step{85, 0.25f}, Step{229, 1.0f}, Step{139, 0.55f}}) {
        SCOPED_TRACE(s.toX);
        Drag(slider, handleX, 60, s.toX, 90);
        EXPECT_NEAR(slider->GetValue(), s.value, 1e-6);
        EXPECT_EQ(slider->GetDraggedHandle(), nullptr);
        handleX = 40 + int(std::lround(slider->GetValue() * 180.0f));
        if (handleX >= 220)
            handleX = 219;  // the handle's right half lies past the editor
    }

    // The line follows the handle: drawn at 0.25 (x 85), none at 0.5 (x 130).
    Drag(slider, handleX, 60, 85, 60);
    gdip::Bitmap image(300, 120);
    gdip::Graphics g(&image);
    g.Clear(gdip::Color(0xFFFFFFFF));
    slider->Draw(&g, kControlZoom, nullptr, nullptr);
    EXPECT_TRUE(IsLine(ControlPixel(image, 85, 55)));
    EXPECT_TRUE(IsLine(ControlPixel(image, 85, 66)));
    EXPECT_EQ(ControlPixel(image, 130, 55), 0xFF000000u);
    EXPECT_EQ(ControlPixel(image, 32, 42), 0xFF000000u);   // the body, one square round the editor
    EXPECT_EQ(ControlPixel(image, 10, 10), 0xFFFFFFFFu);

    // A press off the handle, a press while another component holds the mouse, and a press
    // while the module's front panel is in edit mode take nothing.
    Send(slider, kMouseLeftDown, 150, 60);
    EXPECT_EQ(engine.m_pMouseCapture, nullptr);
    CInstCustom* other = AddCode("movaps xmm0,in0;movaps out0,xmm0;");
    engine.m_pMouseCapture = other;
    Send(slider, kMouseLeftDown, 85, 60);
    EXPECT_EQ(slider->GetDraggedHandle(), nullptr);
    engine.m_pMouseCapture = nullptr;
    Root()->SetPanelEdit(1);
    Send(slider, kMouseLeftDown, 85, 60);
    EXPECT_EQ(engine.m_pMouseCapture, nullptr);
    Root()->SetPanelEdit(0);
    // EndDrag lets go as a capture release does.
    Send(slider, kMouseLeftDown, 85, 60);
    EXPECT_EQ(engine.m_pMouseCapture, slider);
    slider->EndDrag(0, 0, 0);
    EXPECT_EQ(engine.m_pMouseCapture, nullptr);
    EXPECT_EQ(slider->GetDraggedHandle(), nullptr);
}

// ADSR Ctrl at (2, 3): its editor at pixels x 30 to 150 (12 squares), y 40 to 110 (7).
TEST_F(PanelControlsTest, TheADSRHandlesMoveThePointsBehindThemWithinTheirLimits)
{
    auto* adsr = Make<CInstADSRCtrl>(TypeId::ADSRCtrl, 2, 3);
    ASSERT_NE(adsr, nullptr);
    auto px = [](float fraction) { return 30 + int(std::lround(fraction * 120.0f)); };
    auto py = [](float fraction) { return 40 + int(std::lround(fraction * 70.0f)); };
    const float tol = 1e-5f;

    // Attack to 0.2 of the width (A 0.8): decay, sustain end and release move by 0.075.
    const float decay0 = adsr->GetDecayX(), end0 = adsr->GetSustainEndX(), release0 = adsr->GetReleaseX();
    Drag(adsr, px(0.125f), py(0.1f), px(0.2f), py(0.9f));
    EXPECT_NEAR(adsr->GetAttack(), 0.8f, tol);
    EXPECT_NEAR(adsr->GetAttackX(), 0.2f, tol);
    EXPECT_NEAR(adsr->GetDecayX() - decay0, 0.075f, tol);
    EXPECT_NEAR(adsr->GetSustainEndX() - end0, 0.075f, tol);
    EXPECT_NEAR(adsr->GetReleaseX() - release0, 0.075f, tol);
    EXPECT_NEAR(adsr->GetDecay(), 0.5f, tol);
    // Attack beyond a quarter width stops there (A 1).
    Drag(adsr, px(0.2f), py(0.1f), px(0.9f), py(0.1f));
    EXPECT_NEAR(adsr->GetAttack(), 1.0f, tol);
    Drag(adsr, px(0.25f), py(0.1f), px(0.2f), py(0.1f));

    // The decay handle: not left of the attack point, at most a quarter width right of it; its
    // height is the sustain level from the top.
    struct Step {
        float toX, toY;
        float decay, sustain;
    };
    for (const Step& s : {Step{0.0f, -1.0f, 0.0f, 1.0f}, Step{2.0f, 2.0f, 1.0f, 0.0f}, Step{0.3f, 0.2f, 0.4f, 0.8f},
                          Step{0.45f, 0.5f, 1.0f, 0.5f}}) {
        SCOPED_TRACE(testing::Message() << s.toX << "," << s.toY);
        Drag(adsr, px(adsr->GetDecayX()), py(adsr->GetHandleY()), px(s.toX), py(s.toY));
        EXPECT_NEAR(adsr->GetDecay(), s.decay, tol);
        EXPECT_NEAR(adsr->GetSustain(), s.sustain, tol);
        EXPECT_GE(adsr->GetDecayX(), adsr->GetAttackX());
        EXPECT_LE(adsr->GetDecayX(), adsr->GetAttackX() + 0.25f + tol);
        EXPECT_NEAR(adsr->GetSustainEndX(), (adsr->GetAttack() + adsr->GetDecay() + 1.0f) / 4.0f, tol);
        EXPECT_NEAR(adsr->GetReleaseX(), adsr->GetSustainEndX() + adsr->GetRelease() / 4.0f, tol);
    }
    // The release handle: from the end of the sustain segment over a quarter width.
    for (const auto& [toX, release] : {std::pair{0.0f, 0.0f}, std::pair{5.0f, 1.0f}}) {
        Drag(adsr, px(adsr->GetReleaseX()) - 1, py(0.9f), px(toX), py(0.5f));
        EXPECT_NEAR(adsr->GetRelease(), release, tol);
    }
    // A press between the handles takes nothing.
    Send(adsr, kMouseLeftDown, px(0.05f), py(0.5f));
    EXPECT_EQ(engine.m_pMouseCapture, nullptr);
    EXPECT_EQ(adsr->R2L_GetFloat(1, 0), 0.0f);
}

TEST_F(PanelControlsTest, RecordsMatchTheEncoderAndALoadPlacesTheHandles)
{
    if (!zvtest::HavePythonModule("struct"))
        GTEST_SKIP() << "no Python";
    const char* encoder = R"(
print(struct.pack('<fff', 18.0, 2.0, 0.75).hex())
print(struct.pack('<fff', 30.5, 3.0, 0.0).hex())
print(struct.pack('<fff', float('nan'), 1e30, 7.0).hex())
print(struct.pack('<ffffff', 12.0, 7.0, 0.2, 0.3, 0.4, 0.6).hex())
print(struct.pack('<ffffff', 20.0, 9.0, 1.0, 0.0, 1.0, 0.0).hex())
print(struct.pack('<ffffff', 0.5, float('nan'), -1.0, 0.3, float('nan'), 5.0).hex())
)";
    const auto records = FromHexLines(zvtest::RunPython(std::string(PythonArchive()) + encoder), true);
    ASSERT_EQ(records.size(), 6u);
    struct SliderCase {
        float width, height, value;
        int outputX;
        bool savesBack;
    };
    const SliderCase sliders[] = {{18.0f, 2.0f, 0.75f, 20, true}, {30.5f, 3.0f, 0.0f, 32, true},
                                  {1.0f, 250.0f, 1.0f, 3, false}};
    for (size_t k = 0; k < std::size(sliders); ++k) {
        SCOPED_TRACE(k);
        auto* s = Make<CInstSlider>(TypeId::Slider, 1, 1);
        Drag(s, 20 + 90, 20 + 10, 20 + 30, 0);
        EXPECT_EQ(Load(records[k], [&](CArchive& ar) { s->LoadBinData(ar, 80); }), 0);
        EXPECT_EQ(s->GetEditorWidth(), sliders[k].width);
        EXPECT_EQ(s->GetEditorHeight(), sliders[k].height);
        EXPECT_EQ(s->GetValue(), sliders[k].value);
        EXPECT_EQ(s->GetOutput(0)->GetOffsetX(), sliders[k].outputX);
        if (sliders[k].savesBack) {
            EXPECT_EQ(zvtest::Hex(Store([&](CArchive& ar) { s->SaveBinData(ar); })), zvtest::Hex(records[k]));
        }
    }
    struct ADSRCase {
        float width, height, a, d, s, r;
        int outputX;
        bool savesBack;
    };
    const ADSRCase envelopes[] = {{12.0f, 7.0f, 0.2f, 0.3f, 0.4f, 0.6f, 14, true},
                                  {20.0f, 9.0f, 1.0f, 0.0f, 1.0f, 0.0f, 22, true},
                                  {1.0f, 1.0f, 0.0f, 0.3f, 0.0f, 1.0f, 3, false}};
    for (size_t k = 0; k < std::size(envelopes); ++k) {
        SCOPED_TRACE(k);
        const ADSRCase& c = envelopes[k];
        auto* a = Make<CInstADSRCtrl>(TypeId::ADSRCtrl, 2, 3);
        // Handles moved first: the load places them from the record whatever they were.
        Drag(a, 30 + 15, 45, 30 + 30, 45);
        Drag(a, 30 + 45, 40 + 35, 30 + 40, 40 + 60);
        EXPECT_EQ(Load(records[3 + k], [&](CArchive& ar) { a->LoadBinData(ar, 80); }), 0);
        EXPECT_EQ(a->GetEditorWidth(), c.width);
        EXPECT_EQ(a->GetEditorHeight(), c.height);
        EXPECT_EQ(a->GetAttack(), c.a);
        EXPECT_EQ(a->GetDecay(), c.d);
        EXPECT_EQ(a->GetSustain(), c.s);
        EXPECT_EQ(a->GetRelease(), c.r);
        EXPECT_EQ(a->GetOutput(0)->GetOffsetX(), c.outputX);
        EXPECT_FLOAT_EQ(a->GetAttackX(), c.a / 4.0f);
        EXPECT_FLOAT_EQ(a->GetDecayX(), (c.a + c.d) / 4.0f);
        EXPECT_FLOAT_EQ(a->GetSustainEndX(), (c.a + c.d + 1.0f) / 4.0f);
        EXPECT_FLOAT_EQ(a->GetReleaseX(), (c.a + c.d + 1.0f + c.r) / 4.0f);
        EXPECT_FLOAT_EQ(a->GetHandleY(), 1.0f - c.s);
        // The handles are hit where the record puts them (the decay handle is first).
        const float w = a->GetEditorWidth(), h = a->GetEditorHeight();
        EXPECT_TRUE(a->HitEditArea(1.0f + a->GetDecayX() * w, 1.0f + a->GetHandleY() * h));
        if (c.savesBack) {
            EXPECT_EQ(zvtest::Hex(Store([&](CArchive& ar) { a->SaveBinData(ar); })), zvtest::Hex(records[3 + k]));
        }
    }
}

TEST_F(PanelControlsTest, TheADSRAnswersItsAttackAsAnIntAndDrawsItsGraphOnAPanel)
{
    auto* adsr = Make<CInstADSRCtrl>(TypeId::ADSRCtrl, 2, 3);
    ASSERT_NE(adsr, nullptr);
    // trunc((10000^A - 1) x 10.001f + 1).
    for (const auto& [a, want] : {std::pair{0.0f, 1}, std::pair{1.0f, 100001}, std::pair{0.5f, 991},
                                  std::pair{0.25f, 91}}) {
        adsr->SetParameters(a, 0.5f, 0.5f, 0.5f);
        EXPECT_EQ(adsr->R2L_GetInt(engine.NewCallId(), 0), want) << a;
    }
    // On a front panel at scale 10, at the graphics' origin: the sustain line at y 35 from
    // x 30 to 60 (A, D, S, R 0.5), nothing filled behind it.
    adsr->SetParameters(0.5f, 0.5f, 0.5f, 0.5f);
    gdip::Bitmap image(200, 100);
    gdip::Graphics g(&image);
    g.Clear(gdip::Color(0xFFFFFFFF));
    adsr->L2R_Draw(engine.NewCallId(), &g, 40.0f, 50.0f, kControlZoom, 0, nullptr, nullptr);
    EXPECT_TRUE(IsLine(ControlPixel(image, 52, 35)));
    EXPECT_TRUE(IsLine(ControlPixel(image, 15, 0) ) || IsLine(ControlPixel(image, 15, 1)));  // the attack peak
    EXPECT_EQ(ControlPixel(image, 110, 60), 0xFFFFFFFFu);
    // In the schematic the same graph lies one square inside the black body at (20, 30).
    gdip::Bitmap body(200, 140);
    gdip::Graphics b(&body);
    b.Clear(gdip::Color(0xFFFFFFFF));
    adsr->Draw(&b, kControlZoom, nullptr, nullptr);
    EXPECT_TRUE(IsLine(ControlPixel(body, 30 + 52, 40 + 35)));
    EXPECT_EQ(ControlPixel(body, 30 + 110, 40 + 60), 0xFF000000u);
    EXPECT_EQ(ControlPixel(body, 23, 100), 0xFF000000u);
}
