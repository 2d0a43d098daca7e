// The engine: construction and destruction, its registries, its lock, and the settings record.
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "model/InstCustom.h"
#include "model/module/InstModule.h"
#include "platform/Arena.h"
#include "platform/Threads.h"
#include "engine/AppSettings.h"
#include "engine/EngineLock.h"
#include "engine/SoundProcess.h"
#include "engine/Synth.h"
#include "engine/Tables.h"

namespace {

CInstCustom* Fake(uintptr_t n)
{
    return reinterpret_cast<CInstCustom*>(n);
}

// A component that logs the engine operations it receives.
class CLogged : public CInstCustom {
public:
    explicit CLogged(std::vector<std::string>* log, const char* name)
        : CInstCustom(nullptr, nullptr, nullptr, 0, 0), m_log(log), m_name(name) {}
    void FreeProcesses() override
    {
        m_log->push_back(m_name + " frees");
        if (onFree)
            onFree();
    }
    void OnProcessRemoved(CSoundProcess*) override { m_log->push_back(m_name + " told"); }
    std::function<void()> onFree;

private:
    std::vector<std::string>* m_log;
    std::string m_name;
};

// A root module that counts the calls that free the code classes share.
class CCountingModule : public CInstModule {
public:
    CCountingModule(CSynth* engine, int* count) : CInstModule(engine, nullptr, nullptr, 10, 10), m_count(count) {}
    void FreeSharedData() override { ++*m_count; }

private:
    int* m_count;
};

void ReplaceRoot(CSynth& engine, CInstModule* root)
{
    delete engine.m_pRootModule;
    engine.m_pRootModule = root;
    engine.m_pCurrentModule = root;
}

}  // namespace

TEST(SynthTest, ConstructionBuildsTheEngineState)
{
    EXPECT_EQ(GetFileVersion(), 80);
    auto engine = std::make_unique<CSynth>();
    EXPECT_EQ(engine->m_callId, 0);
    EXPECT_EQ(engine->NewCallId(), 0);
    EXPECT_EQ(engine->NewCallId(), 1);
    EXPECT_EQ(engine->m_fanOutDepth, 0);
    EXPECT_EQ(engine->m_redrawFreeze, 0);
    EXPECT_FALSE(engine->m_closing);
    EXPECT_EQ(engine->m_loaded, 1);
    EXPECT_EQ(engine->m_lastMainCodePass, -1);
    EXPECT_EQ(engine->m_refBaseIndex, -1);
    EXPECT_EQ(engine->m_nextModuleId, 1);
    EXPECT_EQ(engine->m_cpuLoad, -1.0f);
    EXPECT_EQ(engine->m_pSchematicWnd, nullptr);
    EXPECT_EQ(g_hasSse2, 1);  // every x86-64 processor has SSE2
    EXPECT_EQ(g_audioDevice, AUDIO_NONE);
    EXPECT_EQ(GetSampleRate(), 44100.0);
    EXPECT_EQ(GetAsioBufferSize(), 0);

    // The root module: no parent, no symbol, at 10, 10, current, reaching this engine.
    CInstModule* root = engine->m_pRootModule;
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(engine->m_pCurrentModule, root);
    EXPECT_EQ(root->GetParent(), nullptr);
    EXPECT_EQ(root->GetTypeSymbol(), nullptr);
    EXPECT_EQ(root->GetGridX(), 10);
    EXPECT_EQ(root->GetGridY(), 10);
    EXPECT_EQ(root->GetTopLevel(), engine.get());

    // The own sound process carries the mono code; it is never listed.
    CSoundProcess* own = engine->m_pOwnSoundProcess;
    ASSERT_NE(own, nullptr);
    EXPECT_EQ(own->GetDataSize(), 120000);
    EXPECT_EQ(engine->GetMainSoundProcess(), own);
    EXPECT_TRUE(engine->m_soundProcesses.IsEmpty());

    // Routine buffers in the arena, holding the return instruction until the first build.
    for (BYTE* buffer : {engine->m_pSampleRoutine, engine->m_pInitRoutine}) {
        ASSERT_NE(buffer, nullptr);
        EXPECT_TRUE(ArenaContains(buffer));
        EXPECT_TRUE(ArenaContains(buffer + 49999));
        EXPECT_EQ(buffer[0], 0xC3);
    }
    EXPECT_EQ(engine->m_routineBufferSize, 50000);
    // The tables are built by the first engine.
    EXPECT_EQ(g_noteTable[69], 440.0);
    ASSERT_NE(g_sineTable, nullptr);

    ASSERT_EQ(g_engines.Find(engine.get()), g_engines.GetSize() - 1);
    CSynth* gone = engine.get();
    engine.reset();
    EXPECT_EQ(g_engines.Find(gone), -1);
}

TEST(SynthTest, OnlyTheLastEngineFreesTheSharedCode)
{
    int firstFrees = 0, secondFrees = 0;
    auto first = std::make_unique<CSynth>();
    auto second = std::make_unique<CSynth>();
    ReplaceRoot(*first, new CCountingModule(first.get(), &firstFrees));
    ReplaceRoot(*second, new CCountingModule(second.get(), &secondFrees));
    ASSERT_EQ(g_engines.GetSize(), 2);
    first.reset();
    EXPECT_EQ(firstFrees, 0);
    second.reset();
    EXPECT_EQ(secondFrees, 1);
}

// Each registry's add and remove: whether add skips a pointer already there, and whether
// remove takes every occurrence or only the first.
TEST(SynthTest, RegistryAddAndRemoveSemantics)
{
    CSynth engine;
    struct Registry {
        const char* name;
        std::function<void(CInstCustom*)> add;
        std::function<void(CInstCustom*)> remove;
        std::function<std::vector<CInstCustom*>()> list;
        bool addsOnce;
        bool removesEvery;
    };
    auto arr = [](CArrayT<CInstCustom*>& a) { return [&a] { return a.Vector(); }; };
    CSynth& e = engine;
    std::vector<Registry> registries = {
        {"poly sources", [&](CInstCustom* c) { e.AddPolySource(c); }, [&](CInstCustom* c) { e.RemovePolySource(c); },
         arr(e.m_polySources), true, true},
        {"key down", [&](CInstCustom* c) { e.AddKeyDownComponent(c); }, [&](CInstCustom* c) { e.RemoveKeyDownComponent(c); },
         arr(e.m_keyDownComponents), true, true},
        {"key up", [&](CInstCustom* c) { e.AddKeyUpComponent(c); }, [&](CInstCustom* c) { e.RemoveKeyUpComponent(c); },
         arr(e.m_keyUpComponents), true, true},
        {"mono to float", [&](CInstCustom* c) { e.AddMonoToFloat(c); }, [&](CInstCustom* c) { e.RemoveMonoToFloat(c); },
         arr(e.m_monoToFloats), true, true},
        {"mono to graph", [&](CInstCustom* c) { e.AddMonoToGraph(c); }, [&](CInstCustom* c) { e.RemoveMonoToGraph(c); },
         arr(e.m_monoToGraphs), true, true},
        {"debug", [&](CInstCustom* c) { e.AddDebugComponent(c); }, [&](CInstCustom* c) { e.RemoveDebugComponent(c); },
         arr(e.m_debugComponents), true, true},
        {"vst plug-ins", [&](CInstCustom* c) { e.AddVstPlugin(c); }, [&](CInstCustom* c) { e.RemoveVstPlugin(c); },
         arr(e.m_vstPlugins), false, true},
        {"vst inputs", [&](CInstCustom* c) { e.AddVstInput(c); }, [&](CInstCustom* c) { e.RemoveVstInput(c); },
         [&] { return e.m_vstInputs; }, false, false},
        {"mono outs", [&](CInstCustom* c) { e.AddMonoOut(c); }, [&](CInstCustom* c) { e.RemoveMonoOut(c); },
         [&] { return e.m_monoOuts; }, false, false},
        {"tracked", [&](CInstCustom* c) { e.AddTrackedComponent(c); }, [&](CInstCustom* c) { e.RemoveTrackedComponent(c); },
         arr(e.m_trackedComponents), false, true},
        {"sample positions", [&](CInstCustom* c) { e.AddSamplePosition(c); }, [&](CInstCustom* c) { e.RemoveSamplePosition(c); },
         arr(e.m_samplePositions), false, true},
        {"sample-rate listeners", [&](CInstCustom* c) { e.AddSampleRateListener(c); },
         [&](CInstCustom* c) { e.RemoveSampleRateListener(c); }, arr(e.m_sampleRateListeners), false, true},
        {"preset managers", [&](CInstCustom* c) { e.AddPresetManager(c); }, [&](CInstCustom* c) { e.RemovePresetManager(c); },
         arr(e.m_presetManagers), false, true},
    };
    CInstCustom* a = Fake(0x1000);
    CInstCustom* b = Fake(0x2000);
    for (const Registry& r : registries) {
        SCOPED_TRACE(r.name);
        r.add(a);
        r.add(b);
        r.add(a);
        std::vector<CInstCustom*> expected = r.addsOnce ? std::vector<CInstCustom*>{a, b}
                                                        : std::vector<CInstCustom*>{a, b, a};
        EXPECT_EQ(r.list(), expected);
        r.remove(a);
        expected = r.addsOnce || r.removesEvery ? std::vector<CInstCustom*>{b} : std::vector<CInstCustom*>{b, a};
        EXPECT_EQ(r.list(), expected);
        r.remove(Fake(0x3000));  // absent: ignored
        EXPECT_EQ(r.list(), expected);
    }

    // Removing the first occurrence answers whether there was one.
    EXPECT_TRUE(engine.RemoveMonoOut(a));
    EXPECT_FALSE(engine.RemoveMonoOut(a));
    EXPECT_TRUE(engine.RemoveVstInput(b));
    EXPECT_FALSE(engine.RemoveVstInput(b));
    // The null-refusing four.
    EXPECT_FALSE(engine.AddTrackedComponent(nullptr));
    EXPECT_FALSE(engine.RemoveTrackedComponent(nullptr));
    EXPECT_FALSE(engine.AddPresetManager(nullptr));
    EXPECT_FALSE(engine.AddSampleRateListener(nullptr));
    EXPECT_FALSE(engine.AddSamplePosition(nullptr));
    EXPECT_TRUE(engine.RemovePresetManager(a));  // absent but not null: true

    // The debug-present byte follows the array.
    EXPECT_EQ(engine.m_debugPresent, 1);
    engine.RemoveDebugComponent(b);
    EXPECT_EQ(engine.m_debugPresent, 0);

    // Poly sinks and Poly Displays are appended by their components; removal takes all.
    engine.m_polySinks.Add(a);
    engine.m_polySinks.Add(a);
    engine.RemovePolySink(a);
    EXPECT_TRUE(engine.m_polySinks.IsEmpty());
    engine.m_polyDisplays.Add(a);
    engine.m_polyDisplays.Add(a);
    engine.RemovePolyDisplay(a);
    EXPECT_TRUE(engine.m_polyDisplays.IsEmpty());
    engine.m_polySources.RemoveAll();  // the destructor asks the sources to free processes
}

// The lock counts nested ownership: a registry change that takes it inside a section that
// holds it passes at once, and another thread waits until every level is released.
TEST(SynthTest, TheEngineLockIsRecursiveAcrossNestedCalls)
{
    CSynth engine;
    CSoundProcess process(&engine);
    EngineLock();
    EngineLock();
    process.StartLane(0);  // takes the lock a third time, inside AddSoundProcess a fourth
    EXPECT_EQ(engine.m_soundProcesses.GetSize(), 1);

    std::atomic<bool> removed{false};
    std::thread other([&] {
        EXPECT_FALSE(EngineLockHeld());
        engine.RemoveVstPlugin(Fake(0x10));  // waits for the lock
        removed = true;
    });
    EngineUnlock();
    EXPECT_TRUE(EngineLockHeld());
    SleepMs(20);
    EXPECT_FALSE(removed);  // still held once
    EngineUnlock();
    other.join();
    EXPECT_TRUE(removed);
    EXPECT_FALSE(EngineLockHeld());
}

TEST(SynthTest, DestructionFreesThePolySourcesAndEveryListedProcess)
{
    std::vector<std::string> log;
    CLogged first(&log, "first"), second(&log, "second"), listener(&log, "listener");
    {
        CSynth engine;
        engine.AddPolySource(&first);
        engine.AddPolySource(&second);
        // A source that takes itself out while it frees does not make the walk skip one.
        first.onFree = [&] { engine.RemovePolySource(&first); };
        // A process that no source freed still goes before the engine does.
        auto* orphan = new CSoundProcess(&engine);
        orphan->AddListener(&listener);
        {
            CEngineLockGuard lock;  // lanes start under the engine lock
            orphan->StartLane(0);
            orphan->StartLane(1);
        }
        engine.AddSoundProcess(orphan);
    }
    EXPECT_EQ(log, (std::vector<std::string>{"first frees", "second frees", "listener told"}));
}

TEST(AppSettingsTest, DefaultsOfTheValuesTheModelReads)
{
    const CAppSettings& s = GetAppSettings();
    EXPECT_EQ(&s, &GetAppSettings());
    EXPECT_TRUE(s.m_advancedMode);
    EXPECT_EQ(s.m_defaultZoom, 8.0f);
    EXPECT_EQ(s.m_linkCurvature, 0.5f);
    EXPECT_TRUE(s.m_animateModules);
    EXPECT_EQ(s.m_moduleAnimationSpeed, 3);
    EXPECT_TRUE(s.m_autoCloseProperties);
    EXPECT_FALSE(s.m_linksOnTop);
    EXPECT_TRUE(s.m_fileCompression);
    EXPECT_FALSE(s.m_memoryOverSpeed);
}
