// The splash picture the player shows when its module has no front panel: PNG bytes, built
// into the program as bitmap 130 of its resources (ProgramResources.cpp).
#pragma once

#include "platform/Types.h"

extern const BYTE kSplashBitmap[];
extern const UINT kSplashBitmapSize;
