// Collects what a MIDI input port delivers: each short message and the thread it came on.
#pragma once

#include <mutex>
#include <thread>
#include <vector>

#include "platform/midi/MidiPorts.h"
#include "tests/support/TestSupport.h"

namespace miditest {

struct Collector {
    std::mutex mutex;
    std::vector<DWORD> messages;
    std::vector<std::thread::id> threads;

    // The port's callback, with the collector as its instance.
    static void Callback(midiport::InPort*, UINT message, void* instance, DWORD p1, DWORD)
    {
        Collector* c = static_cast<Collector*>(instance);
        std::lock_guard<std::mutex> lock(c->mutex);
        if (message == midiport::MIM_DATA) {
            c->messages.push_back(p1);
            c->threads.push_back(std::this_thread::get_id());
        }
    }

    // Waits for a message (at most the shared bound; it ends as soon as the message is there).
    bool WaitFor(DWORD packed)
    {
        return zvtest::WaitFor([&] {
            std::lock_guard<std::mutex> lock(mutex);
            for (DWORD m : messages) {
                if (m == packed)
                    return true;
            }
            return false;
        });
    }
};

}  // namespace miditest
