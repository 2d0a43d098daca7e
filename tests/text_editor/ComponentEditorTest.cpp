// The editors bound to a component and the windows that host them: the colouring of the code
// editor against a painter of its own over the grammars' records, the end of an edit by Tab,
// Esc, a press outside and the focus, the font at a zoom, the wheel, and the preview drawn
// without a window.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "code/FormatSpan.h"
#include "code/LanguageRunner.h"
#include "platform/window/App.h"
#include "tests/support/GuiEnvironment.h"
#include "tests/support/GuiWait.h"
#include "tests/support/TestSupport.h"
#include "tests/text_editor/TextViewTestSupport.h"
#include "text_editor/EditWnd.h"
#include "text_editor/TextEditorCommands.h"

using namespace zvtest;

namespace {

// An owner that records what its editor and host tell it.
struct CRecordingOwner : CEditWndOwner {
    int mode = 1;
    float zoom = 8.0f;
    std::vector<std::string> updates;
    struct End {
        std::string oldText, newText;
        bool tab, click;
    };
    std::vector<End> ends;
    void OnEditorUpdate(const CString& text) override { updates.push_back(std::string(text)); }
    int GetSourceMode() override { return mode; }
    void OnEditEnd(const CString& o, const CString& n, bool tab, bool click) override
    {
        ends.push_back({std::string(o), std::string(n), tab, click});
    }
    float GetEditorZoom() override { return zoom; }
};

// The colours per character of each line by a painter of its own: every record of the grammar,
// in list order, from its start through its end, over black.
std::vector<std::vector<COLORREF>> PaintedLines(const std::string& text, int mode)
{
    CString lower = text.c_str();
    lower.MakeLower();
    CPtrArray spans;
    if (mode == 0) {
        int a = 0, b = 0, c = 0, d = 0;
        CStringArray names;
        CWordArray offsets;
        RunAssCodeSize(lower, &a, &b, &c, &d, &names, &offsets);
        RunAsmFormats(lower, &spans, &names, &offsets);
    } else if (mode == 2) {
        RunEasyFormats(lower, &spans);
    } else {
        RunEventFormats(lower, &spans);
    }
    std::vector<COLORREF> all(text.size(), 0);
    for (void* p : spans) {
        auto* s = static_cast<CFormatSpan*>(p);
        for (int i = s->GetStart(); i <= s->GetEnd() && i < int(text.size()); ++i)
            all[size_t(i)] = s->GetColour();
    }
    DeleteFormatSpans(&spans);
    std::vector<std::vector<COLORREF>> lines(1);
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r') {
            lines.emplace_back();
            if (i + 1 < text.size() && text[i + 1] == '\n')
                ++i;
            continue;
        }
        lines.back().push_back(all[i]);
    }
    if (!text.empty() && (text.back() == '\n' || text.back() == '\r'))
        lines.pop_back();
    return lines;
}

std::vector<std::vector<COLORREF>> Expand(const std::vector<CColourSpanList>& lines)
{
    std::vector<std::vector<COLORREF>> out;
    for (const CColourSpanList& runs : lines) {
        out.emplace_back();
        for (const SColourSpan& r : runs) {
            EXPECT_EQ(r.first, int(out.back().size())) << "runs leave no gap";
            for (int i = r.first; i <= r.last; ++i)
                out.back().push_back(r.colour);
        }
    }
    return out;
}

}  // namespace

// Per-line runs against the painter, for the three grammars; runs of one colour are merged;
// uncovered characters are black; a trailing line break gives one list fewer than lines.
TEST(CodeColouring, RunsMatchThePainterPerLine)
{
    struct Case {
        const char* name;
        int mode;
        std::string text;
    };
    const Case cases[] = {
        {"assembler", 0, "streamin a;\r\nstreamout b;\r\nloop:\r\nmovaps xmm0,a;  // copy\r\njmp loop;\r\n"},
        {"dsp", 2, "streamin in;\r\nstreamout out;\r\nfloat g = 0.5;\r\n\r\nout = in*g + 1;"},
        {"event", 3, "floatin g; g.trigger() { g = 1; }\r\n  // comment\r\nfloatout h;"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto runs = ComputeLineSpans(c.text.c_str(), c.mode);
        const auto painted = PaintedLines(c.text, c.mode);
        ASSERT_FALSE(runs.empty());
        EXPECT_EQ(Expand(runs), painted);
        for (const CColourSpanList& line : runs)
            for (size_t k = 1; k < line.size(); ++k)
                EXPECT_NE(line[k].colour, line[k - 1].colour);
    }
    // The assembler text ends with a line break: 6 lines in the buffer, 5 lists.
    EXPECT_EQ(ComputeLineSpans(cases[0].text.c_str(), 0).size(), 5u);
    // Some character of the event text is covered by no record and stays black.
    bool black = false;
    for (const auto& line : Expand(ComputeLineSpans(cases[2].text.c_str(), 3)))
        for (COLORREF c : line)
            black = black || c == 0;
    EXPECT_TRUE(black);
    // Mode 1 (and any other) colours nothing.
    EXPECT_TRUE(ComputeLineSpans("floatin g;", 1).empty());
    EXPECT_TRUE(ComputeLineSpans("floatin g;", 7).empty());
}

// Letters Windows-1252 lacks in code (kept as their UTF-8) are no names, keywords or operators:
// each takes the colour the painter gives its first byte, whole, so that no run ends inside it,
// and the code editor draws it in its cells in that colour while every other letter keeps the
// cell and colour it has beside blanks standing in those cells.
TEST(CodeColouring, LettersWindows1252LacksAreColouredWholeInTheirCells)
{
    // Each kept letter here is two cells wide; the blanks stand in for them.
    const std::string text = ProgramText("streamin a; // \u65e5\u00e9x \U0001F3B9y\r\nstreamout b; \u97f3");
    const std::string blanks = "streamin a; //   \xE9x   y\r\nstreamout b;   ";
    const auto painted = PaintedLines(text, 2);
    const auto runs = ComputeLineSpans(text.c_str(), 2);
    ASSERT_EQ(runs.size(), 2u);
    const auto colours = Expand(runs);
    const CString program(text.c_str());
    for (int line = 0, start = 0; line < 2; ++line) {
        SCOPED_TRACE("line " + std::to_string(line));
        const int end = line == 0 ? int(text.find('\r')) : int(text.size());
        const CString row = program.Mid(start, end - start);
        ASSERT_EQ(colours[size_t(line)].size(), size_t(row.GetLength()));
        for (int i = 0; i < row.GetLength(); i += LetterSizeAt(row, i)) {
            for (int k = 0; k < LetterSizeAt(row, i); ++k)
                EXPECT_EQ(colours[size_t(line)][size_t(i + k)], painted[size_t(line)][size_t(i)]) << "byte " << i + k;
        }
        start = end + 2;
    }

    CRecordingOwner owner;
    owner.mode = 2;
    auto picture = [&](const std::string& t, CZVRichEdit& editor) {
        editor.Buffer().LoadFromText(nullptr, t.c_str());
        editor.UpdateColouring();
        editor.AttachToBuffer(&editor.Buffer());
        return PaintPreview(editor, 500, 2 * editor.GetLineHeight());
    };
    CZVRichEdit kept(&owner), standIn(&owner);
    auto drawn = picture(text, kept);
    auto blank = picture(blanks, standIn);
    const COLORREF background = kept.GetColor(COLORINDEX_BKGND);
    // Cells by column: which hold a kept letter, and its colour.
    const struct {
        int line, first, cells;
        bool kept;
        COLORREF colour;  // a kept letter's
    } cells[] = {
        {0, 0, 15, false, 0},  {0, 15, 2, true, colours[0][15]}, {0, 17, 3, false, 0},
        {0, 20, 2, true, colours[0][21]}, {0, 22, 1, false, 0}, {1, 0, 13, false, 0},
        {1, 13, 2, true, colours[1][13]},
    };
    for (const auto& c : cells) {
        SCOPED_TRACE(testing::Message() << "line " << c.line << " column " << c.first);
        CRect rect = Cell(kept, c.first, c.line);
        rect.right = rect.left + c.cells * kept.GetCharWidth();
        if (!c.kept) {
            for (int y = rect.top; y < rect.bottom; ++y)
                for (int x = rect.left; x < rect.right; ++x)
                    ASSERT_EQ(PixelRef(*drawn, x, y), PixelRef(*blank, x, y)) << x << ", " << y;
            continue;
        }
        EXPECT_EQ(ColoursIn(*drawn, rect), (std::set<COLORREF>{background, c.colour}));
        EXPECT_EQ(ColoursIn(*blank, rect), (std::set<COLORREF>{background}));
    }
    kept.DetachFromBuffer();
    standIn.DetachFromBuffer();
}

// The editor reports every change and the copy command; the wheel moves 3 lines whatever the
// distance; Tab and Esc characters are never typed.
TEST(ComponentEditor, UpdatesWheelAndKeys)
{
    NEED_GUI();
    gui::FrameWindow frame;
    ASSERT_TRUE(frame.Create("Editors", CRect(0, 0, 400, 300)));
    CRecordingOwner owner;
    CMultiLineEditWnd host(&owner);
    ASSERT_TRUE(host.Create(&frame, CRect(10, 10, 300, 200), WS_CHILD | WS_VISIBLE, 101));
    CZVMLRichEdit& editor = host.Editor();
    std::string lines;
    for (int i = 0; i < 40; ++i)
        lines += "line " + std::to_string(i) + "\r\n";
    host.SetText(lines.c_str());
    EXPECT_TRUE(owner.updates.empty()) << "loading is no edit";

    editor.SetCursorPos(CPoint(0, 0));
    editor.OnChar('x', 1, 0);
    ASSERT_EQ(owner.updates.size(), 1u);
    EXPECT_EQ(owner.updates.back().substr(0, 7), "xline 0");
    editor.OnChar('\t', 1, 0);
    editor.OnChar(0x1B, 1, 0);
    EXPECT_EQ(owner.updates.size(), 1u);
    EXPECT_EQ(std::string(host.GetText()).substr(0, 7), "xline 0");
    editor.OnCommand(ID_EDIT_UNDO);
    EXPECT_EQ(owner.updates.back().substr(0, 6), "line 0");
    const size_t before = owner.updates.size();
    editor.OnCommand(ID_EDIT_COPY);
    EXPECT_EQ(owner.updates.size(), before + 1);

    const SHORT deltas[] = {-1, -120, -600};
    int top = 0;
    for (SHORT d : deltas) {
        editor.OnMouseWheel(0, d, CPoint());
        top += 3;
        EXPECT_EQ(editor.GetTopLine(), top) << d;
    }
    editor.OnMouseWheel(0, 600, CPoint());
    EXPECT_EQ(editor.GetTopLine(), top - 3);
    editor.ScrollToLine(1);
    editor.OnMouseWheel(0, 1, CPoint());
    EXPECT_EQ(editor.GetTopLine(), 0) << "held at the first line";
}

// Font height is twice the zoom, rounded.
TEST(EditWnd, FontFollowsTheOwnersZoom)
{
    NEED_GUI();
    gui::FrameWindow frame;
    ASSERT_TRUE(frame.Create("Editors", CRect(0, 0, 400, 300)));
    const struct {
        float zoom;
        int height;
    } cases[] = {{8.0f, 16}, {7.3f, 15}, {7.2f, 14}, {1.0f, 2}};
    for (const auto& c : cases) {
        CRecordingOwner owner;
        owner.zoom = c.zoom;
        CCodeEditWnd host(&owner);
        ASSERT_TRUE(host.Create(&frame, CRect(0, 0, 200, 100), WS_CHILD | WS_VISIBLE, 101));
        EXPECT_EQ(host.Editor().GetFontDescription().lfHeight, c.height) << c.zoom;
        EXPECT_STREQ(host.Editor().GetFontDescription().lfFaceName, "Courier New");
        EXPECT_EQ(host.Editor().GetFontDescription().lfWeight, 400);
    }
}

// Tab, Esc, a press outside and the focus end the edit, each reported once; a press inside
// moves the cursor; the focus passing from host to editor does not end it.
TEST(EditWnd, EndsOfAnEdit)
{
    NEED_GUI();
    gui::FrameWindow frame;
    ASSERT_TRUE(frame.Create("Editors", CRect(0, 0, 400, 300)));
    gui::Window other;
    ASSERT_TRUE(other.Create(&frame, CRect(320, 10, 380, 60), WS_CHILD | WS_VISIBLE, 7));
    ASSERT_TRUE(RunGuiUntil([&] { return frame.IsWindowVisible(); }));

    enum class How { tabKey, escKey, tabInEditor, escInEditor, pressOutside, focusElsewhere };
    const struct {
        const char* name;
        How how;
        bool tab, click;
    } cases[] = {{"Tab to the host", How::tabKey, true, false},
                 {"Esc to the host", How::escKey, false, false},
                 {"Tab typed in the editor", How::tabInEditor, true, false},
                 {"Esc typed in the editor", How::escInEditor, false, false},
                 {"press outside", How::pressOutside, false, true},
                 {"focus elsewhere", How::focusElsewhere, false, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CRecordingOwner owner;
        CMultiLineEditWnd host(&owner);
        host.SetText("one\r\ntwo");
        ASSERT_TRUE(host.Create(&frame, CRect(10, 10, 300, 200), WS_CHILD | WS_VISIBLE, 101));
        host.SetFocus();
        ASSERT_TRUE(RunGuiUntil([&] { return host.Editor().HasFocus(); }));
        EXPECT_TRUE(owner.ends.empty()) << "host to editor does not end the edit";
        EXPECT_EQ(gui::Window::GetCapture(), &host);

        // A press inside goes to the editor and the host holds the capture again after it.
        const int lh = host.Editor().GetLineHeight();
        host.OnLButtonDown(0, CPoint(CCrystalTextView::kMarginWidth + 1, lh + lh / 2));
        host.OnLButtonUp(0, CPoint(CCrystalTextView::kMarginWidth + 1, lh + lh / 2));
        EXPECT_EQ(host.Editor().GetCursorPos(), CPoint(0, 1));
        EXPECT_EQ(gui::Window::GetCapture(), &host);
        host.Editor().OnChar('!', 1, 0);

        switch (c.how) {
        case How::tabKey: host.OnKeyDown(VK_TAB, 1, 0); break;
        case How::escKey: host.OnKeyDown(VK_ESCAPE, 1, 0); break;
        case How::tabInEditor: host.Editor().PreTranslateMessage(WM_KEYDOWN, VK_TAB, 0); break;
        case How::escInEditor: host.Editor().PreTranslateMessage(WM_KEYDOWN, VK_ESCAPE, 0); break;
        case How::pressOutside: host.OnLButtonDown(0, CPoint(-5, 40)); break;
        case How::focusElsewhere:
            other.SetFocus();
            RunGuiUntil([&] { return !owner.ends.empty(); });
            break;
        }
        ASSERT_EQ(owner.ends.size(), 1u);
        EXPECT_EQ(owner.ends[0].oldText, "one\r\ntwo");
        EXPECT_EQ(owner.ends[0].newText, "one\r\n!two") << "the edited text is kept";
        EXPECT_EQ(owner.ends[0].tab, c.tab);
        EXPECT_EQ(owner.ends[0].click, c.click);
        EXPECT_FALSE(host.IsWindow());
        host.EndEdit(true, true);
        RunGuiUntil([] { return false; }, 50);
        EXPECT_EQ(owner.ends.size(), 1u) << "a second end reports nothing";
        EXPECT_EQ(std::string(host.GetText()), "one\r\n!two");
    }
}

// A press in the editor that starts a selection drag holds the capture in the editor until
// the release; then the host has it again, and a later press outside still ends the edit.
TEST(EditWnd, SelectionDragLendsTheCapture)
{
    NEED_GUI();
    gui::FrameWindow frame;
    ASSERT_TRUE(frame.Create("Editors", CRect(0, 0, 400, 300)));
    CRecordingOwner owner;
    CMultiLineEditWnd host(&owner);
    host.SetText("alpha beta\r\ngamma");
    ASSERT_TRUE(host.Create(&frame, CRect(10, 10, 300, 200), WS_CHILD | WS_VISIBLE, 101));
    host.SetFocus();
    ASSERT_TRUE(RunGuiUntil([&] { return host.Editor().HasFocus(); }));
    const int cw = host.Editor().GetCharWidth(), lh = host.Editor().GetLineHeight();
    const CPoint start(CCrystalTextView::kMarginWidth + 1, lh / 2);
    host.OnLButtonDown(MK_LBUTTON, start);
    if (host.Editor().IsDragSelecting()) {
        EXPECT_EQ(gui::Window::GetCapture(), &host.Editor());
        host.Editor().OnMouseMove(MK_LBUTTON, CPoint(CCrystalTextView::kMarginWidth + 5 * cw + 1, lh / 2));
        host.Editor().OnLButtonUp(0, CPoint(CCrystalTextView::kMarginWidth + 5 * cw + 1, lh / 2));
    }
    EXPECT_EQ(gui::Window::GetCapture(), &host);
    EXPECT_TRUE(owner.ends.empty());
    host.OnLButtonDown(0, CPoint(400, 5));
    ASSERT_EQ(owner.ends.size(), 1u);
    EXPECT_TRUE(owner.ends[0].click);
}

// Without a window the host paints its text into any surface: the code host in the colours
// of the last colouring, the text host in black; nothing outside the rectangle; no caret.
TEST(EditWnd, PreviewWithoutAWindow)
{
    const int w = 240, h = 60;
    auto paint = [&](CEditWnd& host) {
        std::unique_ptr<gdip::Bitmap> bitmap(new gdip::Bitmap(w + 40, h + 40));
        gdip::Graphics g(bitmap.get());
        g.Clear(gdip::Color(0xFFFF00FF));
        g.SetTextRenderingHint(gdip::TextRenderingHintSingleBitPerPixel);
        host.DrawPreview(g, 20, 20, 20 + w, 20 + h, 8.0f);
        return bitmap;
    };
    CRecordingOwner owner;
    owner.mode = 3;
    CCodeEditWnd code(&owner);
    code.SetText("floatin g;");
    auto picture = paint(code);
    const std::set<COLORREF> inside = ColoursIn(*picture, CRect(20, 20, 20 + w, 20 + h));
    EXPECT_TRUE(inside.count(0xFF0000) || inside.count(0xFF00FF)) << "keyword colours: " << Describe(inside);
    EXPECT_EQ(ColoursIn(*picture, CRect(0, 0, w + 40, 20)), std::set<COLORREF>{0xFF00FF});
    EXPECT_EQ(ColoursIn(*picture, CRect(0, 20 + h, w + 40, h + 40)), std::set<COLORREF>{0xFF00FF});

    CMultiLineEditWnd text(&owner);
    text.SetText("plain words");
    auto plain = paint(text);
    const std::set<COLORREF> colours = ColoursIn(*plain, CRect(20, 20, 20 + w, 20 + h));
    EXPECT_TRUE(colours.count(0x000000));
    EXPECT_EQ(colours.size(), 2u) << Describe(colours);  // text and background only: no caret, no selection
    EXPECT_EQ(text.GetEditor().GetBuffer(), nullptr) << "detached after drawing";
}
