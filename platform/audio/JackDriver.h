// The JACK driver: one JACK client whose ports are the driver's channels, 32-bit float
// samples, the host's block processed directly in JACK's process callback.
//
// The client offers `inputs` input and `outputs` output channels named "in_1", "out_1", ...;
// a port is registered for each channel the host asks buffers for, under the channel's name.
// The buffer size and sample rate are the server's (one size: minimum = maximum = preferred,
// granularity 0). Ports are connected to the machine's physical ports only when
// `autoConnect` is set; otherwise the user's patchbay connects them.
//
// The driver never starts a server. When the server changes its buffer size, or goes away,
// the driver asks the host for a reset; until then its process callback writes silence. Why
// it failed (no server, a client name JACK refuses, the server gone) is its error message,
// which the host shows.
//
// Closing the client cancels JACK's threads asynchronously, wherever they are: a callback of
// ours cut off while it holds a lock (the allocator's, the toolkit's when it posts to the GUI
// thread) would leave that lock held for ever. So the client is closed only once no callback
// of ours runs on those threads, and a callback that starts while the client closes returns
// at once. libjack's own work is cut off the same way: a stopping server first tells its
// clients so on their notification thread, then goes on telling them of its own clients and
// ports leaving, and libjack handles each of those under a lock of its own, which a close cut
// in there leaves held, so that the close itself waits for ever. So the host is asked for the
// reset (which closes the client) only once JACK's notification thread has ended, after the
// last of what the server said. While the server runs, the notification thread is parked
// before the close (NotificationPark), since other clients come and go at any time.
#pragma once

#include <atomic>
#include <mutex>
#include <vector>

#include "platform/String.h"
#include "platform/audio/AudioDriver.h"

typedef struct _jack_client jack_client_t;
typedef struct _jack_port jack_port_t;

namespace audio {

struct JackConfig {
    CString clientName = "Zarvotune";
    CString serverName;      // empty: the default server
    int inputs = 2;          // channels offered, 0 to 32
    int outputs = 2;         // 1 to 32
    bool autoConnect = false;
};

// The JACK driver's settings from the settings store (HKEY_CURRENT_USER
// "Software\Pelliqor\Zarvotune\Drivers\JACK": "Client Name", "Server Name", "Inputs",
// "Outputs", "Auto Connect"), each missing value at its default, and each one out of range (an
// empty client name too) or of another type at its default with a word in the settings box.
JackConfig ReadJackSettings();

// Whether a JACK server answers (a client opens and closes again; no server is started).
bool JackServerRunning(const CString& serverName = CString());

// Keeps libjack's own texts off standard error: it prints every failed connection attempt
// (ours, and PortAudio's JACK host's when no server runs), while the callers report failures
// in their own words. Called before each use of the library that may fail to connect.
void QuietJack();

// Closing a client cancels its notification thread asynchronously. libjack handles each
// client that comes to the server or leaves it on that thread, under a lock of its own that
// every client of the process shares; a close that cuts the thread off there leaves the lock
// held, and the close itself, and every later open in the process, wait for it for ever. Any
// JACK program starting or ending while ours closes its client can bring that about. So before
// the close the thread is parked in a callback of ours, outside libjack's lock, where the close
// cancels it.
//
// libjack calls a client's callbacks only while it is active, and the server sends some of its
// news expecting an answer: while the thread is parked, each of those holds the server up to its
// time-out (two seconds). So the park activates the client without a process callback (the
// server then leaves it out of its graph, and sends it no latencies to answer), with one port
// registered for the purpose; the server tells the notification thread that the port has come,
// and the port-registration callback holds the thread there. What the server may still send
// expecting an answer is a change of its buffer size, sample rate or freewheeling in that moment.
class NotificationPark {
public:
    // The controlling thread, the client inactive: installs the park's port-registration
    // callback (the client takes no other).
    void Install(jack_client_t* client);
    // The controlling thread, the client inactive and installed: drops the process callback,
    // registers the port, activates the client and waits, bounded, until its notification
    // thread is parked. False when that failed or the thread did not come (the close then goes
    // on as it would without the park).
    bool Park();
    // After the close, which has ended the parked thread.
    void Reset();

private:
    // JACK's notification thread, for every port that comes or goes while the client is active.
    static void PortRegistered(unsigned port, int registered, void* park);

    jack_client_t* m_client = nullptr;
    std::atomic<bool> m_wanted{false};
    std::atomic<bool> m_parked{false};
};

class JackDriver : public Driver {
public:
    explicit JackDriver(const JackConfig& config);
    ~JackDriver() override;

    bool Init(void* window) override;
    int Start() override;
    int Stop() override;
    int GetChannels(int* inputs, int* outputs) override;
    int GetBufferSize(int* minSize, int* maxSize, int* preferredSize, int* granularity) override;
    int GetSampleRate(double* sampleRate) override;
    int SetSampleRate(double sampleRate) override;
    int GetChannelInfo(ChannelInfo* info) override;
    int CreateBuffers(BufferInfo* infos, int count, int bufferSize, const HostCallbacks* callbacks) override;
    int DisposeBuffers() override;
    int ControlPanel() override;
    int OutputReady() override;

    // "The JACK server "default" is not running.", "JACK refused the client name ...", "The
    // JACK server "default" stopped." (once the server has gone, which JACK's thread marks
    // before it asks for the reset).
    CString GetErrorMessage() const override;

    // The client's name as the server knows it (it may add a suffix to make it unique);
    // empty before Init.
    CString ClientName() const;

    // JACK's thread: the server has gone; no process callback follows.
    static void ServerGone(void* self);
    // JACK's notification thread, as it ends after the server has gone.
    static void NotificationsEnded(void* self);

private:
    // Counts a notification callback of ours while it runs (see the class's comment; the
    // process callback has Stop's own count); Entered() is false while the client closes:
    // then the callback returns at once.
    class CallbackScope {
    public:
        explicit CallbackScope(JackDriver& driver);
        ~CallbackScope();
        CallbackScope(const CallbackScope&) = delete;
        CallbackScope& operator=(const CallbackScope&) = delete;
        bool Entered() const { return m_entered; }

    private:
        JackDriver& m_driver;
        bool m_entered;
    };

    struct Channel {
        bool isInput;
        int channel;
        jack_port_t* port;
        float* halves[2];
    };

    // JACK's callbacks (on JACK's threads).
    static int Process(unsigned frames, void* self);
    static void ThreadInit(void* self);
    static int BufferSizeChanged(unsigned frames, void* self);
    static int SampleRateChanged(unsigned rate, void* self);
    // (ServerGone is public: JACK's shutdown callback reaches it through a function of the
    // source file, since the callback's status type is JACK's own.)

    // Process thread: the block itself, between the callback's clock readings.
    void ProcessBlock(unsigned frames);
    void SilenceOutputs(unsigned frames);
    void AskForReset();
    void SetError(const CString& text);
    // Closes the client once no callback of ours runs on JACK's threads and, while the server
    // runs, its notification thread is parked.
    void CloseClient();

    JackConfig m_config;
    jack_client_t* m_client = nullptr;
    // Written by the controlling thread while the client is inactive; read by Process.
    std::vector<Channel> m_channels;
    std::vector<float> m_storage;
    bool m_useTimeInfo = false;
    bool m_active = false;
    // Set while buffers exist; JACK's notification threads read them too.
    std::atomic<const HostCallbacks*> m_callbacks{nullptr};
    std::atomic<int> m_bufferSize{0};  // frames, the size the buffers were made for

    // Process thread state: the half the host gets next, the position of the next block.
    int m_half = 0;
    double m_samplePosition = 0.0;
    TimeInfo m_timeInfo{};

    std::atomic<unsigned> m_serverBufferSize{0};
    std::atomic<double> m_sampleRate{0.0};
    // Stop raises m_stopping, then waits until m_inProcess is 0: a process callback that
    // starts later sees the flag and only writes silence.
    std::atomic<bool> m_stopping{false};
    std::atomic<int> m_inProcess{0};
    std::atomic<bool> m_serverGone{false};
    std::atomic<bool> m_resetAsked{false};
    // CloseClient raises m_closing, then waits until m_inCallback is 0.
    std::atomic<bool> m_closing{false};
    std::atomic<int> m_inCallback{0};
    NotificationPark m_park;
    // The server as the user knows it (taken at Init: the environment is read once, on the
    // controlling thread).
    CString m_serverLabel;
    // Why the client failed to open or start (the controlling thread); the server's going
    // is m_serverGone.
    mutable std::mutex m_errorMutex;
    CString m_error;
};

}  // namespace audio
