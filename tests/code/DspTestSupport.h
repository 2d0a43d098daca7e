// Helpers of the DSP code language's tests: a compile whose assembler text is checked to
// assemble to its end, and the compiled code run in the low-address arena as the engine runs it.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>

#include "code/CodeUnit.h"
#include "code/DspCode.h"
#include "platform/Types.h"

namespace zvdsptest {

// The lines, each ended with CR LF.
std::string Lines(std::initializer_list<const char*> lines);

// Both assembler passes read the whole text: a statement appended at its end is assembled
// and no stage is cut back.
::testing::AssertionResult AssemblesWhole(const std::string& text);

// Compiles the source and checks that the result assembles whole.
std::string Compile(const std::string& source, SDspCompileInfo* info = nullptr);

// A program of the given number of lines (at least 3): connector and float declarations, then
// statements in the mix a Code component holds (arithmetic, comparisons, functions, arrays,
// hop and loop blocks).
std::string MixedProgram(int lines);

// While it lives, compiles convert indices as on a processor with (1) or without (0) SSE2.
// (The tests make no engine, which sets g_hasSse2 when it is made: the test program starts
// with it set, as every x86-64 processor has SSE2.)
class CSse2Flag {
public:
    explicit CSse2Flag(BYTE hasSse2);
    ~CSse2Flag();

private:
    BYTE m_saved;
};

}  // namespace zvdsptest
