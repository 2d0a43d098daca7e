// The component model's own rows of the factory (see model/factory/FactoryTable.h).
#pragma once

// Installs the makers of the model's own component classes. GUI thread, at start-up.
void InstallModelMakers();
