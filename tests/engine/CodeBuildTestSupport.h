// Components of the code-build tests: a code component made from assembler text of the
// test's own, an output device component that owns its routines like ASIO Out and Direct
// Sound Out, and an engine whose root module holds them.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "code/CodeUnit.h"
#include "components/shared/InstDynBase2.h"
#include "model/links/ConnIn.h"
#include "model/links/ConnOut.h"
#include "model/module/InstModule.h"
#include "model/links/Link.h"
#include "model/Schematic.h"
#include "platform/Threads.h"
#include "engine/EngineLock.h"
#include "engine/OutputCompile.h"
#include "engine/SoundProcess.h"
#include "engine/Synth.h"
#include "symbols/ConnType.h"
#include "tests/model/ModelTestSupport.h"

namespace codebuildtest {

// A code-generating component compiled from the text it is given.
class CCodeComponent : public CInstDynBase2 {
public:
    CCodeComponent(CSynth* engine, CInstCustom* parent, const CSymbol* symbol, const std::string& text,
                   CCodeUnit** classUnit = nullptr)
        : CInstDynBase2(engine, parent, symbol, 0, 0)
    {
        m_codeText = text.c_str();
        if (classUnit)
            CompileCodeShared(classUnit);
        else
            CompileCode();
    }

    // The variable's data offset; -1 when the unit has no such variable.
    int Offset(const char* name) const
    {
        CVar* var = m_pCodeUnit ? m_pCodeUnit->FindVar(name) : nullptr;
        return var ? var->GetDataOffset() : -1;
    }
    int StagePass(int stage) const { return m_stagePass[stage]; }

    std::vector<int> m_laneInits;  // lanes told through OnLaneInit, in order
    void OnLaneInit(int, CSoundProcess*, int lane, short) override { m_laneInits.push_back(lane); }
};

// An output device component: Mono inputs as its channels, a String output "Code", a
// selection the test sets; relinks and string requests go to the output compile.
class CTestOutput : public CInstCustom, public COutputDeviceCode {
public:
    CTestOutput(CSynth* engine, CInstCustom* parent, const CSymbol* symbol, int channels = 2,
                bool silenceTemplateChannels = false, int bufferBytes = 50000)
        : CInstCustom(engine, parent, symbol, 100, 2),
          COutputDeviceCode(this, "CTestOutput", channels, silenceTemplateChannels)
    {
        m_nCodeBufferSize = bufferBytes;
        CreateCode(engine);
    }

    bool m_selected = true;
    bool IsDeviceSelected() override { return m_selected; }
    void L2R_ReLink(int callId, short) override { Compile(callId); }
    CString R2L_GetString(int, short, CInstCustom*) override { return DumpCode(); }
};

// An engine and helpers that put components into its root module's schematic and link them.
class CodeBuildFixture : public ::testing::Test {
protected:
    CodeBuildFixture()
        : streamSymbol(modeltest::MakeSymbol(960, {{CT_MONO, 0, 1}}, {{CT_MONO, 4, 1}})),
          sourceSymbol(modeltest::MakeSymbol(961, {}, {{CT_MONO, 4, 1}})),
          outputSymbol(modeltest::MakeSymbol(962, {{CT_MONO, 0, 3}, {CT_MONO, 0, 5}}, {{CT_STRING, 8, 1, "Code"}})),
          recorderSymbol(modeltest::MakeSymbol(963, {{CT_STRING, 0, 1}}, {}))
    {
        SetAudioThreadFpMode();
        g_audioDevice = AUDIO_NONE;
    }
    ~CodeBuildFixture() override { g_audioDevice = AUDIO_NONE; }

    CInstModule* Root() { return engine.m_pRootModule; }

    template <class C>
    C* Add(C* component)
    {
        Root()->GetSchematic()->AddComponent(component);
        return component;
    }
    CCodeComponent* AddCode(const std::string& text, const CSymbol* symbol = nullptr)
    {
        return Add(new CCodeComponent(&engine, Root(), symbol ? symbol : streamSymbol.get(), text));
    }
    CTestOutput* AddOutput(int channels = 2, bool silenceTemplateChannels = false, int bufferBytes = 50000)
    {
        return Add(new CTestOutput(&engine, Root(), outputSymbol.get(), channels, silenceTemplateChannels,
                                   bufferBytes));
    }
    // A link from output k of a to input m of b.
    CLink* Connect(CInstCustom* a, int k, CInstCustom* b, int m)
    {
        CLink* link = new CLink(Root());
        link->SetStartConnector(a->GetOutput(k));
        link->SetEndConnector(b->GetInput(m));
        Root()->GetSchematic()->AddLink(link);
        return link;
    }
    // The output's full compile as the engine's rebuild runs it: under the engine lock, with
    // the call-id counter as pass id, which advances afterwards.
    void FullCompile(CTestOutput* output)
    {
        CEngineLockGuard lock;
        output->Rebuild();
        engine.m_callId.fetch_add(1);
    }
    // Makes the output the engine's active Direct Sound output.
    void Activate(CTestOutput* output)
    {
        engine.m_pDirectSoundOutCode = output;
        g_audioDevice = AUDIO_DIRECTSOUND;
    }

    // The symbols outlive the engine, whose design refers to them until it goes.
    std::unique_ptr<CSymbol> streamSymbol;   // one Mono input, one Mono output
    std::unique_ptr<CSymbol> sourceSymbol;   // one Mono output
    std::unique_ptr<CSymbol> outputSymbol;   // two Mono inputs, String output "Code"
    std::unique_ptr<CSymbol> recorderSymbol; // one String input
    CSynth engine;
};

inline std::vector<BYTE> Bytes(const BYTE* p, int n)
{
    return std::vector<BYTE>(p, p + n);
}

}  // namespace codebuildtest
