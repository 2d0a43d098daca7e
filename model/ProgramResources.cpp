#include "model/ProgramResources.h"

#include <cstring>
#include <vector>

#include "model/SplashBitmap.h"

namespace {

// The resources built into the program. The prefab properties panels ("MODULE" 184 to 188)
// join this table as byte arrays of their stored form once they have been designed; until
// then the owners of a properties panel find none and show no panel. "BITMAP" resources are
// encoded pictures (PNG).
const SProgramResource kBuiltInResources[] = {
    {"BITMAP", kSplashBitmapId, kSplashBitmap, kSplashBitmapSize},
};

std::vector<SProgramResource>& AddedResources()
{
    static std::vector<SProgramResource> added;
    return added;
}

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
    return SProgramResource{type, id, nullptr, 0};
}

void AddProgramResource(const SProgramResource& resource)
{
    RemoveProgramResource(resource.type, resource.id);
    AddedResources().push_back(resource);
}

void RemoveProgramResource(const char* type, int id)
{
    std::vector<SProgramResource>& added = AddedResources();
    for (size_t k = 0; k < added.size(); ++k) {
        if (added[k].id == id && type && added[k].type && std::strcmp(added[k].type, type) == 0) {
            added.erase(added.begin() + long(k));
            return;
        }
    }
}
