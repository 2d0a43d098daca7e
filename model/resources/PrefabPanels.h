// The prefab properties panels built into the program as "MODULE" resources (listed by
// ProgramResources.cpp, read by CreateModuleFromResource): each is its resource header (int32
// length of what follows it, uint16 format version) then int16 type id 1 and a module record.
// model/resources/PrefabPanels.cpp is written by zv-make-prefabs (app/PrefabPanels.cpp builds the
// panels).
#pragma once

#include "platform/Types.h"

struct SPrefabPanel {
    int id;            // resource id
    const BYTE* data;  // header and record
    UINT size;         // bytes
};

extern const SPrefabPanel kPrefabPanels[];
extern const int kPrefabPanelCount;
