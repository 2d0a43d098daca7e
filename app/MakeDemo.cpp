// Writes the demo program file: the demo design exported into a copy of the player.
// Usage: zv-make-demo PLAYER TARGET [SLIDER]
// SLIDER: the stored slider value, the filter cutoff relative to half the sample rate (0.02
// to 0.5; the demo's default when absent).
#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "app/ComponentMakers.h"
#include "app/DemoModule.h"
#include "engine/Synth.h"
#include "platform/FileSystem.h"
#include "platform/Locale.h"
#include "platform/SettingsStore.h"
#include "platform/Threads.h"

int main(int argc, char** argv)
{
    float cutoff = kDemoCutoff;
    if (argc == 4) {
        char* end = nullptr;
        cutoff = std::strtof(argv[3], &end);
        if (end == argv[3] || *end || !(cutoff >= kDemoCutoffMin && cutoff <= kDemoCutoffMax)) {
            std::fprintf(stderr, "zv-make-demo: the slider value must be a number from %g to %g\n",
                         double(kDemoCutoffMin), double(kDemoCutoffMax));
            return 2;
        }
    }
    if (argc != 3 && argc != 4) {
        std::fprintf(stderr, "usage: zv-make-demo PLAYER TARGET [SLIDER]\n");
        return 2;
    }
    // The export's settings and install folder are a scratch folder's, never the user's: set
    // before anything reads the settings.
    const CString scratch = MakeScratchFolder("zv-demo-settings-");
    if (scratch.IsEmpty())
        return 1;
    UseSettingsFolder(scratch);
    PinCLocale();
    MarkGuiThread();
    InstallComponentMakers();
    bool written;
    {
        CSynth engine;
        CInstModule* top = BuildDemoModule(engine, cutoff);
        written = top && ExportDemoProgram(top, PathFromDisk(argv[1]), PathFromDisk(argv[2]));
    }
    // The scratch settings hold a copy of the player as the export's template.
    std::error_code ignored;
    std::filesystem::remove_all(scratch.c_str(), ignored);
    if (!written) {
        std::fprintf(stderr, "zv-make-demo: the demo program could not be written\n");
        return 1;
    }
    return 0;
}
