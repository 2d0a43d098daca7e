// The prefab properties panels: the generator's output is the stored source byte for byte;
// each resource loads as a parentless module with its caption and link id 0; attached to its
// owners, a change made in the panel reaches the owner and a change of the owner shows in the
// panel (the controls driven through their own operations; the colour dialog answered by a
// double).
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <optional>
#include <sstream>

#include "app/PrefabPanels.h"
#include "components/data/values/DataComponents.h"
#include "components/data/values/ListSelectors.h"
#include "components/graphics/dialogs/DialogComponents.h"
#include "components/graphics/controls/InstEditControl.h"
#include "components/graphics/controls/ListControls.h"
#include "components/graphics/controls/PanelValueComponents.h"
#include "components/shared/PinAccess.h"
#include "engine/Synth.h"
#include "model/panels/InstGuiObject.h"
#include "model/module/InstModule.h"
#include "model/resources/PrefabPanels.h"
#include "model/resources/ProgramResources.h"
#include "model/panels/PropertiesHelper.h"
#include "model/Schematic.h"
#include "model/factory/TypeIds.h"
#include "platform/Threads.h"
#include "tests/model/ModelTestSupport.h"
#include "tests/support/TestSupport.h"

namespace {

struct SPanelRow {
    int id;
    const char* caption;
};
const SPanelRow kPanels[] = {
    {184, "EditControl"}, {185, "ColourControl"}, {186, "PushButton"}, {187, "CheckBox"}, {188, "Drop List"}};

// The first component of the type inside the module.
template <class C = CInstCustom>
C* Find(CInstModule* panel, int typeId)
{
    CSchematic* s = panel->GetSchematic();
    for (int k = 0; k < s->GetComponentCount(); ++k) {
        CInstCustom* c = s->GetComponent(k);
        if (c && c->GetTypeId() == typeId)
            return dynamic_cast<C*>(c);
    }
    return nullptr;
}

std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

class PrefabPanelsTest : public modeltest::ModuleFixture {
protected:
    // The layout access the application installs at start-up.
    PrefabPanelsTest()
    {
        MarkGuiThread();
        SetPanelLayoutAccess(GetGuiPanelLayoutAccess());
    }
    ~PrefabPanelsTest() override { SetPanelLayoutAccess(nullptr); }

    template <class C>
    C* Make(int typeId)
    {
        CInstCustom* c = module->CreateInst(&engine, module, typeId, 4, 4);
        EXPECT_NE(c, nullptr) << typeId;
        Schematic().AddComponent(c);
        return dynamic_cast<C*>(c);
    }
    // The owner's panel after the owner's Properties toggle.
    CInstModule* PanelOf(CInstCustom* owner)
    {
        owner->ToggleFlag();
        EXPECT_TRUE(owner->GetFlag());
        CPropertiesHelper* helper = owner->GetProperties();
        EXPECT_NE(helper, nullptr);
        if (!helper)
            return nullptr;
        // The owner's properties panel finds the panel's one GUI through its one "Properties"
        // receiver, and keeps their layout.
        EXPECT_EQ(helper->GetEntryCount(), 1);
        EXPECT_EQ(helper->GetOrderCount(), 1);
        return helper->GetPanel();
    }
    // A left press on the panel's button (its Mouse LDown's trigger).
    void Press(CInstModule* panel)
    {
        CInstCustom* press = Find(panel, TypeId::MouseLDown);
        ASSERT_NE(press, nullptr);
        SendFromOutput(press, 2, press->NewCallId());
    }
    void SetText(CInstEditBase* owner, const char* text)
    {
        CStringArray texts;
        texts.Add(text);
        owner->SetTextFromArray(&texts);
    }
};

}  // namespace

TEST_F(PrefabPanelsTest, TheGeneratorWritesTheStoredSource)
{
    char pattern[] = "/tmp/zv-prefabs-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const std::string out = std::string(pattern) + "/PrefabPanels.cpp";
    ASSERT_EQ(std::system((std::string(ZV_MAKE_PREFABS) + " " + out).c_str()), 0);
    const std::string made = ReadFile(out);
    std::remove(out.c_str());
    rmdir(pattern);
    EXPECT_FALSE(made.empty());
    EXPECT_TRUE(made == ReadFile(std::string(ZV_SOURCE_DIR) + "/model/resources/PrefabPanels.cpp"))
        << "run zv-make-prefabs model/resources/PrefabPanels.cpp";

    // The same bytes built here and stored in the program.
    ASSERT_EQ(kPrefabPanelCount, int(std::size(kPanels)));
    for (const SPanelRow& row : kPanels) {
        SCOPED_TRACE(row.id);
        std::unique_ptr<CInstModule> panel(BuildPrefabPanel(engine, row.id));
        ASSERT_NE(panel, nullptr);
        const std::vector<BYTE> bytes = WritePrefabResource(panel.get());
        const SProgramResource stored = FindProgramResource("MODULE", row.id);
        ASSERT_NE(stored.data, nullptr);
        EXPECT_EQ(zvtest::Hex(bytes), zvtest::Hex(std::vector<BYTE>(stored.data, stored.data + stored.size)));
    }
}

TEST_F(PrefabPanelsTest, EachResourceLoadsAsAParentlessModuleWithItsCaption)
{
    for (const SPanelRow& row : kPanels) {
        SCOPED_TRACE(row.id);
        const SProgramResource stored = FindProgramResource("MODULE", row.id);
        ASSERT_GE(stored.size, 6u);
        int length = 0;
        WORD version = 0;
        std::memcpy(&length, stored.data, 4);
        std::memcpy(&version, stored.data + 4, 2);
        EXPECT_EQ(UINT(length) + 6, stored.size);
        EXPECT_EQ(version, WORD(GetFileVersion()));
        std::unique_ptr<CInstModule> panel(CreateModuleFromResource(row.id, &engine));
        ASSERT_NE(panel, nullptr);
        EXPECT_EQ(std::string(panel->GetCaption()), row.caption);
        EXPECT_EQ(panel->GetParent(), nullptr);
        EXPECT_EQ(panel->GetLinkId(), 0);
        EXPECT_NE(Find(panel.get(), TypeId::GuiObject), nullptr);
    }
    EXPECT_EQ(CreateModuleFromResource(189, &engine), nullptr);
}

TEST_F(PrefabPanelsTest, EditControlPanelFollowsAndEditsTheDataComponents)
{
    struct Case {
        int typeId;
        const char* start;
        const char* typed;
        const char* shownAfter;  // the owner's text after the panel's change
    };
    const Case cases[] = {{TypeId::String, "abc", "xyz", "xyz"},
                          {TypeId::Float, "1.5", "2.25", "2.25"},
                          {TypeId::Int, "7", "42", "42"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typeId);
        auto* owner = Make<CInstEditBase>(c.typeId);
        ASSERT_NE(owner, nullptr);
        SetText(owner, c.start);
        CInstModule* panel = PanelOf(owner);
        ASSERT_NE(panel, nullptr);
        auto* edit = Find<CInstEditControl>(panel, TypeId::EditControl);
        ASSERT_NE(edit, nullptr);
        EXPECT_EQ(std::string(edit->GetCurrentText()), c.start) << "the toggle shows the value";
        // The owner changes: the panel follows.
        SetText(owner, c.typed);
        owner->WriteProperties();
        EXPECT_EQ(std::string(edit->GetCurrentText()), c.typed);
        // The panel changes: the owner takes it. The box gets the typed text as typing would
        // leave it (from a second owner's panel, which shows it), then sends it.
        SetText(owner, c.start);
        auto* typist = Make<CInstEditBase>(c.typeId);
        SetText(typist, c.typed);
        auto* typedBox = Find<CInstEditControl>(PanelOf(typist), TypeId::EditControl);
        ASSERT_NE(typedBox, nullptr);
        edit->CopyValueFrom(typedBox);
        edit->SendText();
        EXPECT_EQ(std::string(owner->GetValueText()), c.shownAfter);
    }
}

TEST_F(PrefabPanelsTest, CheckBoxPanelTogglesTheBoolean)
{
    auto* owner = Make<CInstBoolean>(TypeId::Boolean);
    ASSERT_NE(owner, nullptr);
    CInstModule* panel = PanelOf(owner);
    ASSERT_NE(panel, nullptr);
    const bool start = owner->GetValue();
    Press(panel);
    EXPECT_EQ(owner->GetValue(), !start);
    Press(panel);
    EXPECT_EQ(owner->GetValue(), start);
    // The tick's Area follows the value: a square of 1 while true, of 0 while false.
    CInstCustom* tickArea = Find(panel, TypeId::FloatToArea);
    ASSERT_NE(tickArea, nullptr);
    for (bool value : {true, false}) {
        if (owner->GetValue() != value)
            Press(panel);
        gdip::RectF* area = tickArea->R2L_GetArea(owner->NewCallId(), 0);
        ASSERT_NE(area, nullptr);
        EXPECT_EQ(area->Width, value ? 1.0f : 0.0f);
    }
}

TEST_F(PrefabPanelsTest, ColourControlPanelPicksAnOpaqueColour)
{
    std::optional<DWORD> answer = 0x00332211;
    std::vector<DWORD> initials;
    CInstColourDialog::s_chooser = [&](DWORD initial, DWORD* chosen) {
        initials.push_back(initial);
        if (!answer)
            return false;
        *chosen = *answer;
        return true;
    };
    auto* owner = Make<CInstColour>(TypeId::Colour);
    ASSERT_NE(owner, nullptr);
    CInstModule* panel = PanelOf(owner);
    ASSERT_NE(panel, nullptr);
    Press(panel);
    EXPECT_EQ(owner->GetColour(), 0xFF112233u);
    // The owner's colour is what the next dialog opens with.
    Press(panel);
    EXPECT_EQ(initials.back(), 0x00332211u);
    // Cancel leaves it.
    answer.reset();
    Press(panel);
    EXPECT_EQ(owner->GetColour(), 0xFF112233u);
    CInstColourDialog::s_chooser = nullptr;
}

TEST_F(PrefabPanelsTest, PushButtonPanelTriggersTheButton)
{
    auto* owner = Make<CInstTriggerButton>(TypeId::TriggerButton);
    ASSERT_NE(owner, nullptr);
    modeltest::CRecorder* sink = Add();
    Connect(owner, 0, sink, 0);
    CInstModule* panel = PanelOf(owner);
    ASSERT_NE(panel, nullptr);
    sink->m_log.clear();
    Press(panel);
    Press(panel);
    EXPECT_EQ(sink->m_log.size(), 2u);
}

TEST_F(PrefabPanelsTest, DropListPanelListsTheOptionsAndSelects)
{
    auto* owner = Make<CInstIndexSelector>(TypeId::IndexSelector);
    ASSERT_NE(owner, nullptr);
    const std::unique_ptr<CSymbol> stringSymbol = modeltest::MakeSymbol(955, {}, {{CT_STRING, 4, 1}});
    auto* list = new modeltest::CRecorder(&engine, module, stringSymbol.get(), 0, 0);
    Schematic().AddComponent(list);
    list->m_stringAnswer = "red, green, blue";
    Connect(list, 0, owner, 0);
    owner->Evaluate();
    CInstModule* panel = PanelOf(owner);
    ASSERT_NE(panel, nullptr);
    auto* popup = Find<CInstPopupListControl>(panel, TypeId::PopupListControl);
    ASSERT_NE(popup, nullptr);
    EXPECT_EQ(std::string(popup->GetCurrentText()), "red");
    // The owner's pick shows in the panel.
    owner->ToggleRow(2);
    EXPECT_EQ(std::string(popup->GetCurrentText()), "blue");
    // A pick in the panel selects the owner's row.
    popup->GetListWindow().m_hotItem = 1;
    popup->OnSelect();
    EXPECT_EQ(owner->GetSelected(), 1);
}
