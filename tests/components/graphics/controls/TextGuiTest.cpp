// "Text" and "Multi-line Edit" in the schematic window on a real display (Xvfb), as a person
// meets them: a click on the text opens the editor, keys typed with xdotool reach the output
// one by one, Tab closes it with one notice; the Multi-line Edit's box at its place and size;
// and a "Trigger Thread"-like worker setting the text of an open editor over and over, the
// editor following on the GUI thread only with the last text.
#include <gtest/gtest.h>

#include <atomic>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "components/graphics/controls/TextComponents.h"
#include "engine/Synth.h"
#include "gui_base/EditNotify.h"
#include "model/links/ConnIn.h"
#include "model/links/ConnOut.h"
#include "model/module/InstModule.h"
#include "model/links/Link.h"
#include "model/Schematic.h"
#include "model/factory/TypeIds.h"
#include "platform/Threads.h"
#include "platform/graphics/Graphics.h"
#include "platform/window/App.h"
#include "schematic_window/window/SchematicWnd.h"
#include "platform/Archive.h"
#include "tests/model/ModelTestSupport.h"
#include "tests/support/GuiEnvironment.h"
#include "tests/support/GuiWait.h"
#include "tests/support/SchematicWindowOnScreen.h"
#include "tests/support/TestSupport.h"

namespace {

using gui::App;
using zvtest::RunGuiUntil;

// The schematic window with its edit notices recorded.
class CRecordingWnd : public CSchematicWnd {
public:
    struct Seen {
        UINT_PTR id;
        std::string oldText, newText;
        int tab, click;
    };
    std::vector<Seen> seen;
    void OnEditNotify(UINT_PTR id, CEditNotify* n) override
    {
        seen.push_back({id, std::string(n->oldText), std::string(n->newText), n->tab, n->click});
    }
};

// Records the text of output 0 at every trigger.
class CTextSink : public CInstCustom {
public:
    using CInstCustom::CInstCustom;
    std::vector<std::string> texts;
    void L2R_TriggerId(int callId, short i) override
    {
        if (CConnIn* in = GetInput(0))
            texts.push_back(std::string(in->GetString(callId)));
    }
};

// Answers its text on output 0.
class CTextSource : public CInstCustom {
public:
    using CInstCustom::CInstCustom;
    std::string text;
    CString R2L_GetString(int, short, CInstCustom*) override { return CString(text.c_str()); }
};

class TextGuiTest : public zvtest::SchematicWindowOnScreen<CRecordingWnd> {
protected:
    void SetUp() override { Open("Text", 500, 300); }
    template <class C>
    C* Make(int typeId, int x, int y)
    {
        C* c = dynamic_cast<C*>(root->CreateInst(&engine, root, typeId, BYTE(x), BYTE(y)));
        EXPECT_NE(c, nullptr);
        root->GetSchematic()->AddComponent(c);
        return c;
    }
    // A component of the test's own, placed at (40, y) and linked from output 0 of from to
    // input 0 of to (one of them the new component).
    template <class C>
    C* Add(const CSymbol* symbol, int y)
    {
        auto* c = new C(&engine, root, symbol, 40, BYTE(y));
        root->GetSchematic()->AddComponent(c);
        return c;
    }
    void Link(CInstCustom* from, CInstCustom* to)
    {
        CLink* link = new CLink(root);
        link->SetStartConnector(from->GetOutput(0));
        link->SetEndConnector(to->GetInput(0));
        root->GetSchematic()->AddLink(link);
    }
    CTextSink* SinkAfter(CInstCustom* from)
    {
        auto* sink = Add<CTextSink>(sinkSymbol.get(), 2);
        Link(from, sink);
        return sink;
    }
    CTextSource* SourceBefore(CInstCustom* to)
    {
        auto* source = Add<CTextSource>(sourceSymbol.get(), 10);
        Link(source, to);
        return source;
    }

    std::unique_ptr<CSymbol> sinkSymbol = modeltest::MakeSymbol(990, {{CT_STRING, 0, 1}}, {});
    std::unique_ptr<CSymbol> sourceSymbol = modeltest::MakeSymbol(991, {}, {{CT_STRING, 4, 1}});
};

}  // namespace

// The text area of a "Text" at (2, 2) at zoom 8 spans x 24 to 104, y 16 to 128.
TEST_F(TextGuiTest, ClickTypeAndTab)
{
    auto* text = Make<CInstText>(TypeId::Text, 2, 2);
    CTextSink* sink = SinkAfter(text);
    window->UpdateModuleView();
    App::RunUntil([] { return false; }, 100);
    ClickAt(60, 60);
    ASSERT_TRUE(RunGuiUntil([&] { return text->IsEditorOpen() && text->GetEditor().GetEditor().HasFocus(); }));
    EXPECT_EQ(text->GetEditor().GetWindowRect().Width(), text->EditorRect(8, 0, 0).Width());
    zvtest::Xdo("type --delay 30 abc");
    ASSERT_TRUE(RunGuiUntil([&] { return sink->texts.size() >= 3; }));
    EXPECT_EQ(sink->texts, (std::vector<std::string>{"a", "ab", "abc"}));
    zvtest::Xdo("key Tab");
    ASSERT_TRUE(RunGuiUntil([&] { return !window->seen.empty(); }));
    App::RunUntil([] { return false; }, 200);
    ASSERT_EQ(window->seen.size(), 1u);
    EXPECT_EQ(window->seen[0].id, UINT_PTR(kEditNotifyEditor));
    EXPECT_EQ(window->seen[0].oldText, "");
    EXPECT_EQ(window->seen[0].newText, "abc");
    EXPECT_EQ(window->seen[0].tab, 1);
    EXPECT_FALSE(text->IsEditorOpen());
    EXPECT_FALSE(text->GetEditor().IsWindow());
    EXPECT_EQ(std::string(text->GetText()), "abc");
    EXPECT_EQ(sink->texts.size(), 3u) << "Tab is no change";

    // Opened again, a click outside ends it with click 1.
    ClickAt(64, 70);  // elsewhere: a move to where the pointer is would wait for nothing
    ASSERT_TRUE(RunGuiUntil([&] { return text->IsEditorOpen() && text->GetEditor().GetEditor().HasFocus(); }));
    ClickAt(300, 250);
    ASSERT_TRUE(RunGuiUntil([&] { return window->seen.size() == 2; }));
    EXPECT_EQ(window->seen[1].click, 1);
    EXPECT_EQ(window->seen[1].oldText, "abc");
}

// The open editor as a person uses it: typing, a double click selecting a word, a drag
// selecting across words, copy to the desktop's clipboard (read by xclip), a click placing the
// cursor, paste and undo; the component follows every change and ends with the last text.
TEST_F(TextGuiTest, MouseSelectionAndClipboardInTheOpenEditor)
{
    if (!zvtest::HaveXclip())
        GTEST_SKIP() << "no xclip";
    auto* text = Make<CInstText>(TypeId::Text, 2, 2);
    window->UpdateModuleView();
    App::RunUntil([] { return false; }, 100);
    ClickAt(60, 60);
    CZVMLRichEdit& editor = text->GetEditor().Editor();
    ASSERT_TRUE(RunGuiUntil([&] { return text->IsEditorOpen() && editor.HasFocus(); }));
    zvtest::Xdo("type --delay 30 'ab cd'");
    zvtest::Xdo("key Return");
    zvtest::Xdo("type --delay 30 'ef gh'");
    ASSERT_TRUE(RunGuiUntil([&] { return std::string(text->GetText()) == "ab cd\r\nef gh"; }))
        << std::string(text->GetText());

    // A double click on "cd" selects the word.
    EXPECT_TRUE(DoubleClickText(editor, CPoint(3, 0), "(3,0)-(5,0)")) << SelectionOf(editor);

    // A drag from "f" to past "g" selects "f g".
    zvtest::Xdo("mousemove --sync " + XdoPoint(ScreenAt(editor, CPoint(1, 1))) + " mousedown 1 mousemove --sync " +
                XdoPoint(ScreenAt(editor, CPoint(4, 1))) + " mouseup 1");
    EXPECT_TRUE(RunGuiUntil([&] { return !editor.IsDragSelecting() && SelectionOf(editor) == "(1,1)-(4,1)"; }))
        << SelectionOf(editor);

    zvtest::Xdo("key --clearmodifiers ctrl+c");
    std::string copied;
    EXPECT_TRUE(zvtest::RetryUntil([&] { copied = zvtest::XclipRead(); }, [&] { return copied == "f g"; })) << copied;

    // A click after "cd" places the cursor there; the paste goes in, the undo takes it out.
    zvtest::Xdo("mousemove --sync " + XdoPoint(ScreenAt(editor, CPoint(5, 0))) + " click 1");
    EXPECT_TRUE(RunGuiUntil([&] { return !editor.IsDragSelecting() && SelectionOf(editor) == "(5,0)-(5,0)"; }))
        << SelectionOf(editor);
    zvtest::Xdo("key --clearmodifiers ctrl+v");
    EXPECT_TRUE(RunGuiUntil([&] { return std::string(text->GetText()) == "ab cdf g\r\nef gh"; }))
        << std::string(text->GetText());
    zvtest::Xdo("key --clearmodifiers ctrl+z");
    EXPECT_TRUE(RunGuiUntil([&] { return std::string(text->GetText()) == "ab cd\r\nef gh"; }))
        << std::string(text->GetText());
    EXPECT_TRUE(text->IsEditorOpen()) << "nothing of this ends the edit";

    zvtest::Xdo("key Tab");
    ASSERT_TRUE(RunGuiUntil([&] { return !window->seen.empty(); }));
    EXPECT_EQ(window->seen[0].newText, "ab cd\r\nef gh");
}

// Letters Windows-1252 lacks typed into the open editor on a keyboard that has them (é and € of
// Windows-1252 beside 日 and 🎹): the component's text holds them, and a "Text Save" fed from it
// writes them in UTF-8, which Windows-1252 cannot hold them in (Python's codecs say which); the
// screen shows the editor's picture, in which the letters stand in their cells.
TEST_F(TextGuiTest, LettersWindows1252LacksTypedReachTheTextAndTheTextSave)
{
    zvtest::TempDir dir;
    auto* text = Make<CInstText>(TypeId::Text, 2, 2);
    CTextSink* sink = SinkAfter(text);
    auto* save = Make<CInstCustom>(TypeId::TextSave, 30, 2);
    CTextSource* path = Add<CTextSource>(sourceSymbol.get(), 10);
    path->text = dir.File("typed.txt");
    auto link = [&](CInstCustom* from, CInstCustom* to, int input) {
        CLink* l = new CLink(root);
        l->SetStartConnector(from->GetOutput(0));
        l->SetEndConnector(to->GetInput(input));
        root->GetSchematic()->AddLink(l);
    };
    link(text, save, 0);  // the text
    link(path, save, 1);  // the path
    link(text, save, 2);  // saved at every change
    window->UpdateModuleView();
    App::RunUntil([] { return false; }, 100);
    ClickAt(60, 60);
    CZVMLRichEdit& editor = text->GetEditor().Editor();
    ASSERT_TRUE(RunGuiUntil([&] { return text->IsEditorOpen() && editor.HasFocus(); }));

    const std::string typed = "\u00e9\u20ac\u65e5\U0001F3B9";
    zvtest::LetterKeys keys(typed);
    ASSERT_TRUE(keys.Ready());
    keys.Type(typed);
    ASSERT_TRUE(RunGuiUntil([&] { return AnsiToUtf8(text->GetText()) == typed; })) << AnsiToUtf8(text->GetText());
    ASSERT_FALSE(sink->texts.empty());
    EXPECT_EQ(sink->texts.back(), std::string(text->GetText()));
    EXPECT_EQ(zvtest::RunPython(R"(
import sys
want = sys.argv[2].encode('utf-8')
got = open(sys.argv[1], 'rb').read()
print('same' if got == want else '%r is not %r' % (got, want))
)",
                                {dir.File("typed.txt"), typed}),
              "same\n");

    // The screen over the letters (left of the caret) is the editor's own picture, pixel for
    // pixel, and 日's two cells show it.
    const int lh = editor.GetLineHeight(), cw = editor.GetCharWidth();
    const CRect letters(CCrystalTextView::kMarginWidth, 0, editor.TextToClient(CPoint(11, 0)).x - 1, lh);
    EXPECT_EQ(letters.Width(), 6 * cw - 1) << "é, € and two cells each for 日 and 🎹";
    std::unique_ptr<gdip::Bitmap> drawn(new gdip::Bitmap(letters.right, lh));
    {
        gdip::Graphics g(drawn.get());
        editor.DrawToDC(g, 0, 0, letters.right, lh);
    }
    auto pixel = [](gdip::Bitmap& bitmap, int x, int y) {
        gdip::Color c;
        bitmap.GetPixel(x, y, &c);
        return c.ToCOLORREF();
    };
    auto same = [&] {
        std::unique_ptr<gdip::Bitmap> shot = editor.GrabScreenPixels();
        if (!shot)
            return false;
        for (int y = letters.top; y < letters.bottom; ++y)
            for (int x = letters.left; x < letters.right; ++x)
                if (pixel(*shot, x, y) != pixel(*drawn, x, y))
                    return false;
        return true;
    };
    EXPECT_TRUE(RunGuiUntil(same));
    std::set<COLORREF> inDay;  // the colours of 日's two cells
    for (int y = 0; y < lh; ++y)
        for (int x = CCrystalTextView::kMarginWidth + 2 * cw; x < CCrystalTextView::kMarginWidth + 4 * cw; ++x)
            inDay.insert(pixel(*drawn, x, y));
    EXPECT_GT(inDay.size(), 1u) << "\u65e5 drawn in its cells";

    zvtest::Xdo("key Tab");
    ASSERT_TRUE(RunGuiUntil([&] { return !window->seen.empty(); }));
    EXPECT_EQ(window->seen[0].newText, std::string(Utf8ToAnsi(typed)));
}

// A worker sets the text of an open editor many times; the editor is loaded on the GUI thread
// only and ends with the last text.
TEST_F(TextGuiTest, TextFromAWorkerThread)
{
    auto* text = Make<CInstText>(TypeId::Text, 2, 2);
    window->UpdateModuleView();
    text->OpenEditor();
    ASSERT_TRUE(text->IsEditorOpen());
    std::atomic<bool> done{false};
    std::thread worker([&] {
        for (int k = 0; k < 200; ++k) {
            CGraphLockGuard hold;
            CStringArray texts;
            texts.Add(CString(("text " + std::to_string(k)).c_str()));
            text->SetTextFromArray(&texts);
        }
        done = true;
    });
    // The GUI thread runs its loop meanwhile; the editor's buffer changes only here.
    RunGuiUntil([&] { return done.load(); });
    worker.join();
    ASSERT_TRUE(RunGuiUntil([&] { return std::string(text->GetEditor().GetText()) == "text 199"; }));
    EXPECT_EQ(std::string(text->GetText()), "text 199");
    text->GetEditor().EndEdit(false, false);
}

// "Multi-line Edit" at (3, 4), zoom 8: the box at (40, 48), 256 x 304; SetPosition makes it
// 224 high; every change sends a new id and the output answers the text, with "\r\n" between
// its lines as every text of the program (the box itself breaks lines with "\n"), both for
// lines typed with Return and for lines put into the box by a trigger.
TEST_F(TextGuiTest, MultiLineEditBox)
{
    auto* edit = Make<CInstEditML>(TypeId::EditML, 3, 4);
    CTextSink* sink = SinkAfter(edit);
    edit->CreateControls(window.get(), 8.0f, 0.0f, 0.0f);
    ASSERT_NE(edit->GetWindow(), nullptr);
    ASSERT_TRUE(RunGuiUntil([&] { return edit->GetWindow()->IsWindowVisible(); }));
    CRect r = edit->GetWindow()->GetWindowRect();
    CPoint origin(0, 0);
    window->ClientToScreen(&origin);
    EXPECT_EQ(CRect(r.left - origin.x, r.top - origin.y, r.right - origin.x, r.bottom - origin.y), CRect(40, 48, 296, 352));
    EXPECT_TRUE(sink->texts.empty()) << "showing the stored text is no change";
    edit->SetPosition(3, 4, 8.0f);
    r = edit->GetWindow()->GetWindowRect();
    EXPECT_EQ(r.Width(), 256);
    EXPECT_EQ(r.Height(), 224);

    ClickAt(450, 20);  // the program's window gets the keyboard, then the box the focus
    App::RunUntil([] { return false; }, 200);
    edit->GetWindow()->SetFocus();
    App::RunUntil([] { return false; }, 200);
    zvtest::Xdo("type --delay 30 x");
    zvtest::Xdo("key Return");
    zvtest::Xdo("type --delay 30 y");
    App::RunUntil([] { return false; }, 300);
    ASSERT_TRUE(RunGuiUntil([&] { return sink->texts.size() >= 3; }))
        << sink->texts.size() << " [" << std::string(edit->GetText()) << "] [" << std::string(edit->GetWindow()->GetWindowText()) << "]";
    EXPECT_EQ(sink->texts.back(), "x\r\ny");
    EXPECT_EQ(std::string(edit->GetText()), "x\r\ny");

    // Lines from a trigger: shown as lines, and a line typed after them joins them with "\r\n".
    CTextSource* source = SourceBefore(edit);
    source->text = "ab\r\ncd";
    edit->L2R_TriggerId(engine.NewCallId(), 0);
    EXPECT_EQ(std::string(edit->GetText()), "ab\r\ncd");
    EXPECT_EQ(std::string(edit->GetWindow()->GetWindowText()), "ab\r\ncd");
    const size_t before = sink->texts.size();
    zvtest::Xdo("key ctrl+End Return");
    zvtest::Xdo("type --delay 30 ef");
    ASSERT_TRUE(RunGuiUntil([&] { return sink->texts.size() >= before + 3; }))
        << sink->texts.size() - before << " [" << std::string(edit->GetText()) << "]";
    EXPECT_EQ(sink->texts.back(), "ab\r\ncd\r\nef");
    EXPECT_EQ(std::string(edit->GetText()), "ab\r\ncd\r\nef");
    edit->DestroyControls();
    EXPECT_EQ(edit->GetWindow(), nullptr);
}

// A stored text is shown as it is stored and stays so until the user changes it: an older
// design's bare "\n" shows as lines (the box reads them back as "\r\n"), nothing goes out, and
// the record saves back as it came.
TEST_F(TextGuiTest, MultiLineEditShowsAStoredTextAsItIs)
{
    auto* edit = Make<CInstEditML>(TypeId::EditML, 3, 4);
    CTextSink* sink = SinkAfter(edit);
    const std::vector<BYTE> record = modeltest::Store([](CArchive& ar) { ar << CString("one\ntwo\r\nthree"); });
    modeltest::Load(record, [&](CArchive& ar) { edit->LoadBinData(ar, 80); });
    edit->CreateControls(window.get(), 8.0f, 0.0f, 0.0f);
    ASSERT_NE(edit->GetWindow(), nullptr);
    ASSERT_TRUE(RunGuiUntil([&] { return edit->GetWindow()->IsWindowVisible(); }));
    EXPECT_EQ(std::string(edit->GetWindow()->GetWindowText()), "one\r\ntwo\r\nthree");
    EXPECT_EQ(std::string(edit->GetText()), "one\ntwo\r\nthree");
    EXPECT_TRUE(sink->texts.empty());
    EXPECT_EQ(zvtest::Hex(modeltest::Store([&](CArchive& ar) { edit->SaveBinData(ar); })), zvtest::Hex(record));
    edit->DestroyControls();
}
