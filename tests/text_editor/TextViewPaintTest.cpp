// The text view's picture, drawn without a window into a drawing-layer surface over the
// substitute client rectangle (the edit windows' preview path) and read by pixel probes.
#include <gtest/gtest.h>

#include <vector>

#include "tests/text_editor/TextViewTestSupport.h"

using namespace zvtest;

namespace {

// Colours 0 to 3 of their own, so that every area shows which colour it was filled with.
const COLORREF kWhitespace = 0x30C0C0;
const COLORREF kBackground = 0xF0E0D0;
const COLORREF kText = 0x102030;
const COLORREF kSelBackground = 0xC36932;  // red 0x32, green 0x69, blue 0xC3
const COLORREF kSelText = 0xFFFFFF;

class CProbeView : public CCrystalTextView {
public:
    COLORREF GetColor(int index) override
    {
        switch (index) {
        case COLORINDEX_WHITESPACE: return kWhitespace;
        case COLORINDEX_BKGND: return kBackground;
        case COLORINDEX_NORMALTEXT: return kText;
        default: return CCrystalTextView::GetColor(index);
        }
    }
};

struct PaintFixture {
    CCrystalTextBuffer buffer;
    CProbeView view;
    explicit PaintFixture(const TextLines& lines)
    {
        buffer.InitNew();
        FillBuffer(buffer, lines);
        view.AttachToBuffer(&buffer);
    }
};

// The pixels of a rectangle, row by row.
std::vector<COLORREF> PixelsOf(gdip::Bitmap& bitmap, const CRect& r)
{
    std::vector<COLORREF> pixels;
    for (int y = r.top; y < r.bottom; ++y)
        for (int x = r.left; x < r.right; ++x)
            pixels.push_back(PixelRef(bitmap, x, y));
    return pixels;
}

const std::set<COLORREF> kPlainGlyph = {kBackground, kText};
const std::set<COLORREF> kSelectedGlyph = {kSelBackground, kSelText};

}  // namespace

// Strips of lines: the margin, the characters in their cells, tabs as blank cells, the area
// right of the text and below the last line in colour 0; every character one cell wide.
TEST(TextViewPaint, LinesCellsAndBlankAreas)
{
    PaintFixture f({"XXXX", "X\tX", "", "XX"});
    CCrystalTextView& v = f.view;
    const int cw = v.GetCharWidth(), lh = v.GetLineHeight(), m = CCrystalTextView::kMarginWidth;
    const int width = 300, height = 6 * lh;
    std::unique_ptr<gdip::Bitmap> p = PaintPreview(v, width, height);

    for (int row = 0; row < 6; ++row)
        EXPECT_EQ(ColoursIn(*p, CRect(0, row * lh, m, (row + 1) * lh)), std::set<COLORREF>{kBackground})
            << "margin of row " << row;
    for (int col = 0; col < 4; ++col)
        EXPECT_EQ(ColoursIn(*p, Cell(v, col, 0)), kPlainGlyph) << "X at column " << col;
    EXPECT_EQ(ColoursIn(*p, CRect(m + 4 * cw, 0, width, lh)), std::set<COLORREF>{kWhitespace});
    EXPECT_EQ(ColoursIn(*p, Cell(v, 0, 1)), kPlainGlyph);
    EXPECT_EQ(ColoursIn(*p, CRect(m + cw, lh, m + 4 * cw, 2 * lh)), std::set<COLORREF>{kBackground})
        << "the tab's three cells";
    EXPECT_EQ(ColoursIn(*p, Cell(v, 4, 1)), kPlainGlyph);
    EXPECT_EQ(ColoursIn(*p, CRect(m + 5 * cw, lh, width, 2 * lh)), std::set<COLORREF>{kWhitespace});
    EXPECT_EQ(ColoursIn(*p, CRect(m, 2 * lh, width, 3 * lh)), std::set<COLORREF>{kWhitespace}) << "empty line";
    EXPECT_EQ(ColoursIn(*p, CRect(m, 4 * lh, width, height)), std::set<COLORREF>{kWhitespace}) << "below the text";

    // One pitch for every character: the X of column 3 is the X of column 0, pixel for pixel,
    // and the X after the tab is too.
    EXPECT_EQ(PixelsOf(*p, Cell(v, 3, 0)), PixelsOf(*p, Cell(v, 0, 0)));
    std::vector<COLORREF> afterTab = PixelsOf(*p, Cell(v, 4, 1));
    std::vector<COLORREF> first = PixelsOf(*p, Cell(v, 0, 1));
    EXPECT_EQ(afterTab, first);
}

// The selection shows in its colours with white text only while the view has the focus; a
// selected line break is one cell; an empty selected line shows that one cell.
TEST(TextViewPaint, SelectionWhileFocused)
{
    PaintFixture f({"XXXX", "X\tX", "", "XX"});
    CCrystalTextView& v = f.view;
    const int cw = v.GetCharWidth(), lh = v.GetLineHeight(), m = CCrystalTextView::kMarginWidth;
    const int width = 300, height = 5 * lh;
    v.SetSelection(CPoint(1, 0), CPoint(1, 1));

    std::unique_ptr<gdip::Bitmap> unfocused = PaintPreview(v, width, height);
    EXPECT_EQ(ColoursIn(*unfocused, CRect(m, 0, width, height)).count(kSelBackground), 0u);

    v.OnSetFocus(nullptr);
    std::unique_ptr<gdip::Bitmap> p = PaintPreview(v, width, height);
    EXPECT_EQ(ColoursIn(*p, Cell(v, 0, 0)), kPlainGlyph);
    for (int col = 1; col < 4; ++col)
        EXPECT_EQ(ColoursIn(*p, Cell(v, col, 0)), kSelectedGlyph) << "column " << col;
    EXPECT_EQ(ColoursIn(*p, Cell(v, 4, 0)), std::set<COLORREF>{kSelBackground}) << "the line break";
    EXPECT_EQ(ColoursIn(*p, CRect(m + 5 * cw, 0, width, lh)), std::set<COLORREF>{kWhitespace});
    EXPECT_EQ(ColoursIn(*p, Cell(v, 0, 1)), kSelectedGlyph);
    EXPECT_EQ(ColoursIn(*p, CRect(m + cw, lh, m + 4 * cw, 2 * lh)), std::set<COLORREF>{kBackground});
    EXPECT_EQ(ColoursIn(*p, Cell(v, 4, 1)), kPlainGlyph);
    EXPECT_EQ(ColoursIn(*p, CRect(m + 5 * cw, lh, width, 2 * lh)), std::set<COLORREF>{kWhitespace})
        << "the line break after the selection's end";

    // Through an empty line: its break is selected; reversed ends select the same.
    v.SetSelection(CPoint(0, 3), CPoint(3, 1));
    p = PaintPreview(v, width, height);
    EXPECT_EQ(ColoursIn(*p, Cell(v, 0, 2)), std::set<COLORREF>{kSelBackground});
    EXPECT_EQ(ColoursIn(*p, CRect(m + cw, 2 * lh, width, 3 * lh)), std::set<COLORREF>{kWhitespace});
    EXPECT_EQ(ColoursIn(*p, Cell(v, 5, 1)), std::set<COLORREF>{kSelBackground});
    EXPECT_EQ(ColoursIn(*p, Cell(v, 4, 1)), kPlainGlyph) << "before the selection's start";
    EXPECT_EQ(ColoursIn(*p, Cell(v, 0, 3)), kPlainGlyph) << "at the selection's end";

    v.OnKillFocus(nullptr);
    p = PaintPreview(v, width, height);
    EXPECT_EQ(ColoursIn(*p, CRect(m, 0, width, height)).count(kSelBackground), 0u);
}

// Lines with a colour flag show their own background behind and right of their text, with
// white text; the margin keeps its colour; green wins over red, red over olive.
TEST(TextViewPaint, FlaggedLinesInTheirOwnColours)
{
    PaintFixture f({"XX", "XX", "XX", "XX", "XX"});
    CCrystalTextView& v = f.view;
    const int cw = v.GetCharWidth(), lh = v.GetLineHeight(), m = CCrystalTextView::kMarginWidth;
    f.buffer.SetLineFlag(0, LF_LINE_GREEN, true, false);
    f.buffer.SetLineFlag(1, LF_LINE_RED, true, false);
    f.buffer.SetLineFlag(2, LF_LINE_OLIVE, true, false);
    f.buffer.SetLineFlag(4, LF_LINE_RED, true, false);
    f.buffer.SetLineFlag(4, LF_LINE_GREEN, true, false);
    const int width = 200;
    std::unique_ptr<gdip::Bitmap> p = PaintPreview(v, width, 5 * lh);
    const COLORREF own[] = {0x008000, 0x0000FF, 0x008080};
    for (int line = 0; line < 3; ++line) {
        SCOPED_TRACE(testing::Message() << "line " << line);
        EXPECT_EQ(ColoursIn(*p, Cell(v, 0, line)), (std::set<COLORREF>{own[line], 0xFFFFFF}));
        EXPECT_EQ(ColoursIn(*p, CRect(m + 2 * cw, line * lh, width, (line + 1) * lh)),
                  std::set<COLORREF>{own[line]});
        EXPECT_EQ(ColoursIn(*p, CRect(0, line * lh, m, (line + 1) * lh)), std::set<COLORREF>{kBackground});
    }
    EXPECT_EQ(ColoursIn(*p, Cell(v, 1, 3)), kPlainGlyph);
    EXPECT_EQ(ColoursIn(*p, CRect(m + 2 * cw, 3 * lh, width, 4 * lh)), std::set<COLORREF>{kWhitespace});
    EXPECT_EQ(ColoursIn(*p, CRect(m + 2 * cw, 4 * lh, width, 5 * lh)), std::set<COLORREF>{0x008000});

    // The selection still shows over a flagged line.
    v.OnSetFocus(nullptr);
    v.SetSelection(CPoint(1, 1), CPoint(0, 2));
    p = PaintPreview(v, width, 5 * lh);
    EXPECT_EQ(ColoursIn(*p, Cell(v, 0, 1)), (std::set<COLORREF>{0x0000FF, 0xFFFFFF}));
    EXPECT_EQ(ColoursIn(*p, Cell(v, 1, 1)), kSelectedGlyph);
    EXPECT_EQ(ColoursIn(*p, Cell(v, 2, 1)), std::set<COLORREF>{kSelBackground});
    EXPECT_EQ(ColoursIn(*p, CRect(m + 3 * cw, lh, width, 2 * lh)), std::set<COLORREF>{0x0000FF});
}

// The system's colours when nothing overrides them: text in the window-text colour on the
// window colour.
TEST(TextViewPaint, SystemColoursByDefault)
{
    CCrystalTextBuffer buffer;
    buffer.InitNew();
    FillBuffer(buffer, {"XX"});
    CCrystalTextView view;
    view.AttachToBuffer(&buffer);
    std::unique_ptr<gdip::Bitmap> p = PaintPreview(view, 100, 40);
    const COLORREF window = gui::GetSysColor(COLOR_WINDOW), text = gui::GetSysColor(COLOR_WINDOWTEXT);
    ASSERT_NE(window, text);
    EXPECT_EQ(ColoursIn(*p, Cell(view, 0, 0)), (std::set<COLORREF>{window, text}));
    EXPECT_EQ(ColoursIn(*p, CRect(0, view.GetLineHeight(), 100, 40)), std::set<COLORREF>{window});
    EXPECT_EQ(view.GetColor(COLORINDEX_SELMARGIN), gui::GetSysColor(COLOR_BTNFACE));
    EXPECT_EQ(view.GetColor(COLORINDEX_SELBKGND), 0xC36932u);
    EXPECT_EQ(view.GetColor(COLORINDEX_SELTEXT), 0xFFFFFFu);
    EXPECT_EQ(view.GetColor(6), 0xFF0000u);
    EXPECT_EQ(view.GetColor(7), 0x808080u);
    EXPECT_EQ(view.GetColor(8), 0x000080u);
    EXPECT_EQ(view.GetColor(9), 0x000000u);
    EXPECT_EQ(view.GetColor(10), 0x0000FFu);
    EXPECT_EQ(view.GetColor(11), 0xC08000u);
    EXPECT_EQ(view.GetColor(40), 0x0000FFu);
}

// A preview drawn into a rectangle of a larger surface stays inside it; its first line starts
// at the rectangle's top left; the scrolled first column and top line show the right cells.
TEST(TextViewPaint, PreviewInARectangleAndScrolled)
{
    PaintFixture f({"abcdefgh", "ijklmnop", "qrstuvwx", "yz"});
    CCrystalTextView& v = f.view;
    const int cw = v.GetCharWidth(), lh = v.GetLineHeight(), m = CCrystalTextView::kMarginWidth;
    std::unique_ptr<gdip::Bitmap> plain = PaintPreview(v, 200, 4 * lh);

    gdip::Bitmap surface(300, 200);
    {
        gdip::Graphics g(&surface);
        g.Clear(gdip::Color(0xFFFF00FF));
        g.SetTextRenderingHint(gdip::TextRenderingHintSingleBitPerPixel);
        const int height = 2 * lh + lh / 2;  // the third strip is cut by the bottom
        v.SetSubstituteClientRect(CRect(0, 0, 200, height));
        v.DrawToDC(g, 50, 40, 250, 40 + height);
        EXPECT_EQ(ColoursIn(surface, CRect(0, 0, 300, 40)), std::set<COLORREF>{0xFF00FF});
        EXPECT_EQ(ColoursIn(surface, CRect(0, 40, 50, 200)), std::set<COLORREF>{0xFF00FF});
        EXPECT_EQ(ColoursIn(surface, CRect(250, 40, 300, 200)), std::set<COLORREF>{0xFF00FF});
        EXPECT_EQ(ColoursIn(surface, CRect(50, 40 + height, 250, 200)), std::set<COLORREF>{0xFF00FF});
        CRect there = Cell(v, 2, 1);
        there.OffsetRect(50, 40);
        EXPECT_EQ(PixelsOf(surface, there), PixelsOf(*plain, Cell(v, 2, 1)));
    }

    v.ScrollToChar(2);
    v.ScrollToLine(1);
    std::unique_ptr<gdip::Bitmap> scrolled = PaintPreview(v, 200, 4 * lh);
    EXPECT_EQ(PixelsOf(*scrolled, Cell(v, 0, 0)), PixelsOf(*plain, Cell(v, 2, 1))) << "k at the top left";
    EXPECT_EQ(PixelsOf(*scrolled, Cell(v, 5, 1)), PixelsOf(*plain, Cell(v, 7, 2)));
    EXPECT_EQ(ColoursIn(*scrolled, CRect(m, 2 * lh, 200, 3 * lh)), std::set<COLORREF>{kWhitespace})
        << "\"yz\" lies left of the first column";
    EXPECT_EQ(ColoursIn(*scrolled, CRect(m + 6 * cw, 0, 200, lh)), std::set<COLORREF>{kWhitespace});
}

// A control character inside a line (a line feed, which only "\r" ends) takes one blank cell.
TEST(TextViewPaint, ControlCharactersTakeOneBlankCell)
{
    CCrystalTextBuffer buffer;
    buffer.InitNew();
    buffer.LoadFromText(nullptr, "A\nB\x01" "C\r\nB");
    CProbeView v;
    v.AttachToBuffer(&buffer);
    ASSERT_EQ(v.GetLineCount(), 2);
    ASSERT_EQ(v.GetLineLength(0), 5);
    std::unique_ptr<gdip::Bitmap> p = PaintPreview(v, 200, 2 * v.GetLineHeight());
    EXPECT_EQ(ColoursIn(*p, Cell(v, 1, 0)), std::set<COLORREF>{kBackground});
    EXPECT_EQ(ColoursIn(*p, Cell(v, 3, 0)), std::set<COLORREF>{kBackground});
    EXPECT_EQ(PixelsOf(*p, Cell(v, 2, 0)), PixelsOf(*p, Cell(v, 0, 1)));
    EXPECT_EQ(ColoursIn(*p, Cell(v, 4, 0)), kPlainGlyph);
}
