// "Preset Save" whose write fails (a full disk: a file that may grow no more) shows its box
// for real on the display; deleted by work posted to the GUI thread while the box runs, the box
// then ended as OK, its return touches nothing of the component (AddressSanitizer reports any
// touch).
#include <gtest/gtest.h>

#include <string>

#include "model/module/InstModule.h"
#include "platform/MessageBox.h"
#include "platform/window/App.h"
#include "tests/components/stream/presets/PresetTestSupport.h"
#include "tests/support/GuiEnvironment.h"
#include "tests/support/GuiWait.h"
#include "tests/support/TestSupport.h"

using namespace presettest;

namespace {

class PresetSaveGuiTest : public PresetFixture {};

TEST_F(PresetSaveGuiTest, DeletedWhileItsWriteErrorBoxRunsItIsTouchedNoMore)
{
    NEED_GUI();
    // In a module of its own, which goes as a closing design's modules go: deleted with what
    // it holds, which hears nothing of it (no trigger as its links go).
    CInstModule* holder = SubModule();
    auto* saver = Make<CInstPresetSave>(TypeId::PresetSave, holder);
    zvtest::TempDir dir;
    Feed(saver, 0, kStringPin)->m_stringAnswer = dir.File("full.txt").c_str();
    // A name longer than the stream's buffer: its line meets the full disk at once.
    auto* section = Make<CInstPresetSection>(TypeId::PresetSection, holder);
    const std::string name(20000, 'n');
    Feed(section, 1, kStringPin)->m_stringAnswer = name.c_str();
    Wire(saver, 0, section, 0);
    bool deleted = false;
    zvtest::WhenShown(gui::App::IsMessageBoxShown, [&] {
        module->GetSchematic()->RemoveComponent(holder);
        delete holder;
        deleted = true;
        gui::App::EndMessageBox(IDOK);
    });
    {
        zvtest::FileSizeLimit noRoom(0);
        saver->L2R_TriggerId(engine.NewCallId(), 4);
    }
    EXPECT_TRUE(deleted);
    EXPECT_FALSE(gui::App::IsMessageBoxShown());
}

}  // namespace
