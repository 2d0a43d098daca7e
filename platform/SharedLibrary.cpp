#include "platform/SharedLibrary.h"

#include <dlfcn.h>

CSharedLibrary::~CSharedLibrary()
{
    Free();
}

bool CSharedLibrary::Load(const CString& path)
{
    Free();
    m_error.Empty();
    m_handle = dlopen(path, RTLD_NOW | RTLD_LOCAL);
    if (!m_handle) {
        const char* why = dlerror();
        m_error = why ? why : "the library could not be loaded";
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
        m_error = why ? CString(why) : CString("the symbol ") + name + " is null";
    }
    return address;
}
