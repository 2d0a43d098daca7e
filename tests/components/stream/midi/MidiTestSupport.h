// The MIDI components made by the factory in a top module, fed by value sources and a MIDI
// source, watched by a log that records every message and trigger reaching it in order.
#pragma once

#include <mutex>
#include <string>
#include <vector>

#include "model/factory/TypeIds.h"
#include "tests/model/ModelTestSupport.h"
#include "tests/model/ProtocolTestSupport.h"

namespace miditest {

// Every message and trigger that reaches it, as text, in order ("midi 144 1 60 100 #id",
// "trigger 2 #id"); guarded, since "Note Event" sends from its workers.
class CMidiLog : public CInstCustom {
public:
    using CInstCustom::CInstCustom;
    void L2R_MidiEvent(int callId, int status, int channel, int data1, int data2, short i) override
    {
        std::lock_guard<std::mutex> guard(mutex);
        log.push_back("midi " + std::to_string(status) + " " + std::to_string(channel) + " " +
                      std::to_string(data1) + " " + std::to_string(data2));
        ids.push_back(callId);
    }
    void L2R_TriggerId(int callId, short i) override
    {
        std::lock_guard<std::mutex> guard(mutex);
        log.push_back("trigger " + std::to_string(i));
        ids.push_back(callId);
    }
    bool TriggerOnLink(short) override { return false; }
    std::vector<std::string> Log()
    {
        std::lock_guard<std::mutex> guard(mutex);
        return log;
    }
    void Clear()
    {
        std::lock_guard<std::mutex> guard(mutex);
        log.clear();
        ids.clear();
    }
    std::mutex mutex;
    std::vector<std::string> log;
    std::vector<int> ids;
};

class MidiFixture : public modeltest::ModuleFixture {
public:  // the case tables' functions reach the helpers through the fixture
    MidiFixture()
        : logSymbol(modeltest::MakeSymbol(970, {{CT_MIDI, 0, 1}, {CT_TRIGGER, 0, 2}, {CT_TRIGGER, 0, 3},
                                                {CT_TRIGGER, 0, 4}, {CT_TRIGGER, 0, 5}, {CT_TRIGGER, 0, 6}},
                                          {})),
          sourceSymbol(modeltest::MakeSymbol(971, {}, {{CT_MIDI, 4, 1}, {CT_INT, 4, 2}, {CT_STRING, 4, 3},
                                                       {CT_TRIGGER, 4, 4}, {CT_FLOAT, 4, 5}}))
    {
        engine.m_pCurrentModule = module;
    }

    // A link from output k of a to input m of b, both ends told as the editor tells them (the
    // input's owner gets its trigger on link, and both their links-changed notices).
    CLink* Connect(CInstCustom* a, int k, CInstCustom* b, int m)
    {
        CLink* link = ModuleFixture::Connect(a, k, b, m);
        a->GetOutput(k)->NotifyLinksChanged();
        b->GetInput(m)->NotifyLinksChanged();
        return link;
    }

    template <class T = CInstCustom>
    T* Make(int typeId)
    {
        CInstCustom* c = module->CreateInst(&engine, module, typeId, 2, 3);
        EXPECT_NE(c, nullptr) << "type " << typeId;
        if (c)
            Schematic().AddComponent(c);
        T* typed = dynamic_cast<T*>(c);
        EXPECT_NE(typed, nullptr) << "type " << typeId;
        return typed;
    }
    // A source whose pins 0 Midi, 1 Int, 2 String, 3 Trigger, 4 Float feed input m of c from
    // the pin given.
    enum { kMidiPin = 0, kIntPin = 1, kStringPin = 2, kTriggerPin = 3, kFloatPin = 4 };
    modeltest::CValueSource* Feed(CInstCustom* c, int m, int pin)
    {
        auto* s = new modeltest::CValueSource(&engine, module, sourceSymbol.get(), 0, 0);
        Schematic().AddComponent(s);
        Connect(s, pin, c, m);
        return s;
    }
    // A log linked from output k of c into its input m (0 the Midi input, 1 to 5 triggers).
    CMidiLog* Watch(CInstCustom* c, int k, int m = 0, CMidiLog* log = nullptr)
    {
        if (!log) {
            log = new CMidiLog(&engine, module, logSymbol.get(), 0, 0);
            Schematic().AddComponent(log);
        }
        Connect(c, k, log, m);
        return log;
    }
    static void Send(modeltest::CValueSource* s, int callId, int status, int channel, int data1, int data2)
    {
        s->GetOutput(kMidiPin)->L2R_MidiEvent(callId, status, channel, data1, data2);
    }
    static void Fire(modeltest::CValueSource* s, int callId) { s->GetOutput(kTriggerPin)->SendTrigger(callId); }

    int NewRequestId() { return ++m_requestIds; }

    std::unique_ptr<CSymbol> logSymbol;
    std::unique_ptr<CSymbol> sourceSymbol;
    int m_requestIds = 1000000;
};

}  // namespace miditest
