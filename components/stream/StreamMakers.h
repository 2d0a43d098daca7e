// The stream components in the factory (see model/factory/FactoryTable.h).
#pragma once

// Installs the makers of the stream components. GUI thread, at start-up.
void InstallStreamMakers();
