#include "runtime/MidiDevices.h"

#include <cstring>
#include <mutex>
#include <system_error>

#include "engine/Synth.h"
#include "engine/Tables.h"
#include "platform/audio/WavFileDriver.h"
#include "runtime/MidiInOut.h"

CMidiInReceiver* g_midiInReceivers[kMidiDeviceTableSize] = {};
midi::CMIDIInDevice* g_midiInDevices[kMidiDeviceTableSize] = {};
midi::CMIDIOutDevice* g_midiOutDevices[kMidiDeviceTableSize] = {};

namespace {

// ----- the hand-off of received messages to the GUI thread -----

struct SMidiInEvent {
    CSynth* engine;  // not dereferenced before the GUI thread has checked it still exists
    short device;
    BYTE command;
    BYTE channel;  // 0 to 15
    BYTE data1;
    BYTE data2;
};

// A fixed ring of received messages: the MIDI thread appends, the GUI thread takes them in
// order. The lock is held only to copy one entry in or out, never across a call.
class CMidiInRing {
public:
    // MIDI thread. A full ring drops the message (counted).
    void Push(const SMidiInEvent& event)
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            if (m_count == kCapacity) {
                ++m_dropped;
                return;
            }
            m_events[(m_first + m_count) % kCapacity] = event;
            ++m_count;
        }
        // One wake-up per batch: the flag is cleared by the delivery before it takes the
        // first message, so a message pushed after that clearing always posts again.
        if (!m_posted.exchange(true))
            PostToGui([] { DeliverMidiInput(); });
    }

    // GUI thread: the messages waiting now (later ones wait for their own wake-up).
    int Deliver()
    {
        m_posted = false;
        size_t waiting;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            waiting = m_count;
        }
        int delivered = 0;
        for (size_t k = 0; k < waiting; ++k) {
            SMidiInEvent event;
            {
                std::lock_guard<std::mutex> lock(m_mutex);
                if (m_count == 0)
                    break;
                event = m_events[m_first];
                m_first = (m_first + 1) % kCapacity;
                --m_count;
            }
            // An engine closed since the message arrived is gone: only listed engines get it.
            if (g_engines.Find(event.engine) < 0)
                continue;
            event.engine->DispatchMidiIn(event.device, event.command, event.channel, event.data1, event.data2);
            ++delivered;
        }
        return delivered;
    }

    long long Dropped()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_dropped;
    }

private:
    // Several seconds of the densest MIDI a cable carries (about 1000 messages a second).
    static const size_t kCapacity = 4096;
    std::mutex m_mutex;
    SMidiInEvent m_events[kCapacity];
    size_t m_first = 0;
    size_t m_count = 0;
    long long m_dropped = 0;
    std::atomic<bool> m_posted{false};
};

CMidiInRing& Ring()
{
    static CMidiInRing ring;
    return ring;
}

}  // namespace

int DeliverMidiInput()
{
    return Ring().Deliver();
}

long long MidiInputDropped()
{
    return Ring().Dropped();
}

void RouteNoteScript(CSynth* engine)
{
    if (!engine) {
        audio::SetScriptReceiver(nullptr);
        return;
    }
    audio::SetScriptReceiver([engine](const audio::ScriptMessage* messages, int count, bool first) {
        // The code compiled by the document load has asked for its tables by now: the first
        // block runs only on the filled tables.
        if (first)
            WaitForWaveTables();
        if (g_engines.Find(engine) < 0)
            return;
        for (int k = 0; k < count; ++k) {
            const audio::ScriptMessage& m = messages[k];
            engine->DispatchMidiIn(CSynth::kPcKeyboardDevice, m.status & 0xF0, m.status & 0x0F, m.data1, m.data2);
        }
    });
}

// ----- messages -----

CMidiShortMessage::CMidiShortMessage(int command, int channel, int data1, int data2, DWORD timestamp)
    : m_timestamp(timestamp)
{
    BYTE status = BYTE(BYTE(command) | (channel & 0x0F));
    BYTE d1 = BYTE(data1 & 0x7F);
    BYTE d2 = BYTE(data2 & 0x7F);
    m_packed = DWORD(status) | (DWORD(d1) << 8) | (DWORD(d2) << 16);
    m_data = WORD(d1 | (d2 << 8));
}

CMidiShortMessage::CMidiShortMessage(DWORD packed, DWORD timestamp)
    : m_timestamp(timestamp), m_packed(packed), m_data(WORD(packed >> 8))
{
}

void CMidiShortMessage::Send(midi::CMIDIOutDevice& device) const
{
    device.SendShortMessage(m_packed);
}

// ----- the receiver -----

void CMidiInReceiver::ReceiveShortMessage(DWORD packed, DWORD timestamp)
{
    CMidiShortMessage message(packed, timestamp);
    BYTE command = message.GetCommand();
    if (!m_engine)
        return;
    switch (command) {
    case 0x80:  // note off
    case 0x90:  // note on (velocity 0 included)
    case 0xB0:  // control change
    case 0xD0:  // channel pressure
    case 0xE0:  // pitch bend
        break;
    default:    // key pressure, program change, system messages
        return;
    }
    Ring().Push(SMidiInEvent{m_engine, short(m_device), command, message.GetChannel(), message.GetData1(),
                             message.GetData2()});
}

namespace midi {

// ----- exceptions -----

CMIDIException::CMIDIException(int code) : m_code(code)
{
    std::strncpy(m_text, midiport::ErrorText(code), sizeof m_text - 1);
    m_text[sizeof m_text - 1] = '\0';
}

// ----- input devices -----

CMIDIInDevice::CMIDIInDevice(CMidiReceiver* receiver) : m_receiver(receiver) {}

CMIDIInDevice::~CMIDIInDevice()
{
    try {
        Close();
    } catch (const CMIDIInException&) {
        // A port the system refuses to close is dropped all the same.
    }
}

void CMIDIInDevice::Open(int index)
{
    Close();
    midiport::InPort* handle = nullptr;
    int result = midiport::OpenInput(&handle, index, &CMIDIInDevice::MidiInCallback, this);
    if (result != midiport::kMidiOk)
        throw CMIDIInException(result);
    m_handle = handle;
    m_state = kOpened;
}

void CMIDIInDevice::Start()
{
    if (m_state != kOpened)
        return;
    m_state = kStarted;
    try {
        m_worker = std::thread([this] { WorkerLoop(); });
    } catch (const std::system_error&) {
        m_state = kOpened;
        throw CMIDIInException(midiport::kMidiErrNoMemory);
    }
    int result = midiport::StartInput(m_handle);
    if (result != midiport::kMidiOk) {
        m_state = kOpened;
        EndWorker();
        throw CMIDIInException(result);
    }
}

void CMIDIInDevice::Stop()
{
    if (m_state != kStarted)
        return;
    m_state = kOpened;
    EndWorker();
    midiport::ResetInput(m_handle);
}

void CMIDIInDevice::Close()
{
    if (m_state == kStarted)
        Stop();
    if (m_state != kOpened)
        return;
    int result = midiport::CloseInput(m_handle);
    if (result != midiport::kMidiOk)
        throw CMIDIInException(result);
    m_handle = nullptr;
    m_state = kClosed;
}

void CMIDIInDevice::GetDevCaps(int index, CString* name)
{
    int result = midiport::GetInputName(index, name);
    if (result != midiport::kMidiOk)
        throw CMIDIInException(result);
}

void CMIDIInDevice::MidiInCallback(midiport::InPort*, UINT message, void* instance, DWORD param1, DWORD param2)
{
    CMIDIInDevice* device = static_cast<CMIDIInDevice*>(instance);
    if (!device->m_receiver)
        return;
    switch (message) {
    case midiport::MIM_DATA:
        device->m_receiver->ReceiveShortMessage(param1, param2);
        break;
    case midiport::MIM_ERROR:
        device->m_receiver->OnError(param1, param2);
        break;
    default:
        break;  // long messages never arrive; open and close notices need nothing
    }
}

void CMIDIInDevice::WorkerLoop()
{
    // Long-message buffers would be released here, one per signal.
    while (m_state == kStarted)
        m_event.Wait();
}

void CMIDIInDevice::EndWorker()
{
    m_event.Set();
    if (m_worker.joinable())
        m_worker.join();
}

// ----- output devices -----

CMIDIOutDevice::CMIDIOutDevice(int index)
{
    Open(index);
}

CMIDIOutDevice::~CMIDIOutDevice()
{
    Close();
}

void CMIDIOutDevice::Open(int index)
{
    if (m_state == kOpened)
        Close();
    midiport::OutPort* handle = nullptr;
    int result = midiport::OpenOutput(&handle, index);
    if (result != midiport::kMidiOk)
        throw CMIDIOutException(result);
    m_handle = handle;
    m_state = kOpened;
    try {
        m_worker = std::thread([this] { WorkerLoop(); });
    } catch (const std::system_error&) {
        m_state = kClosed;
        midiport::CloseOutput(m_handle);
        m_handle = nullptr;
        throw CMIDIOutException(midiport::kMidiErrNoMemory);
    }
}

void CMIDIOutDevice::Close()
{
    if (m_state != kOpened)
        return;
    m_state = kClosed;
    m_event.Set();
    if (m_worker.joinable())
        m_worker.join();
    midiport::CloseOutput(m_handle);
    m_handle = nullptr;
}

void CMIDIOutDevice::SendShortMessage(DWORD packed)
{
    if (m_state != kOpened)
        return;
    int result = midiport::SendShort(m_handle, packed);
    if (result != midiport::kMidiOk)
        throw CMIDIOutException(result);
}

void CMIDIOutDevice::GetDevCaps(int index, CString* name)
{
    int result = midiport::GetOutputName(index, name);
    if (result != midiport::kMidiOk)
        throw CMIDIOutException(result);
}

void CMIDIOutDevice::WorkerLoop()
{
    // Long-message buffers would be released here once the system is done with them.
    while (m_state == kOpened)
        m_event.Wait();
}

}  // namespace midi

// ----- the tables -----

bool OpenMidiInDevice(CSynth* engine, int index)
{
    if (index < 0 || index >= kMidiDeviceTableSize || index >= midiport::CountInputs())
        return false;
    if (g_midiInReceivers[index])
        return true;
    CMidiInReceiver* receiver = new CMidiInReceiver(engine, index);
    midi::CMIDIInDevice* device = new midi::CMIDIInDevice(receiver);
    g_midiInReceivers[index] = receiver;
    g_midiInDevices[index] = device;
    try {
        device->Open(index);
        device->Start();
    } catch (const midi::CMIDIInException&) {
        delete device;  // closes what was opened
        delete receiver;
        g_midiInDevices[index] = nullptr;
        g_midiInReceivers[index] = nullptr;
        return false;
    }
    return true;
}

bool OpenMidiOutDevice(CSynth*, int index)
{
    if (index < 0 || index >= kMidiDeviceTableSize || index >= midiport::CountOutputs())
        return false;
    if (!g_midiOutDevices[index]) {
        // A new device opens in its constructor; its failure reaches the caller.
        g_midiOutDevices[index] = new midi::CMIDIOutDevice(index);
        return true;
    }
    // A listed device is opened afresh.
    midi::CMIDIOutDevice* device = g_midiOutDevices[index];
    try {
        device->Open(index);
    } catch (const midi::CMIDIOutException&) {
        delete device;
        g_midiOutDevices[index] = nullptr;
        return false;
    }
    return true;
}

void CloseMidiInDevices()
{
    for (int k = 0; k < kMidiDeviceTableSize; ++k) {
        // Deleting the device stops and closes it first, so no callback reaches the
        // receiver once it goes.
        delete g_midiInDevices[k];
        g_midiInDevices[k] = nullptr;
        delete g_midiInReceivers[k];
        g_midiInReceivers[k] = nullptr;
    }
}

void CloseMidiOutDevices()
{
    for (int k = 0; k < kMidiDeviceTableSize; ++k) {
        delete g_midiOutDevices[k];
        g_midiOutDevices[k] = nullptr;
    }
}

void ReopenMidiDevices(CSynth* engine)
{
    CloseMidiInDevices();
    CloseMidiOutDevices();
    if (!engine)
        return;
    int inputs = midiport::CountInputs();
    for (int k = 0; k < inputs && k < kMidiDeviceTableSize; ++k) {
        if (engine->m_pMidiInByDevice[k])
            OpenMidiInDevice(engine, k);  // a device that fails delivers nothing
    }
    int outputs = midiport::CountOutputs();
    for (int k = 0; k < outputs && k < kMidiDeviceTableSize; ++k) {
        CInstMidiOut* component = engine->m_pMidiOutByDevice[k];
        if (!component)
            continue;
        try {
            OpenMidiOutDevice(engine, k);
        } catch (const midi::CMIDIOutException&) {
            if (component->IsSelected(k))
                component->DeselectDevice(k);
        }
    }
}

bool SendMidiShortMessage(int index, int command, int channel, int data1, int data2)
{
    if (index < 0 || index >= kMidiDeviceTableSize || !g_midiOutDevices[index])
        return false;
    CMidiShortMessage message(command, channel, data1, data2, 0);
    try {
        message.Send(*g_midiOutDevices[index]);
    } catch (const midi::CMIDIOutException&) {
        return false;
    }
    return true;
}
