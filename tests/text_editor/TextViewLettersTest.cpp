// Letters Windows-1252 lacks in the text view (kept in the text as 0x81 and their UTF-8, a kept
// byte of a name on disk in four bytes): the screen columns and the cursor's places go letter by
// letter, a wide letter taking two cells, and each letter is drawn as itself in its cells while
// every other letter keeps its cell. Python's unicodedata and codecs are the oracle of each
// letter's bytes and cells.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "tests/support/TestSupport.h"
#include "tests/text_editor/TextViewTestSupport.h"
#include "text_editor/TextEditorCommands.h"

using namespace zvtest;

namespace {

// The letters of texts (arguments, as the system gives them: a byte that is no UTF-8 comes as
// a surrogate of U+DC80..U+DCFF), one line each: "bytes:cells" per letter, where bytes are the
// letter's in the program's text (its Windows-1252 byte, else the mark and its UTF-8, a kept
// byte four) and cells its screen cells (a tab to the next multiple of 4, East Asian wide and
// fullwidth two).
const char* const kLettersScript = R"(
import sys, unicodedata
for text in sys.argv[1:]:
    column, out = 0, []
    for ch in text:
        if '\udc80' <= ch <= '\udcff':
            size = 4
        else:
            try:
                size = len(ch.encode('cp1252'))
            except UnicodeEncodeError:
                size = 1 + len(ch.encode('utf-8'))
        cells = 4 - column % 4 if ch == '\t' else 2 if unicodedata.east_asian_width(ch) in 'WF' else 1
        column += cells
        out.append('%d:%d' % (size, cells))
    print(' '.join(out))
)";

struct SLetter {
    int size, cells;
};

std::vector<std::vector<SLetter>> LettersOf(const std::vector<std::string>& systemTexts)
{
    std::vector<std::vector<SLetter>> lines;
    std::istringstream out(RunPython(kLettersScript, systemTexts));
    for (std::string line; std::getline(out, line);) {
        lines.emplace_back();
        std::istringstream words(line);
        for (std::string word; words >> word;)
            lines.back().push_back(SLetter{std::stoi(word), std::stoi(word.substr(word.find(':') + 1))});
    }
    return lines;
}

// A view over texts as the program holds them, one line each, 600 x 200 pixels without a
// window.
template <class View = CCrystalTextView>
struct LettersFixture {
    CCrystalTextBuffer buffer;
    View view;
    explicit LettersFixture(const std::vector<CString>& lines)
    {
        buffer.InitNew();
        CString text;
        for (size_t l = 0; l < lines.size(); ++l)
            text += (l ? "\r\n" : "") + lines[l];
        buffer.LoadFromText(nullptr, text);
        view.AttachToBuffer(&buffer);
        view.SetSubstituteClientRect(CRect(0, 0, 600, 200));
    }
};

}  // namespace

// Per letter of each line: the screen column where it starts (the caret's place before it), the
// line's width, the cursor moved right and left letter by letter, the letter under a pointer in
// its cells, and a click on either side of its middle.
TEST(TextViewLetters, ColumnsCursorAndPointerGoLetterByLetter)
{
    const std::vector<std::string> system = {
        "a\u65e5b",                                               // a 日 b
        "\U0001F3B9\t\u20ac\u00e9x",                              // an emoji, a tab, € é of Windows-1252
        "\u0141\u00f3d\u017a \u97f3 \U0001F3B9",                  // Łódź 音 🎹
        "\uff71\uff21\ud55c",                                     // halfwidth, fullwidth, Hangul
        "caf\xE9 \xE6\x97",                                       // a name on disk that is no UTF-8
    };
    std::vector<CString> program;
    for (const std::string& s : system)
        program.push_back(SystemToAnsi(s));
    const auto letters = LettersOf(system);
    ASSERT_EQ(letters.size(), system.size());
    LettersFixture<> f(program);
    CCrystalTextView& v = f.view;
    const int cw = v.GetCharWidth(), lh = v.GetLineHeight(), m = CCrystalTextView::kMarginWidth;
    for (int line = 0; line < int(system.size()); ++line) {
        SCOPED_TRACE("line " + std::to_string(line));
        const std::vector<SLetter>& row = letters[size_t(line)];
        std::vector<int> starts = {0}, columns = {0};
        for (const SLetter& l : row) {
            starts.push_back(starts.back() + l.size);
            columns.push_back(columns.back() + l.cells);
        }
        ASSERT_EQ(v.GetLineLength(line), starts.back()) << "the text's bytes";
        EXPECT_EQ(v.GetLineWidth(line), columns.back());
        for (size_t k = 0; k < starts.size(); ++k)
            EXPECT_EQ(v.CalculateActualOffset(line, starts[k]), columns[k]) << "letter " << k;

        v.SetCursorPos(CPoint(0, line));
        v.SetSelection(CPoint(0, line), CPoint(0, line));
        for (size_t k = 1; k < starts.size(); ++k) {
            v.MoveRight(false);
            EXPECT_EQ(v.GetCursorPos(), CPoint(starts[k], line)) << "right to letter " << k;
        }
        for (size_t k = starts.size() - 1; k-- > 0;) {
            v.MoveLeft(true);
            EXPECT_EQ(v.GetCursorPos(), CPoint(starts[k], line)) << "left to letter " << k;
        }
        CPoint selStart, selEnd;
        v.GetSelection(selStart, selEnd);
        EXPECT_EQ(selStart, CPoint(0, line));
        EXPECT_EQ(selEnd, CPoint(starts.back(), line)) << "Shift+Left selected the line";

        const int y = line * lh + lh / 2;
        for (size_t k = 0; k < row.size(); ++k) {
            const int left = m + columns[k] * cw, right = m + columns[k + 1] * cw;
            for (int x : {left + 1, (left + right) / 2, right - 1})
                EXPECT_EQ(v.ClientToText(CPoint(x, y)), CPoint(starts[k], line)) << "under x " << x;
            if (row[k].cells != 2 || program[size_t(line)][starts[k]] == '\t')
                continue;
            // A click lands on the boundary nearest to it: a wide letter's middle is a cell in.
            EXPECT_EQ(v.PointerToText(CPoint(left + cw - 1, y)), CPoint(starts[k], line)) << "left half";
            EXPECT_EQ(v.PointerToText(CPoint(left + cw + 1, y)), CPoint(starts[k + 1], line)) << "right half";
        }
    }
}

// A wide letter's cells in a move up and down, a page move that keeps a byte index inside a
// letter, the word moves and Home over CJK letters, Windows-1252 letters of 0x80 and up and
// blanks: every place they leave is a boundary between letters.
TEST(TextViewLetters, LineWordAndPageMovesStopBetweenLetters)
{
    LettersFixture<> f({Utf8ToAnsi("ab \u65e5\u672c \u00e9\u00e8 cd"), "abcd", Utf8ToAnsi("\u65e5\u672c\u8a9e")});
    CCrystalTextView& v = f.view;
    struct Case {
        const char* what;
        CPoint from;
        UINT command;
        CPoint to;
    };
    const Case cases[] = {
        {"down from column 2 to the end of \u65e5", {2, 1}, ID_EDIT_LINE_DOWN, {4, 2}},
        {"down from column 3, the middle of \u672c: after it", {3, 1}, ID_EDIT_LINE_DOWN, {8, 2}},
        {"up from after \u65e5 to column 2", {4, 2}, ID_EDIT_LINE_UP, {2, 1}},
        {"a page down keeps the byte index, 2 inside \u65e5: its start", {2, 0}, ID_EDIT_PAGE_DOWN, {0, 2}},
        {"word right over ab", {0, 0}, ID_EDIT_WORD_RIGHT, {3, 0}},
        {"word right over \u65e5\u672c whole", {3, 0}, ID_EDIT_WORD_RIGHT, {12, 0}},
        {"word right over \u00e9\u00e8", {12, 0}, ID_EDIT_WORD_RIGHT, {15, 0}},
        {"word left over \u65e5\u672c whole", {12, 0}, ID_EDIT_WORD_LEFT, {3, 0}},
        {"Home to the first letter", {9, 0}, ID_EDIT_HOME, {0, 0}},
        {"End", {0, 2}, ID_EDIT_LINE_END, {12, 2}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        v.SetCursorPos(c.from);
        v.SetAnchor(c.from);
        v.SetSelection(c.from, c.from);
        v.OnCommand(c.command);
        EXPECT_EQ(v.GetCursorPos(), c.to);
    }
}

namespace {

// A view whose drawing font the test draws with too.
class CFontView : public CCrystalTextView {
public:
    using CCrystalTextView::GetFont;
};

// The pixels of a rectangle of a picture that differ from the background, as offsets from the
// top left of their bounding box; the box itself (empty: none).
struct SInk {
    std::vector<std::pair<int, int>> offsets;
    CRect box;
};

SInk InkIn(gdip::Bitmap& bitmap, const CRect& r, COLORREF background)
{
    SInk ink;
    std::vector<std::pair<int, int>> points;
    for (int y = r.top; y < r.bottom; ++y)
        for (int x = r.left; x < r.right; ++x)
            if (PixelRef(bitmap, x, y) != background) {
                points.emplace_back(x, y);
                ink.box.UnionRect(ink.box, CRect(x, y, x + 1, y + 1));
            }
    for (const auto& p : points)
        ink.offsets.emplace_back(p.first - ink.box.left, p.second - ink.box.top);
    return ink;
}

}  // namespace

// A line with letters Windows-1252 lacks beside one where blanks stand in their cells: every
// other letter keeps its cell, pixel for pixel; each kept letter is drawn inside its cells (two
// for a wide one) as the drawing layer draws that letter alone centred over as many cells: its
// glyph or, where no font has one, the desktop's box naming it; never as its bytes read as
// Windows-1252 letters, which would take three or four cells.
TEST(TextViewLetters, EachLetterIsDrawnAsItselfInItsCells)
{
    const std::string text = "a\u65e5b\U0001F3B9c\u0141\u00e9\u20ac\u97f3";
    const std::vector<SLetter> letters = LettersOf({text})[0];
    const CString program = Utf8ToAnsi(text);
    CString blanks;
    for (int i = 0, k = 0; i < program.GetLength(); i += letters[size_t(k++)].size)
        blanks += letters[size_t(k)].size > 1 ? CString(' ', letters[size_t(k)].cells) : CString(program[i]);
    LettersFixture<CFontView> f({program, blanks});
    CFontView& v = f.view;
    const int cw = v.GetCharWidth(), lh = v.GetLineHeight(), m = CCrystalTextView::kMarginWidth;
    std::unique_ptr<gdip::Bitmap> picture = PaintPreview(v, 600, 2 * lh);
    const COLORREF background = v.GetColor(COLORINDEX_BKGND);

    int column = 0;
    for (size_t k = 0, i = 0; k < letters.size(); i += size_t(letters[k].size), ++k) {
        SCOPED_TRACE("letter " + std::to_string(k));
        const CRect cells(m + column * cw, 0, m + (column + letters[k].cells) * cw, lh);
        const CRect below(cells.left, lh, cells.right, 2 * lh);
        column += letters[k].cells;
        if (letters[k].size == 1) {
            const SInk above = InkIn(*picture, cells, background), standIn = InkIn(*picture, below, background);
            EXPECT_EQ(above.offsets, standIn.offsets);
            EXPECT_EQ(above.box.left, standIn.box.left);
            EXPECT_EQ(above.box.top + lh, standIn.box.top);
            continue;
        }
        // The letter alone, drawn by the drawing layer in the view's font centred over as many
        // cells.
        gdip::Bitmap alone(8 * cw, lh);
        gdip::Graphics g(&alone);
        g.Clear(gdip::Color(gdip::ColorRefToArgb(background)));
        g.SetTextRenderingHint(gdip::TextRenderingHintSingleBitPerPixel);
        gdip::SolidBrush brush(gdip::Color(gdip::ColorRefToArgb(v.GetColor(COLORINDEX_NORMALTEXT))));
        gdip::StringFormat centred(gdip::StringFormat::GenericTypographic());
        centred.SetAlignment(gdip::StringAlignmentCenter);
        g.DrawString(program.c_str() + i, letters[k].size, v.GetFont(),
                     gdip::RectF(gdip::REAL(2 * cw), 0, gdip::REAL(letters[k].cells * cw), 0), &centred, &brush);
        const SInk expected = InkIn(alone, CRect(0, 0, 8 * cw, lh), background);
        const SInk drawn = InkIn(*picture, cells, background);
        ASSERT_FALSE(expected.offsets.empty());
        EXPECT_EQ(drawn.offsets, expected.offsets);
        EXPECT_GE(drawn.box.left, cells.left);
        EXPECT_LE(drawn.box.right, cells.right);
        EXPECT_TRUE(InkIn(*picture, below, background).offsets.empty()) << "blanks below";
    }
}
