// The dialog components' real windows on a display (Xvfb), worked with xdotool as a person
// would: the toolkit's colour dialog opened by "Colour Dialog".
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "components/graphics/DialogComponents.h"
#include "model/TypeIds.h"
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

}  // namespace
}  // namespace graphicstest
