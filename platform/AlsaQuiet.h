// Holds back the ALSA library's own messages on standard error while one call runs.
#pragma once

#include <alsa/asoundlib.h>

// On a machine without a sound card or sequencer the library prints a page of messages every
// time a device is looked for (PortAudio's probe of its ALSA host, opening the sequencer),
// although the caller learns the outcome from the answer and reports it in its own words.
// The handler is the library's one global: use it on the GUI thread, around the call only.
class CAlsaQuiet {
public:
    CAlsaQuiet() { snd_lib_error_set_handler(&Ignore); }
    ~CAlsaQuiet() { snd_lib_error_set_handler(nullptr); }
    CAlsaQuiet(const CAlsaQuiet&) = delete;
    CAlsaQuiet& operator=(const CAlsaQuiet&) = delete;

private:
    static void Ignore(const char*, int, const char*, int, const char*, ...) {}
};
