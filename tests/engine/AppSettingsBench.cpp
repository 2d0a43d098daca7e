// The settings reader on a 20 MB settings file: the start-up's reads (the settings record and
// the WAV-file driver's settings) over a file holding one 20 MB value, and over 20 MB of
// ordinary values. Each round reads a file the store has not seen (one byte changed, outside
// the timing): "settled" files were written 50 ms before, as a user's file has long been;
// "fresh" ones just before the reads (the store then checks its first read once more).
// Counters: the file's size and the memory the store keeps of it (what malloc takes back when
// the settings come from elsewhere).
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <fstream>
#include <malloc.h>
#include <string>

#include "engine/AppSettings.h"
#include "platform/MessageBox.h"
#include "platform/Threads.h"
#include "platform/audio/WavFileDriver.h"
#include "tests/support/TestSupport.h"

namespace {

const size_t kFileBytes = 20u << 20;

// Bytes malloc has handed out and not taken back (small blocks and mapped ones).
size_t InUse()
{
    const struct mallinfo2 m = mallinfo2();
    return m.uordblks + m.hblkhd;
}

// A settings file of about kFileBytes: the record's key with a few values and the WAV-file
// driver's key, then either one value filling the rest or ordinary values in keys of their own.
std::string SettingsText(bool oneHugeValue)
{
    std::string text =
        "[HKEY_CURRENT_USER\\Software\\Pelliqor\\Zarvotune]\n"
        "\"Default Zoom\"=hex:00,00,00,00,00,00,24,40\n"
        "\"Output Device\"=dword:00000002\n"
        "\"Plugins Folder\"=\"/usr/lib/vst\"\n"
        "[HKEY_CURRENT_USER\\Software\\Pelliqor\\Zarvotune\\Drivers\\WAV File]\n"
        "\"Output File\"=\"/tmp/out.wav\"\n"
        "\"Render Frames\"=dword:00020000\n";
    if (oneHugeValue) {
        text += "\"Note Script\"=\"" + std::string(kFileBytes - text.size() - 20, 'x') + "\"\n";
        return text;
    }
    for (int key = 0; text.size() < kFileBytes; ++key) {
        text += "[HKEY_CURRENT_USER\\Software\\Pelliqor\\Zarvotune\\Presets\\Preset " + std::to_string(key) + "]\n";
        for (int v = 0; v < 100; ++v)
            text += "\"Parameter " + std::to_string(v) + "\"=dword:" + std::to_string(10000000 + key) + "\n";
    }
    return text;
}

void ReadSettings(benchmark::State& state, bool oneHugeValue, bool settled)
{
    zvtest::TempDir dir;
    setenv("XDG_CONFIG_HOME", dir.Path().c_str(), 1);
    setenv("XDG_DATA_HOME", dir.File("data").c_str(), 1);
    int made = 0;
    zvtest::RunCommand("mkdir -p " + zvtest::ShellQuote(dir.File("zarvotune")), &made);
    const std::string path = dir.File("zarvotune/settings.reg");
    std::string text = SettingsText(oneHugeValue);
    CMessageRecorder messages;   // the huge value's message
    for (auto _ : state) {
        state.PauseTiming();
        text[text.size() - 3] ^= 1;
        std::ofstream(path, std::ios::binary) << text;
        if (settled)
            SleepMs(50);
        state.ResumeTiming();
        CAppSettings record;
        const audio::WavFileConfig driver = audio::ReadWavFileSettings();
        benchmark::DoNotOptimize(record.m_defaultZoom);
        benchmark::DoNotOptimize(driver.renderFrames);
    }
    // What the store keeps of the file: freed when the settings come from another folder.
    const size_t held = InUse();
    setenv("XDG_CONFIG_HOME", dir.File("empty").c_str(), 1);
    benchmark::DoNotOptimize(audio::ReadWavFileSettings());
    state.counters["file_MB"] = double(text.size()) / (1 << 20);
    state.counters["kept_MB"] = double(held - InUse()) / (1 << 20);
    unsetenv("XDG_CONFIG_HOME");
    unsetenv("XDG_DATA_HOME");
}

void BM_SettingsOneHugeValueSettled(benchmark::State& state) { ReadSettings(state, true, true); }
void BM_SettingsOneHugeValueFresh(benchmark::State& state) { ReadSettings(state, true, false); }
void BM_SettingsManyValuesSettled(benchmark::State& state) { ReadSettings(state, false, true); }
void BM_SettingsManyValuesFresh(benchmark::State& state) { ReadSettings(state, false, false); }
BENCHMARK(BM_SettingsOneHugeValueSettled)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SettingsOneHugeValueFresh)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SettingsManyValuesSettled)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SettingsManyValuesFresh)->Unit(benchmark::kMillisecond);

}  // namespace
