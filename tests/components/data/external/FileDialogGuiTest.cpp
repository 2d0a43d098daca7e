// The real file chooser under the display: "File Dialog" opens it modally on the GUI thread,
// and it is ended from the GUI loop as a person pressing OK or Cancel would end it; so is the
// box of "Message Box", for components deleted while their run goes on.
#include <gtest/gtest.h>

#include "model/factory/TypeIds.h"
#include "platform/MessageBox.h"
#include "platform/Threads.h"
#include "platform/window/App.h"
#include "platform/window/FileDialog.h"
#include "tests/components/data/external/ExternalTestSupport.h"
#include "tests/support/GuiEnvironment.h"
#include "tests/support/GuiWait.h"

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

// A component deleted by work posted to the GUI thread while its chooser or box runs (as closing
// the design would delete it), which then ends as OK: the run's return touches nothing of the
// component (AddressSanitizer reports any touch) and sends nothing.
TEST_F(FileDialogGuiTest, DeletedDuringItsRunItIsTouchedNoMore)
{
    NEED_GUI();
    struct Case {
        const char* name;
        int typeId;
        bool (*shown)();
        void (*end)();
    };
    const Case cases[] = {
        {"File Dialog", TypeId::FileDialog, gui::IsFileDialogShown,
         [] {
             static const CString chosen = "/tmp/chosen.txt";
             gui::EndFileDialog(&chosen);
         }},
        {"Message Box", TypeId::MessageBox, gui::App::IsMessageBoxShown, [] { gui::App::EndMessageBox(IDOK); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto* component = Make<CInstCustom>(c.typeId);
        std::vector<CRecorder*> outputs;
        for (int k = 0; k < component->GetOutputCount(); ++k)
            outputs.push_back(Watch(component, k));
        CRecorder* open = Feed(component, 0);
        bool deleted = false;
        zvtest::WhenShown(c.shown, [&] {
            Schematic().RemoveComponent(component);
            delete component;
            deleted = true;
            c.end();
        });
        Fire(open);
        EXPECT_TRUE(deleted);
        // Their logs hold the links' removal, and no trigger.
        for (CRecorder* out : outputs) {
            for (const std::string& entry : out->m_log)
                EXPECT_NE(entry.rfind("trigger", 0), 0u) << entry;
        }
    }
}

}  // namespace
