// The dialog components' real windows on a display (Xvfb), worked with xdotool as a person
// would: the toolkit's colour dialog opened by "Colour Dialog", and "DHtml Dialog" on the
// toolkit's web view (its pages read back, its picture read with Pillow, its OK clicked).
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "components/graphics/DialogComponents.h"
#include "model/TypeIds.h"
#include "platform/MessageBox.h"
#include "platform/window/WebHtmlView.h"
#include "tests/components/graphics/ViewChainTestSupport.h"
#include "tests/support/ColourDialogDriver.h"
#include "tests/support/GuiEnvironment.h"
#include "tests/support/GuiWait.h"
#include "tests/support/TestSupport.h"

namespace graphicstest {
namespace {

class ColourDialogGuiTest : public ViewChainFixture {
protected:
    void SetUp() override
    {
        NEED_GUI();
        if (!zvtest::HaveXdotool())
            GTEST_SKIP() << "no xdotool";
        CInstColourDialog::s_chooser = nullptr;  // the real dialog
        dialog = MakeId<CInstColourDialog>(TypeId::ColourDialog);
        SinkAfter(dialog, 1, "ok");
        SinkAfter(dialog, 2, "cancel");
    }
    // Opens the dialog through the component's trigger while a person, on another thread,
    // waits for it and then does what act says.
    void OpenAndDo(int callId, const std::function<bool(const zvtest::ColourDialogOnScreen&)>& act)
    {
        std::atomic<bool> done{false};
        std::thread person([&] {
            zvtest::ColourDialogOnScreen shown;
            done = zvtest::WaitForColourDialog(&shown) && act(shown);
        });
        dialog->GetInput(0)->L2R_TriggerId(callId);
        person.join();
        EXPECT_TRUE(done) << "the colour dialog did not show, or xdotool failed";
    }

    CInstColourDialog* dialog = nullptr;
};

TEST_F(ColourDialogGuiTest, EscapeCancelsAndATypedColourIsChosen)
{
    ColourInto(dialog, 2, 0xFF123456);
    dialog->GetInput(2)->L2R_TriggerId(1);
    OpenAndDo(10, zvtest::CancelColourDialog);
    EXPECT_EQ(log, Log{"cancel 0 10"});
    EXPECT_EQ(dialog->GetChosenColorRef(), 0u);

    log.clear();
    OpenAndDo(11, [](const zvtest::ColourDialogOnScreen& d) { return zvtest::ChooseInColourDialog(d, 0xC08001); });
    EXPECT_EQ(log, Log{"ok 0 11"});
    EXPECT_EQ(dialog->GetChosenColorRef(), 0x000180C0u);  // bytes red, green, blue
    IntInto(dialog, 1, 255);
    EXPECT_EQ(*dialog->GetOutput(0)->R2L_GetColor(12), 0xFFC08001u);
}

class DHtmlDialogGuiTest : public ViewChainFixture {
protected:
    void SetUp() override
    {
        NEED_GUI();
        gui::InstallWebHtmlView();
        html = MakeId<CInstDHtmlDialog>(TypeId::DHtmlDialog);
        stringSymbol = MakeSymbol(991, {}, {{CT_STRING, 4, 0}});
        text = Place<modeltest::CValueSource>(sub, stringSymbol.get());
        Wire(sub, text, 0, html, 0);
    }
    void TearDown() override { gui::SetHtmlViewMaker(nullptr); }
    void Show(const std::string& page, int callId)
    {
        text->m_string = page.c_str();
        html->GetInput(1)->L2R_TriggerId(callId);
    }
    std::string PageText() { return std::string(html->GetDialog()->GetView()->GetPageText()); }

    std::unique_ptr<CSymbol> stringSymbol;
    CInstDHtmlDialog* html = nullptr;
    modeltest::CValueSource* text = nullptr;
};

// A page whose OK element is a green block over the top-left 200 x 100 pixels.
std::string BlockPage(const char* words, const char* colour)
{
    return std::string("<html><body style='margin:0'><div id='ButtonOK' style='position:absolute; left:0; top:0; "
                       "width:200px; height:100px; background:") +
           colour + "'>OK</div><p style='margin-top:120px'>" + words + "</p></body></html>";
}

TEST_F(DHtmlDialogGuiTest, ShowsOnlyTheLastTextAndItsOkElementEndsIt)
{
    Show(BlockPage("first text", "#ff0000"), 1);
    Show(BlockPage("second text", "#00ff00"), 2);
    CZVDHtmlDialog* dialog = html->GetDialog();
    ASSERT_NE(dialog->GetView(), nullptr) << "no web view";
    ASSERT_TRUE(dialog->GetView()->HasDocument());
    ASSERT_TRUE(zvtest::RunGuiUntil([&] { return PageText().find("second text") != std::string::npos; }))
        << PageText();
    EXPECT_EQ(PageText().find("first"), std::string::npos) << PageText();
    EXPECT_TRUE(dialog->GetView()->IsVisible());

    // What the screen shows: the green block, no red anywhere in the client area.
    const CRect client = dialog->GetView()->GetClientScreenRect();
    ASSERT_GE(client.Width(), 300);
    if (zvtest::HavePythonModule("PIL")) {
        auto screen = [&] {
            return zvtest::RunPython(R"(
import sys
from PIL import ImageGrab
x0, y0, x1, y1 = (int(v) for v in sys.argv[1:5])
shot = ImageGrab.grab(bbox=(x0, y0, x1, y1)).convert('RGB')
r, g, b = shot.getpixel((100, 50))
red = sum(1 for (r, g, b) in shot.getdata() if r > 200 and g < 60 and b < 60)
print('green' if g > 200 and r < 60 and b < 60 else 'other', red)
)",
                                     {std::to_string(client.left), std::to_string(client.top),
                                      std::to_string(client.right), std::to_string(client.bottom)});
        };
        std::string seen;
        // The web view paints in its own time: the loop runs a while between two looks.
        for (int k = 0; k < 30 && seen != "green 0\n"; ++k) {
            zvtest::RunGuiUntil([] { return false; }, 300);
            seen = screen();
        }
        EXPECT_EQ(seen, "green 0\n");
    }

    if (!zvtest::HaveXdotool())
        GTEST_SKIP() << "no xdotool";
    EXPECT_EQ(dialog->GetResult(), 0);
    zvtest::Xdo("mousemove --sync " + std::to_string(client.left + 100) + " " + std::to_string(client.top + 50));
    zvtest::Xdo("click 1");
    EXPECT_TRUE(zvtest::RunGuiUntil([&] { return dialog->GetResult() == IDOK; }));
    EXPECT_TRUE(zvtest::RunGuiUntil([&] { return !dialog->GetView()->IsVisible(); }));
}

}  // namespace
}  // namespace graphicstest
