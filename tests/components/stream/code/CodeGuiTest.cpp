// The Code component in the schematic window on a real display (Xvfb), as a designer meets
// it: a click on the text area opens the code editor there, text typed with xdotool compiles
// as it is typed and brings its connectors, a double click selects a word, Tab closes the
// editor with one notice; once closed, the preview paints the source into the white text area.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "code/CodeUnit.h"
#include "components/stream/code/InstCode.h"
#include "engine/AppSettings.h"
#include "engine/Synth.h"
#include "gui_base/EditNotify.h"
#include "model/Schematic.h"
#include "model/factory/TypeIds.h"
#include "model/links/ConnIn.h"
#include "model/links/ConnOut.h"
#include "model/module/InstModule.h"
#include "platform/graphics/Graphics.h"
#include "platform/graphics/Image.h"
#include "platform/window/App.h"
#include "schematic_window/window/SchematicWnd.h"
#include "tests/support/GuiEnvironment.h"
#include "tests/support/GuiWait.h"
#include "tests/support/SchematicWindowOnScreen.h"
#include "tests/support/TestSupport.h"

namespace {

using gui::App;
using zvtest::RunGuiUntil;

class CCodeRecordingWnd : public CSchematicWnd {
public:
    std::vector<std::pair<std::string, std::string>> seen;
    std::vector<int> tabs;
    void OnEditNotify(UINT_PTR id, CEditNotify* n) override
    {
        if (id != kEditNotifyEditor)
            return;
        seen.push_back({std::string(n->oldText), std::string(n->newText)});
        tabs.push_back(n->tab);
    }
};

class CodeGuiTest : public zvtest::SchematicWindowOnScreen<CCodeRecordingWnd> {
protected:
    void SetUp() override { Open("Code", 600, 400); }
};

}  // namespace

// A DSP-code component at (2, 2), zoom 8: its text area spans x 24 to 184, y 16 to 160.
TEST_F(CodeGuiTest, ClickTypeCompileAndTab)
{
    auto* code = dynamic_cast<CInstCode*>(root->CreateInst(&engine, root, TypeId::Code, 2, 2));
    ASSERT_NE(code, nullptr);
    root->GetSchematic()->AddComponent(code);
    window->UpdateModuleView();
    App::RunUntil([] { return false; }, 100);

    ClickAt(60, 60);
    ASSERT_TRUE(RunGuiUntil([&] { return code->GetEditor().IsWindow() && code->GetEditor().GetEditor().HasFocus(); }));
    EXPECT_EQ(code->GetEditor().GetWindowRect().Width(), code->EditorRect(8, 0, 0).Width());
    EXPECT_EQ(code->GetEditor().GetWindowRect().Height(), code->EditorRect(8, 0, 0).Height());

    const std::string typed = "streamin x; streamout z; z = x * 2;";
    zvtest::Xdo("type --delay 20 '" + typed + "'");
    ASSERT_TRUE(RunGuiUntil([&] { return std::string(code->GetSource()) == typed; }));
    // Compiled as it was typed: the declarations are connectors, the text is assembler.
    EXPECT_EQ(code->GetInputCount(), 1);
    EXPECT_EQ(code->GetOutputCount(), 2);
    EXPECT_EQ(std::string(code->GetInput(0)->GetLabel()), "x");
    EXPECT_EQ(std::string(code->GetOutput(1)->GetLabel()), "z");
    ASSERT_NE(code->GetCodeUnit(), nullptr);
    EXPECT_FALSE(code->GetEditor().Editor().GetLineSpans().empty()) << "the editor coloured the text";

    // Back at the start, a double click on "streamin" selects the word: nothing changes.
    zvtest::Xdo("key Home");
    CZVRichEdit& editor = code->GetEditor().Editor();
    ASSERT_TRUE(RunGuiUntil([&] { return editor.GetCursorPos() == CPoint(0, 0); }));
    EXPECT_TRUE(DoubleClickText(editor, CPoint(2, 0), "(0,0)-(8,0)")) << SelectionOf(editor);
    EXPECT_EQ(std::string(code->GetSource()), typed);

    zvtest::Xdo("key Tab");
    ASSERT_TRUE(RunGuiUntil([&] { return !window->seen.empty(); }));
    App::RunUntil([] { return false; }, 200);
    ASSERT_EQ(window->seen.size(), 1u);
    EXPECT_EQ(window->seen[0].first, "");
    EXPECT_EQ(window->seen[0].second, typed);
    EXPECT_EQ(window->tabs[0], 1);
    EXPECT_FALSE(code->GetEditor().IsWindow());

    // Closed: the preview paints the source into the text area.
    gdip::Bitmap image(240, 200);
    gdip::Graphics graphics(&image);
    code->Draw(&graphics, 8.0f, nullptr, nullptr);
    // Glyphs in their syntax colours: anything but the white of the text area.
    int ink = 0, white = 0;
    for (int y = 17; y < 40; ++y)
        for (int x = 26; x < 180; ++x) {
            gdip::Color c;
            image.GetPixel(x, y, &c);
            if (c.GetValue() == 0xFFFFFFFFu)
                ++white;
            else
                ++ink;
        }
    EXPECT_GT(ink, 50) << "glyphs of the first line";
    EXPECT_GT(white, ink) << "on the white text area";
}
