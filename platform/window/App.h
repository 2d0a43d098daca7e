// The application object of the window layer: starts the toolkit, runs the message loop
// and wires the platform's shared services to the GUI (GUI thread only):
//  - the GUI thread is the thread that called Start (MarkGuiThread);
//  - work posted with PostToGui from any thread runs on the GUI thread's loop;
//  - ShowMessageBox presents a modal box (MessageBox.h);
//  - the "C" locale is pinned after the toolkit has started.
#pragma once

#include <functional>

#include "platform/String.h"

namespace gui {

class Window;

class App {
public:
    // Starts the toolkit (GTK on X11) with the program's arguments (each as the system gives it;
    // the toolkit gets them in UTF-8). False when it cannot start (no display).
    static bool Start(int argc, char** argv, const CString& appName = "Zarvotune");
    // Closes the toolkit: destroy the windows first. Work still queued for the GUI runs
    // before the dispatcher is removed.
    static void Stop();
    static bool IsStarted();
    static CString GetAppName();

    // The message loop, until Quit or the main window closes; answers the exit code. After a
    // Quit outside Run, Run answers its code at once: the loop was asked to end before it ran.
    static int Run();
    // Ends the program's loops: the message loop of Run, also from inside a modal run, and
    // whatever runs on the screen, however deep it is nested and whoever asked for it. Our
    // message boxes, dialogs, choosers, popup menus and drags end with the answer that changes
    // nothing (a box OK, Cancel, or No where there is no Cancel; a dialog or chooser cancelled;
    // a menu with nothing chosen; a drag dropped nowhere), and so do the toolkit's own loops
    // inside them: its dialogs in loops of their own close as their close boxes close them
    // (the file chooser's question whether to replace a file: not replaced), and a nested
    // level of its main loop ends. From the call until Run returns (outside Run: until Run is
    // called, or the toolkit stops) the program is ending: nobody is there to answer, so no new
    // run opens (a box answers so at once; a dialog counts as cancelled), and the text of every
    // box that did not reach a person, the one a quit ended on the screen included, is written
    // to the standard error. Any number of calls.
    static void Quit(int exitCode = 0);
    // Runs the loop until done() is true (checked after every event and at least every
    // 10 ms) or timeoutMs passes; answers done(). For waits that must keep the GUI alive.
    static bool RunUntil(const std::function<bool()>& done, int timeoutMs);
    // Handles what is queued without waiting.
    static void ProcessPendingEvents();

    // The window whose closing ends Run, and the parent of message boxes. Its closing outside
    // Run ends the modal runs on the screen only.
    static void SetMainWindow(Window* window);
    static Window* GetMainWindow();

    // Ends the modal message box on show with the given answer (IDOK, IDYES...): for
    // automation and tests. False when none is shown.
    static bool EndMessageBox(int answer);
    static bool IsMessageBoxShown();
    // The modal runs on the screen, nested one in another (message boxes, dialogs, the file,
    // folder and colour choosers, popup menus, drags of ours): for automation and tests.
    static int ModalRunCount();

    // Failed toolkit assertions: written to stderr (never a dialog) and counted here.
    static int AssertionCount();
};

// Synthetic input through the display server (the XTest extension), as a user would
// give it: for tests of the window layer. Screen coordinates.
namespace simulate {
bool MouseMove(int x, int y);
bool MouseDown(int button = 1);  // 1 left, 2 middle, 3 right
bool MouseUp(int button = 1);
bool KeyDown(int vk);
bool KeyUp(int vk);
}  // namespace simulate

}  // namespace gui
