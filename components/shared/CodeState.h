// What generated code may address of a component object: a block of state in the arena, and
// a call into one of the component's member functions.
//
// Generated code runs in the x86-32 code model: every address it holds is a 32-bit number
// that a code text formats with "%d" ("mov eax,%d;" "mov eax,[eax];"). The component object
// itself lives on the program's heap, above that range, so a component never formats the
// address of an ordinary member into its text. It keeps what running code reads or writes in
// a CCodeState<T> member instead (a T placed in the low arena, made and freed with the
// member), and what running code must ask of the object through a CCodeCall member (an arena
// thunk and an object handle, freed with the member).
//
// Threads: both are made and freed on the GUI thread (construction, destruction of the
// component); freeing takes the engine lock. Running code touches the state on the audio
// thread under the engine lock; the object's code changes what running code reads together
// (a pointer and its limit) under the same lock.
#pragma once

#include <new>

#include "engine/EngineLock.h"
#include "platform/Arena.h"
#include "platform/String.h"
#include "platform/Types.h"

// A T in the low arena, 16-byte aligned, value-initialised (zero for plain data). Address()
// is the 32-bit address for the code text; 0 (and Get() null) when the arena is exhausted,
// which the owner reports as it reports any failed build.
template <class T>
class CCodeState {
public:
    static_assert(alignof(T) <= 16, "arena blocks are 16-byte aligned");

    CCodeState()
    {
        void* block = ArenaAllocData(sizeof(T));
        m_state = block ? new (block) T() : nullptr;
    }
    ~CCodeState()
    {
        if (!m_state)
            return;
        // A routine running on the audio thread (engine lock held) never sees it go mid-frame.
        CEngineLockGuard lock;
        m_state->~T();
        ArenaFree(m_state);
    }
    CCodeState(const CCodeState&) = delete;
    CCodeState& operator=(const CCodeState&) = delete;

    T* Get() const { return m_state; }
    T* operator->() const { return m_state; }
    // The address of the state, or of one of its fields (a pointer into Get()), as code
    // texts take it.
    DWORD Address() const { return Addr32(m_state); }
    DWORD AddressOf(const void* field) const { return m_state ? Addr32(field) : 0; }

private:
    T* m_state;
};

// A call from generated code into a member function DWORD C::Fn() of one object. The text
// that makes it is Text(): it keeps ECX (the routine's sample counter) and every register the
// routine contract asks to keep; EAX comes back with the function's result, the SSE
// registers are scratch. Make with CCodeCall::Of<C, &C::Fn>(object).
class CCodeCall {
public:
    CCodeCall() = default;
    ~CCodeCall() { Free(); }
    CCodeCall(const CCodeCall&) = delete;
    CCodeCall& operator=(const CCodeCall&) = delete;

    // Binds the call to object's member function Fn (freeing an earlier binding). Answers
    // false, and leaves the call unbound, when the arena is exhausted.
    template <class C, DWORD (C::*Fn)()>
    bool Bind(C* object)
    {
        return BindTarget(object, &Trampoline<C, Fn>);
    }

    bool IsBound() const { return m_thunk != nullptr && m_handle != 0; }
    DWORD GetThunk() const { return Addr32(m_thunk); }
    DWORD GetHandle() const { return m_handle; }
    // "push ecx;mov eax,<handle>;mov ecx,eax;mov eax,<thunk>;call eax;pop ecx;"; empty when
    // unbound, so that an unbound call is never made.
    CString Text() const
    {
        if (!IsBound())
            return CString();
        return FormatString("push ecx;mov eax,%d;mov ecx,eax;mov eax,%d;call eax;pop ecx;", int(m_handle),
                            int(GetThunk()));
    }

private:
    template <class C, DWORD (C::*Fn)()>
    static DWORD Trampoline(void* object)
    {
        return (static_cast<C*>(object)->*Fn)();
    }

    bool BindTarget(void* object, ThunkTarget target)
    {
        Free();
        m_thunk = MakeCallThunk(target);
        m_handle = MakeObjectHandle(object);
        if (IsBound())
            return true;
        Free();
        return false;
    }
    void Free()
    {
        if (!m_thunk && !m_handle)
            return;
        CEngineLockGuard lock;  // as CCodeState's
        ArenaFree(m_thunk);
        if (m_handle)
            FreeObjectHandle(m_handle);
        m_thunk = nullptr;
        m_handle = 0;
    }

    void* m_thunk = nullptr;  // arena code
    DWORD m_handle = 0;       // arena cell holding the object's address
};
