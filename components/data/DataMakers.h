// The data and logic components in the factory (see model/factory/FactoryTable.h).
#pragma once

// Installs the makers of the data and logic components. GUI thread, at start-up.
void InstallDataMakers();
