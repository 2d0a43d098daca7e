// The graphics and front-panel components in the factory (see model/factory/FactoryTable.h).
#pragma once

// Installs the makers of the graphics and front-panel components. GUI thread, at start-up.
void InstallGraphicsMakers();
