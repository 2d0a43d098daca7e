// A virtual MIDI system, an engine and helpers that place MIDI components in its root module,
// shared by the MIDI tests.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <thread>
#include <vector>

#include "model/links/ConnIn.h"
#include "model/links/ConnOut.h"
#include "model/module/InstModule.h"
#include "model/links/Link.h"
#include "model/Schematic.h"
#include "model/factory/TypeIds.h"
#include "platform/Threads.h"
#include "platform/midi/VirtualMidi.h"
#include "runtime/MidiDevices.h"
#include "runtime/MidiInOut.h"
#include "engine/Synth.h"
#include "symbols/ConnType.h"
#include "symbols/Symbol.h"
#include "symbols/SymbolLibrary.h"

namespace miditest {

inline DWORD Pack(int status, int data1, int data2)
{
    return DWORD(status) | (DWORD(data1) << 8) | (DWORD(data2) << 16);
}

// One MIDI event as a component received it.
struct SEvent {
    int status;
    int channel;
    int data1;
    int data2;
    int callId = 0;
    std::thread::id thread = {};
    bool operator==(const SEvent& o) const
    {
        return status == o.status && channel == o.channel && data1 == o.data1 && data2 == o.data2;
    }
};

inline std::ostream& operator<<(std::ostream& os, const SEvent& e)
{
    return os << "{" << std::hex << e.status << std::dec << " ch " << e.channel << " " << e.data1 << " " << e.data2
              << "}";
}

// A component with one Midi input that records what arrives.
class CMidiRecorder : public CInstCustom {
public:
    using CInstCustom::CInstCustom;
    std::vector<SEvent> m_events;
    void L2R_MidiEvent(int callId, int status, int channel, int data1, int data2, short) override
    {
        m_events.push_back(SEvent{status, channel, data1, data2, callId, std::this_thread::get_id()});
    }
};

class MidiFixture : public ::testing::Test {
protected:
    MidiFixture()
        : recorderSymbol(MakeRecorderSymbol()), engine(new CSynth)
    {
        midiport::SetMidiBackend(&midi);
    }

    ~MidiFixture() override
    {
        // The design goes first (its components give up their engine entries), then the
        // devices, then the virtual system.
        delete engine;
        ReopenMidiDevices(nullptr);
        midiport::SetMidiBackend(nullptr);
        RunPostedWork();
    }

    static std::unique_ptr<CSymbol> MakeRecorderSymbol()
    {
        auto symbol = std::make_unique<CSymbol>(&SymbolLibrary());
        symbol->SetId(901);
        symbol->SetBounds(-1, 0, 6, 4);
        symbol->AddInput(CT_MIDI, 0, 1, "");
        return symbol;
    }

    CInstModule* Root() { return engine->m_pRootModule; }

    template <class C>
    C* Make(int typeId, int x = 10, int y = 10)
    {
        CInstCustom* c = Root()->CreateInst(engine, Root(), typeId, x, y);
        EXPECT_NE(c, nullptr);
        Root()->GetSchematic()->AddComponent(c);
        return static_cast<C*>(c);
    }
    CInstMidiIn* MakeMidiIn() { return Make<CInstMidiIn>(TypeId::MidiIn); }
    CInstMidiOut* MakeMidiOut() { return Make<CInstMidiOut>(TypeId::MidiOut); }

    CMidiRecorder* MakeRecorder()
    {
        CMidiRecorder* r = new CMidiRecorder(engine, Root(), recorderSymbol.get(), 40, 10);
        Root()->GetSchematic()->AddComponent(r);
        return r;
    }

    void Connect(CInstCustom* from, CInstCustom* to)
    {
        CLink* link = new CLink(Root());
        link->SetStartConnector(from->GetOutput(0));
        link->SetEndConnector(to->GetInput(0));
        Root()->GetSchematic()->AddLink(link);
    }

    // Feeds messages to a virtual input and lets the GUI thread's loop deliver them.
    void FeedAndDeliver(int device, const std::vector<DWORD>& messages)
    {
        for (DWORD m : messages)
            midi.Feed(device, m);
        midi.Flush();
        RunPostedWork();
    }

    midiport::VirtualMidi midi;
    std::unique_ptr<CSymbol> recorderSymbol;
    CSynth* engine;
};

}  // namespace miditest
