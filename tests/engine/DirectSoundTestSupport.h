// The DirectSound device's tests on a JACK dummy server of their own.
#pragma once

#include "engine/DirectSoundStream.h"
#include "tests/support/TestSupport.h"

namespace dstest {

// The row of JACK's "system" device among the DirectSound rows; -1 when PortAudio lists none.
inline int JackSystemRow()
{
    CStringArray names;
    CDXLMain::ListDevices(names);
    return zvtest::FindRow(names, "system");
}

}  // namespace dstest
