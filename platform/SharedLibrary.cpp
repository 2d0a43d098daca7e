#include "platform/SharedLibrary.h"

#include <dlfcn.h>

#include <mutex>
#include <vector>

#include "platform/FileSystem.h"

CSharedLibrary::~CSharedLibrary()
{
    Free();
}

bool CSharedLibrary::Load(const CString& path)
{
    Free();
    m_error.Empty();
    m_handle = dlopen(DiskPath(path).c_str(), RTLD_NOW | RTLD_LOCAL);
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
