// The dialog components without a window: "Colour Dialog" against a dialog double and a
// recording schematic window, "Custom Dialog"'s chain side (drawing, mouse records, hit tests,
// window areas), "DHtml Dialog" on an HTML view that keeps its pages and "Tooltip Help"
// through its module's tooltip.
#include <gtest/gtest.h>

#include <cstdio>
#include <optional>

#include "components/graphics/dialogs/DialogComponents.h"
#include "gui_base/MouseMsg.h"
#include "gui_base/SchematicWndFace.h"
#include "model/factory/TypeIds.h"
#include "model/module/InstModule.h"
#include "platform/FileSystem.h"
#include "platform/MessageBox.h"
#include "platform/Threads.h"
#include "platform/window/HtmlView.h"
#include "tests/components/graphics/ViewChainTestSupport.h"
#include "tests/support/TestSupport.h"

namespace graphicstest {
namespace {

// Records the value changes handed to the window and plays them back as undo and redo do.
class CRecordingWindow : public CSchematicWndFace {
public:
    struct Change {
        CInstCustom* component;
        int oldValue;
        int newValue;
    };
    std::vector<Change> changes;
    void ApplyValueChange(CInstCustom* component, int oldValue, int newValue) override
    {
        changes.push_back({component, oldValue, newValue});
    }
    static void Send(CInstCustom* component, int value)
    {
        CStringArray texts;
        texts.Add(ValueText(value));
        component->SetTextFromArray(&texts);
    }
};

class ColourDialogTest : public ViewChainFixture {
protected:
    ColourDialogTest()
    {
        MarkGuiThread();
        dialog = MakeId<CInstColourDialog>(TypeId::ColourDialog);
        SinkAfter(dialog, 1, "ok");
        SinkAfter(dialog, 2, "cancel");
        engine.m_pSchematicWnd = &window;
        CInstColourDialog::s_chooser = [this](DWORD initial, DWORD* chosen) {
            initials.push_back(initial);
            if (!answer)
                return false;
            *chosen = *answer;
            return true;
        };
    }
    ~ColourDialogTest() override
    {
        CInstColourDialog::s_chooser = nullptr;
        engine.m_pSchematicWnd = nullptr;
    }
    DWORD Answer(int callId) { return *dialog->GetOutput(0)->R2L_GetColor(callId); }

    CInstColourDialog* dialog = nullptr;
    CRecordingWindow window;
    std::vector<DWORD> initials;
    std::optional<DWORD> answer;
};

TEST_F(ColourDialogTest, CancelFiresOnlyCancelAndKeepsTheColour)
{
    EXPECT_EQ(dialog->GetName(), CString("Colour Dialog"));
    EXPECT_FALSE(dialog->TriggerOnLink(0));
    answer = 0x00332211;
    dialog->GetInput(0)->L2R_TriggerId(10);
    log.clear();
    answer.reset();
    dialog->GetInput(0)->L2R_TriggerId(11);
    EXPECT_EQ(log, Log{"cancel 0 11"});
    EXPECT_EQ(dialog->GetChosenColorRef(), 0x00332211u);
    EXPECT_EQ(window.changes.size(), 1u) << "a cancelled dialog records nothing";
}

TEST_F(ColourDialogTest, OkFiresOkAndRecordsOneUndoableChange)
{
    answer = 0x00563412;  // red 0x12, green 0x34, blue 0x56
    dialog->GetInput(0)->L2R_TriggerId(20);
    dialog->GetInput(0)->L2R_TriggerId(20);  // a repeated call id is acted on too
    EXPECT_EQ(log, (Log{"ok 0 20", "ok 0 20"}));
    ASSERT_EQ(window.changes.size(), 2u);
    EXPECT_EQ(window.changes[0].component, dialog);
    EXPECT_EQ(window.changes[0].oldValue, 0);
    EXPECT_EQ(window.changes[0].newValue, 0x00563412);
    // Unlinked "Alpha Blend": alpha 0; linked to 255: opaque.
    EXPECT_EQ(Answer(30), 0x00123456u);
    IntInto(dialog, 1, 255);
    EXPECT_EQ(Answer(31), 0xFF123456u);
    // The colour last answered opens the next dialog.
    EXPECT_EQ(initials.back(), 0x00000000u);
    dialog->GetInput(0)->L2R_TriggerId(21);
    EXPECT_EQ(initials.back(), 0x00563412u);
    window.changes.resize(1);

    // Undo and redo come back through SetTextFromArray.
    CRecordingWindow::Send(dialog, window.changes[0].oldValue);
    EXPECT_EQ(Answer(32), 0xFF000000u);
    CRecordingWindow::Send(dialog, window.changes[0].newValue);
    EXPECT_EQ(Answer(33), 0xFF123456u);
}

TEST_F(ColourDialogTest, SetColourBecomesTheInitialColour)
{
    EXPECT_EQ(initials.size(), 0u);
    dialog->GetInput(0)->L2R_TriggerId(40);
    EXPECT_EQ(initials.back(), 0x00000000u) << "opaque black at creation";
    ColourInto(dialog, 2, 0x80AABBCC);
    dialog->GetInput(2)->L2R_TriggerId(41);
    dialog->GetInput(0)->L2R_TriggerId(42);
    EXPECT_EQ(initials.back(), 0x00CCBBAAu);
    // Input 1 triggers nothing.
    log.clear();
    dialog->GetInput(1)->L2R_TriggerId(43);
    EXPECT_TRUE(log.empty());
}

TEST_F(ColourDialogTest, SavesRedGreenBlueAsThreeBytes)
{
    const char* encoder = R"(
r, g, b = (int(v) for v in sys.argv[1:4])
print((struct.pack('<hBB', 171, 0, 0) + cstr(b'c') + struct.pack('<BBB', r, g, b)).hex())
)";
    dialog->SetCaption("c");
    answer = 0x00C08001;
    dialog->GetInput(0)->L2R_TriggerId(50);
    const std::vector<BYTE> written = modeltest::Store([&](CArchive& ar) { dialog->SaveBin(ar); });
    const std::vector<BYTE> expected =
        modeltest::FromHex(zvtest::RunPython(std::string(modeltest::PythonArchive()) + encoder, {"1", "128", "192"}));
    EXPECT_EQ(zvtest::Hex(written), zvtest::Hex(expected));

    auto* loaded = MakeId<CInstColourDialog>(TypeId::ColourDialog);
    const long long left = modeltest::Load(written, [&](CArchive& ar) {
        short typeId = 0;
        ar >> typeId;
        loaded->LoadBin(ar, 80);
    });
    EXPECT_EQ(left, 0);
    EXPECT_EQ(loaded->GetChosenColorRef(), 0x00C08001u);
}

class CustomDialogTest : public ViewChainFixture {
protected:
    CInstCustomDialog* dialog = nullptr;
    CustomDialogTest()
    {
        MarkGuiThread();
        dialog = MakeId<CInstCustomDialog>(TypeId::CustomDialog);
    }
};

TEST_F(CustomDialogTest, DrawsAndRoutesMiceThroughItsViewOutput)
{
    EXPECT_EQ(dialog->GetName(), CString("Custom Dialog"));
    CChainProbe* probe = ProbeAfter(dialog, "p");
    dialog->DrawDialog(nullptr, 100, 50);
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].rfind("p draw ", 0), 0u);
    EXPECT_NE(log[0].find(" 0 0 8"), std::string::npos) << log[0];

    log.clear();
    int pixel[2] = {80, 40};
    CMouseMsg msg(nullptr, pixel, 8.0f, kMouseLeftDown);
    dialog->OnMouse(&msg);
    EXPECT_EQ(msg.m_pRoot, dialog);
    EXPECT_EQ(msg.m_x, 10.0f);
    EXPECT_EQ(msg.m_y, 5.0f);
    EXPECT_EQ(log.size(), 1u);

    log.clear();
    probe->m_hit = true;
    EXPECT_TRUE(dialog->HitEditArea(10.0f, 5.0f));
    EXPECT_EQ(log, Log{"p hit 0 10 5"});

    float x = 1, y = 2, w = 3, h = 4;
    EXPECT_TRUE(dialog->R2L_GetWndArea(1, &x, &y, &w, &h, 0));
    EXPECT_EQ(x, 8.0f);
    EXPECT_EQ(y, 16.0f);
    EXPECT_EQ(w, 24.0f);
    EXPECT_EQ(h, 32.0f);
    // Nothing open: invalidates and "Hide" do nothing.
    dialog->R2L_Invalidate(1, 0);
    dialog->GetInput(4)->L2R_TriggerId(2);
    EXPECT_EQ(dialog->GetDialog(), nullptr);
}

TEST_F(CustomDialogTest, TooltipHelpGivesTheModuleThreeLines)
{
    auto* help = MakeId<CInstTooltipHelp>(TypeId::TooltipHelp);
    EXPECT_EQ(help->GetName(), CString("Tooltip Help"));
    EXPECT_FALSE(help->TriggerOnLink(0));
    EXPECT_EQ(help->GetHelpText(), CString());
    auto stringSymbol = MakeSymbol(990, {}, {{CT_STRING, 4, 0}});
    auto* source = Place<modeltest::CValueSource>(sub, stringSymbol.get());
    source->m_string = "Title\\nfirst line\\nsecond line";
    Wire(sub, source, 0, help, 0);
    EXPECT_EQ(help->GetHelpText(), CString("Title\\nfirst line\\nsecond line"));
    EXPECT_EQ(sub->GetTooltipText(), CString("Title\nfirst line\nsecond line"));
}

// An HTML view without a browser: it keeps the pages written to it and answers their text
// without the markup; the test plays the user's clicks and close box through its handlers.
class CPageKeepingView : public gui::HtmlView {
public:
    struct Record {
        std::vector<CString> pages;
        bool created = false;
        bool visible = false;
        bool minimized = false;
        bool destroyed = false;
        int invalidates = 0;
        bool refuseCreate = false;
        gui::HtmlView* view = nullptr;
    };
    explicit CPageKeepingView(Record* record) : m_record(record) { record->view = this; }
    ~CPageKeepingView() override
    {
        m_record->destroyed = true;
        m_record->view = nullptr;
    }
    bool Create(const CString& title, const CRect& rect, const CString& html) override
    {
        if (m_record->refuseCreate)
            return false;
        m_record->created = true;
        m_record->pages.push_back(html);
        return true;
    }
    bool IsWindow() const override { return m_record->created; }
    bool HasDocument() const override { return m_record->created; }
    void WritePage(const CString& html) override { m_record->pages.push_back(html); }
    CString GetPageText() override
    {
        CString text;
        bool inTag = false;
        const CString& page = m_record->pages.back();
        for (int k = 0; k < page.GetLength(); ++k) {
            char c = page[k];
            if (c == '<')
                inTag = true;
            else if (c == '>')
                inTag = false;
            else if (!inTag)
                text += c;
        }
        return text;
    }
    void Show(bool show) override
    {
        m_record->visible = show;
        if (show)
            m_record->minimized = false;
    }
    bool IsVisible() const override { return m_record->visible; }
    void Minimize() override { m_record->minimized = true; }
    void Invalidate() override { ++m_record->invalidates; }
    CRect GetClientScreenRect() const override { return CRect(); }

private:
    Record* m_record;
};

class DHtmlDialogTest : public ViewChainFixture {
protected:
    DHtmlDialogTest()
    {
        MarkGuiThread();
        gui::SetHtmlViewMaker([this] { return std::make_unique<CPageKeepingView>(&record); });
        html = MakeId<CInstDHtmlDialog>(TypeId::DHtmlDialog);
        auto stringSymbol = MakeSymbol(991, {}, {{CT_STRING, 4, 0}});
        text = Place<modeltest::CValueSource>(sub, stringSymbol.get());
        symbols.push_back(std::move(stringSymbol));
        Wire(sub, text, 0, html, 0);
    }
    ~DHtmlDialogTest() override { gui::SetHtmlViewMaker(nullptr); }
    void Show(const char* page, int callId)
    {
        text->m_string = page;
        html->GetInput(1)->L2R_TriggerId(callId);
    }

    CPageKeepingView::Record record;
    CInstDHtmlDialog* html = nullptr;
    modeltest::CValueSource* text = nullptr;
    std::vector<std::unique_ptr<CSymbol>> symbols;
};

TEST_F(DHtmlDialogTest, EachTextReplacesThePageAndTheButtonsEndIt)
{
    EXPECT_EQ(html->GetName(), CString("DHtml Dialog"));
    EXPECT_EQ(html->GetDescription(), CString("Displays a DHtml dialog using specified HTML"));
    ASSERT_NE(html->GetDialog(), nullptr);
    EXPECT_FALSE(record.created) << "no window before the first trigger";
    html->GetInput(0)->L2R_TriggerId(1);  // the text input shows nothing
    EXPECT_FALSE(record.created);

    Show("<p>first text</p>", 2);
    Show("<p>second text</p>", 2);  // a repeated call id is acted on too
    EXPECT_TRUE(record.visible);
    ASSERT_EQ(record.pages.size(), 3u);
    EXPECT_EQ(record.pages[0], CString(CZVDHtmlDialog::kPage));
    EXPECT_NE(record.pages[0].Find("id=\"ButtonOK\""), -1);
    EXPECT_NE(record.pages[0].Find("id=\"ButtonCancel\""), -1);
    EXPECT_EQ(record.view->GetPageText(), CString("second text"));
    EXPECT_EQ(record.invalidates, 2);
    EXPECT_EQ(text->m_requests, 2);

    CZVDHtmlDialog* dialog = html->GetDialog();
    EXPECT_EQ(dialog->GetResult(), 0);
    record.view->onElementClick("Other");  // an element of the page's own: nothing
    EXPECT_TRUE(record.visible);
    record.view->onElementClick("ButtonOK");
    EXPECT_EQ(dialog->GetResult(), IDOK);
    EXPECT_FALSE(record.visible);

    // Shown again by the next trigger, in the same window; Cancel and the close box end it
    // with Cancel.
    Show("<p>third</p>", 3);
    EXPECT_TRUE(record.visible);
    EXPECT_EQ(dialog->GetResult(), 0);
    record.view->onElementClick("ButtonCancel");
    EXPECT_EQ(dialog->GetResult(), IDCANCEL);
    Show("<p>fourth</p>", 4);
    record.view->onClose();
    EXPECT_EQ(dialog->GetResult(), IDCANCEL);
    EXPECT_FALSE(record.visible);
    EXPECT_EQ(record.pages.size(), 5u) << "one window for the component's life";

}

TEST_F(DHtmlDialogTest, TheComponentsEndMinimizesAndDeletesItsDialog)
{
    std::unique_ptr<CInstCustom> lone(sub->CreateInst(&engine, sub, TypeId::DHtmlDialog, 0, 0));
    ASSERT_NE(lone, nullptr);
    lone->GetInput(1)->L2R_TriggerId(1);  // unlinked text: an empty page
    EXPECT_TRUE(record.visible);
    EXPECT_EQ(record.view->GetPageText(), CString());
    lone.reset();
    EXPECT_TRUE(record.minimized);
    EXPECT_TRUE(record.destroyed);
}

// A view whose window could not be made leaves the dialog without a document, which it says;
// no view at all (the web view module did not load) was said where the view was asked for.
TEST_F(DHtmlDialogTest, WithoutADocumentSetTextSaysSoUnlessNoViewWasHad)
{
    CMessageRecorder boxes;
    gui::SetHtmlViewMaker([]() -> std::unique_ptr<gui::HtmlView> { return nullptr; });  // no browser at all
    Show("<p>lost</p>", 1);
    EXPECT_EQ(boxes.Count(), 0);
    record.refuseCreate = true;
    gui::SetHtmlViewMaker([this] { return std::make_unique<CPageKeepingView>(&record); });
    Show("<p>lost again</p>", 2);  // a view whose window could not be made
    EXPECT_EQ(boxes.Texts(), (std::vector<CString>{"CZVDHtmlDialog::SetText> pDoc==NULL"}));
    EXPECT_TRUE(record.pages.empty());
    EXPECT_TRUE(record.destroyed);
    // Once a view can be had, the next trigger makes its window and shows the page.
    record.refuseCreate = false;
    Show("<p>found</p>", 3);
    EXPECT_EQ(boxes.Count(), 1);
    EXPECT_TRUE(record.visible);
    EXPECT_EQ(record.view->GetPageText(), CString("found"));
}

// An exported program is a copy of the player, in a folder of the user's choice: the module is
// looked for beside it first, then where the build made it (which the build made with the
// window layer).
TEST(WebViewModule, IsLookedForBesideTheProgramThenWhereTheBuildMadeIt)
{
    const std::vector<CString> paths = gui::WebPageModulePaths();
    ASSERT_EQ(paths.size(), 2u);
    const CString program = GetProgramPath();
    EXPECT_EQ(paths[0], program.Left(program.ReverseFind('/')) + "/zv-htmlview.so");
    EXPECT_EQ(paths[1].Right(19), CString("/app/zv-htmlview.so"));
    EXPECT_TRUE(FileExists(paths[1])) << paths[1];
}

// Without a maker of the test's own, the views are the web view module's: a module that does not
// load is said once, in the one box of every trigger, naming the file and the loader's reason,
// and the dialog shows nothing while the program goes on.
TEST_F(DHtmlDialogTest, AWebViewModuleThatDoesNotLoadIsSaidOnce)
{
    zvtest::TempDir folder;
    const std::string missing = folder.File("a/zv-htmlview.so");
    const std::string notLibrary = folder.File("zv-htmlview.so");
    std::FILE* f = std::fopen(notLibrary.c_str(), "w");
    ASSERT_NE(f, nullptr);
    std::fputs("not a library\n", f);
    std::fclose(f);
    // A real library without the module's maker.
    const std::string otherLibrary = "/lib/x86_64-linux-gnu/libm.so.6";
    struct Case {
        std::vector<std::string> paths;
        std::vector<std::string> said;  // parts of the message, in order
    };
    const Case cases[] = {
        {{missing, folder.File("b/zv-htmlview.so")},
         {"its web view module " + missing + " could not be loaded (" + missing +
              ": cannot open shared object file: No such file or directory).",
          "looked for beside the program file, then at " + folder.File("b/zv-htmlview.so") + "."}},
        // The file that is there is the one whose reason is told.
        {{missing, notLibrary}, {"its web view module " + notLibrary + " could not be loaded (" + notLibrary + ": "}},
        {{otherLibrary}, {"its web view module " + otherLibrary + " could not be loaded (", "undefined symbol: zv_make_web_page_1"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.paths.back());
        if (!FileExists(c.paths.back().c_str()))
            continue;
        std::vector<CString> paths(c.paths.begin(), c.paths.end());
        gui::SetWebPageModulePaths(paths);
        gui::SetHtmlViewMaker(nullptr);
        CMessageRecorder boxes;
        Show("<p>lost</p>", 1);
        Show("<p>lost again</p>", 2);
        std::vector<CString> texts = boxes.Texts();
        ASSERT_EQ(texts.size(), 1u) << texts.back();
        const std::string text(texts[0]);
        EXPECT_EQ(text.rfind("The HTML dialog shows nothing: ", 0), 0u) << text;
        size_t at = 0;
        for (const std::string& part : c.said) {
            at = text.find(part, at);
            EXPECT_NE(at, std::string::npos) << "no \"" << part << "\" in: " << text;
        }
        EXPECT_EQ(boxes.Boxes()[0].type & MB_ICONERROR, UINT(MB_ICONERROR));
        EXPECT_FALSE(html->GetDialog()->IsWindow());
    }
    gui::SetWebPageModulePaths({});
}

}  // namespace
}  // namespace graphicstest
