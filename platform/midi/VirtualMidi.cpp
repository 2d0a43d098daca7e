/*
 * Plays the part of a MIDI system in memory: device names, scripted result codes and open ports
 * are plain containers, and each accepted short message goes into a log that observers can read.
 * Input travels another way: Feed queues a message, the thread in Run takes it off, and Deliver
 * hands it to the started port with that index. One mutex, m_mutex, guards devices, ports and log;
 * another, m_queueMutex, guards the queue and its two flags, and no function here takes one while
 * holding the other. Because delivery is asynchronous, a caller that wants to see the effect of
 * Feed calls Flush first.
 */
#include "platform/midi/VirtualMidi.h"

#include <algorithm>

namespace midiport {

struct VirtualMidi::SIn : InPort {
    int index = -1;
    InCallback callback = nullptr;
    void* instance = nullptr;
    bool started = false;
};

struct VirtualMidi::SOut : OutPort {
    int index = -1;
};

// Run starts inside the initializer list, so the queue, its mutex, the condition variable and the
// flags must be declared before m_thread in the class, or the thread could use them unconstructed.
VirtualMidi::VirtualMidi() : m_thread([this] { Run(); }) {}

VirtualMidi::~VirtualMidi()
{
    {
        std::lock_guard<std::mutex> lock(m_queueMutex);
        m_quit = true;
    }
    // The thread must be joined before the ports are deleted, because Deliver walks m_inPorts and
    // calls through its entries.
    m_queueChanged.notify_all();
    m_thread.join();
    for (SIn* p : m_inPorts)
        delete p;
    for (SOut* p : m_outPorts)
        delete p;
}

void VirtualMidi::SetInputs(const std::vector<CString>& names)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // Ports already open keep their index, so they then stand for whatever the new list holds at
    // that position.
    m_inputs = names;
}

void VirtualMidi::SetOutputs(const std::vector<CString>& names)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_outputs = names;
}

void VirtualMidi::SetInputNameResult(int index, int code)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_inputNameResults[index] = code;
}

void VirtualMidi::SetOutputNameResult(int index, int code)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_outputNameResults[index] = code;
}

void VirtualMidi::SetInputOpenResult(int index, int code)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_inputOpenResults[index] = code;
}

void VirtualMidi::SetOutputOpenResult(int index, int code)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_outputOpenResults[index] = code;
}

void VirtualMidi::SetOutputSendResult(int index, int code)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_outputSendResults[index] = code;
}

void VirtualMidi::SetLoopback(bool on)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_loopback = on;
}

// A scripted kMidiOk acts like no entry at all, since callers treat only a nonzero result as
// failure. The caller holds m_mutex.
int VirtualMidi::ResultOf(const std::map<int, int>& results, int index)
{
    auto it = results.find(index);
    return it == results.end() ? kMidiOk : it->second;
}

// ----- input -----

void VirtualMidi::Feed(int index, DWORD packed, DWORD timestamp)
{
    {
        std::lock_guard<std::mutex> lock(m_queueMutex);
        m_queue.push_back(SFed{index, packed, timestamp});
    }
    // Run and Flush wait on the same condition variable, so waking just one waiter could pick
    // Flush and leave the message lying.
    m_queueChanged.notify_all();
}

void VirtualMidi::Flush()
{
    std::unique_lock<std::mutex> lock(m_queueMutex);
    // An empty queue is not enough: the last message may be off the queue with its callback still
    // running. Calling this from a callback would wait forever, as m_delivering stays set until
    // that callback returns.
    m_queueChanged.wait(lock, [this] { return m_queue.empty() && !m_delivering; });
}

void VirtualMidi::Run()
{
    std::unique_lock<std::mutex> lock(m_queueMutex);
    for (;;) {
        m_queueChanged.wait(lock, [this] { return m_quit || !m_queue.empty(); });
        // Quit is tested before the queue, so messages still waiting at destruction are dropped.
        if (m_quit)
            return;
        SFed message = m_queue.front();
        m_queue.pop_front();
        // Set before the lock is released, so Flush never sees an empty queue without also seeing
        // the message in flight.
        m_delivering = true;
        lock.unlock();
        Deliver(message);
        lock.lock();
        m_delivering = false;
        m_queueChanged.notify_all();
    }
}

void VirtualMidi::Deliver(const SFed& message)
{
    // Held throughout the callback. That makes StopInput and CloseInput wait for a running
    // callback, so none follows their return; it also means a callback that calls a method locking
    // m_mutex would deadlock.
    std::lock_guard<std::mutex> lock(m_mutex);
    for (SIn* p : m_inPorts) {
        // Whether the port is started is judged now, not at Feed: a message fed early still
        // arrives if StartInput comes before the thread reaches it, otherwise it is dropped. The
        // first match suffices because OpenInput allows one port per index.
        if (p->index == message.index && p->started) {
            p->callback(p, MIM_DATA, p->instance, message.packed, message.timestamp);
            return;
        }
    }
}

// ----- observers -----

std::vector<DWORD> VirtualMidi::Sent(int index) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    std::vector<DWORD> sent;
    for (const auto& entry : m_sent) {
        if (entry.first == index)
            sent.push_back(entry.second);
    }
    return sent;
}

std::vector<std::pair<int, DWORD>> VirtualMidi::SentLog() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_sent;
}

void VirtualMidi::ClearSent()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_sent.clear();
}

// Counts successful opens over the object's life; closing does not lower it.
int VirtualMidi::InputOpenCount(int index) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    auto it = m_inputOpens.find(index);
    return it == m_inputOpens.end() ? 0 : it->second;
}

int VirtualMidi::OutputOpenCount(int index) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    auto it = m_outputOpens.find(index);
    return it == m_outputOpens.end() ? 0 : it->second;
}

bool VirtualMidi::IsInputOpen(int index) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return std::any_of(m_inPorts.begin(), m_inPorts.end(), [index](SIn* p) { return p->index == index; });
}

bool VirtualMidi::IsInputStarted(int index) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return std::any_of(m_inPorts.begin(), m_inPorts.end(),
                       [index](SIn* p) { return p->index == index && p->started; });
}

bool VirtualMidi::IsOutputOpen(int index) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return std::any_of(m_outPorts.begin(), m_outPorts.end(), [index](SOut* p) { return p->index == index; });
}

// ----- the backend -----

VirtualMidi::SIn* VirtualMidi::FindInput(InPort* port) const
{
    for (SIn* p : m_inPorts) {
        if (p == port)
            return p;
    }
    return nullptr;
}

VirtualMidi::SOut* VirtualMidi::FindOutput(OutPort* port) const
{
    for (SOut* p : m_outPorts) {
        if (p == port)
            return p;
    }
    return nullptr;
}

int VirtualMidi::CountInputs()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return int(m_inputs.size());
}

int VirtualMidi::CountOutputs()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return int(m_outputs.size());
}

int VirtualMidi::GetInputName(int index, CString* name)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (index < 0 || index >= int(m_inputs.size()))
        return kMidiErrBadDevice;
    // The range check comes first, so a code scripted for an index beyond the list shows only once
    // the list is long enough.
    if (int code = ResultOf(m_inputNameResults, index))
        return code;
    *name = m_inputs[size_t(index)];
    return kMidiOk;
}

int VirtualMidi::GetOutputName(int index, CString* name)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (index < 0 || index >= int(m_outputs.size()))
        return kMidiErrBadDevice;
    if (int code = ResultOf(m_outputNameResults, index))
        return code;
    *name = m_outputs[size_t(index)];
    return kMidiOk;
}

int VirtualMidi::OpenInput(InPort** port, int index, InCallback callback, void* instance)
{
    *port = nullptr;
    std::lock_guard<std::mutex> lock(m_mutex);
    if (index < 0 || index >= int(m_inputs.size()))
        return kMidiErrBadDevice;
    if (int code = ResultOf(m_inputOpenResults, index))
        return code;
    // Checked after the scripted code, so a device that is both open and scripted to fail reports
    // the scripted code. Either failure leaves *port null and the open count unchanged.
    if (std::any_of(m_inPorts.begin(), m_inPorts.end(), [index](SIn* p) { return p->index == index; }))
        return kMidiErrAllocated;
    SIn* p = new SIn;
    p->index = index;
    p->callback = callback;
    p->instance = instance;
    m_inPorts.push_back(p);
    ++m_inputOpens[index];
    *port = p;
    return kMidiOk;
}

int VirtualMidi::StartInput(InPort* port)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    SIn* p = FindInput(port);
    if (!p)
        return kMidiErrInvalidHandle;
    p->started = true;
    return kMidiOk;
}

int VirtualMidi::StopInput(InPort* port)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    SIn* p = FindInput(port);
    if (!p)
        return kMidiErrInvalidHandle;
    p->started = false;
    return kMidiOk;
}

int VirtualMidi::ResetInput(InPort* port)
{
    // Takes no lock itself, since StopInput locks m_mutex and a std::mutex cannot be locked twice
    // by one thread.
    return StopInput(port);
}

int VirtualMidi::CloseInput(InPort* port)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    SIn* p = FindInput(port);
    if (!p)
        return kMidiErrInvalidHandle;
    m_inPorts.erase(std::find(m_inPorts.begin(), m_inPorts.end(), p));
    delete p;
    return kMidiOk;
}

int VirtualMidi::OpenOutput(OutPort** port, int index)
{
    *port = nullptr;
    std::lock_guard<std::mutex> lock(m_mutex);
    if (index < 0 || index >= int(m_outputs.size()))
        return kMidiErrBadDevice;
    if (int code = ResultOf(m_outputOpenResults, index))
        return code;
    if (std::any_of(m_outPorts.begin(), m_outPorts.end(), [index](SOut* p) { return p->index == index; }))
        return kMidiErrAllocated;
    SOut* p = new SOut;
    p->index = index;
    m_outPorts.push_back(p);
    ++m_outputOpens[index];
    *port = p;
    return kMidiOk;
}

int VirtualMidi::SendShort(OutPort* port, DWORD packed)
{
    // Stays -1 unless the message is to be looped back; real indexes start at 0.
    int index = -1;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        SOut* p = FindOutput(port);
        if (!p)
            return kMidiErrInvalidHandle;
        if (int code = ResultOf(m_outputSendResults, p->index))
            return code;
        // Only the low byte, the status, is tested: 0x00643C90 has status 0x90, length 3, and
        // passes, while 0x00000040 starts with a data byte, gives 0 and is refused. Refused
        // messages and scripted failures are not logged.
        if (ShortMessageLength(BYTE(packed)) == 0)
            return kMidiErrBadMessage;
        m_sent.emplace_back(p->index, packed);
        if (m_loopback)
            index = p->index;
    }
    // Done after m_mutex is released, so the two mutexes are not nested. Output n feeds input n,
    // and the message is dropped if no started input has that index.
    if (index >= 0)
        Feed(index, packed);
    return kMidiOk;
}

int VirtualMidi::CloseOutput(OutPort* port)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    SOut* p = FindOutput(port);
    if (!p)
        return kMidiErrInvalidHandle;
    // Removed from the list before deletion, so later calls with this pointer find no port and the
    // destructor does not delete it again.
    m_outPorts.erase(std::find(m_outPorts.begin(), m_outPorts.end(), p));
    delete p;
    return kMidiOk;
}

}  // namespace midiport
