// The harness of the oscillator tests: a frequency and a phase source feeding a code
// component with those two inputs, into an output device, run sample by sample with the
// sources' cells set per frame and lane.
#pragma once

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "tests/engine/CodeBuildTestSupport.h"
#include "tests/support/TestSupport.h"

namespace streamtest {

class OscillatorFixture : public codebuildtest::CodeBuildFixture {
protected:
    // (frame, lane) -> (frequency, phase).
    using Input = std::function<std::pair<float, float>(int, int)>;

    // Freq source -> input 0 of osc, phase source -> input 1 (unless hasPhase is false: the
    // phase is then written into a spare cell), osc -> the output device; compiled (the lanes
    // initialised) and run for frames samples with counters 0, 1, ...; inputs, when given,
    // receives the (freq, phase) pairs in order. Answers frames x 4 outputs.
    std::vector<float> RunOscillator(CInstDynBase2* osc, bool hasPhase, int frames, const Input& input,
                                     std::vector<float>* inputs = nullptr)
    {
        codebuildtest::CCodeComponent* freq = AddCode("", sourceSymbol.get());
        codebuildtest::CCodeComponent* phase = AddCode("", sourceSymbol.get());
        output = AddOutput();
        Connect(freq, 0, osc, 0);
        if (hasPhase)
            Connect(phase, 0, osc, 1);
        Connect(osc, 0, output, 0);
        FullCompile(output);
        EXPECT_GT(output->GetSampleCodeLength(), 0);
        BYTE* data = output->GetSoundProcess()->GetData();
        freqCell = reinterpret_cast<float*>(data + freq->R2L_GetOffset(0));
        phaseCell = hasPhase ? reinterpret_cast<float*>(data + phase->R2L_GetOffset(0)) : m_spare;
        outCell = reinterpret_cast<const float*>(data + osc->R2L_GetOffset(0));
        return Continue(0, frames, input, inputs);
    }
    // Frames from, from + 1, ... of the last build, lanes as they are.
    std::vector<float> Continue(int from, int frames, const Input& input, std::vector<float>* inputs = nullptr)
    {
        std::vector<float> out;
        for (int n = from; n < from + frames; ++n) {
            for (int lane = 0; lane < 4; ++lane) {
                const std::pair<float, float> fp = input(n, lane);
                freqCell[lane] = fp.first;
                phaseCell[lane] = fp.second;
                if (inputs) {
                    inputs->push_back(fp.first);
                    inputs->push_back(fp.second);
                }
            }
            output->RunSampleRoutine(n);
            out.insert(out.end(), outCell, outCell + 4);
        }
        return out;
    }

    // Writes the pairs a run received as float32 to dir/name, for a numpy model; answers the path.
    static std::string WriteInputs(const zvtest::TempDir& dir, const std::string& name, const std::vector<float>& inputs)
    {
        const std::string file = dir.File(name);
        zvtest::WriteAll(file, std::vector<BYTE>(reinterpret_cast<const BYTE*>(inputs.data()),
                                                 reinterpret_cast<const BYTE*>(inputs.data() + inputs.size())));
        return file;
    }

    codebuildtest::CTestOutput* output = nullptr;
    float* freqCell = nullptr;
    float* phaseCell = nullptr;
    const float* outCell = nullptr;
    float m_spare[4] = {};
};

}  // namespace streamtest
