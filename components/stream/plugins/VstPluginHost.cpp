/*
 * Loading runs in stages: open the library, find the entry, check the effect, then open and switch
 * it on. Each failing stage goes through Fail, so a host ends up either fully loaded or without
 * effect and library. From then on control flows both ways: the owner calls the effect through
 * Dispatch, and the effect calls back into the static AudioMaster, which finds the host in the
 * effect's user field. Both directions share the time record, whose rate must match what the
 * effect was last told.
 */
#include "components/stream/plugins/VstPluginHost.h"

#include <cstring>
#include <string>

#include "engine/Synth.h"
#include "platform/FileSystem.h"
#include "platform/Types.h"

using namespace vst2;

namespace {

// The identity the host gives: the four characters a, o, f, x (first in the most significant
// byte), the vendor and product text, the versions.
constexpr VstIntPtr kHostId = ('a' << 24) | ('o' << 16) | ('f' << 8) | 'x';
constexpr const char* kVendor = "Zarvotune";
constexpr VstIntPtr kInterfaceVersion = 7;
constexpr VstIntPtr kVendorVersion = 90;
constexpr VstIntPtr kTempoAt = 960000;
constexpr VstIntPtr kParameterQuantization = 1001;
constexpr int kTextBuffer = 256;

// The library's file name after the last '/' up to its first '.'.
CString NameFromPath(const CString& path)
{
    // The directory is cut off before the dot is sought, so dots in folder names do not matter:
    // "/opt/a.b/Synth.1.so" gives "Synth".
    const std::string text = path.c_str();
    const size_t slash = text.find_last_of('/');
    std::string file = slash == std::string::npos ? text : text.substr(slash + 1);
    const size_t dot = file.find('.');
    if (dot != std::string::npos)
        file.resize(dot);
    return CString(file.c_str());
}

}  // namespace

CVstPluginHost::CVstPluginHost(CVstHostOwner* owner) : m_pOwner(owner)
{
    std::memset(&m_timeInfo, 0, sizeof m_timeInfo);
    m_timeInfo.sampleRate = 44100.0;
    m_timeInfo.tempo = 120.0;
    m_timeInfo.timeSigNumerator = 4;
    m_timeInfo.timeSigDenominator = 4;
    m_timeInfo.smpteFrameRate = 1;
}

CVstPluginHost::~CVstPluginHost()
{
    // A failed Load has already cleaned up in Fail, so there is nothing to close.
    if (!m_bLoaded)
        return;
    m_bLoaded = false;
    // Cleared first, so callbacks the effect makes while shutting down find no host and do not
    // reach the owner.
    m_pEffect->user = nullptr;
    m_pEffect->dispatcher(m_pEffect, effMainsChanged, 0, 0, nullptr, 0.0f);
    // The effect releases itself on effClose: it is not touched after.
    m_pEffect->dispatcher(m_pEffect, effClose, 0, 0, nullptr, 0.0f);
    m_pEffect = nullptr;
    // Freed last, because the dispatcher called above is code inside this library.
    m_library.Free();
}

int CVstPluginHost::Fail(int code, ELoadFailure failure, const CString& why)
{
    m_pEffect = nullptr;
    m_library.Free();
    m_loadFailure = failure;
    m_loadError = why;
    return code;
}

int CVstPluginHost::Load(const CString& path)
{
    // This early answer bypasses Fail, which would free the library in use and overwrite the
    // stored cause.
    if (m_bLoaded || m_library.IsLoaded())
        return kNoLibrary;
    m_loadFailure = kFailNone;
    m_loadError.Empty();
    if (!m_library.Load(path)) {
        // The file is looked for only after the loader has refused it, to tell a wrong path from a
        // file that cannot be loaded.
        if (!FileExists(path))
            return Fail(kNoLibrary, kFailNoFile, "There is no such file.");
        // The loader's reason names the file and what is wrong with it (not a library, built
        // for another system, a library it needs that is missing).
        return Fail(kNoLibrary, kFailNotLoadable, "The library could not be loaded: " + m_library.GetError() + ".");
    }
    // "VSTPluginMain" is a Linux plug-in's entry, and many export no other; older ones have
    // only "main".
    const char* entryName = "VSTPluginMain";
    auto entry = reinterpret_cast<MainProc>(m_library.GetProc(entryName));
    if (!entry) {
        entryName = "main";
        entry = reinterpret_cast<MainProc>(m_library.GetProc(entryName));
    }
    if (!entry)
        return Fail(kNoEntry, kFailNoEntry,
                    "It exports neither \"VSTPluginMain\" nor \"main\", the entries of a VST 2 plug-in.");
    AEffect* effect = entry(&CVstPluginHost::AudioMaster);
    if (!effect)
        return Fail(kNoEffect, kFailNoEffect, FormatString("Its entry \"%s\" answered no plug-in.", entryName));
    // Checked before any other field is used: without the magic, the dispatcher pointer cannot be
    // relied on.
    if (effect->magic != kEffectMagic)
        return Fail(kNoEffect, kFailWrongMagic,
                    FormatString("Its entry \"%s\" answered an effect whose magic is 0x%08X, not \"VstP\": it is "
                                 "not a VST 2 plug-in.",
                                 entryName, unsigned(effect->magic)));
    m_pEffect = effect;
    // Must precede effOpen, so that callbacks made while opening reach this host.
    effect->user = this;

    // The leading :: picks the engine's function over the member of the same name. The rate is
    // stored before effOpen because the effect may ask for it from inside that call.
    const double rate = ::GetSampleRate();
    m_timeInfo.sampleRate = rate;
    effect->dispatcher(effect, effOpen, 0, 0, nullptr, 0.0f);
    effect->dispatcher(effect, effSetSampleRate, 0, 0, nullptr, float(rate));
    effect->dispatcher(effect, effSetBlockSize, 0, kFirstBlockSize, nullptr, 0.0f);
    effect->dispatcher(effect, effMainsChanged, 0, 1, nullptr, 0.0f);
    // The last size announced is the one audioMasterGetBlockSize answers, so the two must stay
    // equal.
    effect->dispatcher(effect, effSetBlockSize, 0, kMaxBlockFrames, nullptr, 0.0f);
    effect->dispatcher(effect, effMainsChanged, 0, 1, nullptr, 0.0f);

    char name[kTextBuffer + 1] = {};
    // An answer of 0 means no name was given, and the file name stands in.
    if (effect->dispatcher(effect, effGetEffectName, 0, 0, name, 0.0f) == 0)
        m_name = NameFromPath(path);
    else
        m_name = name;

    m_bIsSynth = (effect->flags & effFlagsIsSynth) != 0;
    // The counts are taken once here; a later change in the effect's record does not reach
    // GetInputCount or GetOutputCount.
    m_nInputs = effect->numInputs;
    m_nOutputs = effect->numOutputs;
    m_bLoaded = true;
    return kLoaded;
}

bool CVstPluginHost::ChangeSampleRateNoLock(double rate)
{
    // Written as a negation so that NaN is refused along with zero and negative rates. An equal
    // rate returns early, which spares the effect a needless restart.
    if (!(rate > 0.0) || rate == m_timeInfo.sampleRate)
        return false;
    m_timeInfo.sampleRate = rate;
    if (!m_bLoaded)
        return true;
    m_pEffect->dispatcher(m_pEffect, effMainsChanged, 0, 0, nullptr, 0.0f);
    m_pEffect->dispatcher(m_pEffect, effSetSampleRate, 0, 0, nullptr, float(rate));
    m_pEffect->dispatcher(m_pEffect, effMainsChanged, 0, 1, nullptr, 0.0f);
    return true;
}

VstIntPtr CVstPluginHost::Dispatch(int opcode, int index, VstIntPtr value, void* ptr, float opt)
{
    // Without an effect the answer is 0, which makes CanDo false on a host that is not loaded.
    if (!m_pEffect)
        return 0;
    return m_pEffect->dispatcher(m_pEffect, opcode, index, value, ptr, opt);
}

bool CVstPluginHost::CanDo(const char* text)
{
    char buffer[kTextBuffer + 1] = {};
    // At most 256 characters go into 257 zeroed bytes, so a longer text is cut but still
    // terminated. The copy also gives the dispatcher the writable pointer it takes.
    std::strncpy(buffer, text, kTextBuffer);
    return Dispatch(effCanDo, 0, 0, buffer, 0.0f) >= 1;
}

int CVstPluginHost::UpdateDisplay()
{
    if (m_pOwner)
        m_pOwner->OnPluginDisplayChanged();
    return 1;
}

VstIntPtr CVstPluginHost::AudioMaster(AEffect* effect, VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr,
                                      float opt)
{
    (void)index;
    (void)value;
    (void)opt;
    // Null for calls made inside the entry, before user is set, or during shutdown; each case
    // below that uses the host must allow for that.
    CVstPluginHost* host = effect ? static_cast<CVstPluginHost*>(effect->user) : nullptr;
    switch (opcode) {
    case audioMasterVersion:
        return kInterfaceVersion;
    case audioMasterCurrentId:
        return kHostId;
    case audioMasterGetTime:
        // The plug-in gets the address of the live record, not a copy, so it sees later changes of
        // position and rate.
        return host ? reinterpret_cast<VstIntPtr>(&host->m_timeInfo) : 0;
    case audioMasterProcessEvents: {
        auto* events = static_cast<VstEvents*>(ptr);
        if (host && host->m_pOwner && events) {
            VstEvent* const* entries = EventEntries(events);
            for (int k = 0; k < events->numEvents; ++k) {
                const VstEvent* event = entries[k];
                // Empty entries and events of other types are skipped; the rest of the list is
                // still delivered.
                if (!event || event->type != kVstMidiType)
                    continue;
                const auto* midi = reinterpret_cast<const VstMidiEvent*>(event);
                // Status 0x93 splits into command 0x90 and channel 3. The data bytes are masked to
                // 7 bits, which keeps them within 0 to 127 for the owner.
                const int status = BYTE(midi->midiData[0]);
                host->m_pOwner->OnPluginMidi(status & 0xF0, status & 0x0F, midi->midiData[1] & 0x7F,
                                             midi->midiData[2] & 0x7F);
            }
        }
        return 1;
    }
    case audioMasterTempoAt:
        return kTempoAt;
    case audioMasterGetParameterQuantization:
        return kParameterQuantization;
    case audioMasterNeedIdle:
        // Atomic because the callback may come on any thread while NeedsIdle is read on another.
        if (host)
            host->m_bNeedIdle.store(true);
        return 1;
    case audioMasterGetSampleRate:
        // The answer is a whole number, so a fractional rate is truncated. A call without a host
        // gets the engine's rate instead.
        return host ? VstIntPtr(host->m_timeInfo.sampleRate) : VstIntPtr(::GetSampleRate());
    case audioMasterGetBlockSize:
        // The size last announced with effSetBlockSize: no block is ever longer.
        return kMaxBlockFrames;
    case audioMasterWillReplaceOrAccumulate:
        return 0;
    case audioMasterGetVendorString:
    case audioMasterGetProductString:
        if (ptr)
            std::strcpy(static_cast<char*>(ptr), kVendor);
        return 0;
    case audioMasterGetVendorVersion:
        return kVendorVersion;
    case audioMasterCanDo: {
        const char* text = static_cast<const char*>(ptr);
        // Only these two texts get a yes; any other, or a null pointer, gets -1.
        if (text && (std::strcmp(text, "sendVstEvents") == 0 || std::strcmp(text, "sendVstMidiEvent") == 0))
            return 1;
        return -1;
    }
    case audioMasterGetLanguage:
        return 1;
    case audioMasterUpdateDisplay:
        return host ? host->UpdateDisplay() : 0;
    default:
        // audioMasterAutomate (not passed on), Idle, PinConnected, WantMidi, VendorSpecific and
        // every opcode the host does not know.
        return 0;
    }
}
