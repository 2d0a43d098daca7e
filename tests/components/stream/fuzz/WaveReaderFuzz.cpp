// Fuzz target: the RIFF/WAVE reader on arbitrary bytes, handed to it as a program resource of
// the name it is asked to open (so nothing touches the disk), then read whole and converted
// into an arena buffer as the Wave File component does. Every input must open or be refused
// with a result code, never crash or read out of bounds, and the data size may never exceed
// the bytes given: nothing is allocated from a size the input does not back.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "components/shared/Mem.h"
#include "components/stream/wave/WaveFileComponents.h"
#include "components/stream/wave/WaveFileIO.h"
#include "model/resources/ProgramResources.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const char* name = "zv-fuzz-wave";
    if (size == 0 || size > (1u << 24))
        return 0;
    AddNamedProgramResource("WAV", name, data, UINT(size));
    CWaveFileIO reader;
    const HRESULT opened = reader.Open(name, nullptr, WAVEFILE_READ);
    if (opened == S_OK) {
        const WAVEFORMATEX* format = reader.GetFormat();
        if (!format || reader.GetSize() > size)
            __builtin_trap();
        std::vector<BYTE> all(reader.GetSize() + 3);
        UINT got = 0;
        if (reader.Read(all.data(), UINT(all.size()), &got) != S_OK || got != reader.GetSize())
            __builtin_trap();
        if (format->wBitsPerSample == 16) {
            CMem* mem = ReadWave16(reader);
            if (mem && mem->FloatCount() != int(reader.GetSize() / 2))
                __builtin_trap();
            ReleaseArenaMem(mem);
        }
    } else if (opened != E_FAIL || reader.GetFormat()) {
        __builtin_trap();
    }
    RemoveNamedProgramResource("WAV", name);
    return 0;
}
