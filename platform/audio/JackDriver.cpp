#include "platform/audio/JackDriver.h"

#include <jack/jack.h>
#include <pthread.h>

#include <algorithm>
#include <cstdlib>
#include <cstdio>
#include <cstring>

#include "platform/SettingsStore.h"
#include "platform/Threads.h"
#include "platform/audio/CallbackTimes.h"
#include "platform/audio/DriverSettings.h"

namespace audio {

namespace {

// Stack the process thread touches before its first block.
const size_t kPrefaultStackBytes = 64 * 1024;

// How long a close waits for the notification thread to park: the server activates a client at
// its next cycle, which a loaded machine can delay.
const int kParkBoundMs = 3000;

void DropJackText(const char*) {}

// JACK names clients and servers in UTF-8.
jack_client_t* OpenClient(const CString& clientName, const CString& serverName, jack_status_t* status)
{
    QuietJack();
    const std::string client = AnsiOrUtf8ToUtf8(clientName);
    if (serverName.IsEmpty())
        return jack_client_open(client.c_str(), JackNoStartServer, status);
    return jack_client_open(client.c_str(), jack_options_t(JackNoStartServer | JackServerName), status,
                            AnsiOrUtf8ToUtf8(serverName).c_str());
}

// The server a client of that setting talks to, as the user knows it: an empty setting is
// the default server, which JACK_DEFAULT_SERVER may name.
CString ServerLabel(const CString& serverName)
{
    if (!serverName.IsEmpty())
        return serverName;
    const char* variable = std::getenv("JACK_DEFAULT_SERVER");
    return variable && *variable ? SystemToAnsi(variable) : CString("default");
}

// JACK's threads: the server stopped or shut the client out. libjack calls the first of its
// shutdown callbacks once and the other at its next shutdown: a stopping server tells the
// notification thread, which then reads on until its connection fails, and the process thread
// may fail on its own. Both are installed, so that each thread that notices is heard.
void ServerShutDown(jack_status_t, const char*, void* driver)
{
    JackDriver::ServerGone(driver);
}

void ServerShutDownAgain(void* driver)
{
    JackDriver::ServerGone(driver);
}

// A key whose value, set on JACK's notification thread, is the driver to tell when that
// thread ends (its end runs the destructor, whether the thread returns or is cancelled).
pthread_key_t NotificationsEndKey()
{
    static const pthread_key_t key = [] {
        pthread_key_t k;
        pthread_key_create(&k, &JackDriver::NotificationsEnded);
        return k;
    }();
    return key;
}

// A client name as a message shows it: long names shortened, so the box stays readable.
CString NameLabel(const CString& name)
{
    const int kShown = 24;
    return LetterCount(name) <= kShown ? name : LeftLetters(name, kShown) + "...";
}

void ChannelName(bool isInput, int channel, char* name, size_t size)
{
    std::snprintf(name, size, isInput ? "in_%d" : "out_%d", channel + 1);
}

}  // namespace

void QuietJack()
{
    // Set at every use: PortAudio's JACK host puts in handlers of its own while it runs.
    jack_set_error_function(&DropJackText);
    jack_set_info_function(&DropJackText);
}

JackConfig ReadJackSettings()
{
    const char* driver = "JACK";
    const CSettingsReading reading;
    JackConfig c;
    CString file;
    const CString clientName = ReadDriverString(driver, "Client Name", c.clientName, &file);
    if (!clientName.IsEmpty())
        c.clientName = clientName;
    else if (!file.IsEmpty())
        RefuseDriverSetting(driver, "Client Name", file, "empty", "a name of one character or more",
                            "\"" + c.clientName + "\"");
    c.serverName = ReadDriverString(driver, "Server Name", c.serverName);
    c.inputs = ReadDriverInt(driver, "Inputs", c.inputs, 0, 32, "0 to 32 inputs");
    c.outputs = ReadDriverInt(driver, "Outputs", c.outputs, 1, 32, "1 to 32 outputs");
    c.autoConnect = ReadDriverInt(driver, "Auto Connect", 0) != 0;
    return c;
}

bool JackServerRunning(const CString& serverName)
{
    jack_status_t status;
    jack_client_t* client = OpenClient("zarvotune-probe", serverName, &status);
    if (!client)
        return false;
    // Closed as the driver's client is (see NotificationPark); the park outlives the close,
    // which ends the thread that uses it.
    NotificationPark park;
    park.Install(client);
    park.Park();
    jack_client_close(client);
    park.Reset();
    return true;
}

// ----- NotificationPark -----

void NotificationPark::Install(jack_client_t* client)
{
    m_client = client;
    jack_set_port_registration_callback(client, &NotificationPark::PortRegistered, this);
}

// JACK's notification thread. Held in a plain sleep: it holds no lock of ours or libjack's, and
// the close cancels it there.
void NotificationPark::PortRegistered(unsigned port, int registered, void* parkPointer)
{
    NotificationPark* park = static_cast<NotificationPark*>(parkPointer);
    if (!registered || !park->m_wanted.load() ||
        !jack_port_is_mine(park->m_client, jack_port_by_id(park->m_client, port)))
        return;
    park->m_parked = true;
    while (park->m_wanted.load())
        SleepMs(1);
    park->m_parked = false;
}

bool NotificationPark::Park()
{
    m_parked = false;
    if (jack_set_process_callback(m_client, nullptr, nullptr) != 0 ||
        !jack_port_register(m_client, "closing", JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, 0))
        return false;
    m_wanted = true;
    if (jack_activate(m_client) == 0) {
        for (int waited = 0; waited < kParkBoundMs; ++waited) {
            if (m_parked.load())
                return true;
            SleepMs(1);
        }
    }
    m_wanted = false;
    return false;
}

void NotificationPark::Reset()
{
    m_wanted = false;
    m_parked = false;
}

JackDriver::JackDriver(const JackConfig& config) : m_config(config)
{
    m_config.inputs = std::clamp(m_config.inputs, 0, 32);
    m_config.outputs = std::clamp(m_config.outputs, 1, 32);
}

JackDriver::~JackDriver()
{
    Stop();
    DisposeBuffers();
    CloseClient();
}

JackDriver::CallbackScope::CallbackScope(JackDriver& driver) : m_driver(driver)
{
    // Counted first, then the flag read: CloseClient raises the flag first, then reads the
    // count, so either it waits for this callback or this callback sees the flag.
    m_driver.m_inCallback.fetch_add(1);
    m_entered = !m_driver.m_closing.load();
}

JackDriver::CallbackScope::~CallbackScope()
{
    m_driver.m_inCallback.fetch_sub(1);
}

void JackDriver::CloseClient()
{
    if (!m_client)
        return;
    Stop();
    // A server that has gone sends nothing more: then the notification thread has ended, or
    // ends without libjack's lock (see the class's comment).
    if (!m_serverGone.load())
        m_park.Park();
    // The callbacks post to the GUI thread and never wait for it, so this wait is short (the
    // parked thread is in no callback that counts).
    m_closing = true;
    while (m_inCallback.load() != 0)
        SleepMs(1);
    jack_client_close(m_client);
    m_park.Reset();
    m_client = nullptr;
}

bool JackDriver::Init(void*)
{
    if (m_client)
        return true;
    SetError(CString());
    m_serverLabel = ServerLabel(m_config.serverName);
    const CString& server = m_serverLabel;
    // JACK refuses a name longer than it can hold; said in our words before it prints its own.
    // (JACK 2 answers 65 for the size with its final NUL, yet refuses names of 64 characters.)
    // JACK counts the bytes of the name's UTF-8, one a character for an ASCII name.
    const int longest = std::min(63, jack_client_name_size() - 1);
    const int size = int(AnsiOrUtf8ToUtf8(m_config.clientName).size());
    if (size > longest) {
        const bool ascii = size == m_config.clientName.GetLength();
        SetError(FormatString("JACK refused the client name \"%s\":\nit has %d %s, JACK takes at most %d.",
                              NameLabel(m_config.clientName).c_str(), size, ascii ? "characters" : "bytes in UTF-8",
                              longest));
        return false;
    }
    jack_status_t status = jack_status_t(0);
    m_client = OpenClient(m_config.clientName, m_config.serverName, &status);
    if (!m_client) {
        if (status & JackServerFailed)
            SetError(FormatString("The JACK server \"%s\" is not running.", server.c_str()));
        else if (status & (JackNameNotUnique | JackInvalidOption))
            SetError(FormatString("JACK refused the client name \"%s\".", NameLabel(m_config.clientName).c_str()));
        else
            SetError(FormatString("The JACK server \"%s\" did not take the client \"%s\" (status 0x%x).",
                                  server.c_str(), NameLabel(m_config.clientName).c_str(), unsigned(status)));
        return false;
    }
    m_serverBufferSize = jack_get_buffer_size(m_client);
    m_sampleRate = double(jack_get_sample_rate(m_client));
    // Callbacks are installed while the client is inactive, as JACK requires.
    jack_set_process_callback(m_client, &JackDriver::Process, this);
    jack_set_thread_init_callback(m_client, &JackDriver::ThreadInit, this);
    jack_set_buffer_size_callback(m_client, &JackDriver::BufferSizeChanged, this);
    jack_set_sample_rate_callback(m_client, &JackDriver::SampleRateChanged, this);
    m_park.Install(m_client);
    jack_on_info_shutdown(m_client, &ServerShutDown, this);
    jack_on_shutdown(m_client, &ServerShutDownAgain, this);
    return true;
}

void JackDriver::SetError(const CString& text)
{
    std::lock_guard<std::mutex> lock(m_errorMutex);
    m_error = text;
}

CString JackDriver::GetErrorMessage() const
{
    if (m_serverGone.load())
        return FormatString("The JACK server \"%s\" stopped.", m_serverLabel.c_str());
    std::lock_guard<std::mutex> lock(m_errorMutex);
    return m_error;
}

CString JackDriver::ClientName() const
{
    return m_client ? SystemToAnsi(jack_get_client_name(m_client)) : CString();
}

int JackDriver::GetChannels(int* inputs, int* outputs)
{
    if (!m_client)
        return kNotPresent;
    *inputs = m_config.inputs;
    *outputs = m_config.outputs;
    return kOk;
}

int JackDriver::GetBufferSize(int* minSize, int* maxSize, int* preferredSize, int* granularity)
{
    if (!m_client)
        return kNotPresent;
    const int size = int(m_serverBufferSize.load());
    *minSize = *maxSize = *preferredSize = size;
    *granularity = 0;
    return kOk;
}

int JackDriver::GetSampleRate(double* sampleRate)
{
    if (!m_client)
        return kNotPresent;
    *sampleRate = m_sampleRate.load();
    return kOk;
}

int JackDriver::SetSampleRate(double sampleRate)
{
    // The server owns the rate: only the rate it runs at is accepted.
    if (!m_client)
        return kNotPresent;
    return sampleRate == m_sampleRate.load() ? kOk : kNoClock;
}

int JackDriver::GetChannelInfo(ChannelInfo* info)
{
    if (!m_client)
        return kNotPresent;
    const int count = info->isInput ? m_config.inputs : m_config.outputs;
    if (info->channel < 0 || info->channel >= count)
        return kInvalidParameter;
    info->isActive = 0;
    for (const Channel& c : m_channels)
        if (c.isInput == (info->isInput != 0) && c.channel == info->channel)
            info->isActive = 1;
    info->channelGroup = 0;
    info->type = kFloat32LSB;
    ChannelName(info->isInput != 0, info->channel, info->name, sizeof info->name);
    return kOk;
}

int JackDriver::CreateBuffers(BufferInfo* infos, int count, int bufferSize, const HostCallbacks* callbacks)
{
    if (!m_client)
        return kNotPresent;
    if (m_active || !m_channels.empty())
        return kInvalidMode;
    if (count <= 0 || !infos || !callbacks || bufferSize != int(m_serverBufferSize.load()) ||
        !ValidBufferRequest(infos, count, m_config.inputs, m_config.outputs))
        return kInvalidParameter;

    m_storage.assign(size_t(count) * 2 * size_t(bufferSize), 0.0f);
    m_channels.reserve(size_t(count));
    for (int i = 0; i < count; ++i) {
        const bool isInput = infos[i].isInput != 0;
        char name[32];
        ChannelName(isInput, infos[i].channel, name, sizeof name);
        // Our input channel is a JACK input port (it receives), our output a JACK output port.
        jack_port_t* port = jack_port_register(m_client, name, JACK_DEFAULT_AUDIO_TYPE,
                                               isInput ? JackPortIsInput : JackPortIsOutput, 0);
        if (!port) {
            DisposeBuffers();
            return kHardwareMalfunction;
        }
        float* base = m_storage.data() + size_t(i) * 2 * size_t(bufferSize);
        m_channels.push_back(Channel{isInput, infos[i].channel, port, {base, base + bufferSize}});
        infos[i].buffers[0] = base;
        infos[i].buffers[1] = base + bufferSize;
    }
    m_useTimeInfo = HostTakesTimeInfo(*callbacks);
    m_half = 0;
    m_samplePosition = 0.0;
    m_bufferSize = bufferSize;
    m_callbacks = callbacks;
    return kOk;
}

int JackDriver::DisposeBuffers()
{
    if (m_active)
        return kInvalidMode;
    for (Channel& c : m_channels)
        if (m_client && !m_serverGone)
            jack_port_unregister(m_client, c.port);
    m_channels.clear();
    m_storage.clear();
    m_storage.shrink_to_fit();
    m_callbacks = nullptr;
    m_bufferSize = 0;
    return kOk;
}

int JackDriver::Start()
{
    if (!m_client)
        return kNotPresent;
    if (m_channels.empty())
        return kInvalidMode;
    if (m_active)
        return kOk;
    m_stopping = false;
    m_inProcess = 0;
    m_resetAsked = false;
    ProcessCallbackTimes().RestartGap();
    // A real-time server runs our process thread at real-time priority: then nothing it
    // touches may be paged out or in while it runs. Before activation, so that the thread's
    // own stack, made then, is locked as well (from the pages ThreadInit touches on).
    if (jack_is_realtime(m_client))
        LockProcessMemory();
    if (jack_activate(m_client) != 0) {
        SetError(FormatString("The JACK server \"%s\" did not start the client \"%s\".", m_serverLabel.c_str(),
                              NameLabel(ClientName()).c_str()));
        return kHardwareMalfunction;
    }
    m_active = true;

    if (m_config.autoConnect) {
        // Our outputs feed the physical playback ports, the physical capture ports feed our
        // inputs, channel i to the i-th port; a missing port leaves the channel unconnected.
        for (const bool isInput : {false, true}) {
            const unsigned long flags = JackPortIsPhysical | (isInput ? JackPortIsOutput : JackPortIsInput);
            const char** ports = jack_get_ports(m_client, nullptr, JACK_DEFAULT_AUDIO_TYPE, flags);
            if (!ports)
                continue;
            int available = 0;
            while (ports[available])
                ++available;
            for (const Channel& c : m_channels) {
                if (c.isInput != isInput || c.channel >= available)
                    continue;
                const char* ours = jack_port_name(c.port);
                if (isInput)
                    jack_connect(m_client, ports[c.channel], ours);
                else
                    jack_connect(m_client, ours, ports[c.channel]);
            }
            jack_free(ports);
        }
    }
    return kOk;
}

int JackDriver::Stop()
{
    if (!m_active)
        return kOk;
    // The process callback must not be inside the host when JACK ends its thread: wait for
    // the callback in progress (the host has released the engine lock it may wait for);
    // later callbacks see m_stopping and only write silence.
    m_stopping = true;
    while (m_inProcess.load() != 0)
        SleepMs(1);
    if (!m_serverGone)
        jack_deactivate(m_client);
    m_active = false;
    return kOk;
}

int JackDriver::ControlPanel()
{
    return kOk;
}

int JackDriver::OutputReady()
{
    // The host processes in the callback: its outputs are ready when the switch returns.
    return kOk;
}

// ----- JACK's threads -----

// The process thread, before its first callback: the floating-point mode of generated code,
// and its stack in memory (the engine's block goes a few dozen calls deep).
void JackDriver::ThreadInit(void*)
{
    SetAudioThreadFpMode();
    PrefaultStack(kPrefaultStackBytes);
}

void JackDriver::SilenceOutputs(unsigned frames)
{
    for (const Channel& c : m_channels)
        if (!c.isInput)
            std::memset(jack_port_get_buffer(c.port, frames), 0, sizeof(float) * frames);
}

// Process thread: one block. Allocates nothing, locks nothing; the host's switch runs the
// engine's block (which takes the engine lock) before this returns. Every callback is timed
// into ProcessCallbackTimes (the clock is read without a system call).
int JackDriver::Process(unsigned frames, void* selfPointer)
{
    const long long start = HighResCounter();
    MarkRealtimeAudioThread();
    JackDriver* self = static_cast<JackDriver*>(selfPointer);
    self->m_inProcess.fetch_add(1);
    self->ProcessBlock(frames);
    ProcessCallbackTimes().Record(start, HighResCounter(), int(frames),
                                  self->m_sampleRate.load(std::memory_order_relaxed));
    self->m_inProcess.fetch_sub(1);
    return 0;
}

void JackDriver::ProcessBlock(unsigned frames)
{
    const HostCallbacks* callbacks = m_callbacks.load();
    if (m_stopping.load() || !callbacks || int(frames) != m_bufferSize.load()) {
        SilenceOutputs(frames);
        return;
    }
    const int half = m_half;
    for (const Channel& c : m_channels)
        if (c.isInput)
            std::memcpy(c.halves[half], jack_port_get_buffer(c.port, frames), sizeof(float) * frames);

    SwitchToHalf(*callbacks, m_useTimeInfo, &m_timeInfo, m_samplePosition,
                 m_sampleRate.load(std::memory_order_relaxed), half, true);

    for (const Channel& c : m_channels)
        if (!c.isInput)
            std::memcpy(jack_port_get_buffer(c.port, frames), c.halves[half], sizeof(float) * frames);
    m_half = half ^ 1;
    m_samplePosition += frames;
}

void JackDriver::AskForReset()
{
    // One request per start: the host reopens the driver, which makes a new client.
    const HostCallbacks* callbacks = m_callbacks;
    if (!callbacks || !callbacks->message || m_resetAsked.exchange(true))
        return;
    callbacks->message(kResetRequest, 0, nullptr, nullptr);
}

// JACK's notification thread: the next blocks will have another size. Until the host resets
// the driver, the process callback writes silence.
int JackDriver::BufferSizeChanged(unsigned frames, void* selfPointer)
{
    JackDriver* self = static_cast<JackDriver*>(selfPointer);
    const CallbackScope scope(*self);
    if (!scope.Entered())
        return 0;
    self->m_serverBufferSize = frames;
    const HostCallbacks* callbacks = self->m_callbacks;
    if (!callbacks || int(frames) == self->m_bufferSize)
        return 0;
    if (!callbacks->message || callbacks->message(kBufferSizeChange, int(frames), nullptr, nullptr) != 1)
        self->AskForReset();
    return 0;
}

// JACK's notification thread (also once when the callback is installed).
int JackDriver::SampleRateChanged(unsigned rate, void* selfPointer)
{
    JackDriver* self = static_cast<JackDriver*>(selfPointer);
    const CallbackScope scope(*self);
    if (!scope.Entered())
        return 0;
    if (double(rate) == self->m_sampleRate.exchange(double(rate)))
        return 0;
    const HostCallbacks* callbacks = self->m_callbacks;
    if (callbacks && callbacks->sampleRateDidChange)
        callbacks->sampleRateDidChange(double(rate));
    return 0;
}

// A JACK thread: the server has gone (stopped, or it shut the client out); no process
// callback follows. The reason (m_serverGone) is marked before the reset is asked for: the
// host does not reopen a driver that has one, it says it. The reset is asked for when the
// notification thread ends (see the class's comment): the process thread only marks the
// reason. The notification thread always hears of the end: a stopping server tells it, and
// the end of a server that died breaks its connection.
void JackDriver::ServerGone(void* selfPointer)
{
    JackDriver* self = static_cast<JackDriver*>(selfPointer);
    const CallbackScope scope(*self);
    if (!scope.Entered())
        return;
    self->m_serverGone = true;
    if (pthread_equal(pthread_self(), jack_client_thread_id(self->m_client)))
        return;
    pthread_setspecific(NotificationsEndKey(), self);
}

// The notification thread's end, after the server has gone: libjack runs nothing more on it.
void JackDriver::NotificationsEnded(void* selfPointer)
{
    JackDriver* self = static_cast<JackDriver*>(selfPointer);
    const CallbackScope scope(*self);
    if (!scope.Entered())
        return;
    self->AskForReset();
}

}  // namespace audio
