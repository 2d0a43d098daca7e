#include "platform/SharedLibrary.h"

#include <dlfcn.h>
#include <link.h>

#include <algorithm>
#include <mutex>
#include <utility>
#include <vector>

#include "platform/FileSystem.h"
#include "platform/Threads.h"

namespace {

// The load addresses of the objects the dynamic loader has loaded (the program, its libraries
// and those opened since), one per object.
std::vector<ElfW(Addr)> LoadedObjects()
{
    std::vector<ElfW(Addr)> objects;
    dl_iterate_phdr(
        [](dl_phdr_info* info, size_t, void* list) {
            static_cast<std::vector<ElfW(Addr)>*>(list)->push_back(info->dlpi_addr);
            return 0;
        },
        &objects);
    std::sort(objects.begin(), objects.end());
    return objects;
}

// Brings into locked memory the loaded segments of every object not among `before` (sorted):
// what a dlopen added, the library and the libraries it needed that were not loaded yet. The
// segments are listed first and brought in after: the loader's list is locked while it is
// walked, and another thread's exception would wait for it meanwhile.
void BringInObjectsLoadedSince(const std::vector<ElfW(Addr)>& before)
{
    struct SWalk {
        const std::vector<ElfW(Addr)>* before;
        std::vector<std::pair<ElfW(Addr), size_t>> segments;
    } walk{&before, {}};
    dl_iterate_phdr(
        [](dl_phdr_info* info, size_t, void* data) {
            auto* w = static_cast<SWalk*>(data);
            if (std::binary_search(w->before->begin(), w->before->end(), info->dlpi_addr))
                return 0;
            for (int k = 0; k < info->dlpi_phnum; ++k) {
                const ElfW(Phdr)& segment = info->dlpi_phdr[k];
                if (segment.p_type == PT_LOAD && (segment.p_flags & PF_R))
                    w->segments.emplace_back(info->dlpi_addr + segment.p_vaddr, segment.p_memsz);
            }
            return 0;
        },
        &walk);
    for (const auto& segment : walk.segments)
        BringIntoLockedMemory(reinterpret_cast<const void*>(segment.first), segment.second);
}

}  // namespace

CSharedLibrary::~CSharedLibrary()
{
    Free();
}

bool CSharedLibrary::Load(const CString& path, Runs runs)
{
    Free();
    m_error.Empty();
    const bool bringIn = runs == Runs::OnTheAudioThread && ProcessMemoryLocked();
    const std::vector<ElfW(Addr)> before = bringIn ? LoadedObjects() : std::vector<ElfW(Addr)>();
    m_handle = dlopen(DiskPath(path).c_str(), RTLD_NOW | RTLD_LOCAL);
    if (m_handle && bringIn)
        BringInObjectsLoadedSince(before);
    if (!m_handle) {
        const char* why = dlerror();
        // The loader's text quotes the path as the disk spells it: its bytes are kept, so that
        // a name that is no UTF-8 shows as the path the system gives does.
        m_error = why ? SystemToAnsi(why) : CString("the library could not be loaded");
    }
    return m_handle != nullptr;
}

void CSharedLibrary::Free()
{
    if (m_handle)
        dlclose(m_handle);
    m_handle = nullptr;
}

void* CSharedLibrary::GetProc(const char* name)
{
    if (!m_handle) {
        m_error = "no library is loaded";
        return nullptr;
    }
    dlerror();  // a symbol may be null: only the loader's error text tells a missing one
    void* address = dlsym(m_handle, name);
    if (!address) {
        const char* why = dlerror();
        m_error = why ? SystemToAnsi(why) : CString("the symbol ") + name + " is null";
    }
    return address;
}

CSharedLibrary* KeepLoadedForLife(std::unique_ptr<CSharedLibrary> library)
{
    if (!library || !library->IsLoaded())
        return nullptr;
    // Made once and never destroyed: a list destroyed at exit would close its libraries while
    // their threads may still run, and after their users' statics may still call into them.
    struct SKept {
        std::mutex lock;  // guards libraries
        std::vector<std::unique_ptr<CSharedLibrary>> libraries;
    };
    static SKept* const kept = new SKept;
    std::lock_guard<std::mutex> guard(kept->lock);
    kept->libraries.push_back(std::move(library));
    return kept->libraries.back().get();
}
