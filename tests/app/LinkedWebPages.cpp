// The player as it was built when it linked the browser engine (zvplayer-webengine, a
// benchmark's program): the player's own start-up (app/main.cpp) with the web view module's code
// linked in and its pages made there, so that the dynamic loader maps the whole browser before
// main as it once did. tests/app/start_bench.py measures it beside the player.
#include "platform/window/HtmlView.h"
#include "platform/window/WebPageModule.h"

extern "C" gui::WebPage* ZV_WEB_PAGE_ENTRY(gui::WebPageEvents* events);

namespace {

// Before main: the player's start-up makes no HTML view before it runs.
const bool g_linked = (gui::SetLinkedWebPageEntry(&ZV_WEB_PAGE_ENTRY), true);

}  // namespace
