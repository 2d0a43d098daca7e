// CLifeToken: how code that runs after an object may have been deleted learns whether the
// object still exists: the code that runs a modal loop for a component, when the loop returns;
// work posted to the GUI thread for a component, when it runs; a pop-up, when it hands its
// answer to the window that opened it.
//
// A modal run (a dialog, a chooser, a message box, a popup menu, a pass over the pending
// events) dispatches whatever the GUI thread is given meanwhile: posted work, timers, the
// closing of the design. Any of them may delete the component that opened it, and the run
// then returns into the deleted object. A component that runs such a loop holds a CLifeToken
// as a member; its code takes a watch before the run and asks it afterwards, and touches
// nothing of the component (members, connectors, its engine) when the watch answers false.
// Work posted for the object carries a watch and does nothing when it answers false. A window
// that may outlive its owner (a dialog that is closing, a pop-up left open when the window that
// opened it went) reaches the owner through a CLifeRef, which answers null once it has gone.
//
// The token is cleared as the object's members are destroyed, after its destructor's body
// and before its memory goes.
//
// Threads: the token is cleared on the thread that deletes the object (the GUI thread); a
// watch may be taken and asked on any thread, such as a worker that waited for the GUI
// thread's run or posts work to it.
#pragma once

#include <atomic>
#include <memory>

class CLifeToken {
public:
    // Whether the token it was taken from still exists; copies share the answer.
    class CWatch {
    public:
        explicit operator bool() const { return m_alive->load(std::memory_order_acquire); }

    private:
        friend class CLifeToken;
        explicit CWatch(std::shared_ptr<const std::atomic<bool>> alive) : m_alive(std::move(alive)) {}

        std::shared_ptr<const std::atomic<bool>> m_alive;
    };

    CLifeToken() = default;
    ~CLifeToken() { m_alive->store(false, std::memory_order_release); }
    CLifeToken(const CLifeToken&) = delete;
    CLifeToken& operator=(const CLifeToken&) = delete;

    CWatch Watch() const { return CWatch(m_alive); }

private:
    std::shared_ptr<std::atomic<bool>> m_alive = std::make_shared<std::atomic<bool>>(true);
};

// A pointer to an object that holds a CLifeToken: null once the object has gone.
template <class T>
class CLifeRef {
public:
    CLifeRef(T* object, const CLifeToken& token) : m_object(object), m_watch(token.Watch()) {}

    T* Get() const { return m_watch ? m_object : nullptr; }

private:
    T* m_object;
    CLifeToken::CWatch m_watch;
};
