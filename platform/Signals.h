// What the process is asked from outside through signals: to close (SIGTERM, SIGINT) and to
// print the audio callback times (SIGUSR1). A handler only marks the request; the GUI thread
// looks at the marks and carries them out, so a close asked for at any time (while the module
// loads and the devices start too) stops the devices in order.
#pragma once

// Installs the handlers of the requests, and ignores SIGXFSZ: a file-size limit (ulimit -f)
// then fails a write as a full disk does, and is reported, instead of ending the program
// without a word. Called once, at the start.
void InstallRequestSignals();
// Whether a close was asked for; it stays asked for.
bool CloseRequested();
// Whether the times were asked for since the last call, which takes the request.
bool TakeTimesRequest();
