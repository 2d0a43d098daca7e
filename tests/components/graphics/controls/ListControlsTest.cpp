// "Drop List Control", "Popup List Control" and "Edit Control" without a display: the item
// lists, the selection and its triggers, the list window's placement, scrolling and hot item
// driven directly, the saved records, and the control text drawn into a bitmap.
#include <gtest/gtest.h>

#include "components/graphics/controls/InstEditControl.h"
#include "components/graphics/controls/ListControls.h"
#include "engine/Synth.h"
#include "platform/graphics/Image.h"
#include "tests/components/graphics/ViewChainTestSupport.h"
#include "tests/model/ModelTestSupport.h"

namespace graphicstest {
namespace {

class ListControlsTest : public ViewChainFixture {
protected:
    ListControlsTest() : stringSymbol(MakeSymbol(986, {}, {{CT_STRING, 4, 0}})) {}

    modeltest::CValueSource* TextInto(CInstCustom* target, int k, const char* text)
    {
        auto* source = Place<modeltest::CValueSource>(sub, stringSymbol.get());
        source->m_string = text;
        Wire(sub, source, 0, target, k);
        return source;
    }
    std::unique_ptr<CSymbol> stringSymbol;
};

TEST_F(ListControlsTest, DropListItemsAndSelectionFromCheck)
{
    auto* drop = MakeId<CInstDropListControl>(TypeId::DropListControl);
    auto* list = TextInto(drop, 3, "a, b\r\nc");
    auto* check = IntInto(drop, 5, 2);
    SinkAfter(drop, 0, "string");
    SinkAfter(drop, 1, "index");
    drop->Evaluate();
    ASSERT_EQ(drop->GetOutput(2)->R2L_GetInt(1), 3);
    EXPECT_EQ(drop->GetItems()[0], CString("a"));
    EXPECT_EQ(drop->GetItems()[1], CString("b"));
    EXPECT_EQ(drop->GetItems()[2], CString("c"));
    EXPECT_EQ(drop->GetOutput(1)->R2L_GetInt(1), 2);
    EXPECT_EQ(drop->GetOutput(0)->R2L_GetString(1, nullptr), CString("c"));

    // A list change sets the selection again from "check": out of range gives 0.
    check->m_int = 7;
    list->m_string = "x,y";
    drop->L2R_TriggerId(engine.NewCallId(), 3);
    EXPECT_EQ(drop->GetSelected(), 0);
    // A "check" change within range moves it; out of range keeps it.
    check->m_int = 1;
    drop->L2R_TriggerId(engine.NewCallId(), 5);
    EXPECT_EQ(drop->GetSelected(), 1);
    check->m_int = -1;
    drop->L2R_TriggerId(engine.NewCallId(), 5);
    EXPECT_EQ(drop->GetSelected(), 1);
    EXPECT_TRUE(log.empty()) << "no trigger for parsing or checking";

    // The window's report: output 0 then output 1; an index past the list is ignored.
    drop->OnMenuSelect(2);
    EXPECT_TRUE(log.empty());
    drop->OnMenuSelect(0);
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[0].substr(0, 8), "string 0");
    EXPECT_EQ(log[1].substr(0, 7), "index 0");
    EXPECT_EQ(drop->GetOutput(0)->R2L_GetString(1, nullptr), CString("x"));

    // The selection is saved and loaded.
    const std::vector<BYTE> bytes = modeltest::Store([&](CArchive& ar) { drop->SaveBinData(ar); });
    EXPECT_EQ(bytes, (std::vector<BYTE>{0, 0, 0, 0}));
}

TEST_F(ListControlsTest, DropListOpensNoMenuWithoutAWindow)
{
    static int tracked;
    tracked = 0;
    auto* keep = CInstDropListControl::s_trackMenu;
    CInstDropListControl::s_trackMenu = [](gui::Window*, gui::Menu&, CPoint) -> UINT { return ++tracked, 0; };
    auto* drop = MakeId<CInstDropListControl>(TypeId::DropListControl);
    TextInto(drop, 3, "a,b");
    drop->L2R_TriggerId(engine.NewCallId(), 4);
    CInstDropListControl::s_trackMenu = keep;
    EXPECT_EQ(tracked, 0);
}

// The list window's placement with an item height of 10 over a control at (100, 200) on the
// screen: which rows show and where the window stands.
TEST_F(ListControlsTest, PopupListPlacesTheCurrentItemOverTheControl)
{
    struct Case {
        int count, rows, current, first, top;
    } cases[] = {
        {20, 8, 15, 11, 200 - 4 * 10},  // item 15 at row 4, the middle
        {20, 8, 18, 12, 200 - 6 * 10},  // the last page: the window moves up 6 rows
        {20, 8, 19, 12, 200 - 7 * 10},
        {20, 8, 2, 0, 200 - 2 * 10},    // near the top: the first page
        {3, 8, 1, 0, 200 - 1 * 10},     // fewer items than rows
        {20, 8, -1, 0, 200 - 4 * 10},   // no current item
    };
    for (const Case& c : cases) {
        CZVGuiPopupList list(nullptr);
        for (int k = 0; k < c.count; ++k)
            list.m_items.Add(FormatString("item %d", k));
        list.m_rowsSetting = c.rows;
        list.m_itemHeight = 10;
        list.SelectItem(c.current >= 0 ? FormatString("item %d", c.current) : CString("none"));
        const CRect placed = list.Place(CRect(100, 200, 160, 210));
        EXPECT_EQ(list.m_firstVisible, c.first) << "current " << c.current;
        EXPECT_EQ(placed.top, c.top) << "current " << c.current;
        EXPECT_EQ(placed.Height(), std::min(c.rows, c.count) * 10 + 2);
        if (c.current >= 0) {
            EXPECT_EQ(placed.top + (c.current - list.m_firstVisible) * 10, 200) << "over the control";
        }
    }
}

TEST_F(ListControlsTest, PopupListScrollsAndClampsTheHotItem)
{
    CZVGuiPopupList list(nullptr);
    for (int k = 0; k < 20; ++k)
        list.m_items.Add(FormatString("item %d", k));
    list.m_itemHeight = 10;
    list.SelectItem("item 15");
    const CRect w = list.Place(CRect(100, 200, 160, 210));  // rows 11 to 18
    list.PointerMovedTo(CPoint(110, w.top + 25));
    EXPECT_EQ(list.m_hotItem, 13);
    // 120 pixels above: two rows up at each tick, never above the first item.
    list.PointerMovedTo(CPoint(110, w.top - 120));
    EXPECT_EQ(list.m_hotItem, -1);
    EXPECT_EQ(list.m_pointerInside, 0);
    EXPECT_EQ(list.m_scrollStep, -2);
    list.OnTimer(CZVGuiPopupList::kScrollTimer);
    EXPECT_EQ(list.m_firstVisible, 9);
    list.OnTimer(CZVGuiPopupList::kScrollTimer);
    EXPECT_EQ(list.m_firstVisible, 7);
    for (int k = 0; k < 5; ++k)
        list.OnTimer(CZVGuiPopupList::kScrollTimer);
    EXPECT_EQ(list.m_firstVisible, 0);
    // Just above: one row; below: by the distance from the top, never past the last page.
    list.PointerMovedTo(CPoint(110, w.top - 5));
    EXPECT_EQ(list.m_scrollStep, -1);
    list.PointerMovedTo(CPoint(110, w.bottom + 30));
    EXPECT_EQ(list.m_scrollStep, (w.Height() + 30) / 50);
    for (int k = 0; k < 20; ++k)
        list.OnTimer(CZVGuiPopupList::kScrollTimer);
    EXPECT_EQ(list.m_firstVisible, 12);
    // The frame under the last row counts as the last row.
    list.PointerMovedTo(CPoint(110, w.bottom - 1));
    EXPECT_EQ(list.m_pointerInside, 1);
    EXPECT_EQ(list.m_hotItem, 19);

    // A short list: the frame gives the last item, never one past the list.
    CZVGuiPopupList shortList(nullptr);
    for (const char* t : {"a", "b", "c"})
        shortList.m_items.Add(t);
    shortList.m_itemHeight = 10;
    const CRect s = shortList.Place(CRect(0, 100, 50, 110));
    shortList.PointerMovedTo(CPoint(5, s.bottom - 1));
    EXPECT_EQ(shortList.m_hotItem, 2);
    EXPECT_EQ(shortList.GetHotText(), CString("c"));
}

TEST_F(ListControlsTest, PopupListReportsOnlyAReleaseOverTheList)
{
    auto* popup = MakeId<CInstPopupListControl>(TypeId::PopupListControl);
    TextInto(popup, 5, "one,two,three");
    popup->Evaluate();
    EXPECT_EQ(popup->GetCurrentText(), CString("one")) << "a text not in the list becomes the first item";
    SinkAfter(popup, 1, "string");
    SinkAfter(popup, 2, "index");
    CZVGuiPopupList& list = popup->GetListWindow();
    list.m_itemHeight = 10;
    list.SelectItem("one");
    const CRect w = list.Place(CRect(0, 100, 50, 110));

    // Released outside: nothing, the text stays.
    list.PointerMovedTo(CPoint(200, 300));
    list.ButtonReleased();
    EXPECT_TRUE(log.empty());
    EXPECT_EQ(popup->GetCurrentText(), CString("one"));
    // The inside byte is not reset by an opening: released at once, still nothing.
    list.ButtonReleased();
    EXPECT_TRUE(log.empty());

    // Over the current item: both triggers all the same.
    list.PointerMovedTo(CPoint(5, w.top + 5));
    list.ButtonReleased();
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[0].substr(0, 8), "string 0");
    EXPECT_EQ(log[1].substr(0, 7), "index 0");
    list.PointerMovedTo(CPoint(5, w.top + 25));
    list.ButtonReleased();
    EXPECT_EQ(popup->GetCurrentText(), CString("three"));
    EXPECT_EQ(popup->GetOutput(2)->R2L_GetInt(1), 2);
    EXPECT_EQ(log.size(), 4u);

    // A new list without the text: its first item; "Set" picks by index, silently.
    auto* set = IntInto(popup, 7, 1);
    TextInto(popup, 5, "");  // a second link: the list is the concatenation
    popup->L2R_TriggerId(engine.NewCallId(), 7);
    EXPECT_EQ(popup->GetCurrentText(), CString("two"));
    set->m_int = 9;
    popup->L2R_TriggerId(engine.NewCallId(), 7);
    EXPECT_EQ(popup->GetCurrentText(), CString("two"));
    EXPECT_EQ(log.size(), 4u);

    // Saved as a length-prefixed string.
    const std::vector<BYTE> bytes = modeltest::Store([&](CArchive& ar) { popup->SaveBinData(ar); });
    EXPECT_EQ(bytes, (std::vector<BYTE>{3, 't', 'w', 'o'}));
    auto* other = MakeId<CInstPopupListControl>(TypeId::PopupListControl);
    EXPECT_EQ(modeltest::Load(bytes, [&](CArchive& ar) { other->LoadBinData(ar, 0); }), 0);
    EXPECT_EQ(other->GetCurrentText(), CString("two"));
}

TEST_F(ListControlsTest, EditControlSetTextAndCursor)
{
    auto* edit = MakeId<CInstEditControl>(TypeId::EditControl);
    auto* setText = TextInto(edit, 5, "hello");
    AreaInto(edit, 1, {2, 2, 10, 3});
    SinkAfter(edit, 1, "text");
    SinkAfter(edit, 2, "editing");
    const int id = engine.NewCallId();
    edit->L2R_TriggerId(id, 5);
    EXPECT_EQ(edit->GetCurrentText(), CString("hello"));
    setText->m_string = "again";
    edit->L2R_TriggerId(id, 5);
    EXPECT_EQ(edit->GetCurrentText(), CString("hello")) << "the same call id once";
    EXPECT_TRUE(log.empty());
    EXPECT_FALSE(edit->GetOutput(2)->R2L_GetBoolean(1));

    ProbeAfter(edit, "after");
    EXPECT_EQ(edit->L2R_GetMouseCursor(1, 0, 12, 5), 1) << "closed test: the right edge is inside";
    EXPECT_EQ(edit->L2R_GetMouseCursor(2, 0, 12.5f, 5), -1);
    EXPECT_TRUE(edit->L2R_HitTest(0, 3, 2, 2, 0));

    const std::vector<BYTE> bytes = modeltest::Store([&](CArchive& ar) { edit->SaveBinData(ar); });
    EXPECT_EQ(bytes, (std::vector<BYTE>{5, 'h', 'e', 'l', 'l', 'o'}));

    // A copy takes the text and sends it.
    auto* copy = MakeId<CInstEditControl>(TypeId::EditControl);
    SinkAfter(copy, 1, "copy");
    copy->CopyValueFrom(edit);
    EXPECT_EQ(copy->GetCurrentText(), CString("hello"));
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log.back().substr(0, 6), "copy 0");
}

// The text in the Area: em size h - s/2, near aligned and centred vertically in the rectangle
// that starts s/8 lower; without an Area nothing of its own, and the draw goes on.
TEST_F(ListControlsTest, ControlsDrawTheirTextAndPassTheDrawOn)
{
    for (int typeId : {TypeId::PopupListControl, TypeId::EditControl}) {
        log.clear();
        CInstCustom* control = MakeId(typeId);
        if (typeId == TypeId::PopupListControl) {
            TextInto(control, 5, "IIII");
            control->Evaluate();
        } else {
            TextInto(control, 5, "IIII");
            control->L2R_TriggerId(engine.NewCallId(), 5);
        }
        ColourInto(control, 3, kRed);
        ProbeAfter(control, "after");
        // Without an Area: the draw is passed on all the same.
        gdip::Bitmap image(200, 100);
        gdip::Graphics g(&image);
        g.Clear(gdip::Color(0xFFFFFFFF));
        control->L2R_Draw(7, &g, 0, 0, 10, 0, nullptr, nullptr);
        ASSERT_EQ(log.size(), 1u);
        EXPECT_EQ(log[0].substr(0, 12), "after draw 7");
        EXPECT_TRUE(PixelIs(&image, 50, 50, 0xFFFFFFFF));

        // Area (2, 2, 15, 4) at scale 10: pixels (20, 20, 150, 40); em 35; the text box
        // (20, 21.25, 150, 38.75).
        AreaInto(control, 1, {2, 2, 15, 4});
        control->L2R_Draw(8, &g, 0, 0, 10, 0, nullptr, nullptr);
        EXPECT_EQ(log.size(), 2u);
        int top = 1000, bottom = -1, left = 1000, right = -1;
        for (int y = 0; y < 100; ++y) {
            for (int x = 0; x < 200; ++x) {
                gdip::Color c;
                image.GetPixel(x, y, &c);
                if (c.GetR() > 200 && c.GetG() < 80) {
                    top = std::min(top, y), bottom = std::max(bottom, y);
                    left = std::min(left, x), right = std::max(right, x);
                }
            }
        }
        ASSERT_GE(bottom, 0) << "type " << typeId << ": red text drawn";
        EXPECT_GE(left, 20);
        EXPECT_LT(left, 30) << "near aligned";
        EXPECT_LT(right, 170);
        // Capital I of a 35-pixel em is about 25 pixels tall, centred on y = 40.6.
        EXPECT_GE(bottom - top, 20);
        EXPECT_LE(bottom - top, 30);
        EXPECT_NEAR((top + bottom) / 2.0, 40.6, 4.0) << "centred vertically";
    }
}

}  // namespace
}  // namespace graphicstest
