// The player: finds the module appended to its own file and plays it.
#include <cstdio>

#include "platform/Locale.h"
#include "platform/Threads.h"

int main(int argc, char** argv)
{
    PinCLocale();
    MarkGuiThread();
    std::fprintf(stderr, "This player holds no module yet: loading documents is not built.\n");
    return 0;
}
