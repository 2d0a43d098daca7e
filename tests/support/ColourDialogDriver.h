// The toolkit's colour dialog (gui::ChooseColour) worked as a person would, with xdotool: a
// colour typed into its "Color name" field and its Select button pressed, or Escape.
//
// The dialog runs modally on the GUI thread, so these run on another thread (a helper the test
// starts before it opens the dialog); they touch no window of ours, only the display. Positions
// are those of the toolkit's dialog as it lays itself out (its size does not change with the
// colour): the name field at (368, 155) from its top-left corner, Select 52 pixels left of its
// right edge and 30 above its bottom.
#pragma once

#include <chrono>
#include <cstdio>
#include <sstream>
#include <string>
#include <thread>

#include "platform/Types.h"
#include "tests/support/TestSupport.h"

namespace zvtest {

struct ColourDialogOnScreen {
    std::string window;  // the X window id, as xdotool prints it
    int width = 0;
    int height = 0;
};

namespace colourdialog_detail {

inline bool Xdo(const std::string& args, std::string* out = nullptr)
{
    int code = -1;
    std::string text = RunCommand("xdotool " + args + " 2>/dev/null", &code);
    if (out)
        *out = text;
    return code == 0;
}

inline std::string FirstLine(const std::string& text)
{
    return text.substr(0, text.find('\n'));
}

}  // namespace colourdialog_detail

// Waits (at most boundMs) until the colour dialog shows; false when it did not.
inline bool WaitForColourDialog(ColourDialogOnScreen* dialog, int boundMs = kWaitBoundMs)
{
    using namespace colourdialog_detail;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(boundMs);
    do {
        std::string found;
        if (Xdo("search --onlyvisible --name '^Choose colour$'", &found) && !FirstLine(found).empty()) {
            dialog->window = FirstLine(found);
            std::string shell;
            if (Xdo("getwindowgeometry --shell " + dialog->window, &shell)) {
                std::istringstream lines(shell);
                std::string line;
                while (std::getline(lines, line)) {
                    if (line.rfind("WIDTH=", 0) == 0)
                        dialog->width = std::stoi(line.substr(6));
                    else if (line.rfind("HEIGHT=", 0) == 0)
                        dialog->height = std::stoi(line.substr(7));
                }
                if (dialog->width > 100 && dialog->height > 100)
                    return true;
            }
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    } while (std::chrono::steady_clock::now() < deadline);
    return false;
}

// Types rgb (0xRRGGBB) into the name field, confirms it there with Return and presses Select.
inline bool ChooseInColourDialog(const ColourDialogOnScreen& dialog, DWORD rgb)
{
    using namespace colourdialog_detail;
    char hex[8];
    std::snprintf(hex, sizeof hex, "#%06X", unsigned(rgb & 0xFFFFFF));
    const std::string& w = dialog.window;
    return Xdo("windowfocus --sync " + w) && Xdo("mousemove --window " + w + " 368 155 click --repeat 3 1") &&
           Xdo("key ctrl+a") && Xdo(std::string("type '") + hex + "'") && Xdo("key Return") &&
           Xdo("mousemove --window " + w + " " + std::to_string(dialog.width - 52) + " " +
               std::to_string(dialog.height - 30) + " click 1");
}

// Escape, as a person leaving the dialog without choosing.
inline bool CancelColourDialog(const ColourDialogOnScreen& dialog)
{
    using namespace colourdialog_detail;
    return Xdo("windowfocus --sync " + dialog.window) && Xdo("key Escape");
}

}  // namespace zvtest
