// CSharedLibrary: a shared library loaded into this process (plug-ins).
//
// Load opens the library at once with every symbol resolved (a library that needs a missing
// symbol is refused at load, never at its first call) and keeps its symbols to itself, so two
// plug-ins may export the same names. Free, or the destructor, closes it; the caller must have
// stopped every use of its code and data before. A library whose code may run on beyond any
// use of ours is handed to KeepLoadedForLife instead, and never closed.
//
// Threads: any thread; one object is used by one thread at a time.
#pragma once

#include <memory>

#include "platform/String.h"

class CSharedLibrary {
public:
    CSharedLibrary() = default;
    ~CSharedLibrary();
    CSharedLibrary(const CSharedLibrary&) = delete;
    CSharedLibrary& operator=(const CSharedLibrary&) = delete;

    // Where the library's code runs. A plug-in's runs on the audio thread: in a process that
    // has locked its memory for a real-time driver (LockProcessMemory), the code and data of
    // such a library, and of the libraries it brings with it, are brought into memory at the
    // load, so that its first block takes no page fault. A library whose code never runs
    // there (the HTML dialog's web view module, with its browser engine) is left to come in
    // page by page as it is used.
    enum class Runs { OnTheAudioThread, OffTheAudioThread };

    // Opens the library at path (the program's, DiskPath reaches the file; a name without a
    // "/" is looked for where the system keeps libraries), closing a previous one first; false
    // with GetError set when it cannot be loaded.
    bool Load(const CString& path, Runs runs = Runs::OnTheAudioThread);
    void Free();
    bool IsLoaded() const { return m_handle != nullptr; }
    // The address of an exported symbol, or null (GetError then says why).
    void* GetProc(const char* name);
    // What went wrong in the last failed Load or GetProc, in the loader's words.
    const CString& GetError() const { return m_error; }

private:
    void* m_handle = nullptr;
    CString m_error;
};

// Hands a loaded library to the process: it stays loaded until the process has ended, never
// closed, not even while the program's statics are destroyed at its exit. For a library whose
// threads, objects or registrations with the toolkit may outlive their owners here (plug-ins,
// the HTML dialog's web view module). Answers the library, valid for the process's life; null,
// keeping nothing, for one that is not loaded. Threads: any.
CSharedLibrary* KeepLoadedForLife(std::unique_ptr<CSharedLibrary> library);
