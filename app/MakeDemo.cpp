// Writes the demo program file: the demo design exported into a copy of the player.
// Usage: zv-make-demo PLAYER TARGET
#include <cstdio>
#include <cstdlib>

#include "app/ComponentMakers.h"
#include "app/DemoModule.h"
#include "engine/Synth.h"
#include "platform/Locale.h"
#include "platform/Threads.h"

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: zv-make-demo PLAYER TARGET\n");
        return 2;
    }
    // The export's settings and install folder are a scratch folder's, never the user's: set
    // before anything reads the settings.
    char pattern[] = "/tmp/zv-demo-settings-XXXXXX";
    const char* scratch = mkdtemp(pattern);
    if (!scratch)
        return 1;
    setenv("XDG_CONFIG_HOME", scratch, 1);
    setenv("XDG_DATA_HOME", scratch, 1);
    PinCLocale();
    MarkGuiThread();
    InstallComponentMakers();
    CSynth engine;
    CInstModule* top = BuildDemoModule(engine);
    if (!top || !ExportDemoProgram(top, argv[1], argv[2])) {
        std::fprintf(stderr, "zv-make-demo: the demo program could not be written\n");
        return 1;
    }
    return 0;
}
