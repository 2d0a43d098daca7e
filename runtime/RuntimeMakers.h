// The runtime's device components in the factory (see model/factory/FactoryTable.h).
#pragma once

// Installs the makers of the device components. GUI thread, at start-up.
void InstallRuntimeMakers();
