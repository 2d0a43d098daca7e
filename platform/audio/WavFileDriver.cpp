#include "platform/audio/WavFileDriver.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <locale>
#include <sstream>

#include "platform/FileSystem.h"
#include "platform/SettingsStore.h"
#include "platform/audio/DriverSettings.h"

namespace audio {

namespace {

const char kSettingsName[] = "WAV File";
const int kMinBufferSize = 16;
const int kMaxBufferSize = 32768;
const int kMinSampleRate = 8000;
const int kMaxSampleRate = 384000;
const int kMaxChannels = 32;
// How long a block processed by the host's audio thread may take before the driver moves on.
const int kOutputReadyTimeoutMs = 2000;

bool IsSupportedType(int type)
{
    return type == kInt16LSB || type == kInt24LSB || type == kInt32LSB || type == kFloat32LSB;
}

// A value in [-1, 1) of the input file as one sample of the driver's type: integers keep the
// file's top bits (so a file of the driver's width passes unchanged), out-of-range values
// saturate.
void StoreSample(double v, int type, BYTE* p)
{
    if (type == kFloat32LSB) {
        const float f = float(v);
        std::memcpy(p, &f, 4);
        return;
    }
    const int bits = type == kInt16LSB ? 16 : type == kInt24LSB ? 24 : 32;
    const double scale = std::ldexp(1.0, bits - 1);
    double s = std::floor(v * scale);
    if (!(s >= -scale))   // also NaN
        s = std::isnan(v) ? 0.0 : -scale;
    if (s > scale - 1)
        s = scale - 1;
    const int32_t i = int32_t(s);
    for (int b = 0; b < bits / 8; ++b)
        p[b] = BYTE(uint32_t(i) >> (8 * b));
}

// The installed script receiver: set and called on the GUI thread only; the render thread
// looks at the flag alone.
ScriptReceiver g_scriptReceiver;
std::atomic<bool> g_hasScriptReceiver{false};

// A whole-token integer in [low, high], or false.
bool ParseInt(const std::string& token, int low, int high, int* value)
{
    if (token.empty() || token.size() > 6 || token.find_first_not_of("0123456789") != std::string::npos)
        return false;
    *value = std::stoi(token);
    return *value >= low && *value <= high;
}

// The longest time a script entry may name: a day.
const double kMaxScriptSeconds = 86400.0;

// A whole-token time in seconds: digits with an optional point, at most a day.
bool ParseSeconds(const std::string& token, double* seconds)
{
    if (token.empty() || token.find_first_not_of("0123456789.") != std::string::npos)
        return false;
    std::istringstream in(token);
    in.imbue(std::locale::classic());
    in >> *seconds;
    return in && in.peek() == std::char_traits<char>::eof() && *seconds >= 0.0 && *seconds <= kMaxScriptSeconds;
}

// A word or entry of a script as a message quotes it: at most 60 characters (a setting may
// hold a script of 65536), a longer one cut with "...".
CString Quoted(const std::string& text)
{
    return ShortenedText(CString(text.c_str()), 60);
}

// Reads the integer field `field` of a script entry from token; empty when it is a whole
// number from low to high (*value set), else why not, naming the field and its range.
CString ScriptIntField(const std::string& token, const char* field, int low, int high, int* value)
{
    if (ParseInt(token, low, high, value))
        return CString();
    // A number out of range is named as a number; anything else is quoted.
    const bool number = !token.empty() && token.find_first_not_of("-0123456789") == std::string::npos &&
                        token.find('-', 1) == std::string::npos && token != "-";
    if (number)
        return FormatString("its %s %s is not from %d to %d", field, Quoted(token).c_str(), low, high);
    return FormatString("its %s \"%s\" is not a number from %d to %d", field, Quoted(token).c_str(), low, high);
}

// Reads one entry of a script (its words, at least one); empty when it is an entry (the
// message set), else why not, naming the word that is wrong and what it may be.
CString ParseScriptEntry(const std::vector<std::string>& words, int sampleRate, ScriptMessage* message)
{
    double seconds = 0.0;
    if (!ParseSeconds(words[0], &seconds))
        return FormatString("its time \"%s\" is not a number of seconds from 0 to %g (with a decimal point, "
                            "never a comma)",
                            Quoted(words[0]).c_str(), kMaxScriptSeconds);
    if (words.size() < 2)
        return "it has no command after its time (\"on\" or \"off\")";
    const bool on = words[1] == "on";
    if (!on && words[1] != "off")
        return FormatString("\"%s\" is not a command: the word after the time is \"on\" or \"off\"",
                            Quoted(words[1]).c_str());
    if (words.size() < 3)
        return FormatString("it has no note (0 to 127) after \"%s\"", words[1].c_str());
    int note = 0, velocity = 0, channel = 1;
    CString why = ScriptIntField(words[2], "note", 0, 127, &note);
    if (!why.IsEmpty())
        return why;
    // The words after the note: the velocity of a note on, then the optional channel.
    size_t next = 3;
    if (on) {
        if (words.size() < 4)
            return "a note on has a velocity (0 to 127) after its note";
        why = ScriptIntField(words[3], "velocity", 0, 127, &velocity);
        if (!why.IsEmpty())
            return why;
        next = 4;
    }
    if (words.size() > next) {
        if (words[next] != "ch")
            return FormatString("\"%s\" after the %s is not \"ch CHANNEL\" (a channel from 1 to 16)",
                                Quoted(words[next]).c_str(), on ? "velocity" : "note");
        if (words.size() < next + 2)
            return "it has no channel (1 to 16) after \"ch\"";
        why = ScriptIntField(words[next + 1], "channel", 1, 16, &channel);
        if (!why.IsEmpty())
            return why;
        if (words.size() > next + 2)
            return FormatString("\"%s\" after the channel is not part of an entry", Quoted(words[next + 2]).c_str());
    }
    const BYTE command = on ? 0x90 : 0x80;
    *message = ScriptMessage{std::llround(seconds * sampleRate), BYTE(command | (channel - 1)), BYTE(note),
                             BYTE(on ? velocity : 0)};
    return CString();
}

}  // namespace

bool ParseNoteScript(const CString& text, int sampleRate, std::vector<ScriptMessage>* messages, CString* error)
{
    messages->clear();
    const std::string all = text.c_str();
    size_t start = 0;
    while (start <= all.size()) {
        size_t end = all.find(';', start);
        if (end == std::string::npos)
            end = all.size();
        const std::string entry = all.substr(start, end - start);
        start = end + 1;
        std::istringstream in(entry);
        std::vector<std::string> tokens;
        for (std::string token; in >> token;)
            tokens.push_back(token);
        if (tokens.empty())
            continue;
        ScriptMessage message{};
        const CString why = ParseScriptEntry(tokens, sampleRate, &message);
        if (!why.IsEmpty()) {
            messages->clear();
            *error = FormatString("The note script entry \"%s\" is refused: %s. An entry is \"SECONDS on NOTE "
                                  "VELOCITY\" or \"SECONDS off NOTE\", with \"ch CHANNEL\" at the end if not 1.",
                                  Quoted(CString(entry.c_str()).Trim().c_str()).c_str(), why.c_str());
            return false;
        }
        messages->push_back(message);
    }
    std::stable_sort(messages->begin(), messages->end(),
                     [](const ScriptMessage& a, const ScriptMessage& b) { return a.frame < b.frame; });
    return true;
}

void SetScriptReceiver(ScriptReceiver receiver)
{
    g_scriptReceiver = std::move(receiver);
    g_hasScriptReceiver = bool(g_scriptReceiver);
}

// One hand-off of script messages to the GUI thread. Shared by the render thread and the
// posted work, so work that runs after its driver stopped (or was deleted) touches only this.
struct WavFileDriver::Handoff {
    std::mutex mutex;
    std::condition_variable cv;
    bool done = false;       // the receiver has returned
    bool abandoned = false;  // the driver stops: the render thread waits no more
};

WavFileConfig ReadWavFileSettings()
{
    const char* const driver = kSettingsName;
    const CSettingsReading reading;
    WavFileConfig c;
    c.inputPath = ReadDriverPath(driver, "Input File");
    c.outputPath = ReadDriverPath(driver, "Output File");
    c.sampleRate = ReadDriverInt(driver, "Sample Rate", c.sampleRate, kMinSampleRate, kMaxSampleRate,
                                 "8000 to 384000 Hz");
    c.bufferSize = ReadDriverInt(driver, "Buffer Size", c.bufferSize, kMinBufferSize, kMaxBufferSize,
                                 "blocks of 16 to 32768 frames");
    c.inputs = ReadDriverInt(driver, "Inputs", c.inputs, 0, kMaxChannels, "0 to 32 inputs");
    c.outputs = ReadDriverInt(driver, "Outputs", c.outputs, 1, kMaxChannels, "1 to 32 outputs");
    const int kTypes[] = {kInt16LSB, kInt24LSB, kInt32LSB, kFloat32LSB};
    c.sampleType = kTypes[ReadDriverChoice(driver, "Sample Format", {"int16", "int24", "int32", "float32"}, 0)];
    c.directProcess = ReadDriverInt(driver, "Direct Process", 1) != 0;
    // An endless run (below 0) is the tests' own, never a setting.
    c.renderFrames = ReadDriverInt(driver, "Render Frames", 0, 0, INT_MAX, "0 (none) or more frames");
    c.noteScript = ReadDriverString(driver, "Note Script", "");
    // Nothing asks a driver of the settings for blocks: "Render Frames" 0 renders nothing.
    c.rendersOnRequest = false;
    return c;
}

WavFileDriver::WavFileDriver(const WavFileConfig& config) : m_config(config)
{
    m_config.bufferSize = std::clamp(m_config.bufferSize, kMinBufferSize, kMaxBufferSize);
    m_config.sampleRate = std::clamp(m_config.sampleRate, kMinSampleRate, kMaxSampleRate);
    m_config.inputs = std::clamp(m_config.inputs, 0, kMaxChannels);
    m_config.outputs = std::clamp(m_config.outputs, 1, kMaxChannels);
    if (!IsSupportedType(m_config.sampleType))
        m_config.sampleType = kInt16LSB;
    m_sampleBytes = SampleTypeBytes(m_config.sampleType);
}

WavFileDriver::~WavFileDriver()
{
    Stop();
    DisposeBuffers();
}

void WavFileDriver::SetError(const CString& text)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_error = text;
}

CString WavFileDriver::ErrorText() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_error;
}

PlaysNothing WavFileDriver::WhyItPlaysNothing() const
{
    // A render set up here is the next start's too: a player started while "Render Frames" is
    // above 0 renders by itself and ends, so the remedy says so.
    const CString frames = FormatString("to the number of frames to render (a second is %d frames at its rate); "
                                        "while it is set, a player that starts renders that many frames by itself "
                                        "and ends",
                                        m_config.sampleRate);
    PlaysNothing nothing;
    if (m_config.outputPath.empty()) {
        nothing.why = "The WAV File driver keeps nothing without an output file.";
        nothing.remedy = "Set " + DriverSettingToSet(kSettingsName, "Output File") + " to the WAV file it is to write" +
                         (RendersNothing() ? ", and \"Render Frames\" there " + frames : CString()) + ".";
    } else if (RendersNothing()) {
        nothing.why = FormatString("The WAV File driver renders nothing while its \"Render Frames\" is 0: it would "
                                   "leave \"%s\" empty.",
                                   PathFromDisk(m_config.outputPath).c_str());
        nothing.remedy = "Set " + DriverSettingToSet(kSettingsName, "Render Frames") + " " + frames + ".";
    }
    return nothing;
}

bool WavFileDriver::Init(void*)
{
    if (m_initialised)
        return true;
    if (!m_config.outputPath.empty() && RendersNothing()) {
        // It would only empty the file: refused before the file is touched.
        const PlaysNothing nothing = WhyItPlaysNothing();
        SetError(nothing.why + "\n\n" + nothing.remedy + "\n\nSo it was not opened, and the file is as it was.");
        return false;
    }
    {
        // Checked here (at the configured rate) so a bad script stops the driver before any
        // device work; the frames are computed again at Start for the rate agreed by then.
        CString error;
        if (!ParseNoteScript(m_config.noteScript, m_config.sampleRate, &m_script, &error)) {
            SetError(error);
            return false;
        }
    }
    if (!m_config.inputPath.empty()) {
        CString error;
        if (!m_reader.Open(m_config.inputPath, &error)) {
            SetError(error);
            return false;
        }
    }
    m_initialised = true;
    return true;
}

int WavFileDriver::GetChannels(int* inputs, int* outputs)
{
    if (!m_initialised)
        return kNotPresent;
    *inputs = m_config.inputs;
    *outputs = m_config.outputs;
    return kOk;
}

int WavFileDriver::GetBufferSize(int* minSize, int* maxSize, int* preferredSize, int* granularity)
{
    if (!m_initialised)
        return kNotPresent;
    *minSize = *maxSize = *preferredSize = m_config.bufferSize;
    *granularity = 0;
    return kOk;
}

int WavFileDriver::GetSampleRate(double* sampleRate)
{
    if (!m_initialised)
        return kNotPresent;
    *sampleRate = m_config.sampleRate;
    return kOk;
}

int WavFileDriver::SetSampleRate(double sampleRate)
{
    if (!m_initialised)
        return kNotPresent;
    if (!(sampleRate >= kMinSampleRate && sampleRate <= kMaxSampleRate) || sampleRate != std::floor(sampleRate))
        return kNoClock;
    // The output file's header is written at Start: the rate is fixed from then on.
    if (m_started)
        return sampleRate == m_config.sampleRate ? kOk : kInvalidMode;
    m_config.sampleRate = int(sampleRate);
    return kOk;
}

int WavFileDriver::GetChannelInfo(ChannelInfo* info)
{
    if (!m_initialised)
        return kNotPresent;
    const int count = info->isInput ? m_config.inputs : m_config.outputs;
    if (info->channel < 0 || info->channel >= count)
        return kInvalidParameter;
    info->isActive = 0;
    for (const Channel& c : m_channels)
        if (c.isInput == (info->isInput != 0) && c.channel == info->channel)
            info->isActive = 1;
    info->channelGroup = 0;
    info->type = m_config.sampleType;
    std::snprintf(info->name, sizeof info->name, info->isInput ? "In %d" : "Out %d", info->channel + 1);
    return kOk;
}

int WavFileDriver::CreateBuffers(BufferInfo* infos, int count, int bufferSize, const HostCallbacks* callbacks)
{
    if (!m_initialised)
        return kNotPresent;
    if (m_started || !m_channels.empty())
        return kInvalidMode;
    if (count <= 0 || !infos || !callbacks || !callbacks->bufferSwitch || bufferSize != m_config.bufferSize ||
        !ValidBufferRequest(infos, count, m_config.inputs, m_config.outputs))
        return kInvalidParameter;

    const size_t halfBytes = size_t(bufferSize) * size_t(m_sampleBytes);
    m_storage.assign(size_t(count) * 2 * halfBytes, 0);
    m_outputChannels = 0;
    for (int i = 0; i < count; ++i) {
        BYTE* base = m_storage.data() + size_t(i) * 2 * halfBytes;
        infos[i].buffers[0] = base;
        infos[i].buffers[1] = base + halfBytes;
        m_channels.push_back(Channel{infos[i].isInput != 0, infos[i].channel, {base, base + halfBytes}});
    }
    // The output file takes the output channels in channel order.
    std::stable_sort(m_channels.begin(), m_channels.end(), [](const Channel& a, const Channel& b) {
        return a.isInput != b.isInput ? a.isInput : a.channel < b.channel;
    });
    for (const Channel& c : m_channels)
        if (!c.isInput)
            ++m_outputChannels;
    m_inputScratch.assign(size_t(bufferSize) * size_t(std::max(1, m_reader.Channels())), 0.0);
    m_outputScratch.assign(halfBytes * size_t(std::max(1, m_outputChannels)), 0);
    m_bufferSize = bufferSize;
    m_callbacks = callbacks;
    m_useTimeInfo = HostTakesTimeInfo(*callbacks);
    return kOk;
}

int WavFileDriver::DisposeBuffers()
{
    if (m_started)
        return kInvalidMode;
    m_channels.clear();
    m_storage = std::vector<BYTE>();
    m_inputScratch = std::vector<double>();
    m_outputScratch = std::vector<BYTE>();
    m_outputChannels = 0;
    m_callbacks = nullptr;
    m_bufferSize = 0;
    return kOk;
}

int WavFileDriver::Start()
{
    if (!m_initialised)
        return kNotPresent;
    if (m_channels.empty())
        return kInvalidMode;
    if (m_started)
        return kOk;
    if (!m_config.outputPath.empty() && m_outputChannels > 0) {
        CString error;
        const int bits = m_sampleBytes * 8;
        m_writer.SetMaxRiffBytes(m_config.maxRiffBytes);
        if (!m_writer.Create(m_config.outputPath, m_outputChannels, m_config.sampleRate, bits,
                             m_config.sampleType == kFloat32LSB, &error)) {
            SetError(error);
            return kHardwareMalfunction;
        }
        m_madeOutputFile = true;
    }
    CString scriptError;
    ParseNoteScript(m_config.noteScript, m_config.sampleRate, &m_script, &scriptError);
    m_nextMessage = 0;
    m_framesProcessed = 0;
    m_firstHandedOff = false;
    m_framesWritten = 0;
    m_framesRendered = 0;
    m_framesSinceFlush = 0;
    m_failed = false;
    m_half = 0;
    m_samplePosition = 0.0;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_stop = false;
        m_blocksAsked = 0;
        m_blocksKept = 0;
        m_autoFramesLeft = m_config.renderFrames;
    }
    m_started = true;
    m_thread = std::thread(&WavFileDriver::RenderThread, this);
    return kOk;
}

int WavFileDriver::Stop()
{
    if (!m_started)
        return kOk;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_stop = true;
        if (m_handoff) {
            std::lock_guard<std::mutex> handoffLock(m_handoff->mutex);
            m_handoff->abandoned = true;
            m_handoff->cv.notify_all();
        }
    }
    m_wake.notify_all();
    m_done.notify_all();
    m_outputReadyEvent.Set();
    // The render thread ends after its block: the switch in progress has returned then.
    m_thread.join();
    m_started = false;
    if (!m_writer.IsOpen())
        return kOk;
    // The file's last update and its close: one the file refuses fails the render as a block
    // it refuses does (the first failure's reason stands).
    const bool closed = m_writer.Close();
    if (!closed && !m_failed) {
        SetError(NotWrittenText());
        m_failed = true;
    }
    // What a reader of the file finds: the header's count, final now.
    m_framesWritten = m_writer.FramesInHeader();
    return closed ? kOk : kHardwareMalfunction;
}

int WavFileDriver::ControlPanel()
{
    return kOk;
}

int WavFileDriver::OutputReady()
{
    m_outputReady = true;
    if (!m_config.directProcess)
        m_outputReadyEvent.Set();
    return kOk;
}

int WavFileDriver::Render(int blocks)
{
    if (!m_started || blocks <= 0)
        return 0;
    std::unique_lock<std::mutex> lock(m_mutex);
    m_blocksKept = 0;
    m_blocksAsked = blocks;
    m_wake.notify_all();
    m_done.wait(lock, [this] { return m_stop || m_blocksAsked == 0; });
    return m_blocksKept;
}

bool WavFileDriver::WaitRendered(int timeoutMs)
{
    if (!m_started)
        return false;
    std::unique_lock<std::mutex> lock(m_mutex);
    auto finished = [this] { return m_stop || (m_blocksAsked == 0 && m_autoFramesLeft == 0); };
    if (timeoutMs < 0) {
        m_done.wait(lock, finished);
        return !m_stop && !m_failed;
    }
    return m_done.wait_for(lock, std::chrono::milliseconds(timeoutMs), finished) && !m_stop && !m_failed;
}

// ----- the render thread -----

void WavFileDriver::RenderThread()
{
    SetAudioThreadFpMode();
    std::unique_lock<std::mutex> lock(m_mutex);
    for (;;) {
        m_wake.wait(lock, [this] { return m_stop || m_blocksAsked > 0 || m_autoFramesLeft != 0; });
        if (m_stop)
            break;
        // Requests come first; a bounded automatic run keeps only the frames it asked for.
        const bool asked = m_blocksAsked > 0;
        const long long autoLeft = m_autoFramesLeft;
        const int keep = asked || autoLeft < 0 ? m_bufferSize : int(std::min<long long>(autoLeft, m_bufferSize));
        lock.unlock();
        if (!HandOffScript()) {
            lock.lock();
            continue;   // the driver stops
        }
        const bool kept = RenderBlock(keep);
        lock.lock();
        bool finished = false;
        if (asked) {
            if (kept)
                ++m_blocksKept;
            finished = --m_blocksAsked == 0;
        } else if (autoLeft > 0 && kept) {
            m_autoFramesLeft -= keep;
            finished = m_autoFramesLeft == 0;
        }
        if (!asked && !kept) {
            // The host is not running yet (it starts the driver before it runs) or the file
            // refuses the block: try again a little later instead of spinning.
            lock.unlock();
            SleepMs(1);
            lock.lock();
        }
        if (finished) {
            // The file is valid WAV whenever the asker learns that its blocks are done, or the
            // render has failed first: an update the file refuses (its pad byte, a size) ends
            // the render as a block it refuses does. (The lock stays held over the few bytes
            // written, so that no asker learns of the end before the failure.)
            if (m_writer.IsOpen() && !m_writer.Flush()) {
                FailNoLock(NotWrittenText());
                lock.unlock();
                AskForReset();
                lock.lock();
            }
            m_done.notify_all();
        }
    }
}

bool WavFileDriver::HandOffScript()
{
    if (!g_hasScriptReceiver.load())
        return true;
    // A message never acts before its time: it waits for the first block starting at or
    // after its frame.
    size_t last = m_nextMessage;
    while (last < m_script.size() && m_script[last].frame <= m_framesProcessed)
        ++last;
    const bool first = !m_firstHandedOff;
    if (!first && last == m_nextMessage)
        return true;
    std::vector<ScriptMessage> messages(m_script.begin() + std::ptrdiff_t(m_nextMessage),
                                        m_script.begin() + std::ptrdiff_t(last));
    m_nextMessage = last;
    m_firstHandedOff = true;

    auto handoff = std::make_shared<Handoff>();
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_stop)
            return false;
        m_handoff = handoff;
    }
    PostToGui([handoff, messages = std::move(messages), first]() {
        if (g_scriptReceiver)
            g_scriptReceiver(messages.data(), int(messages.size()), first);
        std::lock_guard<std::mutex> lock(handoff->mutex);
        handoff->done = true;
        handoff->cv.notify_all();
    });
    bool delivered;
    {
        std::unique_lock<std::mutex> lock(handoff->mutex);
        handoff->cv.wait(lock, [&] { return handoff->done || handoff->abandoned; });
        delivered = handoff->done;
    }
    std::lock_guard<std::mutex> lock(m_mutex);
    m_handoff.reset();
    return delivered && !m_stop;
}

void WavFileDriver::FillInputs(int half)
{
    const int fileChannels = m_reader.Channels();
    int got = 0;
    if (fileChannels > 0)
        got = m_reader.Read(m_inputScratch.data(), m_bufferSize);
    for (const Channel& c : m_channels) {
        if (!c.isInput)
            continue;
        BYTE* p = c.halves[half];
        // Frames the file gives this channel, then silence (0 is all zero bytes in every type).
        const int fromFile = c.channel < fileChannels ? got : 0;
        for (int f = 0; f < fromFile; ++f, p += m_sampleBytes)
            StoreSample(m_inputScratch[size_t(f) * size_t(fileChannels) + size_t(c.channel)], m_config.sampleType, p);
        if (fromFile < m_bufferSize)
            std::memset(p, 0, size_t(m_bufferSize - fromFile) * size_t(m_sampleBytes));
    }
}

bool WavFileDriver::RenderBlock(int framesToKeep)
{
    const int half = m_half;
    FillInputs(half);

    m_outputReady = false;
    const bool direct = m_config.directProcess;
    SwitchToHalf(*m_callbacks, m_useTimeInfo, &m_timeInfo, m_samplePosition, m_config.sampleRate, half, direct);
    if (!direct) {
        // The host's audio thread processes the half and says OutputReady.
        while (!m_outputReady.load()) {
            if (!m_outputReadyEvent.Wait(kOutputReadyTimeoutMs))
                break;
            std::lock_guard<std::mutex> lock(m_mutex);
            if (m_stop)
                break;
        }
    }
    const bool processed = m_outputReady.load();
    m_half = half ^ 1;
    m_samplePosition += m_bufferSize;
    if (!processed)
        return false;
    m_framesProcessed += m_bufferSize;
    m_framesRendered += framesToKeep;
    return !m_writer.IsOpen() || WriteBlock(half, framesToKeep);
}

namespace {

// One channel's samples into every frameBytes-th place of the interleaved block: a copy of a
// size the compiler knows per sample, not a call per sample.
template <size_t Bytes>
void InterleaveChannel(const BYTE* from, BYTE* to, size_t frameBytes, int frames)
{
    for (int f = 0; f < frames; ++f, from += Bytes, to += frameBytes)
        std::memcpy(to, from, Bytes);
}

}  // namespace

bool WavFileDriver::WriteBlock(int half, int framesToKeep)
{
    // At the size limit the frames that still fit are kept: the file ends as full as it can.
    const long long room = m_writer.FramesLeft();
    const int frames = int(std::min<long long>(framesToKeep, room));

    // Interleave the output halves, channel k of the file from the k-th output channel.
    const size_t frameBytes = size_t(m_outputChannels) * size_t(m_sampleBytes);
    size_t k = 0;
    for (const Channel& c : m_channels) {
        if (c.isInput)
            continue;
        const BYTE* from = c.halves[half];
        BYTE* to = m_outputScratch.data() + k * size_t(m_sampleBytes);
        switch (m_sampleBytes) {
        case 2: InterleaveChannel<2>(from, to, frameBytes, frames); break;
        case 3: InterleaveChannel<3>(from, to, frameBytes, frames); break;
        default: InterleaveChannel<4>(from, to, frameBytes, frames); break;
        }
        ++k;
    }
    const bool written = frames == 0 || m_writer.Write(m_outputScratch.data(), frames);
    m_framesWritten = m_writer.FramesWritten();
    if (!written) {
        Fail(NotWrittenText());
        return false;
    }
    m_framesSinceFlush += frames;
    if (frames < framesToKeep) {
        m_writer.Flush();
        Fail(FormatString("The file \"%s\" reached the size limit of a WAV file (4 GiB) after %lld frames",
                          PathFromDisk(m_config.outputPath).c_str(), m_framesWritten.load()));
        return false;
    }
    // Once a second of audio: a render cut off later leaves a file that says what it holds.
    if (m_framesSinceFlush >= m_config.sampleRate) {
        m_framesSinceFlush = 0;
        if (!m_writer.Flush()) {
            Fail(NotWrittenText());
            return false;
        }
    }
    return true;
}

CString WavFileDriver::NotWrittenText() const
{
    const CString reason = m_writer.FailureReason();
    return FormatString("The file \"%s\" could not be written completely%s%s", PathFromDisk(m_config.outputPath).c_str(),
                        reason.IsEmpty() ? "" : ": ", reason.c_str());
}

void WavFileDriver::Fail(const CString& text)
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        FailNoLock(text);
    }
    AskForReset();
}

void WavFileDriver::FailNoLock(const CString& text)
{
    m_error = text;
    m_failed = true;
    m_autoFramesLeft = 0;
    m_done.notify_all();
}

void WavFileDriver::AskForReset()
{
    // The render cannot go on: the host hears of it now, and asks why (GetErrorMessage), as it
    // does of a device that went away.
    if (m_callbacks->message)
        m_callbacks->message(kResetRequest, 0, nullptr, nullptr);
}

}  // namespace audio
