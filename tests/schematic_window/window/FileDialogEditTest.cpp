// The path a "File Dialog" is given by the real chooser reaches the component wherever it runs:
// without a schematic window (the player's module runs its After Load components before its
// window exists), under a window face that keeps no history, in the player's window (editing
// off) and in an editing window. Each time output 0 fires with the path, the component holds
// it and a "Text Save" fed by it writes its text to that file (an ASCII name, and one with é
// and 日); where a window records the choice it is one edit, whose undo gives the old path back
// and whose redo the new one, both through output 0.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "components/data/external/Files.h"
#include "engine/Synth.h"
#include "model/Schematic.h"
#include "model/factory/TypeIds.h"
#include "model/module/InstModule.h"
#include "platform/String.h"
#include "platform/window/App.h"
#include "platform/window/FileDialog.h"
#include "platform/window/Window.h"
#include "schematic_window/actions/SchEditActions.h"
#include "schematic_window/window/SchematicWnd.h"
#include "symbols/ConnType.h"
#include "tests/model/ModelTestSupport.h"
#include "tests/support/GuiEnvironment.h"
#include "tests/support/GuiWait.h"
#include "tests/support/TestSupport.h"

using namespace modeltest;

namespace {

// Listens to the File Dialog: input 0 on its path (noting the path it holds each time output 0
// fires), input 1 on its OK; output 0 is the text the "Text Save" writes.
class CDialogListener : public CRecorder {
public:
    using CRecorder::CRecorder;
    void L2R_TriggerId(int id, short i) override
    {
        CRecorder::L2R_TriggerId(id, i);
        if (i == 0 && dialog)
            paths.push_back(dialog->R2L_GetString(NewCallId(), 0, nullptr).str());
    }
    CInstCustom* dialog = nullptr;
    std::vector<std::string> paths;
};

class FileDialogEditTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!zvtest::GuiStarted())
            GTEST_SKIP() << "no display for the window layer";
        frame.reset(new gui::FrameWindow);
        ASSERT_TRUE(frame->Create("file dialog edit test", CRect(40, 40, 440, 340)));
        frame->ShowWindow(true);
        root = engine.m_pRootModule;
        engine.m_pCurrentModule = root;
        window.reset(new CSchematicWnd);
        ASSERT_TRUE(window->Create(frame.get(), CRect(0, 0, 400, 300), WS_CHILD | WS_VISIBLE, 1));
        window->GetModifier().SetEngine(&engine);
    }
    void TearDown() override
    {
        engine.m_pSchematicWnd = nullptr;
        window.reset();
        if (frame)
            frame->DestroyWindow();
    }

    CInstCustom* Place(int typeId, int x, int y)
    {
        CInstCustom* c = root->CreateInst(&engine, root, typeId, x, y);
        root->GetSchematic()->AddComponent(c);
        return c;
    }

    // Opens the real chooser through the dialog's trigger and ends it as OK with the path.
    void Choose(CInstCustom* dialog, const CString& path)
    {
        bool shown = false;
        zvtest::WhenShown(gui::IsFileDialogShown, [&] {
            shown = true;
            gui::EndFileDialog(&path);
        });
        dialog->L2R_TriggerId(dialog->NewCallId(), 0);
        EXPECT_TRUE(shown);
    }

    size_t TextActions() const
    {
        size_t n = 0;
        for (size_t i = 0; i < window->GetHistory().GetAppliedCount(); ++i)
            n += dynamic_cast<CSchSetTextAction*>(window->GetHistory().GetApplied(i)) ? 1 : 0;
        return n;
    }

    CSynth engine;
    CInstModule* root = nullptr;
    std::unique_ptr<gui::FrameWindow> frame;
    std::unique_ptr<CSchematicWnd> window;
    std::unique_ptr<CSymbol> listenerSymbol{
        MakeSymbol(901, {{CT_STRING, 0, 1}, {CT_TRIGGER, 0, 3}}, {{CT_STRING, 4, 2}})};
};

TEST_F(FileDialogEditTest, TheChosenPathFiresOutputZeroAndReachesATextSaveWithOrWithoutAHistory)
{
    enum Where { kNoWindow, kFaceWithoutHistory, kPlayerWindow, kEditingWindow };
    const struct {
        const char* what;
        Where where;
    } cases[] = {
        {"no window (the player's load)", kNoWindow},
        {"a window face that keeps no history", kFaceWithoutHistory},
        {"the player's window (editing off)", kPlayerWindow},
        {"an editing window", kEditingWindow},
    };
    const std::string text = "written where the chooser said\n";
    CSchematicWndFace face;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        zvtest::TempDir folder;
        // The names as the disk has them (UTF-8); the chooser hands the program its own text.
        const std::string first = folder.File("chosen.txt");
        const std::string second = folder.File("caf\xC3\xA9-\xE6\x97\xA5.txt");
        engine.m_pSchematicWnd = c.where == kNoWindow            ? nullptr
                                 : c.where == kFaceWithoutHistory ? static_cast<CSchematicWndFace*>(&face)
                                                                  : window.get();
        window->m_bAllowEdit = c.where == kEditingWindow;

        CInstCustom* dialog = Place(TypeId::FileDialog, 2, 2);
        CInstCustom* save = Place(TypeId::TextSave, 20, 2);
        auto* listener = new CDialogListener(&engine, root, listenerSymbol.get(), 10, 20);
        root->GetSchematic()->AddComponent(listener);
        listener->dialog = dialog;
        listener->m_stringAnswer = text.c_str();
        ASSERT_NE(dialog, nullptr);
        ASSERT_NE(save, nullptr);
        root->AddLink(dialog, listener, 0, 0);
        root->AddLink(dialog, save, 0, 1);
        root->AddLink(listener, save, 0, 0);
        root->AddLink(dialog, listener, 1, 1);
        root->AddLink(dialog, save, 1, 2);
        const size_t actionsBefore = TextActions();

        for (const std::string& path : {first, second}) {
            SCOPED_TRACE(path);
            listener->m_log.clear();
            listener->paths.clear();
            Choose(dialog, Utf8ToAnsi(path));
            // Output 0 with the path, then OK; the path is held; the file holds the text.
            EXPECT_EQ(listener->m_log, (std::vector<std::string>{"trigger 0", "trigger 1"}));
            EXPECT_EQ(listener->paths, std::vector<std::string>{Utf8ToAnsi(path).str()});
            EXPECT_EQ(AnsiOrUtf8ToUtf8(dialog->R2L_GetString(dialog->NewCallId(), 0, nullptr)), path);
            const std::vector<BYTE> bytes = zvtest::ReadAll(path);
            EXPECT_EQ(std::string(bytes.begin(), bytes.end()), text);
        }

        const bool recorded = c.where == kPlayerWindow || c.where == kEditingWindow;
        EXPECT_EQ(TextActions() - actionsBefore, recorded ? 2u : 0u);
        if (c.where == kEditingWindow) {
            const size_t last = window->GetHistory().GetAppliedCount() - 1;
            auto* edit = dynamic_cast<CSchSetTextAction*>(window->GetHistory().GetApplied(last));
            ASSERT_NE(edit, nullptr);
            listener->paths.clear();
            window->UndoAction(edit);
            EXPECT_EQ(AnsiOrUtf8ToUtf8(dialog->R2L_GetString(dialog->NewCallId(), 0, nullptr)), first);
            edit->Redo();
            EXPECT_EQ(AnsiOrUtf8ToUtf8(dialog->R2L_GetString(dialog->NewCallId(), 0, nullptr)), second);
            EXPECT_EQ(listener->paths, (std::vector<std::string>{Utf8ToAnsi(first).str(), Utf8ToAnsi(second).str()}));
        }
        engine.m_pSchematicWnd = nullptr;
        window->GetHistory().Clear();
    }
}

}  // namespace
