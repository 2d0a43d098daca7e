/*
 * Looks up data blocks by type and either a number or a name, and answers an entry with null data
 * when nothing matches. A number is searched first among the entries added at run time, then in
 * the built-in table, then among the prefab panels, so an added entry hides a built-in one of the
 * same type and id. Named entries live in a list of their own.
 */
#include "model/ProgramResources.h"

#include <cstring>
#include <strings.h>
#include <vector>

#include "model/PrefabPanels.h"
#include "model/SplashBitmap.h"

namespace {

// The resources built into the program: "BITMAP" resources are encoded pictures (PNG); the
// prefab properties panels ("MODULE" 184 to 188, model/PrefabPanels.cpp) are looked up after
// this table.
// "BITMAP" 132: the texture of the export-exclusion border round a module's body, an 8 x 8
// PNG of diagonal stripes, four pixels amber (E8A317), four charcoal (2B2B2B).
const BYTE kBorderStripes[] = {
    0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A, 0x00, 0x00, 0x00, 0x0D, 0x49, 0x48, 0x44, 0x52,
    0x00, 0x00, 0x00, 0x08, 0x00, 0x00, 0x00, 0x08, 0x08, 0x06, 0x00, 0x00, 0x00, 0xC4, 0x0F, 0xBE,
    0x8B, 0x00, 0x00, 0x00, 0x30, 0x49, 0x44, 0x41, 0x54, 0x78, 0xDA, 0x63, 0x78, 0xB1, 0x58, 0xFC,
    0x3F, 0x32, 0xD6, 0xD6, 0xD6, 0x46, 0xC1, 0x0C, 0xF8, 0x24, 0x41, 0x62, 0x0C, 0xF8, 0x24, 0xE1,
    0x0A, 0x70, 0x49, 0x82, 0x15, 0xE0, 0x93, 0xC4, 0x50, 0x80, 0xCD, 0xC1, 0x0C, 0xF8, 0x24, 0xE1,
    0x0A, 0xF0, 0x79, 0x15, 0x00, 0x02, 0x34, 0x84, 0x21, 0xBD, 0x1C, 0xFC, 0x89, 0x00, 0x00, 0x00,
    0x00, 0x49, 0x45, 0x4E, 0x44, 0xAE, 0x42, 0x60, 0x82,
};

const SProgramResource kBuiltInResources[] = {
    {"BITMAP", kSplashBitmapId, kSplashBitmap, kSplashBitmapSize},
    {"BITMAP", 132, kBorderStripes, UINT(sizeof(kBorderStripes))},
};

std::vector<SProgramResource>& AddedResources()
{
    // A function static is built on its first use, so entries can be added even while static
    // objects of other files are being constructed.
    static std::vector<SProgramResource> added;
    return added;
}

struct SNamedResource {
    const char* name;
    SProgramResource resource;
};

std::vector<SNamedResource>& NamedResources()
{
    static std::vector<SNamedResource> named;
    return named;
}

// Types compare case-sensitively, names without regard to case. The entry's own name is not
// tested, so it must not be null.
bool NamedMatches(const SNamedResource& r, const char* type, const char* name)
{
    return type && name && r.resource.type && std::strcmp(r.resource.type, type) == 0 &&
           strcasecmp(r.name, name) == 0;
}

// An entry with null data never matches and the search goes on past it, so adding one does not
// hide the built-in entry.
bool Matches(const SProgramResource& r, const char* type, int id)
{
    return r.data && r.id == id && type && r.type && std::strcmp(r.type, type) == 0;
}

}  // namespace

SProgramResource FindProgramResource(const char* type, int id)
{
    for (const SProgramResource& r : AddedResources()) {
        if (Matches(r, type, id))
            return r;
    }
    for (const SProgramResource& r : kBuiltInResources) {
        if (Matches(r, type, id))
            return r;
    }
    for (int k = 0; k < kPrefabPanelCount; ++k) {
        const SProgramResource r{"MODULE", kPrefabPanels[k].id, kPrefabPanels[k].data, kPrefabPanels[k].size};
        if (Matches(r, type, id))
            return r;
    }
    return SProgramResource{type, id, nullptr, 0};
}

void AddProgramResource(const SProgramResource& resource)
{
    // Removing first keeps one entry per type and id; the search stops at its first match, which
    // would otherwise be the older entry.
    RemoveProgramResource(resource.type, resource.id);
    AddedResources().push_back(resource);
}

void RemoveProgramResource(const char* type, int id)
{
    std::vector<SProgramResource>& added = AddedResources();
    for (size_t k = 0; k < added.size(); ++k) {
        // Not done through Matches, which passes over null data: an entry without data must be
        // removable too.
        if (added[k].id == id && type && added[k].type && std::strcmp(added[k].type, type) == 0) {
            added.erase(added.begin() + long(k));
            return;
        }
    }
}

SProgramResource FindNamedProgramResource(const char* type, const char* name)
{
    for (const SNamedResource& r : NamedResources()) {
        if (NamedMatches(r, type, name))
            return r.resource;
    }
    return SProgramResource{type, 0, nullptr, 0};
}

void AddNamedProgramResource(const char* type, const char* name, const BYTE* data, UINT size)
{
    RemoveNamedProgramResource(type, name);
    // Keeps the name pointer, not its characters, so the string must outlive the entry. Named
    // lookups ignore the id, hence 0.
    NamedResources().push_back({name, SProgramResource{type, 0, data, size}});
}

void RemoveNamedProgramResource(const char* type, const char* name)
{
    std::vector<SNamedResource>& named = NamedResources();
    for (size_t k = 0; k < named.size(); ++k) {
        if (NamedMatches(named[k], type, name)) {
            named.erase(named.begin() + long(k));
            return;
        }
    }
}
