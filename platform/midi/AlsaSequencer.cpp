// The MIDI port layer on the ALSA sequencer.
//
// The program is one sequencer client ("Zarvotune"), opened on first use. The devices are the
// ports other clients offer: inputs are ports we may read from (a keyboard, "Midi Through",
// another program's output), outputs are ports we may write to (a synthesizer, a program's
// input). Opening a device makes a port of our own client, "In: <name>" subscribed from the
// device or "Out: <name>" subscribed to it, so the connection shows in aconnect and other
// patch bays, and other programs may connect to our ports as well; closing deletes the port
// and with it its subscriptions.
//
// Threads: the GUI thread opens, closes and sends; one reader thread per process waits on the
// client's input and hands each short message to the callback of the port it arrived at. The
// reader calls callbacks with the dispatch lock held, and every change of a port's delivery
// state takes that lock, so once Stop, Reset or Close has returned no callback of the port
// is running. The client handle is shared: the reader only reads events, the GUI thread only
// makes ports and writes events (the library keeps input and output buffers apart).
#include "platform/midi/AlsaSequencer.h"

#include <alsa/asoundlib.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/AlsaQuiet.h"
#include "platform/Threads.h"

namespace midiport {

namespace {

struct AlsaIn : InPort {
    int ownPort = -1;             // our client's port the device is subscribed to
    snd_seq_addr_t source{};      // the device
    InCallback callback = nullptr;
    void* instance = nullptr;
    bool started = false;         // dispatch lock
    long long startTicks = 0;     // HighResCounter at StartInput (dispatch lock)
    snd_midi_event_t* decoder = nullptr;  // reader thread only (dispatch lock)
};

struct AlsaOut : OutPort {
    int ownPort = -1;
    snd_seq_addr_t dest{};
    snd_midi_event_t* encoder = nullptr;  // GUI thread
};

const char kClientName[] = "Zarvotune";
// Longest port name the sequencer keeps (its field holds 64 bytes).
const int kMaxPortName = 63;

struct SDevice {
    snd_seq_addr_t addr;
    CString name;  // Windows-1252
};

class CAlsaSequencer : public MidiBackend {
public:
    ~CAlsaSequencer() override;

    int CountInputs() override;
    int CountOutputs() override;
    int GetInputName(int index, CString* name) override;
    int GetOutputName(int index, CString* name) override;
    int OpenInput(InPort** port, int index, InCallback callback, void* instance) override;
    int StartInput(InPort* port) override;
    int StopInput(InPort* port) override;
    int ResetInput(InPort* port) override { return StopInput(port); }
    int CloseInput(InPort* port) override;
    int OpenOutput(OutPort** port, int index) override;
    int SendShort(OutPort* port, DWORD packed) override;
    int CloseOutput(OutPort* port) override;

    int ClientId() const { return m_clientId.load(); }
    // Opens the client and starts the reader, once; false when there is no sequencer.
    bool EnsureOpen();

private:
    // Ports of other clients that have every capability bit of caps.
    void Enumerate(unsigned caps, std::vector<SDevice>& into);
    int MakeOwnPort(const char* prefix, const CString& deviceName, unsigned caps);
    void ReaderLoop();
    void Dispatch(const snd_seq_event_t* ev);
    // The open port behind a handle, or null (dispatch lock held / GUI thread).
    AlsaIn* FindInput(InPort* port);
    AlsaOut* FindOutput(OutPort* port);

    snd_seq_t* m_seq = nullptr;
    std::atomic<int> m_clientId{-1};
    // The device lists as last taken (GUI thread).
    std::vector<SDevice> m_inputs;
    std::vector<SDevice> m_outputs;
    std::vector<AlsaOut*> m_outPorts;  // GUI thread

    // Guards m_inPorts and the ports' delivery state; held by the reader during callbacks.
    std::mutex m_dispatchMutex;
    std::vector<AlsaIn*> m_inPorts;

    std::thread m_reader;
    int m_wakePipe[2] = {-1, -1};
    std::atomic<bool> m_quit{false};
};

CAlsaSequencer::~CAlsaSequencer()
{
    if (m_reader.joinable()) {
        m_quit = true;
        char byte = 0;
        if (write(m_wakePipe[1], &byte, 1) < 0) {
            // The reader also ends when the pipe closes below.
        }
        m_reader.join();
    }
    for (int fd : m_wakePipe) {
        if (fd >= 0)
            close(fd);
    }
    if (m_seq)
        snd_seq_close(m_seq);
}

bool CAlsaSequencer::EnsureOpen()
{
    if (m_seq)
        return true;
    snd_seq_t* seq = nullptr;
    // Without a sequencer the library would print its failure on every device count; the
    // answer (no devices) says it all, so its messages are held back while it opens.
    int opened;
    {
        CAlsaQuiet quiet;
        opened = snd_seq_open(&seq, "default", SND_SEQ_OPEN_DUPLEX, 0);
    }
    if (opened < 0)
        return false;  // no sequencer on this machine; asked again at the next count
    if (pipe(m_wakePipe) < 0) {
        snd_seq_close(seq);
        return false;
    }
    snd_seq_set_client_name(seq, kClientName);
    m_seq = seq;
    m_clientId = snd_seq_client_id(seq);
    try {
        m_reader = std::thread([this] { ReaderLoop(); });
    } catch (...) {
        // Without a reader the client still serves outputs; inputs deliver nothing.
    }
    return true;
}

void CAlsaSequencer::Enumerate(unsigned caps, std::vector<SDevice>& into)
{
    into.clear();
    if (!EnsureOpen())
        return;
    snd_seq_client_info_t* client;
    snd_seq_port_info_t* port;
    snd_seq_client_info_alloca(&client);
    snd_seq_port_info_alloca(&port);
    snd_seq_client_info_set_client(client, -1);
    while (snd_seq_query_next_client(m_seq, client) >= 0) {
        int id = snd_seq_client_info_get_client(client);
        if (id == SND_SEQ_CLIENT_SYSTEM || id == m_clientId)
            continue;
        snd_seq_port_info_set_client(port, id);
        snd_seq_port_info_set_port(port, -1);
        while (snd_seq_query_next_port(m_seq, port) >= 0) {
            unsigned type = snd_seq_port_info_get_type(port);
            unsigned cap = snd_seq_port_info_get_capability(port);
            if (!(type & (SND_SEQ_PORT_TYPE_MIDI_GENERIC | SND_SEQ_PORT_TYPE_SYNTH | SND_SEQ_PORT_TYPE_APPLICATION)))
                continue;
            if ((cap & SND_SEQ_PORT_CAP_NO_EXPORT) || (cap & caps) != caps)
                continue;
            SDevice device;
            device.addr = *snd_seq_port_info_get_addr(port);
            device.name = Utf8ToAnsi(snd_seq_port_info_get_name(port));
            into.push_back(device);
        }
    }
}

int CAlsaSequencer::CountInputs()
{
    Enumerate(SND_SEQ_PORT_CAP_READ | SND_SEQ_PORT_CAP_SUBS_READ, m_inputs);
    return int(m_inputs.size());
}

int CAlsaSequencer::CountOutputs()
{
    Enumerate(SND_SEQ_PORT_CAP_WRITE | SND_SEQ_PORT_CAP_SUBS_WRITE, m_outputs);
    return int(m_outputs.size());
}

int CAlsaSequencer::GetInputName(int index, CString* name)
{
    if (index < 0 || index >= int(m_inputs.size()))
        return kMidiErrBadDevice;
    *name = m_inputs[size_t(index)].name;
    return kMidiOk;
}

int CAlsaSequencer::GetOutputName(int index, CString* name)
{
    if (index < 0 || index >= int(m_outputs.size()))
        return kMidiErrBadDevice;
    *name = m_outputs[size_t(index)].name;
    return kMidiOk;
}

int CAlsaSequencer::MakeOwnPort(const char* prefix, const CString& deviceName, unsigned caps)
{
    std::string name = std::string(prefix) + AnsiToUtf8(deviceName);
    if (name.size() > size_t(kMaxPortName))
        name.resize(size_t(kMaxPortName));  // may cut a UTF-8 sequence; the name is only shown
    return snd_seq_create_simple_port(m_seq, name.c_str(), caps,
                                      SND_SEQ_PORT_TYPE_MIDI_GENERIC | SND_SEQ_PORT_TYPE_APPLICATION);
}

int CAlsaSequencer::OpenInput(InPort** port, int index, InCallback callback, void* instance)
{
    *port = nullptr;
    if (!EnsureOpen())
        return kMidiErrNoDriver;
    if (index < 0 || index >= int(m_inputs.size()))
        return kMidiErrBadDevice;
    const SDevice& device = m_inputs[size_t(index)];
    {
        std::lock_guard<std::mutex> lock(m_dispatchMutex);
        for (AlsaIn* p : m_inPorts) {
            if (p->source.client == device.addr.client && p->source.port == device.addr.port)
                return kMidiErrAllocated;
        }
    }
    int own = MakeOwnPort("In: ", device.name, SND_SEQ_PORT_CAP_WRITE | SND_SEQ_PORT_CAP_SUBS_WRITE);
    if (own < 0)
        return own;
    AlsaIn* p = new AlsaIn;
    p->ownPort = own;
    p->source = device.addr;
    p->callback = callback;
    p->instance = instance;
    int err = snd_midi_event_new(64, &p->decoder);
    if (err >= 0) {
        // Every message decoded with its own status byte: no running status across events.
        snd_midi_event_no_status(p->decoder, 1);
        err = snd_seq_connect_from(m_seq, own, device.addr.client, device.addr.port);
    }
    if (err < 0) {
        if (p->decoder)
            snd_midi_event_free(p->decoder);
        snd_seq_delete_simple_port(m_seq, own);
        delete p;
        return err;
    }
    {
        std::lock_guard<std::mutex> lock(m_dispatchMutex);
        m_inPorts.push_back(p);
    }
    *port = p;
    return kMidiOk;
}

AlsaIn* CAlsaSequencer::FindInput(InPort* port)
{
    for (AlsaIn* p : m_inPorts) {
        if (p == port)
            return p;
    }
    return nullptr;
}

AlsaOut* CAlsaSequencer::FindOutput(OutPort* port)
{
    for (AlsaOut* p : m_outPorts) {
        if (p == port)
            return p;
    }
    return nullptr;
}

int CAlsaSequencer::StartInput(InPort* handle)
{
    std::lock_guard<std::mutex> lock(m_dispatchMutex);
    AlsaIn* port = FindInput(handle);
    if (!port)
        return kMidiErrInvalidHandle;
    if (!port->started) {
        port->started = true;
        port->startTicks = HighResCounter();
        snd_midi_event_reset_decode(port->decoder);
    }
    return kMidiOk;
}

int CAlsaSequencer::StopInput(InPort* handle)
{
    std::lock_guard<std::mutex> lock(m_dispatchMutex);
    AlsaIn* port = FindInput(handle);
    if (!port)
        return kMidiErrInvalidHandle;
    port->started = false;
    return kMidiOk;
}

int CAlsaSequencer::CloseInput(InPort* handle)
{
    AlsaIn* port = nullptr;
    {
        std::lock_guard<std::mutex> lock(m_dispatchMutex);
        port = FindInput(handle);
        if (!port)
            return kMidiErrInvalidHandle;
        m_inPorts.erase(std::find(m_inPorts.begin(), m_inPorts.end(), port));
    }
    // The reader no longer finds the port: events still queued for it are dropped.
    snd_seq_delete_simple_port(m_seq, port->ownPort);
    snd_midi_event_free(port->decoder);
    delete port;
    return kMidiOk;
}

int CAlsaSequencer::OpenOutput(OutPort** port, int index)
{
    *port = nullptr;
    if (!EnsureOpen())
        return kMidiErrNoDriver;
    if (index < 0 || index >= int(m_outputs.size()))
        return kMidiErrBadDevice;
    const SDevice& device = m_outputs[size_t(index)];
    for (AlsaOut* p : m_outPorts) {
        if (p->dest.client == device.addr.client && p->dest.port == device.addr.port)
            return kMidiErrAllocated;
    }
    int own = MakeOwnPort("Out: ", device.name, SND_SEQ_PORT_CAP_READ | SND_SEQ_PORT_CAP_SUBS_READ);
    if (own < 0)
        return own;
    AlsaOut* p = new AlsaOut;
    p->ownPort = own;
    p->dest = device.addr;
    int err = snd_midi_event_new(16, &p->encoder);
    if (err >= 0)
        err = snd_seq_connect_to(m_seq, own, device.addr.client, device.addr.port);
    if (err < 0) {
        if (p->encoder)
            snd_midi_event_free(p->encoder);
        snd_seq_delete_simple_port(m_seq, own);
        delete p;
        return err;
    }
    m_outPorts.push_back(p);
    *port = p;
    return kMidiOk;
}

int CAlsaSequencer::SendShort(OutPort* handle, DWORD packed)
{
    AlsaOut* port = FindOutput(handle);
    if (!port)
        return kMidiErrInvalidHandle;
    BYTE bytes[3] = {BYTE(packed), BYTE(packed >> 8), BYTE(packed >> 16)};
    int length = ShortMessageLength(bytes[0]);
    for (int k = 1; k < length; ++k) {
        if (bytes[k] & 0x80)
            return kMidiErrBadMessage;
    }
    if (length == 0)
        return kMidiErrBadMessage;
    snd_seq_event_t ev;
    snd_seq_ev_clear(&ev);
    snd_midi_event_reset_encode(port->encoder);
    long used = snd_midi_event_encode(port->encoder, bytes, length, &ev);
    if (used < 0)
        return int(used);
    if (ev.type == SND_SEQ_EVENT_NONE)
        return kMidiErrBadMessage;
    snd_seq_ev_set_source(&ev, port->ownPort);
    snd_seq_ev_set_subs(&ev);
    snd_seq_ev_set_direct(&ev);
    int err = snd_seq_event_output_direct(m_seq, &ev);
    return err < 0 ? err : kMidiOk;
}

int CAlsaSequencer::CloseOutput(OutPort* handle)
{
    AlsaOut* port = FindOutput(handle);
    if (!port)
        return kMidiErrInvalidHandle;
    m_outPorts.erase(std::find(m_outPorts.begin(), m_outPorts.end(), port));
    snd_seq_delete_simple_port(m_seq, port->ownPort);
    snd_midi_event_free(port->encoder);
    delete port;
    return kMidiOk;
}

void CAlsaSequencer::ReaderLoop()
{
    int count = snd_seq_poll_descriptors_count(m_seq, POLLIN);
    std::vector<pollfd> fds(size_t(count) + 1);
    fds[0].fd = m_wakePipe[0];
    fds[0].events = POLLIN;
    snd_seq_poll_descriptors(m_seq, &fds[1], unsigned(count), POLLIN);
    while (!m_quit) {
        if (poll(fds.data(), nfds_t(fds.size()), -1) < 0) {
            if (errno == EINTR)
                continue;
            return;
        }
        if (fds[0].revents)
            return;  // woken to end (or the pipe is gone)
        // Everything that has arrived; the first read finds data since poll said so, the
        // rest comes from the library's buffer.
        do {
            snd_seq_event_t* ev = nullptr;
            int r = snd_seq_event_input(m_seq, &ev);
            if (r == -ENOSPC)
                continue;  // the input overran and lost events; go on with what follows
            if (r < 0 || !ev)
                break;
            Dispatch(ev);
        } while (snd_seq_event_input_pending(m_seq, 0) > 0);
    }
}

void CAlsaSequencer::Dispatch(const snd_seq_event_t* ev)
{
    if (ev->type == SND_SEQ_EVENT_SYSEX)
        return;  // long messages are not delivered
    std::lock_guard<std::mutex> lock(m_dispatchMutex);
    AlsaIn* port = nullptr;
    for (AlsaIn* p : m_inPorts) {
        if (p->ownPort == ev->dest.port) {
            port = p;
            break;
        }
    }
    if (!port || !port->started)
        return;
    unsigned char bytes[32];
    long length = snd_midi_event_decode(port->decoder, bytes, sizeof bytes, ev);
    if (length <= 0)
        return;  // not a MIDI message (sequencer notices, timer events)
    DWORD ms = DWORD((HighResCounter() - port->startTicks) * 1000 / HighResFrequency());
    // One event may decode into several messages (a 14-bit controller gives two).
    for (long at = 0; at < length;) {
        int n = ShortMessageLength(bytes[at]);
        if (n == 0 || at + n > length) {
            port->callback(port, MIM_ERROR, port->instance, bytes[at], ms);
            return;
        }
        DWORD packed = bytes[at];
        for (int k = 1; k < n; ++k)
            packed |= DWORD(bytes[at + k]) << (8 * k);
        port->callback(port, MIM_DATA, port->instance, packed, ms);
        at += n;
    }
}

CAlsaSequencer& Sequencer()
{
    static CAlsaSequencer sequencer;
    return sequencer;
}

}  // namespace

MidiBackend& AlsaSequencerBackend()
{
    return Sequencer();
}

int AlsaClientId()
{
    return Sequencer().ClientId();
}

const char* AlsaClientName()
{
    return kClientName;
}

}  // namespace midiport
