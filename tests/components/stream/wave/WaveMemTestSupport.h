// Fixtures of the wave memory and stream-to-graph tests: components made through the factory
// in an engine's root module, a source of four lanes the test writes, a source of a memory
// buffer or MemArray and of an Int, and an output device that compiles and runs the routine.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "components/shared/CodeState.h"
#include "components/shared/InstDynBase2.h"
#include "components/shared/Mem.h"
#include "tests/engine/CodeBuildTestSupport.h"
#include "tests/model/ModelTestSupport.h"

namespace wavememtest {

struct SLanes {
    float lane[4];
};

// Output 0's four lanes are what the test writes into its state.
class CLanes : public CInstDynBase2 {
public:
    CLanes(CSynth* engine, CInstCustom* parent, const CSymbol* symbol) : CInstDynBase2(engine, parent, symbol, 0, 0)
    {
        m_codeText = FormatString("mov eax,%d;movaps xmm0,[eax];movaps out0,xmm0;", int(m_state.Address()));
        CompileCode();
    }
    void Set(float a, float b, float c, float d) { *m_state.Get() = {{a, b, c, d}}; }
    void SetAll(float v) { Set(v, v, v, v); }
    CCodeState<SLanes> m_state;
};

// Output 0 answers a CMem and a MemArray, output 1 an Int.
class CMemSource : public CInstCustom {
public:
    using CInstCustom::CInstCustom;
    CMem* R2L_GetMem(int, short) override { return m_mem; }
    CMemArray* R2L_GetMemArray(int, short) override { return m_hasArray ? &m_array : nullptr; }
    int R2L_GetInt(int, short) override { return m_int; }
    CMem* m_mem = nullptr;
    CMemArray m_array;
    bool m_hasArray = false;
    int m_int = 0;
};

class WaveMemFixture : public codebuildtest::CodeBuildFixture {
protected:
    WaveMemFixture()
        : lanesSymbol(modeltest::MakeSymbol(980, {}, {{CT_POLY, 4, 1}})),
          memSymbol(modeltest::MakeSymbol(981, {}, {{CT_MEM, 4, 1}, {CT_INT, 4, 3}})),
          sinkSymbol(modeltest::MakeSymbol(982, {{CT_TRIGGER, 0, 1}, {CT_TRIGGER, 0, 3}}, {}))
    {
        engine.m_pCurrentModule = Root();
    }

    template <class T>
    T* Make(int typeId)
    {
        CInstCustom* c = Root()->CreateInst(&engine, Root(), typeId, 2, 3);
        EXPECT_NE(c, nullptr) << "type " << typeId;
        if (c)
            Add(c);
        T* typed = dynamic_cast<T*>(c);
        EXPECT_NE(typed, nullptr) << "type " << typeId;
        return typed;
    }
    CLanes* Lanes(CInstCustom* into, int input)
    {
        CLanes* s = Add(new CLanes(&engine, Root(), lanesSymbol.get()));
        Connect(s, 0, into, input);
        return s;
    }
    CMemSource* MemSource(CInstCustom* into, int input, int pin = 0)
    {
        CMemSource* s = Add(new CMemSource(&engine, Root(), memSymbol.get(), 0, 0));
        Connect(s, pin, into, input);
        return s;
    }
    modeltest::CRecorder* Sink(CInstCustom* from, int output, int input = 0)
    {
        auto* s = Add(new modeltest::CRecorder(&engine, Root(), sinkSymbol.get(), 0, 0));
        Connect(from, output, s, input);
        return s;
    }
    // An output device playing output k of c, compiled.
    codebuildtest::CTestOutput* Play(CInstCustom* c, int k = 0)
    {
        codebuildtest::CTestOutput* out = AddOutput(1);
        Connect(c, k, out, 0);
        FullCompile(out);
        EXPECT_GT(out->GetSampleCodeLength(), 0);
        return out;
    }
    // Output k's lanes after the last run.
    static SLanes Out(codebuildtest::CTestOutput* out, CInstDynBase2* c, int k = 0)
    {
        SLanes lanes;
        std::memcpy(&lanes, out->GetSoundProcess()->GetData() + c->R2L_GetOffset(short(k)), 16);
        return lanes;
    }
    void Trigger(CInstCustom* c, int input) { c->L2R_TriggerId(engine.NewCallId(), short(input)); }

    std::unique_ptr<CSymbol> lanesSymbol, memSymbol, sinkSymbol;
};

}  // namespace wavememtest
