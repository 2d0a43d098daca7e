// The desktop's session bus (D-Bus) as the player's own process meets it.
//
// The toolkit looks for the user's session bus when its accessibility bridge starts, when a
// web page or a file chooser opens and whenever the chooser stores its settings. Where none is
// given (a player started from a console, over ssh, by a service or under xvfb-run), GLib and
// libdbus each look by running `dbus-launch --autolaunch` in a child made by fork(), at every
// look: the fork makes every private page of the player copy-on-write while the child lives,
// and the audio thread then takes a page fault at each page it writes next (16 a fork, with a
// break in the output). A program the player starts itself (RunAndDrain) uses posix_spawn,
// which copies no page.
#pragma once

#include <vector>

// Where no session bus is given (DBUS_SESSION_BUS_ADDRESS unset or empty, and no bus socket of
// the user's in $XDG_RUNTIME_DIR), gives the player's own process the bus address "disabled:",
// a transport neither GLib nor libdbus knows, so that every look for the bus fails at once
// without a child; and, unless GSETTINGS_BACKEND chooses a store, keeps the toolkit's settings
// in memory for the run (the desktop's store writes only through the bus, and without one says
// so at every write: the chooser writes at each opening). A bus that is given is used as
// always, and nothing changes. Called once, at the start of main, before any thread starts:
// setenv is safe only while no other thread reads the environment.
void TurnOffBusAutolaunch();

// The environment for a program the player starts: the one the player was started with, each
// variable TurnOffBusAutolaunch set (and that still holds what it set) as it was before
// (absent, or empty). The entries point into the process's environment and into constant
// texts: good until the environment next changes. Null-terminated, for posix_spawn.
std::vector<char*> StartEnvironment();
