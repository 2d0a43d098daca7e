// Fuzz target: the document load of the start-up on arbitrary bytes, as a damaged or hostile
// program file's module entry would hand them to the player: the header, the bitmap store and
// the top Module record, then (for a document that reads whole) the device wiring, the
// evaluation, the compile and "After Load". Read as a module stream (zipped and scrambled)
// when it looks like one, else as a plain archive, as the start-up does. Every input must give
// a loaded or an empty document, never a crash, undefined behaviour or a huge allocation.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "app/ComponentMakers.h"
#include "app/EXEDoc.h"
#include "engine/AsioHost.h"
#include "engine/EngineLock.h"
#include "platform/File.h"
#include "platform/MessageBox.h"

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    // No audio device: no JACK server is looked for, and the host has no drivers.
    setenv("JACK_DEFAULT_SERVER", "zv-fuzz-no-server", 1);
    setenv("JACK_NO_START_SERVER", "1", 1);
    InstallComponentMakers();
    AsioInstallDrivers({});
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static CMessageRecorder* quiet = new CMessageRecorder;  // the load's error messages
    quiet->Clear();
    CMemFile file(data, UINT(size));
    {
        CEXEDoc document;
        document.OnNewDocument(&file);
    }
    EngineLock();
    AsioShutdown();
    EngineUnlock();
    return 0;
}
