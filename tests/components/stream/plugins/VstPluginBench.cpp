// What hosting a VST 2 plug-in costs. BM_StubBlock: the engine's plug-in pass over one
// "VST plugin" component holding the stub plug-in (2 in / 2 out, copying), 256 frames per
// block with two MIDI events waiting: the host's own work plus a trivial plug-in.
// BM_ThreeBandEqRealTime: Debian's 3BandEQ between ASIO In and ASIO Out, rendered by the
// offline WAV-file driver in blocks of 256 frames at 44100 Hz; the counter "realtime" is
// seconds of audio per second of rendering (skipped without dpf-plugins-vst).
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <chrono>
#include <memory>

#include "components/stream/plugins/InstVstPlugin.h"
#include "engine/AppSettings.h"
#include "engine/AsioHost.h"
#include "engine/EngineLock.h"
#include "engine/Synth.h"
#include "model/Schematic.h"
#include "model/factory/TypeIds.h"
#include "model/links/ConnIn.h"
#include "model/links/ConnOut.h"
#include "model/links/Link.h"
#include "model/module/InstModule.h"
#include "platform/audio/WavFileDriver.h"
#include "runtime/InstAsioIn.h"
#include "runtime/InstAsioOut.h"
#include "tests/engine/AsioTestSupport.h"

namespace {

// Two benchmarks each build a small design in a fresh engine, load a plug-in into it and then time
// only the repeated audio work. Make puts components into the root schematic and Link wires an
// output to an input; the second benchmark needs both, and compiles once its links are in place.
// Both change the application-wide plug-ins folder, so each keeps the old value and puts it back
// after its engine is gone.
CInstCustom* Make(CSynth& engine, int typeId, BYTE x = 0, BYTE y = 0)
{
    CInstModule* root = engine.m_pRootModule;
    CInstCustom* c = root->CreateInst(&engine, root, typeId, x, y);
    if (c)
        root->GetSchematic()->AddComponent(c);
    return c;
}

// Output k of a feeds input m of b. Neither the pointers nor the indices are checked here, so the
// caller must have made both components and know their connectors.
void Link(CSynth& engine, CInstCustom* a, int k, CInstCustom* b, int m)
{
    CInstModule* root = engine.m_pRootModule;
    CLink* made = new CLink(root);
    made->SetStartConnector(a->GetOutput(k));
    made->SetEndConnector(b->GetInput(m));
    root->GetSchematic()->AddLink(made);
}

void BM_StubBlock(benchmark::State& state)
{
    const CString folder = GetAppSettings().m_pluginsFolder;
    GetAppSettings().m_pluginsFolder = ZV_VST_STUB_DIR;
    {
        CSynth engine;
        auto* plugin = dynamic_cast<CInstVstPlugin*>(Make(engine, TypeId::VstPlugin));
        // LoadPlugin answers 0 on success. The timed loop sits in the else branch, so a failed
        // load never reaches it.
        if (!plugin || plugin->LoadPlugin("libzv_vst_stub.so") != 0) {
            state.SkipWithError("the stub plug-in did not load");
        } else {
            for (auto _ : state) {
                // A note-on and the note-off of the same key 60 are queued before each pass, so
                // every iteration handles the same two events and no note is left held for the
                // next one.
                plugin->L2R_MidiEvent(1, 0x90, 1, 60, 100, 0);
                plugin->L2R_MidiEvent(1, 0x80, 1, 60, 0, 0);
                engine.RunVstPluginPass(256);
            }
            state.SetLabel("one 256-frame block, 2 in / 2 out, two MIDI events");
        }
    }
    GetAppSettings().m_pluginsFolder = folder;
}
BENCHMARK(BM_StubBlock)->Unit(benchmark::kMicrosecond);

void BM_ThreeBandEqRealTime(benchmark::State& state)
{
    // Tested before any setting is changed, so this early return has nothing to restore.
    if (access("/usr/lib/vst/3BandEQ-vst.so", R_OK) != 0) {
        state.SkipWithError("dpf-plugins-vst is not installed");
        return;
    }
    const CString folder = GetAppSettings().m_pluginsFolder;
    GetAppSettings().m_pluginsFolder = "/usr/lib/vst";
    constexpr int kBlocks = 1000;
    {
        CSynth engine;
        audio::WavFileConfig config;
        config.inputs = 2;
        config.outputs = 2;
        config.bufferSize = 256;
        AsioInstallDrivers({audio::DriverEntry{
            "WAV File", [config] { return std::unique_ptr<audio::Driver>(new audio::WavFileDriver(config)); }}});
        AsioSelectEngine(&engine);
        CInstCustom* in = Make(engine, TypeId::ASIOSoundIn);
        auto* out = dynamic_cast<CInstASIOSoundOut*>(Make(engine, TypeId::ASIOSoundOut, 100, 2));
        auto* plugin = dynamic_cast<CInstVstPlugin*>(Make(engine, TypeId::VstPlugin, 40, 2));
        // The conditions run from left to right: the device is selected before the plug-in is
        // loaded, and index 0 is the single driver installed above.
        if (!out || !out->SelectDevice(0) || !plugin || plugin->LoadPlugin("3BandEQ-vst.so") != 0) {
            state.SkipWithError("the design did not start");
        } else {
            Link(engine, in, 0, plugin, 0);
            Link(engine, in, 1, plugin, 1);
            Link(engine, plugin, 0, out, 0);
            Link(engine, plugin, 1, out, 1);
            engine.Compile(true);
            auto* driver = dynamic_cast<audio::WavFileDriver*>(AsioGetOpenDriver());
            double audioSeconds = 0.0, wallSeconds = 0.0;
            for (auto _ : state) {
                const auto start = std::chrono::steady_clock::now();
                const int rendered = driver ? driver->Render(kBlocks) : 0;
                wallSeconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
                // One full iteration adds 1000 * 256 / 44100, about 5.8 seconds of audio. If it
                // rendered in 0.058 seconds, the counter would show about 100. Without a driver
                // nothing is rendered and the counter stays 0.
                audioSeconds += rendered * 256.0 / 44100.0;
            }
            state.counters["realtime"] = wallSeconds > 0.0 ? audioSeconds / wallSeconds : 0.0;
            state.SetLabel("1000 blocks of 256 frames per iteration");
        }
        // Done on both branches and inside this block, while the engine the host was pointed at
        // still exists.
        asiotest::LeaveHostEmpty();
    }
    GetAppSettings().m_pluginsFolder = folder;
}
BENCHMARK(BM_ThreeBandEqRealTime)->Unit(benchmark::kMillisecond);

}  // namespace
