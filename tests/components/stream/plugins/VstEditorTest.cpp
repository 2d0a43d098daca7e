// The editor window of a hosted plug-in, on a real display: the stub built with an editor
// makes an X11 window of one colour inside the window the host hands it. The dialog opens the
// editor, brings it to the top and asks its rectangle, in that order, and takes the editor's
// size, the component its proportions and picture; the close box hides the window and leaves
// the editor open; the component's end closes the editor before the plug-in.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "components/stream/plugins/DlgVstGui.h"
#include "components/stream/plugins/InstVstPlugin.h"
#include "gui_base/MouseMsg.h"
#include "model/Schematic.h"
#include "platform/window/App.h"
#include "tests/components/stream/plugins/VstPluginTestSupport.h"
#include "tests/support/BitmapPixels.h"
#include "tests/support/GuiEnvironment.h"
#include "tests/support/GuiWait.h"

using namespace vst2;
using namespace vsttest;

namespace {

const std::string kEditorStub = "libzv_vst_stub_editor.so";

class VstEditorTest : public VstPluginFixture {};

TEST_F(VstEditorTest, TheEditorOpensInTheDialogAndItsPictureSizesTheBody)
{
    NEED_GUI();
    CStub stub(StubDir() + "/" + kEditorStub);
    ASSERT_NE(stub.Get(), nullptr);
    stub->flags = effFlagsCanReplacing | effFlagsHasEditor;
    stub->editorWidth = 200;
    stub->editorHeight = 160;
    CInstVstPlugin* plugin = MakePlugin();
    ASSERT_EQ(plugin->LoadPlugin(kEditorStub.c_str()), 0);
    CDlgVstGui* dialog = plugin->GetEditorDialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(dialog->IsEditorOpen());
    // The dialog opens the editor in its window, brings it to the top, then asks its
    // rectangle; the editor calls after those (the picture's idle) may follow.
    std::vector<long long> editorCalls;
    for (const std::vector<long long>& call : stub.Calls())
        if (call[0] >= effEditGetRect && call[0] <= effEditTop)
            editorCalls.push_back(call[0]);
    ASSERT_GE(editorCalls.size(), 3u);
    EXPECT_EQ(std::vector<long long>(editorCalls.begin(), editorCalls.begin() + 3),
              (std::vector<long long>{effEditOpen, effEditTop, effEditGetRect}));
    EXPECT_EQ(std::count(editorCalls.begin(), editorCalls.end(), effEditOpen), 1);
    EXPECT_EQ(stub->editorOpens, 1);
    EXPECT_NE(stub->editorParent, 0u);
    EXPECT_NE(stub->editorWindow, 0u) << "the X server refused the editor's window: " << stub->editorError;
    EXPECT_EQ(dialog->GetEditorWidth(), 200);
    EXPECT_EQ(dialog->GetEditorHeight(), 160);
    zvtest::RunGuiUntil([&] { return dialog->GetClientRect().Width() == 200; });
    EXPECT_EQ(dialog->GetClientRect().Width(), 200);
    EXPECT_EQ(dialog->GetClientRect().Height(), 160);
    EXPECT_TRUE(dialog->IsWindowVisible());
    // Ten squares wide, as tall as the editor's proportions say.
    EXPECT_EQ(plugin->GetPanelWidth(), 10.0f);
    EXPECT_EQ(plugin->GetPanelHeight(), 8.0f);

    // What the screen shows of the editor: its colour.
    zvtest::RunGuiUntil([&] {
        dialog->CaptureEditor();
        gdip::Bitmap* p = dialog->GetPicture();
        if (!p)
            return false;
        const std::vector<DWORD> px = zvtest::PixelsOf(p);
        return !px.empty() && px[px.size() / 2] == 0xFFC03010;
    });
    gdip::Bitmap* picture = dialog->GetPicture();
    ASSERT_NE(picture, nullptr);
    const std::vector<DWORD> pixels = zvtest::PixelsOf(picture);
    ASSERT_EQ(pixels.size(), size_t(200 * 160));
    const long matching = std::count(pixels.begin(), pixels.end(), DWORD(0xFFC03010));
    EXPECT_GT(matching, long(pixels.size() * 9 / 10))
        << "editor window " << stub->editorWindow << ", X error " << stub->editorError;

    // The close box hides the window; the editor stays open in it; a click shows it again.
    dialog->OnCloseForTest();
    EXPECT_FALSE(dialog->IsWindowVisible());
    EXPECT_EQ(stub->editorCloses, 0);
    int pixel[2] = {100, 100};
    CMouseMsg click(nullptr, pixel, 8.0f, kMouseLeftDown);
    plugin->OnMouse(&click);
    EXPECT_TRUE(dialog->IsWindowVisible());
    EXPECT_EQ(stub->editorOpens, 1);

    // The component goes: the editor closes, then the plug-in.
    stub.ClearCalls();
    Root()->GetSchematic()->RemoveComponent(plugin);
    delete plugin;
    EXPECT_EQ(stub->editorCloses, 1);
    const std::vector<std::vector<long long>> calls = stub.Calls();
    ASSERT_EQ(calls.size(), 3u);
    EXPECT_EQ(calls[0][0], effEditClose);
    EXPECT_EQ(calls[1][0], effMainsChanged);
    EXPECT_EQ(calls[2][0], effClose);
}

TEST_F(VstEditorTest, APluginWithoutEditorGetsNoWindow)
{
    NEED_GUI();
    CStub stub;
    ASSERT_NE(stub.Get(), nullptr);
    CInstVstPlugin* plugin = MakePlugin();
    ASSERT_EQ(plugin->LoadPlugin(kStubName.c_str()), 0);
    EXPECT_EQ(plugin->GetEditorDialog(), nullptr);
    EXPECT_EQ(stub.CountOf(effEditOpen), 0);
    EXPECT_EQ(plugin->GetPanelHeight(), 6.0f);
}

}  // namespace
