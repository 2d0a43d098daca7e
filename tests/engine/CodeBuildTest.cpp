// The engine's code build: when a build runs, the order of its steps (poly sections, the
// active output, poly sources) and its pass ids, the rebuild after edits, the engine's own
// routines, and the After Load triggers.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/EngineLock.h"
#include "platform/MessageBox.h"
#include "tests/engine/CodeBuildTestSupport.h"

using namespace codebuildtest;

namespace {

// A component that logs what the engine's build and rebuild ask of it.
class CBuildProbe : public CInstCustom {
public:
    // The sizes of the probe's inputs and outputs come only from the symbol, so the tests choose
    // with it what can be linked: sourceSymbol gives one output and no input, recorderSymbol one
    // String input.
    CBuildProbe(CSynth* engine, CInstCustom* parent, const CSymbol* symbol, std::vector<std::string>* log,
                const char* name)
        : CInstCustom(engine, parent, symbol, 0, 0), m_log(log), m_name(name), m_engine(engine)
    {
    }

    void AllocateSection(int passId, int* cursor) override
    {
        // The cursor is logged before it moves, so an entry shows where this section starts.
        // Reserving 0x100 bytes makes the next probe's start differ by 256.
        Log("section " + std::to_string(passId) + " at " + std::to_string(*cursor));
        *cursor += 0x100;
    }
    void vCompile(int passId, BYTE* dataBlock) override
    {
        m_dataBlock = dataBlock;
        Log("voices " + std::to_string(passId));
    }
    void FreeProcesses() override { Log("frees"); }
    void AfterCompile() override { Log("after compile"); }
    // The freeze count is read during the call, because by the time a test can look at it the
    // engine has already lifted the freeze.
    void Evaluate() override { Log("evaluate freeze " + std::to_string(m_engine->m_redrawFreeze)); }
    void L2R_TriggerId(int callId, short) override { Log("trigger " + std::to_string(callId)); }

    // Removals go to their own list, not the log, so the exact log comparisons don't depend on
    // them.
    void OnProcessRemoved(CSoundProcess* process) override { m_removed.push_back(process); }

    // Stays null until vCompile hands over a block.
    BYTE* m_dataBlock = nullptr;
    std::vector<CSoundProcess*> m_removed;

private:
    void Log(const std::string& what) { m_log->push_back(m_name + " " + what); }

    // Borrowed from the fixture, whose log is destroyed before the engine and its components;
    // nothing may reach Log after that.
    std::vector<std::string>* m_log;
    std::string m_name;
    CSynth* m_engine;
};

class CodeBuildTest : public CodeBuildFixture {
protected:
    // The engine, which goes after the log, would have its poly sources log their freeing.
    ~CodeBuildTest() override { engine.m_polySources.RemoveAll(); }

    CBuildProbe* Probe(const char* name) { return Add(new CBuildProbe(&engine, Root(), sourceSymbol.get(), &log, name)); }

    std::vector<std::string> log;
};

}  // namespace

// Each case sets the device and both selections on the same two outputs. The device decides which
// output is asked, and that output's own selection decides whether it is built; a selected row on
// the other output doesn't help.
TEST_F(CodeBuildTest, CompileBuildsOnlyForAnActiveOutputWithASelectedRow)
{
    CTestOutput* directSound = AddOutput();
    CTestOutput* asio = AddOutput();
    engine.m_pDirectSoundOutCode = directSound;
    engine.m_pAsioOutCode = asio;
    struct Case {
        int device;
        bool directSoundSelected;
        bool asioSelected;
        CTestOutput* built;
    } cases[] = {
        {AUDIO_NONE, true, true, nullptr},
        {AUDIO_DIRECTSOUND, false, true, nullptr},
        {AUDIO_ASIO, true, false, nullptr},
        {AUDIO_DIRECTSOUND, true, false, directSound},
        {AUDIO_ASIO, false, true, asio},
    };
    for (const Case& c : cases) {
        // Packs the case into one number: the lowest bit is the ASIO selection, the next the
        // Direct Sound selection, the rest the device. A remainder of 2 after dividing by 4 means
        // only Direct Sound is selected.
        SCOPED_TRACE(c.device * 4 + c.directSoundSelected * 2 + c.asioSelected);
        g_audioDevice = c.device;
        directSound->m_selected = c.directSoundSelected;
        asio->m_selected = c.asioSelected;
        // Read anew in each case, since a case that builds moves the counter on by one.
        const int counter = engine.m_callId;
        // A full compile sets the data size it laid out.
        directSound->m_nDataSize = -1;
        asio->m_nDataSize = -1;
        engine.Compile(true);
        EXPECT_EQ(engine.GetActiveOutput(), c.built);
        EXPECT_EQ(engine.m_callId, counter + (c.built ? 1 : 0));
        // With no poly sinks registered no section is added, so the size stays at 0x1040, the
        // offset where the first section would start.
        EXPECT_EQ(directSound->m_nDataSize, c.built == directSound ? 0x1040 : -1);
        EXPECT_EQ(asio->m_nDataSize, c.built == asio ? 0x1040 : -1);
        // Without an active output the engine falls back to its own sound process.
        EXPECT_EQ(engine.GetMainSoundProcess(),
                  c.built ? c.built->GetSoundProcess() : engine.m_pOwnSoundProcess);
    }
}

TEST_F(CodeBuildTest, SuppressionStopsCompilesAndRecompiles)
{
    CTestOutput* output = AddOutput();
    Activate(output);
    CBuildProbe* probe = Probe("p");
    (void)probe;
    const int counter = engine.m_callId;

    engine.m_compileSuppressed = 1;
    engine.Compile(true);
    // The first argument asks for the compile and the other two for the re-evaluation, so this
    // call checks the compile alone. m_compileSuppressed holds it back just as it does the direct
    // Compile.
    engine.Recompile(true, false, false);
    EXPECT_EQ(engine.m_callId, counter);
    EXPECT_FALSE(output->IsCodeReady());

    // Recompile suppressed: nothing at all, re-evaluation included.
    engine.m_compileSuppressed = 0;
    engine.m_recompileSuppressed = 1;
    engine.Recompile(true, true, true);
    EXPECT_EQ(engine.m_callId, counter);
    EXPECT_TRUE(log.empty());

    engine.m_recompileSuppressed = 0;
    // The same request as under suppression now builds, which shows that the flags alone had
    // stopped it.
    engine.Recompile(true, false, false);
    EXPECT_EQ(engine.m_callId, counter + 1);
    EXPECT_TRUE(output->IsCodeReady());
    // The probe is neither a poly sink nor a poly source and no re-evaluation was asked for, so
    // even a successful build leaves it alone.
    EXPECT_TRUE(log.empty());
    // Without a running audio device Recompile does not compile.
    g_audioDevice = AUDIO_NONE;
    engine.Recompile(true, false, false);
    EXPECT_EQ(engine.m_callId, counter + 1);
}

TEST_F(CodeBuildTest, ARebuildLaysOutSectionsThenBuildsTheOutputThenTheVoiceCode)
{
    CTestOutput* output = AddOutput();
    Activate(output);
    CBuildProbe* sinkA = Probe("sinkA");
    CBuildProbe* sinkB = Probe("sinkB");
    CBuildProbe* source = Probe("source");
    engine.m_polySinks.Add(sinkA);
    engine.m_polySinks.Add(sinkB);
    engine.AddPolySource(source);
    // Linked to the output's "Code" string, the display is triggered when the output has been
    // built, which puts that step into the log between the sections and the voice code.
    CBuildProbe* display = Add(new CBuildProbe(&engine, Root(), recorderSymbol.get(), &log, "display"));
    Connect(output, 0, display, 0);

    // The pass id is the counter's value before the rebuild, and the counter advances afterwards:
    // from 7, every entry carries 7 and the counter ends at 8.
    const int pass = engine.m_callId;
    engine.RebuildCode(false);
    const std::string p = std::to_string(pass);
    // 4160 is 0x1040, where the sections begin; sinkA takes 0x100 bytes, so sinkB starts at 4416.
    EXPECT_EQ(log, (std::vector<std::string>{"sinkA section " + p + " at 4160", "sinkB section " + p + " at 4416",
                                             "display trigger " + p, "source voices " + p}));
    // Voice code is compiled against the data block of the output's main process, so that process
    // must exist before the sources are called.
    EXPECT_EQ(source->m_dataBlock, output->GetSoundProcess()->GetData());
    EXPECT_EQ(engine.m_callId, pass + 1);

    // With resetSources the sources free their processes first.
    log.clear();
    engine.RebuildCode(true);
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log[0], "source frees");
    EXPECT_EQ(engine.m_callId, pass + 2);
}

TEST_F(CodeBuildTest, ARebuildFreesTheSoundProcessesTooSmallForTheNewSections)
{
    CTestOutput* output = AddOutput();
    Activate(output);
    CBuildProbe* sinkA = Probe("sinkA");
    CBuildProbe* sinkB = Probe("sinkB");
    engine.m_polySinks.Add(sinkA);
    engine.m_polySinks.Add(sinkB);
    // 4160 + 2 * 256 = 4672 bytes. The small process gets 4656 and must go; the exact one gets
    // 4672 and must stay, so only a size strictly below the need counts as too small.
    const int sectionSize = 0x1040 + 2 * 0x100;
    // Processes made by an earlier rebuild: one block too small for the new sections, one
    // exactly large enough; the small one is listed twice.
    CSoundProcess* small = new CSoundProcess(&engine, sectionSize - 16);
    CSoundProcess* exact = new CSoundProcess(&engine, sectionSize);
    small->AddListener(sinkA);
    exact->AddListener(sinkA);
    {
        CEngineLockGuard lock;  // lanes start under the engine lock
        small->StartLane(0);
        small->StartLane(1);
        // The exact process is never added by hand yet is expected in the list below; this extra
        // call is what gives the small one its second entry.
        engine.AddSoundProcess(small);
        exact->StartLane(0);
    }

    engine.RebuildCode(false);
    EXPECT_EQ(engine.m_sectionDataSize, sectionSize);
    // Two list entries still bring one notification. The freed process is compared by address only
    // and must not be dereferenced here.
    EXPECT_EQ(sinkA->m_removed, (std::vector<CSoundProcess*>{small}));
    EXPECT_EQ(engine.m_soundProcesses.Vector(), (std::vector<CSoundProcess*>{exact}));
    // The main process is never one of them.
    EXPECT_NE(output->GetSoundProcess(), nullptr);
    EXPECT_NE(output->GetSoundProcess()->GetData(), nullptr);
}

TEST_F(CodeBuildTest, RecompileReevaluatesTheCurrentModuleInsideARedrawFreeze)
{
    CBuildProbe* a = Probe("a");
    Add(new CInstModule(&engine, Root(), nullptr, 1, 1));  // modules are left out
    CBuildProbe* b = Probe("b");
    CBuildProbe* manager = Probe("manager");
    engine.AddPresetManager(manager);
    (void)a;
    (void)b;
    // No compile is requested, only the re-evaluation. Probes a and b differ from manager just in
    // not being registered as preset managers, and so they get AfterCompile but no Evaluate.
    engine.Recompile(false, true, true);
    EXPECT_EQ(log, (std::vector<std::string>{"a after compile", "b after compile", "manager after compile",
                                             "manager evaluate freeze 1"}));
    // The freeze taken for the evaluation is given back, leaving the count balanced.
    EXPECT_EQ(engine.m_redrawFreeze, 0);
}

TEST_F(CodeBuildTest, TheEngineRoutinesAreBuiltOncePerPassFromTheMonoOuts)
{
    CCodeComponent* source = Add(new CCodeComponent(&engine, Root(), sourceSymbol.get(),
                                                    "float c=1.0; movaps xmm0,c; movaps out0,xmm0;"));
    CTestOutput* output = AddOutput();
    Connect(source, 0, output, 0);
    FullCompile(output);  // lays the source out
    CInstCustom* monoA = Add(Root()->CreateInst(&engine, Root(), 332, 20, 1));
    CInstCustom* monoB = Add(Root()->CreateInst(&engine, Root(), 332, 20, 5));
    ASSERT_NE(monoA, nullptr);
    ASSERT_NE(monoB, nullptr);
    Connect(source, 0, monoA, 0);
    Connect(source, 0, monoB, 0);
    // Both Mono Outs must be registered with the engine, or the wave below would not show that two
    // requests share one build.
    ASSERT_EQ(engine.m_monoOuts.size(), 2u);

    // One relink wave reaches both Mono Outs with the same id: one build, one pass id used.
    const int wave = engine.NewCallId();
    // Read after NewCallId, so the id drawn for the wave is not counted as a pass.
    const int counter = engine.m_callId;
    source->GetOutput(0)->L2R_ReLink(wave);
    EXPECT_EQ(engine.m_lastMainCodePass, wave);
    EXPECT_EQ(engine.m_callId, counter + 1);
    // The build runs under an id from the counter, not under the wave's: with the counter at 10,
    // the source's stage records 10 and the counter ends at 11.
    EXPECT_EQ(source->StagePass(stage1), counter);
    EXPECT_EQ(Bytes(engine.m_pSampleRoutine, 3 + 14 + 2),
              (std::vector<BYTE>{0x55, 0x8B, 0xEF, 0x0F, 0x28, 0x85, 0x50, 0x10, 0, 0, 0x0F, 0x29, 0x85, 0x40, 0x10,
                                 0, 0, 0x5D, 0xC3}));
    // The same first three and last two bytes as the sample routine with nothing between them:
    // this source contributes no code to the init routine.
    EXPECT_EQ(Bytes(engine.m_pInitRoutine, 5), (std::vector<BYTE>{0x55, 0x8B, 0xEF, 0x5D, 0xC3}));
    // Repeating a wave that m_lastMainCodePass already holds builds nothing; a new build needs a
    // new id.
    source->GetOutput(0)->L2R_ReLink(wave);
    EXPECT_EQ(engine.m_callId, counter + 1);
}

TEST_F(CodeBuildTest, AfterLoadComponentsFireOnceEachWithNewIds)
{
    CBuildProbe* first = Probe("first");
    CBuildProbe* second = Probe("second");
    // One listener hears both sources, so a single log shows the order and the ids. The probe logs
    // each trigger without filtering repeated ids.
    CBuildProbe* listener = Add(new CBuildProbe(&engine, Root(), streamSymbol.get(), &log, "listener"));
    Connect(first, 0, listener, 0);
    Connect(second, 0, listener, 0);
    engine.m_afterLoadComponents.Add(first);
    engine.m_afterLoadComponents.Add(second);
    const int counter = engine.m_callId;
    engine.FireAfterLoad();
    // Components fire in the order they were added, each drawing its own id: a counter of 20 gives
    // triggers 20 and 21.
    EXPECT_EQ(log, (std::vector<std::string>{"listener trigger " + std::to_string(counter),
                                             "listener trigger " + std::to_string(counter + 1)}));
}
