// Links the web view module's code into a program and has the window layer make its HTML views
// there (before main), instead of opening the module: the browser engine is then mapped at the
// start, as it was when the player linked it.
//   - zvplayer-webengine (tests/app): the player built so, measured beside the player by the
//     start-up benchmark (tests/app/start_bench.py);
//   - the HTML dialog's GUI test in the AddressSanitizer build: the sanitizer's leak check
//     cannot walk the thread-local storage of a hundred libraries opened at run time (its
//     tracer faults at the exit), while those mapped at the start are scanned as usual. The
//     plain build's test opens the module, as the player does.
#include "platform/window/HtmlView.h"
#include "platform/window/WebPageModule.h"

extern "C" gui::WebPage* ZV_WEB_PAGE_ENTRY(gui::WebPageEvents* events);

namespace {

// Before main: nothing makes an HTML view before then.
const bool g_linkedWebPages = (gui::SetLinkedWebPageEntry(&ZV_WEB_PAGE_ENTRY), true);

}  // namespace
