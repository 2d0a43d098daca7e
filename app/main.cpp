// The player: finds the module appended to its own file and plays it.
#include "app/EXEApp.h"
#include "platform/Locale.h"
#include "platform/SessionBus.h"
#include "platform/Threads.h"

int main(int argc, char** argv)
{
    PinCLocale();
    MarkGuiThread();
    // Before any thread starts: it sets the environment.
    TurnOffBusAutolaunch();
    CEXEApp app;
    if (!app.InitInstance(argc, argv))
        return app.ExitInstance(1);
    const int exitCode = app.Run();
    return app.ExitInstance(exitCode);
}
