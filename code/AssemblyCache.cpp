#include "code/AssemblyCache.h"

#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <tuple>

#include "code/Assembler.h"
#include "code/CodeUnit.h"

class CSharedAssembly {
public:
    std::unique_ptr<CCodeUnit> master;
    int users = 0;
    std::string key;
};

namespace {

struct SCache {
    std::mutex lock;
    std::map<std::string, CSharedAssembly*> entries;
    long long made = 0;
};

// Never destroyed: units are released by components that may outlive static destruction.
SCache& Cache()
{
    static SCache* cache = new SCache;
    return *cache;
}

// The key of a text: forms, spare bytes, the addresses of the tables it names, and the text.
// False when a table it names has no address yet (the text is then assembled on its own).
bool MakeKey(const CString& text, int spareBytes, zvasm::EAsmForms forms, std::string* key)
{
    static const struct {
        const char* word;
        int kind;
    } kTables[] = {{"sine", kWaveTableSine}, {"sawtooth", kWaveTableSaw}, {"triangle", kWaveTableTri}};
    key->clear();
    key->append(forms == zvasm::EAsmForms::program ? "P" : "L");
    key->append(std::to_string(spareBytes));
    for (const auto& table : kTables) {
        // A name that merely contains the word costs a key that is more particular than it
        // needs to be, nothing more.
        if (std::strstr(text.c_str(), table.word) == nullptr)
            continue;
        const DWORD address = CCodeUnit::WaveTableAddress(table.kind);
        if (address == 0)
            return false;
        key->append(":" + std::to_string(address));
    }
    key->push_back('\n');
    key->append(text.c_str(), size_t(text.GetLength()));
    return true;
}

}  // namespace

std::unique_ptr<CCodeUnit> UnitFromSharedAssembly(const CString& text, CInstCustom* owner, int spareBytes,
                                                  zvasm::EAsmForms forms, CSharedAssembly** entry)
{
    *entry = nullptr;
    std::string key;
    if (!MakeKey(text, spareBytes, forms, &key))
        return AssembleUnit(text, owner, spareBytes, forms);
    SCache& cache = Cache();
    std::lock_guard<std::mutex> guard(cache.lock);
    CSharedAssembly*& found = cache.entries[key];
    if (found == nullptr) {
        auto made = std::make_unique<CSharedAssembly>();
        // The master belongs to no component: every unit handed out is a copy.
        made->master = AssembleUnit(text, nullptr, spareBytes, forms);
        made->key = key;
        ++cache.made;
        found = made.release();
    }
    ++found->users;
    *entry = found;
    return found->master->Copy(owner);
}

void ReleaseSharedAssembly(CSharedAssembly* entry)
{
    if (entry == nullptr)
        return;
    SCache& cache = Cache();
    std::lock_guard<std::mutex> guard(cache.lock);
    if (--entry->users > 0)
        return;
    cache.entries.erase(entry->key);
    delete entry;
}

int SharedAssemblyCount()
{
    SCache& cache = Cache();
    std::lock_guard<std::mutex> guard(cache.lock);
    return int(cache.entries.size());
}

long long SharedAssembliesMade()
{
    SCache& cache = Cache();
    std::lock_guard<std::mutex> guard(cache.lock);
    return cache.made;
}
