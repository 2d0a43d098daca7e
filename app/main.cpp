// The player: finds the module appended to its own file and plays it.
#include <cstdio>
#include <vector>

#include "app/ComponentMakers.h"
#include "app/ExportDialogs.h"
#include "model/InstGuiObject.h"
#include "model/PropertiesHelper.h"
#include "platform/FileSystem.h"
#include "platform/Locale.h"
#include "platform/Threads.h"
#include "engine/ModuleArchive.h"
#include "engine/ModuleStream.h"

int main(int argc, char** argv)
{
    PinCLocale();
    MarkGuiThread();
    InstallComponentMakers();
    // A module's export asks for the exported file's properties in the program's dialogs.
    InstallExportDialogs();
    // Properties panels lay themselves out through the GUI components.
    SetPanelLayoutAccess(GetGuiPanelLayoutAccess());

    // The reader shows "Invalid signature" or "Nothing to do" itself when there is no module.
    CEXEArchive reader;
    std::vector<CMemFile*> modules = reader.Open(GetProgramPath());
    if (modules.empty()) {
        std::fprintf(stderr, "This player holds no module.\n");
        return 0;
    }
    CMemFile* module = modules.front();
    const bool zipped = CModuleStream::IsZip(module, true);
    CModuleStream stream(module, true, true);
    const long long documentBytes = stream.GetArchive().BytesLeft();
    stream.Close();
    std::printf("module found: %lld bytes (%s, document stream of %lld bytes)\n",
                module->GetLength(), zipped ? "zipped" : "plain", documentBytes);
    std::fprintf(stderr, "Loading documents is not built yet.\n");
    for (CMemFile* m : modules)
        delete m;
    return 0;
}
