// VirtualMidi: an in-process MIDI system for tests, installed with midiport::SetMidiBackend.
//
// It offers the input and output devices the test names, delivers what the test feeds to an
// input on a MIDI thread of its own (as a real system calls back on its own thread), records
// what every output sends, and can pair each output with the input of the same index so that
// what output i sends arrives at input i. Opens, name queries and sends of single devices
// can be made to fail with a chosen result code.
//
// Threads: configuration and the port calls on the test's GUI thread; Feed and the observers
// from any thread. Callbacks run on the MIDI thread, one at a time, with the dispatch lock
// held (so the observers wait while a callback runs).
#pragma once

#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include "platform/midi/MidiPorts.h"

namespace midiport {

class VirtualMidi : public MidiBackend {
public:
    // Starts the MIDI thread; no devices.
    VirtualMidi();
    // Ends the MIDI thread; every port must be closed.
    ~VirtualMidi() override;
    VirtualMidi(const VirtualMidi&) = delete;
    VirtualMidi& operator=(const VirtualMidi&) = delete;

    // ----- configuration (GUI thread) -----

    void SetInputs(const std::vector<CString>& names);
    void SetOutputs(const std::vector<CString>& names);
    // The next name queries, opens or sends of one device answer code (kMidiOk: work again).
    void SetInputNameResult(int index, int code);
    void SetOutputNameResult(int index, int code);
    void SetInputOpenResult(int index, int code);
    void SetOutputOpenResult(int index, int code);
    void SetOutputSendResult(int index, int code);
    // Pairs output i with input i.
    void SetLoopback(bool on);

    // ----- input -----

    // Queues one short message for input device index; the MIDI thread hands it to the port
    // open on that device while it is started, else drops it. Any thread.
    void Feed(int index, DWORD packed, DWORD timestamp = 0);
    // Returns once everything fed before has been delivered or dropped.
    void Flush();
    std::thread::id MidiThreadId() const { return m_thread.get_id(); }

    // ----- observers -----

    // Messages output device index has sent, oldest first; every send of every output as
    // (index, message) in the order they were sent.
    std::vector<DWORD> Sent(int index) const;
    std::vector<std::pair<int, DWORD>> SentLog() const;
    void ClearSent();
    // Successful opens of a device so far, and whether it is open (started) now.
    int InputOpenCount(int index) const;
    int OutputOpenCount(int index) const;
    bool IsInputOpen(int index) const;
    bool IsInputStarted(int index) const;
    bool IsOutputOpen(int index) const;

    // ----- MidiBackend -----

    int CountInputs() override;
    int CountOutputs() override;
    int GetInputName(int index, CString* name) override;
    int GetOutputName(int index, CString* name) override;
    int OpenInput(InPort** port, int index, InCallback callback, void* instance) override;
    int StartInput(InPort* port) override;
    int StopInput(InPort* port) override;
    int ResetInput(InPort* port) override;
    int CloseInput(InPort* port) override;
    int OpenOutput(OutPort** port, int index) override;
    int SendShort(OutPort* port, DWORD packed) override;
    int CloseOutput(OutPort* port) override;

private:
    struct SIn;
    struct SOut;
    struct SFed {
        int index;
        DWORD packed;
        DWORD timestamp;
    };

    SIn* FindInput(InPort* port) const;
    SOut* FindOutput(OutPort* port) const;
    static int ResultOf(const std::map<int, int>& results, int index);
    void Run();
    void Deliver(const SFed& message);

    // Devices, failures, ports and records; held by the MIDI thread while it calls back.
    mutable std::mutex m_mutex;
    std::vector<CString> m_inputs;
    std::vector<CString> m_outputs;
    std::map<int, int> m_inputNameResults, m_outputNameResults;
    std::map<int, int> m_inputOpenResults, m_outputOpenResults, m_outputSendResults;
    bool m_loopback = false;
    std::vector<SIn*> m_inPorts;
    std::vector<SOut*> m_outPorts;
    std::vector<std::pair<int, DWORD>> m_sent;
    std::map<int, int> m_inputOpens, m_outputOpens;

    // The feed queue of the MIDI thread.
    std::mutex m_queueMutex;
    std::condition_variable m_queueChanged;
    std::deque<SFed> m_queue;
    bool m_delivering = false;
    bool m_quit = false;
    std::thread m_thread;
};

}  // namespace midiport
