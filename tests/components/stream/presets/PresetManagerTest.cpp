// The Preset Manager: program count and names through its inputs, the current program, the
// lock and save, the cost of a program change (one compile, one redraw, counted by the
// engine), the host parameter table and the host's notices.
#include <gtest/gtest.h>

#include <algorithm>
#include <tuple>

#include "platform/Threads.h"

#include "tests/components/stream/presets/PresetTestSupport.h"

using namespace presettest;

namespace {

class PresetManagerTest : public PresetFixture {
protected:
    std::vector<std::string> Names()
    {
        std::vector<std::string> names;
        for (int k = 0; k < manager->GetProgramNames().GetSize(); ++k)
            names.push_back(std::string(manager->GetProgramNames()[k]));
        return names;
    }

    CInstPresetManager* manager = Manager();
};

}  // namespace

TEST_F(PresetManagerTest, ANewManagerHasOneProgramNamedProgram1)
{
    EXPECT_EQ(manager->GetProgramCount(), 1);
    EXPECT_EQ(manager->GetCurrentProgram(), 0);
    EXPECT_FALSE(manager->IsLocked());
    EXPECT_EQ(Text(manager, 3), "Program 1");
    EXPECT_EQ(Text(manager, 2), "Program 1");
    EXPECT_EQ(Text(manager, 0), "PRESET prog=0/0 total=1");
    EXPECT_EQ(manager->GetName(), "Preset Manager");
}

TEST_F(PresetManagerTest, CountsGrowNamesThatSurviveAShrink)
{
    CRecorder* count = Feed(manager, 0);
    CRecorder* name = Feed(manager, 2, kStringPin);
    CPresetLog* log = Log();
    Wire(manager, 0, log, 0);
    log->m_log.clear();

    Send(count, 3);
    EXPECT_EQ(Names(), (std::vector<std::string>{"Program 1", "Program 2", "Program 3"}));
    Send(count, 5);
    EXPECT_EQ(Names(), (std::vector<std::string>{"Program 1", "Program 2", "Program 3", "Program 4", "Program 5"}));
    // Program 5 renamed, then dropped and brought back: its name comes back with it.
    manager->SelectProgram(4);
    SendText(name, "Bright pad");
    Send(count, 3);
    EXPECT_EQ(Text(manager, 3), "Program 1\r\nProgram 2\r\nProgram 3");
    Send(count, 5);
    EXPECT_EQ(Text(manager, 3), "Program 1\r\nProgram 2\r\nProgram 3\r\nProgram 4\r\nBright pad");
    EXPECT_EQ(log->m_log, (std::vector<std::string>{"nprogs 3", "nprogs 5", "prog 4", "nprogs 3", "prog 2",
                                                    "nprogs 5"}));
}

TEST_F(PresetManagerTest, AShrinkBelowTheCurrentProgramSelectsTheLastOne)
{
    CRecorder* count = Feed(manager, 0);
    CPresetLog* log = Log();
    Wire(manager, 0, log, 0);
    Send(count, 5);
    manager->SelectProgram(4);
    log->m_log.clear();
    Send(count, 2);
    EXPECT_EQ(manager->GetCurrentProgram(), 1);
    EXPECT_EQ(log->m_log, (std::vector<std::string>{"nprogs 2", "prog 1"}));
    EXPECT_EQ(Text(manager, 0), "PRESET prog=1/1 total=2");
}

TEST_F(PresetManagerTest, CountsOutsideTheRangeAreStoredButNotAnnounced)
{
    CRecorder* count = Feed(manager, 0);
    CPresetLog* log = Log();
    Wire(manager, 0, log, 0);
    Send(count, 4);
    struct Case {
        int count;
        const char* dump;
    };
    const Case cases[] = {{0, "PRESET no programs"}, {-3, "PRESET no programs"},
                          {10000, "PRESET prog=0/9999 total=10000"}, {9999, "PRESET prog=0/9998 total=9999"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.count);
        Send(count, 4);
        log->m_log.clear();
        Send(count, float(c.count));
        EXPECT_EQ(manager->GetProgramCount(), c.count);
        EXPECT_EQ(Text(manager, 0), c.dump);
        const bool announced = c.count >= 1 && c.count <= 9999;
        EXPECT_EQ(log->m_log.empty(), !announced);
    }
    // A stored count the list cannot hold is listed up to the most programs there can be, and
    // a stored count of 0 or less writes no names (the record stays readable).
    Send(count, 2.0e9f);
    const std::string list = Text(manager, 3);
    EXPECT_EQ(std::count(list.begin(), list.end(), '\n'), 9998);
}

TEST_F(PresetManagerTest, NamesFromTheInputAreCutTo24AndSaveKeepsThemWhole)
{
    CRecorder* name = Feed(manager, 2, kStringPin);
    CRecorder* save = Feed(manager, 4);
    CRecorder* names = Probe();
    Wire(manager, 3, names, 0);
    const char* thirty = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123";
    SendText(name, thirty);
    EXPECT_EQ(Text(manager, 2), "ABCDEFGHIJKLMNOPQRSTUVWX");
    EXPECT_EQ(Triggers(names), 1);  // the list output fired once
    SendText(name, thirty);  // unchanged: nothing fires
    EXPECT_EQ(Triggers(names), 1);
    Fire(save);
    EXPECT_EQ(Text(manager, 2), thirty);
    // 24 letters, not bytes: letters Windows-1252 lacks (kept in four bytes each) stay whole.
    std::string cjk;
    for (int k = 0; k < 30; ++k)
        cjk += Utf8ToAnsi(k % 2 ? "\u97f3" : "\u65e5").str();
    SendText(name, cjk.c_str());
    EXPECT_EQ(Text(manager, 2), cjk.substr(0, 24 * 4));
}

TEST_F(PresetManagerTest, TheLockHoldsNamesBackAndUnlockingSavesBeforeItsMessage)
{
    CRecorder* name = Feed(manager, 2, kStringPin);
    CRecorder* lock = Feed(manager, 3, kBoolPin);
    CPresetLog* log = Log();
    Wire(manager, 0, log, 0);
    log->m_log.clear();

    name->m_boolAnswer = false;
    SendFlag(lock, true);
    EXPECT_TRUE(manager->IsLocked());
    lock->m_boolAnswer = true;  // the Lock input reads true while the name arrives
    SendText(name, "Locked out");
    EXPECT_EQ(Text(manager, 2), "Program 1");
    SendFlag(lock, false);
    EXPECT_FALSE(manager->IsLocked());
    // Unlocking takes the name whole with the values, and only then tells the lock.
    EXPECT_EQ(Text(manager, 2), "Locked out");
    EXPECT_EQ(log->m_log, (std::vector<std::string>{"lock 1", "save", "lock 0"}));
    // Locking again while locked saves nothing.
    log->m_log.clear();
    SendFlag(lock, true);
    SendFlag(lock, true);
    EXPECT_EQ(log->m_log, (std::vector<std::string>{"lock 1", "lock 1"}));
}

TEST_F(PresetManagerTest, ANameForAProgramOutsideTheNamesIsNotStored)
{
    // The current program comes unchecked from input 1; a name for a negative or huge one
    // must neither index nor grow the names.
    CRecorder* program = Feed(manager, 1);
    CRecorder* name = Feed(manager, 2, kStringPin);
    for (float p : {-5.0f, 2.0e9f}) {
        SCOPED_TRACE(p);
        Send(program, p);
        SendText(name, "Far away");
        EXPECT_EQ(manager->GetProgramNames().GetSize(), 1);
        EXPECT_EQ(Text(manager, 2), "");
    }
    Send(program, 3);
    SendText(name, "Fourth");
    EXPECT_EQ(Names(), (std::vector<std::string>{"Program 1", "", "", "Fourth"}));
    EXPECT_EQ(Text(manager, 3), "Program 1");  // one program: the list follows the count
}

TEST_F(PresetManagerTest, OneProgramChangeCostsOneCompileAndOneRedraw)
{
    CRecorder* count = Feed(manager, 0);
    CRecorder* program = Feed(manager, 1);
    Send(count, 4);
    std::vector<CBusyReactor*> reactors;
    for (int k = 0; k < 3; ++k) {
        CInstVstParameter* member = Param();
        Wire(manager, 0, member, 0);
        CBusyReactor* reactor = Reactor();
        Wire(member, 0, reactor, 0);
        reactors.push_back(reactor);
    }
    CBusyReactor* programOut = Reactor();
    Wire(manager, 1, programOut, 0);
    int notices = 0;
    engine.m_hostPresetSink = [&](int kind, int, float) { notices += kind == 0 ? 1 : 0; };

    MarkGuiThread();  // this test's thread redraws, as the GUI thread does
    for (CBusyReactor* r : reactors)
        r->m_triggers = 0;
    programOut->m_triggers = 0;
    const int compiles = engine.m_compileCount, redraws = engine.m_redrawCount;
    Send(program, 2);
    for (CBusyReactor* r : reactors)
        EXPECT_EQ(r->m_triggers, 1);
    EXPECT_EQ(programOut->m_triggers, 1);
    EXPECT_EQ(engine.m_compileCount - compiles, 1);
    EXPECT_EQ(engine.m_redrawCount - redraws, 1);
    EXPECT_EQ(notices, 1);
    // Everything held back is released as it was.
    EXPECT_EQ(engine.m_redrawFreeze, 0);
    EXPECT_EQ(engine.m_compileSuppressed, 0);
    EXPECT_EQ(engine.m_recompileSuppressed, 0);
    EXPECT_FALSE(engine.IsSilenced());

    // A change made while a load holds compiles back leaves them held back.
    engine.m_compileSuppressed = 1;
    Send(program, 1);
    EXPECT_EQ(engine.m_compileSuppressed, 1);
    EXPECT_EQ(engine.m_compileCount - compiles, 1);
    engine.m_compileSuppressed = 0;
}

TEST_F(PresetManagerTest, TheEngineIsSilencedWhileATriggerIsHandled)
{
    CRecorder* count = Feed(manager, 0);
    CRecorder* program = Feed(manager, 1);
    CRecorder* save = Feed(manager, 4);
    struct CSilenceWatch : CPresetLog {
        using CPresetLog::CPresetLog;
        std::vector<bool> seen;
        void L2R_SetNProgs(int, short) override { seen.push_back(SilencedNow()); }
        void L2R_SetCurrentProg(int, short) override { seen.push_back(SilencedNow()); }
        void L2R_SaveCurrentProg(short) override { seen.push_back(SilencedNow()); }
    };
    auto* watch = AddOwn<CSilenceWatch>(presetInSymbol.get());
    Wire(manager, 0, watch, 0);
    watch->seen.clear();
    Send(count, 6);
    Send(program, 5);
    Fire(save);
    EXPECT_EQ(watch->seen, (std::vector<bool>{true, true, true}));
    EXPECT_FALSE(engine.IsSilenced());
    EXPECT_EQ(engine.m_silence.load(), 0);
}

TEST_F(PresetManagerTest, MembersInLinkOrderGetHostIndicesAndTheTableHasAnEntryPerIndex)
{
    CInstVstParameter* first = Param();
    CInstVstParameterArray* array = ParamArray();
    CInstVstParameter* last = Param();
    CInstVstParameter* manual = Param();  // Auto false: not numbered
    CRecorder* n = Feed(array, 1);
    Send(n, 4);
    CRecorder* autoOff = Feed(manual, 5, kBoolPin);
    autoOff->m_boolAnswer = false;
    Wire(manager, 0, first, 0);
    Wire(manager, 0, array, 0);
    Wire(manager, 0, manual, 0);
    Wire(manager, 0, last, 0);

    EXPECT_EQ(manager->CountParameters(), 6);
    manager->BuildParameterTable();
    EXPECT_EQ(first->GetFirstParamIndex(), 0);
    EXPECT_EQ(array->GetFirstParamIndex(), 1);
    EXPECT_EQ(last->GetFirstParamIndex(), 5);
    EXPECT_EQ(manual->GetFirstParamIndex(), -1);
    const std::vector<CInstVstParamBase*> expected{first, array, array, array, array, last};
    EXPECT_EQ(manager->GetParamTable(), expected);

    // The document load builds it through the module: a member added since is numbered.
    CInstVstParameter* added = Param();
    Wire(manager, 0, added, 0);
    module->BuildPresetList();
    EXPECT_EQ(manager->GetParamTable().size(), 7u);
    EXPECT_EQ(added->GetFirstParamIndex(), 6);
}

TEST_F(PresetManagerTest, AMemberReportsItsChangeToTheHostUnderItsIndex)
{
    CInstVstParameter* first = Param();
    CInstVstParameterArray* array = ParamArray();
    Wire(manager, 0, first, 0);
    Wire(manager, 0, array, 0);
    Send(Feed(array, 1), 3);
    CRecorder* index = Feed(array, 2);
    CRecorder* value = Feed(array, 3);
    CRecorder* single = Feed(first, 1);
    std::vector<std::tuple<int, int, float>> notices;
    engine.m_hostPresetSink = [&](int kind, int i, float v) { notices.emplace_back(kind, i, v); };

    // Before the table is built nothing is numbered: nothing reaches the host.
    Send(single, 0.5f);
    Send(index, 2);
    Send(value, 0.75f);
    EXPECT_TRUE(notices.empty());

    manager->BuildParameterTable();
    Send(single, 0.25f);
    Send(value, 0.125f);
    const std::vector<std::tuple<int, int, float>> expected{{2, 0, 0.25f}, {2, 3, 0.125f}};
    EXPECT_EQ(notices, expected);
}

TEST_F(PresetManagerTest, EvaluateAnnouncesTheCountAndTheCurrentProgram)
{
    CPresetLog* log = Log();
    Wire(manager, 0, log, 0);
    CRecorder* count = Feed(manager, 0);
    CRecorder* program = Feed(manager, 1);
    count->m_floatAnswer = 8;
    program->m_floatAnswer = 6;
    log->m_log.clear();
    manager->Evaluate();
    EXPECT_EQ(manager->GetProgramCount(), 8);
    EXPECT_EQ(manager->GetCurrentProgram(), 6);
    EXPECT_EQ(log->m_log, (std::vector<std::string>{"nprogs 8", "prog 6"}));

    // A program outside the count is current but not announced.
    program->m_floatAnswer = 8;
    log->m_log.clear();
    manager->Evaluate();
    EXPECT_EQ(log->m_log, (std::vector<std::string>{"nprogs 8"}));

    // A newly linked member learns the count and the lock.
    CPresetLog* late = Log();
    Wire(manager, 0, late, 0);
    EXPECT_EQ(late->m_log, (std::vector<std::string>{"nprogs 8", "lock 0"}));
}

TEST_F(PresetManagerTest, AManagerLinkedFromItsModulesManagerIsFound)
{
    CInstPresetManager* second = Manager();  // the module's field now names the second
    EXPECT_EQ(module->GetOwnPresetManager(), second);
    EXPECT_EQ(manager->GetLinkedManager(), nullptr);
    CInstCustom* section = Make<CInstCustom>(TypeId::PresetSection);
    Wire(second, 0, section, 0);
    EXPECT_EQ(manager->GetLinkedManager(), nullptr);
    Connect(section, 0, manager, 0);
    EXPECT_EQ(manager->GetLinkedManager(), second);
    EXPECT_EQ(second->GetLinkedManager(), nullptr);  // never itself
}
