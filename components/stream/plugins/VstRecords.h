// The records and numbers of the VST 2 plug-in interface, as the published interface
// describes them, in their layout on 64-bit Linux (LP64: pointers and pointer-sized integers
// take 8 bytes and align to 8; every other field keeps its natural size).
//
// A plug-in library exports its entry, "VSTPluginMain" (or, in older libraries, "main"), which
// takes the host's callback and answers the effect record. The host talks to the effect
// through the record's dispatcher and entry points; the effect talks to the host through the
// callback. Both pass (opcode, index, value, pointer, float) and answer a pointer-sized
// integer.
#pragma once

#include <cstddef>
#include <cstdint>

namespace vst2 {

using VstIntPtr = std::intptr_t;
using VstInt32 = std::int32_t;

struct AEffect;

using HostCallback = VstIntPtr (*)(AEffect* effect, VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr,
                                   float opt);
using DispatcherProc = VstIntPtr (*)(AEffect* effect, VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr,
                                     float opt);
using ProcessProc = void (*)(AEffect* effect, float** inputs, float** outputs, VstInt32 sampleFrames);
using ProcessDoubleProc = void (*)(AEffect* effect, double** inputs, double** outputs, VstInt32 sampleFrames);
using SetParameterProc = void (*)(AEffect* effect, VstInt32 index, float parameter);
using GetParameterProc = float (*)(AEffect* effect, VstInt32 index);
// The library's entry, "VSTPluginMain" or "main".
using MainProc = AEffect* (*)(HostCallback host);

// The four characters "VstP", the first in the most significant byte.
constexpr VstInt32 kEffectMagic = ('V' << 24) | ('s' << 16) | ('t' << 8) | 'P';

struct AEffect {
    VstInt32 magic;
    DispatcherProc dispatcher;
    ProcessProc process;  // accumulating process (older plug-ins)
    SetParameterProc setParameter;
    GetParameterProc getParameter;
    VstInt32 numPrograms;
    VstInt32 numParams;
    VstInt32 numInputs;
    VstInt32 numOutputs;
    VstInt32 flags;
    VstIntPtr resvd1;
    VstIntPtr resvd2;
    VstInt32 initialDelay;
    VstInt32 realQualities;
    VstInt32 offQualities;
    float ioRatio;
    void* object;  // the plug-in's own
    void* user;    // the host's own
    VstInt32 uniqueID;
    VstInt32 version;
    ProcessProc processReplacing;
    ProcessDoubleProc processDoubleReplacing;
    char future[56];
};

static_assert(offsetof(AEffect, dispatcher) == 8, "64-bit layout");
static_assert(offsetof(AEffect, numPrograms) == 40, "64-bit layout");
static_assert(offsetof(AEffect, flags) == 56, "64-bit layout");
static_assert(offsetof(AEffect, object) == 96, "64-bit layout");
static_assert(offsetof(AEffect, user) == 104, "64-bit layout");
static_assert(offsetof(AEffect, processReplacing) == 120, "64-bit layout");
static_assert(sizeof(AEffect) == 192, "64-bit layout");

// Effect flags.
constexpr VstInt32 effFlagsHasEditor = 1 << 0;
constexpr VstInt32 effFlagsCanReplacing = 1 << 4;
constexpr VstInt32 effFlagsProgramChunks = 1 << 5;
constexpr VstInt32 effFlagsIsSynth = 1 << 8;

// Dispatcher opcodes (host to effect).
enum : VstInt32 {
    effOpen = 0,
    effClose = 1,
    effSetProgram = 2,
    effGetProgram = 3,
    effGetParamLabel = 6,
    effGetParamDisplay = 7,
    effGetParamName = 8,
    effSetSampleRate = 10,
    effSetBlockSize = 11,
    effMainsChanged = 12,
    effEditGetRect = 13,
    effEditOpen = 14,
    effEditClose = 15,
    effEditIdle = 19,
    effEditTop = 20,
    effGetChunk = 23,
    effSetChunk = 24,
    effProcessEvents = 25,
    effGetEffectName = 45,
    effCanDo = 51,
};

// Callback opcodes (effect to host).
enum : VstInt32 {
    audioMasterAutomate = 0,
    audioMasterVersion = 1,
    audioMasterCurrentId = 2,
    audioMasterIdle = 3,
    audioMasterPinConnected = 4,
    audioMasterWantMidi = 6,
    audioMasterGetTime = 7,
    audioMasterProcessEvents = 8,
    audioMasterTempoAt = 10,
    audioMasterGetParameterQuantization = 12,
    audioMasterNeedIdle = 14,
    audioMasterGetSampleRate = 16,
    audioMasterGetBlockSize = 17,
    audioMasterWillReplaceOrAccumulate = 22,
    audioMasterGetVendorString = 32,
    audioMasterGetProductString = 33,
    audioMasterGetVendorVersion = 34,
    audioMasterVendorSpecific = 35,
    audioMasterCanDo = 37,
    audioMasterGetLanguage = 38,
    audioMasterUpdateDisplay = 42,
};

// Events.
constexpr VstInt32 kVstMidiType = 1;

struct VstEvent {
    VstInt32 type;
    VstInt32 byteSize;
    VstInt32 deltaFrames;
    VstInt32 flags;
    char data[16];
};

struct VstMidiEvent {
    VstInt32 type;
    VstInt32 byteSize;
    VstInt32 deltaFrames;
    VstInt32 flags;
    VstInt32 noteLength;
    VstInt32 noteOffset;
    char midiData[4];
    char detune;
    char noteOffVelocity;
    char reserved1;
    char reserved2;
};
static_assert(sizeof(VstMidiEvent) == 32, "published layout");

// The list handed with effProcessEvents and audioMasterProcessEvents: the count, a reserved
// word, then as many event pointers as the count says (the record is declared with two).
struct VstEvents {
    VstInt32 numEvents;
    VstIntPtr reserved;
    VstEvent* events[2];
};
static_assert(offsetof(VstEvents, events) == 16, "64-bit layout");

// The list's event pointers, all numEvents of them: read through a plain pointer, since the
// list runs past the two entries its record declares.
inline VstEvent* const* EventEntries(const VstEvents* list)
{
    return list->events;
}

// The time information answered to audioMasterGetTime.
struct VstTimeInfo {
    double samplePos;
    double sampleRate;
    double nanoSeconds;
    double ppqPos;
    double tempo;
    double barStartPos;
    double cycleStartPos;
    double cycleEndPos;
    VstInt32 timeSigNumerator;
    VstInt32 timeSigDenominator;
    VstInt32 smpteOffset;
    VstInt32 smpteFrameRate;
    VstInt32 samplesToNextClock;
    VstInt32 flags;
};
static_assert(sizeof(VstTimeInfo) == 88, "published layout");

// The editor rectangle answered to effEditGetRect.
struct ERect {
    std::int16_t top;
    std::int16_t left;
    std::int16_t bottom;
    std::int16_t right;
};

}  // namespace vst2
