// A stub VST 2 plug-in for the plug-in tests: an effect whose behaviour the test sets through
// the exported control record (VstStubControl.h) and which logs what the host asks of it.
// Built five times: exporting the entry "main" (zv_vst_stub), with STUB_ENTRIES naming the
// entries it exports (1 "main", 2 "VSTPluginMain", 3 both, 0 neither: zv_vst_stub_vstmain,
// zv_vst_stub_both, zv_vst_stub_nomain), and with STUB_EDITOR with an editor: an X11 window of
// one colour made inside the window the host hands with effEditOpen.
#include <cstdio>
#include <cstring>

#include "tests/components/stream/plugins/VstStubControl.h"

#ifdef STUB_EDITOR
#include <X11/Xlib.h>
#endif

#ifndef STUB_ENTRIES
// A bit mask: bit 1 exports "main", bit 2 exports "VSTPluginMain". With 0 the whole effect below
// is compiled out and only stub_control remains, which gives the host a library without an entry.
#define STUB_ENTRIES 1
#endif

using namespace vst2;

namespace {

// One record per loaded copy of the library. Its counters, chunk and parameters carry over from
// one effect to the next, since MakeEffect resets only some of its fields.
SStubControl g_control;

#if STUB_ENTRIES != 0
// The single effect of the library: each successful entry call wipes and refills it, so an earlier
// pointer then shows the new effect.
AEffect g_effect;
// The number of the last note started, or -1 for none. It is set by effProcessEvents and read by
// Render.
int g_heldNote = -1;

// Keeps the first 512 calls; later ones are dropped and the count stays at 512. The count is
// raised only after the entry is written, so a reader who goes by callCount finds complete
// entries.
void Log(int opcode, int index, VstIntPtr value, float opt)
{
    std::lock_guard<std::mutex> guard(g_control.lock);
    const int n = g_control.callCount.load();
    if (n < int(sizeof g_control.calls / sizeof g_control.calls[0])) {
        g_control.calls[n] = SStubCall{opcode, index, (long long)value, opt};
        g_control.callCount.store(n + 1);
    }
}

#ifdef STUB_EDITOR
Display* g_display = nullptr;
Window g_editor = 0;
vst2::ERect g_rect;

int g_lastXError = 0;
// Notes a refused request instead of letting Xlib's default handler end the process. For example,
// BadWindow (3) on a CreateWindow request (1) is kept as 3001.
int RecordXError(Display*, XErrorEvent* e)
{
    g_lastXError = e->error_code * 1000 + e->request_code;
    return 0;
}

void OpenEditor(unsigned long parent)
{
    g_control.editorParent = parent;
    ++g_control.editorOpens;
    g_display = XOpenDisplay(nullptr);
    if (!g_display)
        return;
    // Xlib's error handler is shared by the whole process, so the host's own is put back once the
    // window has been made.
    auto previous = XSetErrorHandler(&RecordXError);
    g_editor = XCreateSimpleWindow(g_display, parent, 0, 0, unsigned(g_control.editorWidth),
                                   unsigned(g_control.editorHeight), 0, 0, g_control.editorColour);
    XMapWindow(g_display, g_editor);
    // X requests are buffered and their errors arrive later. The sync brings any error in while
    // RecordXError is still installed, and before g_lastXError is read below.
    XSync(g_display, False);
    XSetErrorHandler(previous);
    g_control.editorWindow = g_lastXError ? 0 : g_editor;
    g_control.editorError = g_lastXError;
}

void CloseEditor()
{
    ++g_control.editorCloses;
    // Without a connection there is nothing to destroy; the close has been counted all the same.
    if (!g_display)
        return;
    XDestroyWindow(g_display, g_editor);
    g_control.editorWindow = 0;
    XCloseDisplay(g_display);
    g_display = nullptr;
    g_editor = 0;
}
#endif

void Text(void* ptr, const char* text)
{
    std::strcpy(static_cast<char*>(ptr), text);
}

VstIntPtr Dispatcher(AEffect* effect, VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr, float opt)
{
    (void)effect;
    // Logged ahead of the switch, so opcodes the stub doesn't handle are recorded too. Log has
    // released the mutex by the time it returns, which lets effProcessEvents take the same
    // non-recursive lock.
    Log(opcode, index, value, opt);
    switch (opcode) {
    case effClose:
        g_control.closed = true;
        return 0;
    case effGetEffectName:
        if (!g_control.effectName)
            return 0;
        Text(ptr, g_control.effectName);
        return 1;
    case effCanDo: {
        const char* text = static_cast<const char*>(ptr);
        // The answers are 1 for yes and -1 for a definite no; any other question gets 0, meaning
        // not known.
        if (std::strcmp(text, "receiveVstMidiEvent") == 0 || std::strcmp(text, "receiveVstEvents") == 0)
            return g_control.receivesMidi ? 1 : -1;
        if (std::strcmp(text, "sendVstMidiEvent") == 0 || std::strcmp(text, "sendVstEvents") == 0)
            return g_control.sendsMidi ? 1 : -1;
        return 0;
    }
    case effProcessEvents: {
        const auto* list = static_cast<const VstEvents*>(ptr);
        std::lock_guard<std::mutex> guard(g_control.lock);
        g_control.eventLists.fetch_add(1);
        VstEvent* const* entries = EventEntries(list);
        for (int k = 0; k < list->numEvents; ++k) {
            const auto* midi = reinterpret_cast<const VstMidiEvent*>(entries[k]);
            const int n = g_control.eventCount.load();
            // Events past the 1024th are not stored, but they still change the held note below.
            if (n < 1024) {
                std::memcpy(g_control.events[n], midi->midiData, 3);
                g_control.eventCount.store(n + 1);
            }
            // Read as unsigned, because a status byte is 0x80 or more and would be negative as a
            // signed char. Masking with 0xF0 drops the channel: 0x94 becomes 0x90. A note-on with
            // velocity 0 counts as a note-off.
            const int status = (unsigned char)midi->midiData[0];
            if ((status & 0xF0) == 0x90 && midi->midiData[2] != 0)
                g_heldNote = midi->midiData[1];
            else if ((status & 0xF0) == 0x80 || (status & 0xF0) == 0x90)
                g_heldNote = -1;
        }
        return 1;
    }
    case effGetChunk:
        *static_cast<void**>(ptr) = g_control.chunk;
        // The host is given the address of the record's own array, not a copy; the size is the
        // return value.
        return g_control.chunkSize;
    case effSetChunk:
        // A size outside 0 to 256 leaves the previous chunk and its size untouched.
        if (value >= 0 && value <= VstIntPtr(sizeof g_control.chunk)) {
            std::memcpy(g_control.chunk, ptr, size_t(value));
            g_control.chunkSize = int(value);
        }
        return 0;
    case effGetParamName:
        std::snprintf(static_cast<char*>(ptr), 256, "Param%d", index);
        return 0;
    case effGetParamDisplay:
        // The mask keeps the index within the eight stored values: 9 reads entry 1.
        std::snprintf(static_cast<char*>(ptr), 256, "%.2f", double(g_control.params[index & 7]));
        return 0;
    case effGetParamLabel:
        Text(ptr, "dB");
        return 0;
#ifdef STUB_EDITOR
    case effEditOpen:
        // The pointer argument carries the parent's window number itself, not an address.
        OpenEditor(reinterpret_cast<unsigned long>(ptr));
        return 1;
    case effEditGetRect:
        // The order is top, left, bottom, right, so the default size gives {0, 0, 120, 200}. The
        // host receives a pointer, hence the rectangle lives outside this call.
        g_rect = vst2::ERect{0, 0, short(g_control.editorHeight), short(g_control.editorWidth)};
        *static_cast<vst2::ERect**>(ptr) = &g_rect;
        return 1;
    case effEditIdle:
        if (g_display)
            XSync(g_display, False);
        return 0;
    case effEditClose:
        CloseEditor();
        return 0;
#endif
    default:
        return 0;
    }
}

// Both process calls end here; they differ only in whether the output is overwritten or added to.
// The host is called back for the time first and, if asked for, with MIDI events last.
void Render(float** inputs, float** outputs, int frames, bool accumulate)
{
    auto* time = reinterpret_cast<VstTimeInfo*>(g_control.host(&g_effect, audioMasterGetTime, 0, 0, nullptr, 0.0f));
    g_control.lastSamplePos.store(time ? (long long)time->samplePos : -1);
    g_control.processCalls.fetch_add(1);
    g_control.framesProcessed.fetch_add(frames);
    for (int c = 0; c < g_effect.numOutputs; ++c) {
        for (int i = 0; i < frames; ++i) {
            float v = 0.0f;
            // An effect with inputs copies them, reusing them in turn when there are more outputs:
            // one input feeds both of two outputs. Without inputs it is a synth giving a constant
            // level while a note is held.
            if (g_effect.numInputs > 0)
                v = inputs[c % g_effect.numInputs][i];
            else if (g_heldNote >= 0)
                v = g_control.synthLevel;
            outputs[c][i] = accumulate ? outputs[c][i] + v : v;
        }
    }
    const int n = g_control.midiPerProcess;
    if (n > 0) {
        VstMidiEvent midi[8] = {};
        // A list with room for eight notes and the extra event. It and the events live on this
        // stack frame, so they are valid only during the host call.
        struct {
            VstInt32 numEvents;
            VstIntPtr reserved;
            VstEvent* events[9];
        } list{};
        list.numEvents = n < 8 ? n : 8;
        // With midiPerProcess at 3 this sends notes 60, 61 and 62, and the extra event makes the
        // list four long.
        for (int k = 0; k < list.numEvents; ++k) {
            midi[k].type = kVstMidiType;
            midi[k].byteSize = sizeof(VstMidiEvent);
            midi[k].midiData[0] = char(0x94);  // note-on, channel 5 (4 counted from 0)
            midi[k].midiData[1] = char(60 + k);
            midi[k].midiData[2] = char(100);
            list.events[k] = reinterpret_cast<VstEvent*>(&midi[k]);
        }
        // One event of another type, which the host skips.
        VstMidiEvent other = {};
        other.type = 6;
        other.midiData[0] = char(0xB0);
        list.events[list.numEvents++] = reinterpret_cast<VstEvent*>(&other);
        g_control.host(&g_effect, audioMasterProcessEvents, 0, 0, &list, 0.0f);
    }
}

void ProcessReplacing(AEffect*, float** inputs, float** outputs, VstInt32 frames)
{
    Render(inputs, outputs, frames, false);
}

void ProcessAccumulating(AEffect*, float** inputs, float** outputs, VstInt32 frames)
{
    Render(inputs, outputs, frames, true);
}

void SetParameter(AEffect*, VstInt32 index, float value)
{
    g_control.params[index & 7] = value;
}

float GetParameter(AEffect*, VstInt32 index)
{
    return g_control.params[index & 7];
}

// The effect every entry answers; the entry's name is noted.
AEffect* MakeEffect(HostCallback host, const char* entry)
{
    g_control.host = host;
    g_control.entryCalled = entry;
    // A call from inside the entry finds no host yet.
    host(nullptr, audioMasterVersion, 0, 0, nullptr, 0.0f);
    // The host and entry name are already noted here, so a test can see which entry was called
    // even when no effect is answered.
    if (g_control.answerNull)
        return nullptr;
    std::memset(&g_effect, 0, sizeof g_effect);
    g_effect.magic = g_control.magic;
    g_effect.dispatcher = &Dispatcher;
    g_effect.process = &ProcessAccumulating;
    g_effect.processReplacing = &ProcessReplacing;
    g_effect.setParameter = &SetParameter;
    g_effect.getParameter = &GetParameter;
    g_effect.numParams = g_control.numParams;
    g_effect.numInputs = g_control.inputs;
    g_effect.numOutputs = g_control.outputs;
    g_effect.flags = g_control.flags;
    // A note left held by an earlier effect must not sound in this one.
    g_heldNote = -1;
    g_control.effect = &g_effect;
    g_control.closed = false;
    return &g_effect;
}
#endif

}  // namespace

extern "C" __attribute__((visibility("default"))) SStubControl* stub_control()
{
    return &g_control;
}

#if STUB_ENTRIES & 1
// C++ reserves the name main for the program's own function, so the function has another name in
// the source and gets its exported symbol from the assembler label.
extern "C" __attribute__((visibility("default"))) AEffect* StubMain(HostCallback host) __asm__("main");

AEffect* StubMain(HostCallback host)
{
    return MakeEffect(host, "main");
}
#endif

#if STUB_ENTRIES & 2
extern "C" __attribute__((visibility("default"))) AEffect* VSTPluginMain(HostCallback host)
{
    return MakeEffect(host, "VSTPluginMain");
}
#endif
