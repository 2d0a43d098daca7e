// The real file chooser under the display: "File Dialog" opens it modally on the GUI thread,
// and it is ended from the GUI loop as a person pressing OK or Cancel would end it.
#include <gtest/gtest.h>

#include <functional>

#include "model/TypeIds.h"
#include "platform/Threads.h"
#include "platform/window/FileDialog.h"
#include "tests/components/data/external/ExternalTestSupport.h"
#include "tests/support/GuiEnvironment.h"

using namespace externaltest;

namespace {

// Ends the chooser from the GUI loop once it shows (posted again until it does).
void EndWhenShown(const CString* chosen, int* attempts)
{
    PostToGui([chosen, attempts] {
        if (gui::IsFileDialogShown())
            gui::EndFileDialog(chosen);
        else if (++*attempts < 100000)
            EndWhenShown(chosen, attempts);
    });
}

class FileDialogGuiTest : public ExternalFixture {};

TEST_F(FileDialogGuiTest, TheRealChooserOpensAndEnds)
{
    NEED_GUI();
    auto* dialog = Make<CInstFileDialog>(TypeId::FileDialog);
    CRecorder* out = Probe();
    Connect(dialog, 1, out, kFloatPin);
    Connect(dialog, 2, out, kBoolPin);
    CRecorder* open = Feed(dialog, 0);
    int attempts = 0;
    const CString chosen = "/tmp/chosen.txt";
    EndWhenShown(&chosen, &attempts);
    Fire(open);
    EXPECT_EQ(out->m_log, (std::vector<std::string>{"trigger 0"}));
    out->m_log.clear();
    EndWhenShown(nullptr, &attempts);
    Fire(open);
    EXPECT_EQ(out->m_log, (std::vector<std::string>{"trigger 3"}));
    EXPECT_FALSE(gui::IsFileDialogShown());
}

}  // namespace
