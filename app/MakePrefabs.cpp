// Writes the C++ source of the prefab properties panels (model/resources/PrefabPanels.cpp).
// Usage: zv-make-prefabs TARGET
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>

#include "app/ComponentMakers.h"
#include "app/PrefabPanels.h"
#include "engine/Synth.h"
#include "model/module/InstModule.h"
#include "platform/FileSystem.h"
#include "platform/Locale.h"
#include "platform/SettingsStore.h"
#include "platform/Threads.h"

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: zv-make-prefabs TARGET\n");
        return 2;
    }
    // The settings of a scratch folder, never the user's: set before anything reads them.
    const CString scratch = MakeScratchFolder("zv-prefab-settings-");
    if (scratch.IsEmpty())
        return 1;
    UseSettingsFolder(scratch);
    PinCLocale();
    MarkGuiThread();
    InstallComponentMakers();
    std::vector<std::pair<int, std::vector<BYTE>>> resources;
    {
        // The engine lives only in this block, and each panel is freed at the end of its turn,
        // before the engine it was built with. Only the resource bytes leave the block.
        CSynth engine;
        for (int id : kPrefabPanelIds) {
            std::unique_ptr<CInstModule> panel(BuildPrefabPanel(engine, id));
            if (!panel) {
                std::fprintf(stderr, "zv-make-prefabs: panel %d could not be built\n", id);
                return 1;
            }
            // The resources keep the order of kPrefabPanelIds, which is therefore also the order
            // of the arrays and table rows in the written source.
            resources.emplace_back(id, WritePrefabResource(panel.get()));
        }
    }
    std::error_code ignored;
    std::filesystem::remove_all(scratch.c_str(), ignored);
    const CString text = PrefabSource(resources);
    // Binary mode writes each newline as a single byte on every platform, so the text reaches the
    // file unchanged.
    FILE* f = std::fopen(argv[1], "wb");
    // fclose is checked as well, since buffered bytes may fail to reach the disk only then.
    if (!f || std::fwrite(text.c_str(), 1, size_t(text.GetLength()), f) != size_t(text.GetLength()) ||
        std::fclose(f) != 0) {
        std::fprintf(stderr, "zv-make-prefabs: cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
