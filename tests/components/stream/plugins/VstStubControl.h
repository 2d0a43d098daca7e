// The control record of the stub VST 2 plug-ins the plug-in tests load (VstStubPlugin.cpp).
//
// A test opens the stub library itself first (so that it stays loaded, and its record with
// it, after the host frees it), finds the record by the exported name "stub_control", sets
// how the next effect behaves, and reads afterwards what the host asked of it.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>

#include "components/stream/plugins/VstRecords.h"

struct SStubCall {
    int opcode;
    int index;
    long long value;
    float opt;
};

struct SStubControl {
    // ----- set by the test before the host loads the stub -----
    int magic = vst2::kEffectMagic;  // what the effect record carries
    bool answerNull = false;         // the entry answers no effect
    int inputs = 2;
    int outputs = 2;
    int flags = vst2::effFlagsCanReplacing;
    const char* effectName = nullptr;  // null: effGetEffectName answers 0
    bool receivesMidi = false;
    bool sendsMidi = false;
    int numParams = 3;
    // Events the effect sends through audioMasterProcessEvents in each process call.
    int midiPerProcess = 0;
    // A synth's output level while a note is held.
    float synthLevel = 0.25f;

    // ----- written by the stub (under lock where two threads may write) -----
    std::mutex lock;
    vst2::HostCallback host = nullptr;
    const char* entryCalled = nullptr;  // "main" or "VSTPluginMain": the entry the host called
    vst2::AEffect* effect = nullptr;
    SStubCall calls[512];
    std::atomic<int> callCount{0};
    // effProcessEvents: the number of calls, the events of all of them (status, data 1, data 2).
    std::atomic<int> eventLists{0};
    std::atomic<int> eventCount{0};
    unsigned char events[1024][3];
    // process calls and their frame counts.
    std::atomic<int> processCalls{0};
    std::atomic<long long> framesProcessed{0};
    // The time information's sample position seen at the start of the last process call.
    std::atomic<long long> lastSamplePos{-1};
    // The chunk the effect answers to effGetChunk and keeps from effSetChunk.
    unsigned char chunk[256];
    int chunkSize = 0;
    bool closed = false;
    // The editor (the stub built with one): the window it was opened in, the calls.
    unsigned long editorParent = 0;
    unsigned long editorWindow = 0;  // 0 while none is shown
    int editorError = 0;             // the X error that refused it (code * 1000 + request)
    int editorOpens = 0;
    int editorCloses = 0;
    // Its size and colour (0x00RRGGBB).
    int editorWidth = 200;
    int editorHeight = 120;
    unsigned long editorColour = 0x00C03010;
    float params[8] = {0.1f, 0.5f, 0.9f};
};

// The record of the stub library the test opened.
using StubControlProc = SStubControl* (*)();
