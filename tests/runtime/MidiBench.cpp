// The cost of one MIDI message on its way: the receiver's filter and hand-over on the MIDI
// thread, the GUI thread's delivery through MIDI In to a linked MIDI Out that sends it to two
// devices, and the drawing of a MIDI In list in the schematic.
#include <benchmark/benchmark.h>

#include "platform/graphics/Graphics.h"
#include "tests/runtime/MidiTestSupport.h"

namespace {

// The fixture's set-up without GoogleTest's runner.
struct Rig : miditest::MidiFixture {
    Rig()
    {
        midi.SetInputs({"Keys A"});
        midi.SetOutputs({"Synth A", "Synth B"});
        in = MakeMidiIn();
        out = MakeMidiOut();
        Connect(in, out);
        in->ToggleRow(1);
        out->ToggleRow(0);
        out->ToggleRow(1);
    }
    void TestBody() override {}
    void ClearSent() { midi.ClearSent(); }
    CInstMidiIn* in;
    CInstMidiOut* out;
};

// Receiving (MIDI thread) and delivering (GUI thread) a batch of 64 notes, and sending each
// to two output devices of the virtual system.
void BM_MidiInToMidiOut(benchmark::State& state)
{
    Rig rig;
    CMidiInReceiver* receiver = g_midiInReceivers[0];
    for (auto _ : state) {
        for (int k = 0; k < 64; ++k)
            receiver->ReceiveShortMessage(miditest::Pack(0x90, k, 100), 0);
        DeliverMidiInput();
        state.PauseTiming();
        rig.ClearSent();
        state.ResumeTiming();
    }
    RunPostedWork();
    state.SetItemsProcessed(state.iterations() * 64);
}
BENCHMARK(BM_MidiInToMidiOut);

// The receiver alone: filter and hand-over of a message the engine does not want.
void BM_ReceiverDropsProgramChange(benchmark::State& state)
{
    Rig rig;
    CMidiInReceiver* receiver = g_midiInReceivers[0];
    for (auto _ : state)
        receiver->ReceiveShortMessage(miditest::Pack(0xC0, 5, 0), 0);
}
BENCHMARK(BM_ReceiverDropsProgramChange);

void BM_DrawMidiInList(benchmark::State& state)
{
    Rig rig;
    gdip::Bitmap bitmap(300, 200);
    gdip::Graphics graphics(&bitmap);
    for (auto _ : state)
        rig.in->DrawSnapped(&graphics, 10, 10, 8.0f);
}
BENCHMARK(BM_DrawMidiInList)->Unit(benchmark::kMicrosecond);

}  // namespace
