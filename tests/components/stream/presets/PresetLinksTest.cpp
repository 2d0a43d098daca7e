// The components that carry the Preset Manager's line: the relays into sub-modules and back,
// the section (which passes neither save nor lock), and "Preset Save" writing one program as
// indented text, checked byte for byte.
#include <gtest/gtest.h>

#include "platform/FileSystem.h"
#include "platform/MessageBox.h"
#include "tests/components/stream/presets/PresetTestSupport.h"
#include "tests/support/TestSupport.h"

using namespace presettest;

namespace {

class PresetLinksTest : public PresetFixture {
protected:
    CInstPresetManager* manager = Manager();
    CRecorder* count = Feed(manager, 0);
    CRecorder* program = Feed(manager, 1);
    CRecorder* lock = Feed(manager, 3, kBoolPin);
    CRecorder* save = Feed(manager, 4);
};

std::string FileText(const std::string& path)
{
    const std::vector<BYTE> bytes = zvtest::ReadAll(path);
    return std::string(bytes.begin(), bytes.end());
}

}  // namespace

TEST_F(PresetLinksTest, ToParentManagersBelowTheRelayGetItsMessagesAndReportBack)
{
    auto* toChild = Make<CInstToChildPresets>(TypeId::ToChildPresets);
    Wire(manager, 0, toChild, 0);
    EXPECT_EQ(module->GetChildPresets(), toChild);

    // sub (no manager) holds a relay and a member, and nested (no manager) another pair;
    // owned (its own manager) holds a pair that the top manager never reaches.
    CInstModule* sub = SubModule();
    auto* up = Make<CInstToParentManager>(TypeId::ToParentManager, sub);
    CPresetLog* log = Log(sub);
    Wire(up, 0, log, 0);
    CInstVstParameter* member = Param(sub);
    Wire(up, 0, member, 0);
    CInstModule* nested = SubModule(sub);
    auto* nestedUp = Make<CInstToParentManager>(TypeId::ToParentManager, nested);
    CPresetLog* nestedLog = Log(nested);
    Wire(nestedUp, 0, nestedLog, 0);
    CInstModule* owned = SubModule();
    Manager(owned);
    auto* ownedUp = Make<CInstToParentManager>(TypeId::ToParentManager, owned);
    CPresetLog* ownedLog = Log(owned);
    Wire(ownedUp, 0, ownedLog, 0);
    for (CPresetLog* l : {log, nestedLog, ownedLog})
        l->m_log.clear();

    Send(count, 3);
    Send(program, 2);
    SendFlag(lock, true);
    Fire(save);
    const std::vector<std::string> expected{"nprogs 3", "prog 2", "lock 1", "save"};
    EXPECT_EQ(log->m_log, expected);
    EXPECT_EQ(nestedLog->m_log, expected);
    EXPECT_TRUE(ownedLog->m_log.empty());
    EXPECT_EQ(member->GetProgramCount(), 3);
    EXPECT_EQ(member->GetCurrentProgram(), 2);

    // The member is numbered through the relay and its change reaches the host.
    manager->BuildParameterTable();
    EXPECT_EQ(member->GetFirstParamIndex(), 0);
    EXPECT_EQ(manager->GetParamTable(), (std::vector<CInstVstParamBase*>{member}));
    std::vector<std::pair<int, float>> reports;
    engine.m_hostPresetSink = [&](int kind, int index, float value) {
        if (kind == 2)
            reports.emplace_back(index, value);
    };
    Send(Feed(member, 1), 0.5f);
    EXPECT_EQ(reports, (std::vector<std::pair<int, float>>{{0, 0.5f}}));

    // Without a relay above, the report is dropped.
    module->SetChildPresets(nullptr);
    reports.clear();
    Send(Feed(member, 1), 0.25f);
    EXPECT_TRUE(reports.empty());
}

TEST_F(PresetLinksTest, ASectionPassesNeitherSaveNorLock)
{
    auto* section = Make<CInstPresetSection>(TypeId::PresetSection);
    Wire(manager, 0, section, 0);
    CPresetLog* log = Log();
    Wire(section, 0, log, 0);
    CInstVstParameter* member = Param();
    Wire(section, 0, member, 0);
    log->m_log.clear();

    Send(count, 3);
    Send(program, 1);
    SendFlag(lock, true);
    Fire(save);
    EXPECT_EQ(log->m_log, (std::vector<std::string>{"nprogs 3", "prog 1"}));
    // Behind the section the member keeps storing its changes whatever the lock says.
    Send(Feed(member, 1), 0.75f);
    EXPECT_FALSE(member->IsLocked());
    EXPECT_EQ(member->GetProgramValue(1), 0.75f);
    // It is still collected.
    EXPECT_EQ(manager->CountParameters(), 1);
}

TEST_F(PresetLinksTest, PresetSaveWritesOneProgramAsIndentedText)
{
    zvtest::TempDir dir;
    auto* saver = Make<CInstPresetSave>(TypeId::PresetSave);
    CRecorder* path = Feed(saver, 0, kStringPin);
    CRecorder* which = Feed(saver, 2);
    path->m_stringAnswer = dir.File("osc.txt").c_str();

    auto* osc = Make<CInstPresetSection>(TypeId::PresetSection);
    Feed(osc, 1, kStringPin)->m_stringAnswer = "Osc";
    Wire(manager, 0, osc, 0);
    Wire(saver, 0, osc, 0);
    CInstVstParameter* cutoff = Param();
    Wire(osc, 0, cutoff, 0);
    Feed(cutoff, 2, kStringPin)->m_stringAnswer = "Cutoff";
    Feed(cutoff, 4, kStringPin)->m_stringAnswer = "Hz";
    CRecorder* value = Feed(cutoff, 1);
    // The nested parts, made before the count so that every member learns it.
    auto* filter = Make<CInstPresetSection>(TypeId::PresetSection);
    Feed(filter, 1, kStringPin)->m_stringAnswer = "Filter";
    CInstVstParameter* q = Param();
    Wire(filter, 0, q, 0);
    Wire(manager, 0, q, 0);
    Feed(q, 2, kStringPin)->m_stringAnswer = "Q";
    auto* unnamed = Make<CInstPresetSection>(TypeId::PresetSection);
    Wire(filter, 0, unnamed, 0);
    CInstVstParameter* gain = Param();
    Wire(manager, 0, gain, 0);
    Feed(gain, 2, kStringPin)->m_stringAnswer = "Gain";
    Send(count, 3);
    Send(program, 2);
    Send(value, 440.0f);
    Send(program, 0);
    Send(value, 220.0f);

    // The program comes from input 2 at the trigger, not from the manager's current one.
    which->m_floatAnswer = 2;
    Fire(which);  // input 2 alone saves nothing
    EXPECT_FALSE(FileExists(dir.File("osc.txt")));
    Send(Feed(saver, 4), 0);
    EXPECT_EQ(FileText(dir.File("osc.txt")), "Osc\r\n    Cutoff=440.000000 Hz\r\n");

    // A trigger on "SN" (input 3) does nothing.
    std::remove(dir.File("osc.txt").c_str());
    Send(Feed(saver, 3), 0);
    EXPECT_FALSE(FileExists(dir.File("osc.txt")));

    // Nested sections indent two spaces further per level; a member linked straight to the
    // saver sits one level down; a section without a name writes only its indentation; an
    // array writes nothing; a program the member lacks gives no line.
    Wire(osc, 0, filter, 0);
    Wire(saver, 0, gain, 0);
    Wire(saver, 0, ParamArray(), 0);
    Send(Feed(saver, 4), 0);
    EXPECT_EQ(FileText(dir.File("osc.txt")),
              "Osc\r\n    Cutoff=440.000000 Hz\r\n  Filter\r\n      Q=0.000000 \r\n    \r\n"
              "  Gain=0.000000 \r\n");
    which->m_floatAnswer = 5;
    Send(Feed(saver, 4), 0);
    EXPECT_EQ(FileText(dir.File("osc.txt")), "Osc\r\n  Filter\r\n    \r\n");
}

TEST_F(PresetLinksTest, AFileThatCannotBeOpenedIsSaidAndGetsNothing)
{
    zvtest::TempDir dir;
    auto* saver = Make<CInstPresetSave>(TypeId::PresetSave);
    CInstVstParameter* member = Param();
    Wire(saver, 0, member, 0);
    CRecorder* path = Feed(saver, 0, kStringPin);
    CMessageRecorder messages;
    for (const std::string& target : {dir.File("missing/p.txt"), dir.Path(), std::string()}) {
        SCOPED_TRACE(target);
        messages.Clear();
        path->m_stringAnswer = target.c_str();
        Send(Feed(saver, 4), 0);
        EXPECT_EQ(messages.Texts(), (std::vector<CString>{"CZVDoc::OnSaveDocument> failed to open file"}));
    }
    EXPECT_FALSE(FileExists(dir.File("missing/p.txt")));
}

// A disk that takes nothing (a file that may grow no more): the failure is said whether the
// text meets it at once (a line longer than the stream's buffer) or only when the buffer goes
// out (a short text).
TEST_F(PresetLinksTest, AWriteThatFailsIsSaid)
{
    auto* saver = Make<CInstPresetSave>(TypeId::PresetSave);
    zvtest::TempDir dir;
    const std::string full = dir.File("full.txt");
    Feed(saver, 0, kStringPin)->m_stringAnswer = full.c_str();
    zvtest::FileSizeLimit noRoom(0);
    auto* section = Make<CInstPresetSection>(TypeId::PresetSection);
    CRecorder* name = Feed(section, 1, kStringPin);
    Wire(saver, 0, section, 0);
    CMessageRecorder messages;
    for (const std::string& text : {std::string("Osc"), std::string(20000, 'n')}) {
        SCOPED_TRACE(text.size());
        messages.Clear();
        name->m_stringAnswer = text.c_str();
        Send(Feed(saver, 4), 0);
        EXPECT_EQ(messages.Texts(), (std::vector<CString>{"CZVDoc::OnSaveDocument> failed to write file"}));
    }
}
