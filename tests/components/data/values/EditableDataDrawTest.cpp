// The body of the editable data components drawn off-screen at scales 4 and 8 and probed at
// pixels worked out from the geometry: body, shadow, edit field (white, grey for a plain
// component while a Ref is current or a Var form whose Ref has no item), the P tab, and the
// Int and Float drag handle with its gradient, shaft and arrow heads (above scale 5 only).
#include <gtest/gtest.h>

#include <cstdlib>

#include "components/data/values/InstRef.h"
#include "model/factory/TypeIds.h"
#include "platform/graphics/Image.h"
#include "tests/components/data/EditableDataTestSupport.h"
#include "tests/platform/graphics/Canvas.h"

using namespace datatest;
using gdip::ARGB;
using zvtest::Canvas;

namespace {

const ARGB kBody = 0xFF006000;
const ARGB kWhite = 0xFFFFFFFF;
const ARGB kShadowOverWhite = 0xFFC0C0C0;
const ARGB kGrey = 0xFF808080;

int Red(ARGB c) { return int((c >> 16) & 0xFF); }

// ZV_DRAW_DUMP=folder keeps each canvas as a PNG for a person to look at.
void Dump(Canvas& canvas, const std::string& name)
{
    const char* folder = std::getenv("ZV_DRAW_DUMP");
    if (!folder)
        return;
    gdip::CLSID png;
    if (gdip::FindImageEncoder("image/png", &png) >= 0)
        canvas.bitmap.Save((std::string(folder) + "/" + name + ".png").c_str(), &png);
}

}  // namespace

class EditableDataDrawTest : public DataFixture {
protected:
    // The component drawn at scale s on a fresh canvas.
    Canvas& Render(CInstEditBase* e, float s, const std::string& name)
    {
        canvas = std::make_unique<Canvas>(int(17 * s), int(9 * s));
        e->Draw(&canvas->g, s, nullptr, nullptr);
        Dump(*canvas, name);
        return *canvas;
    }
    std::unique_ptr<Canvas> canvas;
};

// Body, shadow and field at both scales for a component at (2, 3): body x 2..14, y 2.6..5.4
// squares; field x 3..13, y 3..5; shadow 0.4 right and down.
TEST_F(EditableDataDrawTest, BodyShadowAndField)
{
    for (float s : {4.0f, 8.0f}) {
        for (int typeId : {TypeId::Float, TypeId::String}) {
            SCOPED_TRACE(testing::Message() << "scale " << s << " type " << typeId);
            CInstEditBase* e = Make(typeId, 2, 3);
            Canvas& c = Render(e, s, "body" + std::to_string(typeId) + "_" + std::to_string(int(s)));
            auto at = [&](float gx, float gy) { return c.At(int(gx * s), int(gy * s)); };
            EXPECT_TRUE(zvtest::ColourNear(at(7.0f, 5.2f), kBody, 2));          // below the field
            EXPECT_TRUE(zvtest::ColourNear(at(7.0f, 5.65f), kShadowOverWhite, 3));  // shadow below
            EXPECT_TRUE(zvtest::ColourNear(at(14.2f, 5.6f), kShadowOverWhite, 3));  // shadow right
            EXPECT_TRUE(zvtest::ColourNear(at(6.0f, 4.0f), kWhite, 2));          // the field
            EXPECT_TRUE(zvtest::ColourNear(at(12.5f, 3.2f), kWhite, 2) == (typeId == TypeId::String));  // handle
            EXPECT_TRUE(zvtest::ColourNear(at(1.5f, 5.2f), kWhite, 2));         // outside
        }
    }
}

// The drag handle: lighter at the top than at the bottom, the shaft dark down the middle;
// arrow heads only above scale 5, in the dragging colour while dragging.
TEST_F(EditableDataDrawTest, DragHandleAndArrows)
{
    for (float s : {4.0f, 8.0f}) {
        SCOPED_TRACE(s);
        CInstInt* e = Make<CInstInt>(TypeId::Int, 2, 3);
        Canvas& c = Render(e, s, "handle_" + std::to_string(int(s)));
        // Handle x 12..13, y 3..5 squares.
        const int top = int(3 * s), bottom = int(5 * s), left = int(12 * s);
        const int cx = int(12.5f * s);
        EXPECT_GT(Red(c.At(left + 1, top + 2)), Red(c.At(left + 1, bottom - 2)) + 30);
        EXPECT_LT(Red(c.At(left + 1, bottom - 2)), 0xB0);
        const ARGB mid = std::min(c.At(cx - 1, int(4 * s)), c.At(cx, int(4 * s)));
        EXPECT_LT(Red(mid), 0x90) << std::hex << mid;
        // Beside the shaft near the ends: a head's wings at scale 8, the plain handle at 4.
        const int wing = cx + int(0.12f * s) + 1;
        const int nearTop = top + int(0.18f * 2 * s);
        if (s > 5.0f) {
            EXPECT_LT(Red(c.At(wing, nearTop)), 0x90) << std::hex << c.At(wing, nearTop);
        } else {
            EXPECT_GT(Red(c.At(wing, nearTop)), 0xB0) << std::hex << c.At(wing, nearTop);
        }
    }
    // While dragging the arrows take the type's colour.
    CInstFloat* f = Make<CInstFloat>(TypeId::Float, 2, 3);
    f->BeginDrag(0, 0);
    Canvas& c = Render(f, 8.0f, "dragging");
    const ARGB shaft = c.At(100, 32) == kWhite ? c.At(99, 32) : c.At(100, 32);
    EXPECT_GT(int(shaft & 0xFF), Red(shaft) + 40) << std::hex << shaft;  // blue 0xFF4080E6
}

// The P tab below the body's lower right when the Properties flag is set.
TEST_F(EditableDataDrawTest, PropertiesTab)
{
    for (float s : {4.0f, 8.0f}) {
        SCOPED_TRACE(s);
        CInstEditBase* e = Make(TypeId::Boolean, 2, 3);  // body x 2..10, tab x 7.2..10, y 4.15..6.65
        Canvas& plain = Render(e, s, "tab_off_" + std::to_string(int(s)));
        EXPECT_TRUE(zvtest::ColourNear(plain.At(int(9.3f * s), int(6.2f * s)), kWhite, 2));
        e->ToggleFlag();
        Canvas& c = Render(e, s, "tab_on_" + std::to_string(int(s)));
        EXPECT_TRUE(zvtest::ColourNear(c.At(int(9.3f * s), int(6.2f * s)), kBody, 2));
        EXPECT_TRUE(zvtest::ColourNear(c.At(int(9.0f * s), int(6.9f * s)), kShadowOverWhite, 3));
        // The letter's stem at x 8.46 from y 5.525 to 6.275.
        const int y = int(6.0f * s);
        const ARGB stem = Red(c.At(int(8.46f * s), y)) > Red(c.At(int(8.46f * s) + 1, y)) ? c.At(int(8.46f * s), y)
                                                                                           : c.At(int(8.46f * s) + 1, y);
        EXPECT_GT(Red(stem), 0x80) << std::hex << stem;
    }
}

// Under a current Ref: a plain component's field is grey, a Var form's white while the Ref
// has its item and grey with "NULL" when it has none.
TEST_F(EditableDataDrawTest, FieldsUnderARef)
{
    CInstRef* ref = dynamic_cast<CInstRef*>(module->CreateInst(&engine, module, TypeId::Ref, 40, 40));
    Schematic().AddComponent(ref);
    CInstEditBase* plain = Make(TypeId::Float, 2, 3);
    CInstEditBase* var = Make(TypeId::StringVar, 2, 3);
    engine.m_pEnteredRef = ref;
    engine.m_refBaseIndex = 0;
    const float s = 8.0f;
    EXPECT_TRUE(zvtest::ColourNear(Render(plain, s, "ref_plain").At(int(10 * s), int(4 * s)), kGrey, 2));
    EXPECT_TRUE(zvtest::ColourNear(Render(var, s, "ref_var").At(int(10 * s), int(4 * s)), kGrey, 2));
    EXPECT_EQ(var->GetShownText(), "NULL");
    engine.m_pEnteredRef = nullptr;
    EXPECT_TRUE(zvtest::ColourNear(Render(var, s, "noref_var").At(int(10 * s), int(4 * s)), kWhite, 2));
}
