// Every component family's rows of the factory, installed once at start-up.
#pragma once

// Installs the makers of the model's own classes, the device components and the stream,
// graphics and data families. GUI thread, before the first document is read.
void InstallComponentMakers();
