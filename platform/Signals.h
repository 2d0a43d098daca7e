// What the process is asked from outside through signals: to close (SIGTERM, SIGINT, and SIGHUP,
// which a player started from a terminal or over ssh gets when the terminal or the session
// ends) and to print the audio callback times (SIGUSR1). A handler only marks the request; the
// GUI thread looks at the marks and carries them out, so a close asked for at any time (while
// the module loads and the devices start too) stops the devices in order.
#pragma once

#include <signal.h>

// Installs the handlers of the requests, and ignores SIGXFSZ and SIGPIPE: a file-size limit
// (ulimit -f) then fails a write as a full disk does, and is reported, instead of ending the
// program without a word; and a write to a pipe nobody reads any more (the standard error
// piped into a program that ended with the terminal) fails, as one to a terminal that went
// does, instead of ending the close half way. A player started with SIGHUP or SIGINT ignored
// (nohup, a background job of a script) keeps ignoring it; SIGTERM is taken whatever the player
// was started with. Called once, at the start.
void InstallRequestSignals();
// Whether a close was asked for; it stays asked for.
bool CloseRequested();
// Whether the times were asked for since the last call, which takes the request.
bool TakeTimesRequest();
// The signals InstallRequestSignals ignores, which a program the player starts would inherit
// ignored: it gets them back at their defaults (RunAndDrain), as a program started from a shell
// has them.
void IgnoredRequestSignals(sigset_t* set);
