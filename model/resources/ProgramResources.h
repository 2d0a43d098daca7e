// Resources of the program: blocks of data compiled into it, found by a resource type name
// and a numeric id, as a Windows program finds the resources of its own file. The component
// model keeps its prefab properties panels here as "MODULE" resources (ids 184 to 188, read
// by CreateModuleFromResource); the player's splash picture is "BITMAP" 130.
//
// The program's own resources are a table of byte arrays in ProgramResources.cpp. Resources
// can also be added while the program runs (tests add their own); an added resource hides a
// built-in one of the same type and id.
//
// Threads: GUI thread only (lookups and additions).
#pragma once

#include "platform/Types.h"

struct SProgramResource {
    const char* type;   // resource type name, compared exactly ("MODULE")
    int id;
    const BYTE* data;   // not owned; lives as long as the program (or the registration)
    UINT size;          // bytes
};

// The picture the player shows when its module has no front panel.
const int kSplashBitmapId = 130;

// A copy of the resource of that type and id; its data is null when the program has none.
SProgramResource FindProgramResource(const char* type, int id);

// Adds a resource, replacing an added one of the same type and id. The type name and the data
// must outlive the registration.
void AddProgramResource(const SProgramResource& resource);
// Takes an added resource away again; nothing when there is none.
void RemoveProgramResource(const char* type, int id);

// Resources found by a name instead of a number (the wave readers look for a "WAVE" or "WAV"
// resource named as the file they were asked for). Names compare without regard to case, as
// resource names do; types compare exactly. The program ships none; tests add their own.
// The data is null when there is none of that type and name.
SProgramResource FindNamedProgramResource(const char* type, const char* name);
// Adds a named resource (id is ignored), replacing one of the same type and name. The type,
// the name and the data must outlive the registration.
void AddNamedProgramResource(const char* type, const char* name, const BYTE* data, UINT size);
void RemoveNamedProgramResource(const char* type, const char* name);
