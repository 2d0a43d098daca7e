// Plug-in components deleted by work posted to the GUI thread while a modal run of theirs goes
// on, as closing the design would delete them: the chooser of an empty "VST plugin" and
// "Zarvotune plugin" (a real modal window here), and the pass over the pending events that
// takes the first picture of a "VST plugin"'s editor. The run's return touches nothing of the
// component (AddressSanitizer reports any touch).
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "components/stream/plugins/InstVstPlugin.h"
#include "gui_base/MouseMsg.h"
#include "model/Schematic.h"
#include "model/faces/PluginSelectDialog.h"
#include "model/factory/TypeIds.h"
#include "platform/Threads.h"
#include "platform/window/Window.h"
#include "tests/components/stream/plugins/VstPluginTestSupport.h"
#include "tests/support/GuiEnvironment.h"

using namespace vst2;
using namespace vsttest;

namespace {

// A chooser whose run is a real modal window, in which s_during runs (posted to the GUI
// thread) and then ends it; it answers OK with a library chosen.
class CWindowChooser : public CPluginSelectDialog {
public:
    static std::function<void()> s_during;

    int DoModal() override
    {
        gui::DialogWindow window;
        PostToGui([&window] {
            s_during();
            window.EndDialog(IDOK);
        });
        m_strSelected = "chosen.so";
        return window.DoModal(nullptr, "Choose a plug-in", CRect(0, 0, 200, 100));
    }
};
std::function<void()> CWindowChooser::s_during;

class PluginModalRunTest : public VstPluginFixture {
protected:
    // Work that removes the component from the design and deletes it.
    std::function<void()> Deleting(CInstCustom* component, bool* deleted)
    {
        return [this, component, deleted] {
            Root()->GetSchematic()->RemoveComponent(component);
            delete component;
            *deleted = true;
        };
    }
};

TEST_F(PluginModalRunTest, DeletedDuringItsChoosersRunItLoadsNothing)
{
    NEED_GUI();
    const PluginSelectDialogMaker before = SetPluginSelectDialogMaker(
        []() -> std::unique_ptr<CPluginSelectDialog> { return std::make_unique<CWindowChooser>(); });
    for (int typeId : {TypeId::VstPlugin, TypeId::ZVPlugin}) {
        SCOPED_TRACE(typeId);
        CInstCustom* plugin = MakeTyped<CInstCustom>(typeId);
        ASSERT_NE(plugin, nullptr);
        bool deleted = false;
        CWindowChooser::s_during = Deleting(plugin, &deleted);
        int pixel[2] = {30, 30};
        CMouseMsg press(nullptr, pixel, 8.0f, kMouseLeftDown);
        plugin->OnMouse(&press);
        EXPECT_TRUE(deleted);
    }
    CWindowChooser::s_during = nullptr;
    SetPluginSelectDialogMaker(before);
}

TEST_F(PluginModalRunTest, DeletedWhileItsEditorsFirstPictureIsTakenItIsTouchedNoMore)
{
    NEED_GUI();
    CStub stub(StubDir() + "/" + kEditorStubName);
    ASSERT_NE(stub.Get(), nullptr);
    stub.GiveEditor(120, 80);
    CInstVstPlugin* plugin = MakePlugin();
    bool deleted = false;
    // Runs in the first pass over the pending events, once the editor has opened.
    PostToGui(Deleting(plugin, &deleted));
    plugin->LoadPlugin(kEditorStubName.c_str());
    EXPECT_TRUE(deleted);
    // The component went whole: its editor closed, then the plug-in.
    EXPECT_EQ(stub->editorOpens, 1);
    EXPECT_EQ(stub->editorCloses, 1);
    EXPECT_EQ(stub.CountOf(effClose), 1);
}

}  // namespace
