// Child processes: a command line run through the shell, its output drained to the end.
#pragma once

#include "platform/String.h"

// Runs the command line (Windows-1252, handed to the shell in UTF-8 as DiskPath hands paths
// over: AnsiOrUtf8ToUtf8) as `/bin/sh -c line`, with standard input from /dev/null and
// standard output and error into one pipe, and reads that pipe until its end (the child and
// everything that inherited the pipe have closed it), discarding what comes, so the child
// never blocks on a full pipe. Then reaps the child.
// The child starts with no signal blocked and those the player handles or ignores for its own
// ends at their defaults, as a program started from a shell has them (SIGHUP stays ignored
// when the player was started under nohup).
// Answers the child's exit status, 128 + the signal that ended it, or -1 when no child
// could be started. No descriptor of the run stays open and no zombie stays behind; the
// pipe's descriptors are close-on-exec, so other children never inherit them.
int RunAndDrain(const CString& commandLine);
