// The HTML view on the toolkit's web view (WebKitGTK): a library of its own (zv_htmlview), so
// that only the programs that show HTML link the browser.
#pragma once

#include <memory>

#include "platform/window/HtmlView.h"

namespace gui {

// A view on the web view; Create answers false when the toolkit has no web view backend.
std::unique_ptr<HtmlView> MakeWebHtmlView();
// Makes MakeHtmlView answer web views (the program's start-up).
void InstallWebHtmlView();

}  // namespace gui
