// The simple generators: their code text and classes.
#include "components/stream/oscillators/InstGenerators.h"

#include <algorithm>

#include "code/CpuFeatures.h"
#include "components/stream/voices/InstMidiToPoly.h"
#include "engine/EngineLock.h"
#include "engine/SoundProcess.h"
#include "engine/Synth.h"
#include "platform/Arena.h"

CCodeUnit* CInstSine::s_classUnit = nullptr;

namespace {

// Subtracts 1 once where the new phase in xmm0 is at least 1 (or no number) and stores it.
const char* const kWrap = "movaps xmm1,xmm0;cmpps xmm1,one,5;andps xmm1,one;subps xmm0,xmm1;movaps var,xmm0;";
// Skips the rest of the text except on samples whose counter is a multiple of 4.
const char* const kEveryFourth = "mov eax,ecx;and eax,3;cmp eax,0;jnz end;";

}  // namespace

CString SineText(bool sse2)
{
    CString text = "float var=0.0;float one=1.0;float mult=65536;float half=0.5;";
    if (sse2)
        text += "int mask=65535;";
    text += "movaps xmm0,in0;mulps xmm0,half;addps xmm0,var;";
    text += kWrap;
    text += "addps xmm0,in1;mulps xmm0,mult;";
    // The output cell keeps the indices until the four entries replace them in one store.
    return text + SineTableLanes(sse2, "out0") + "movaps out0,xmm0;";
}

CString RampText()
{
    CString text = "float var=0.0;float one=1.0;float mult=1.0;float half=0.5;";
    text += "movaps xmm0,in0;mulps xmm0,half;addps xmm0,var;";
    text += kWrap;
    return text + "mulps xmm0,mult;movaps out0,xmm0;";
}

CString SineLfoText(bool sse2)
{
    CString text = "float var=0.0;float one=1.0;float four=4.0;float mult=65536;";
    if (sse2)
        text += "int mask=65535;";
    text += kEveryFourth;
    text += "movaps xmm0,in0;mulps xmm0,four;addps xmm0,var;";
    text += kWrap;
    text += "addps xmm0,in1;mulps xmm0,mult;";
    return text + SineTableLanes(sse2, "out0") + "movaps out0,xmm0;end:";
}

CString RampLfoText()
{
    CString text = "float var=0.0;float one=1.0;";
    text += kEveryFourth;
    text += "movaps xmm0,in0;addps xmm0,var;";
    text += kWrap;
    return text + "movaps out0,xmm0;end:";
}

// ----- Sine, Ramp and the LFOs -----

CInstSine::CInstSine(CSynth* engine, CInstCustom* parent, const CSymbol* symbol, BYTE x, BYTE y)
    : CInstFixedCode(engine, parent, symbol, x, y, SineText(g_hasSse2 != 0).c_str(), &s_classUnit)
{
}
void CInstSine::FreeSharedData() { FreeClassUnit(&s_classUnit); }

CInstRamp::CInstRamp(CSynth* engine, CInstCustom* parent, const CSymbol* symbol, BYTE x, BYTE y)
    : CInstFixedCode(engine, parent, symbol, x, y, RampText().c_str())
{
}

CInstSineLFO::CInstSineLFO(CSynth* engine, CInstCustom* parent, const CSymbol* symbol, BYTE x, BYTE y)
    : CInstFixedCode(engine, parent, symbol, x, y, SineLfoText(g_hasSse2 != 0).c_str())
{
}

CInstRampLFO::CInstRampLFO(CSynth* engine, CInstCustom* parent, const CSymbol* symbol, BYTE x, BYTE y)
    : CInstFixedCode(engine, parent, symbol, x, y, RampLfoText().c_str())
{
}

// ----- Impulse -----

CInstImpulse::CInstImpulse(CSynth* engine, CInstCustom* parent, const CSymbol* symbol, BYTE x, BYTE y)
    : CInstDynBase2(engine, parent, symbol, x, y)
{
    m_codeText = "float freq=1.0;float zero=0.0;movaps xmm0,freq;movaps out0,xmm0;movaps xmm0,zero;movaps freq,xmm0;";
    CompileCode();
    if (engine)
        Register();
}

CInstImpulse::~CInstImpulse()
{
    Unregister();
    // A process left alive would tell this component of its end after it is gone.
    FreeProcesses();
}

void CInstImpulse::Register()
{
    if (CSynth* engine = GetTopLevel())
        engine->AddPolySource(this);
}

void CInstImpulse::Unregister()
{
    if (CSynth* engine = GetTopLevel())
        engine->RemovePolySource(this);
    m_sections.RemoveAll();
}

void CInstImpulse::Disconnect()
{
    CInstDynBase2::Disconnect();
    Unregister();
}

void CInstImpulse::Reconnect()
{
    CInstDynBase2::Reconnect();
    Register();
}

void CInstImpulse::vCompile(int passId, BYTE* dataBlock)
{
    if (passId == m_compilePass)
        return;
    m_compilePass = passId;
    // Sections that only this component heads would otherwise keep code laid out for the
    // previous layout after a rebuild.
    CompilePolySections(this, passId, dataBlock, &m_sections);
}

void CInstImpulse::L2R_TriggerId(int, short)
{
    CSynth* engine = GetTopLevel();
    if (m_busy || !engine)
        return;
    CEngineLockGuard lock;
    // The sections' code addresses every cell of their layout: the block holds the largest.
    int dataSize = CSoundProcess::kDefaultDataSize;
    for (int s = 0; s < m_sections.GetSize(); ++s)
        dataSize = std::max(dataSize, m_sections[s]->GetDataSize(NewCallId()));
    auto* process = new CSoundProcess(engine, dataSize);
    if (!process->GetData()) {
        delete process;
        return;
    }
    m_busy = 1;
    // Released at once and holding no envelope, lane 0 is freed after the next audio block.
    process->StartLane(0);
    process->ReleaseLane(0);
    m_processes.Add(process);
    process->AddListener(this);
    for (int s = 0; s < m_sections.GetSize(); ++s) {
        m_sections[s]->StartLane(NewCallId(), process, 0);
        m_sections[s]->AddProcess(process);
    }
}

void CInstImpulse::OnProcessRemoved(CSoundProcess* process)
{
    m_busy = 0;
    ForgetProcess(&m_processes, process);
}

void CInstImpulse::FreeProcesses()
{
    DeleteSourceProcesses(this, &m_processes);
    m_busy = 0;
}

// ----- Mono Counter -----

CInstMonoCounter::CInstMonoCounter(CSynth* engine, CInstCustom* parent, const CSymbol* symbol, BYTE x, BYTE y)
    : CInstDynBase2(engine, parent, symbol, x, y)
{
    // Without arena room there is no count to address: the component stays without code.
    if (!m_blocks.Get())
        return;
    std::fill(m_blocks->increment, m_blocks->increment + 4, 1.0f);
    m_codeText = FormatString("mov eax,%d;\r\nmovaps xmm1,[eax];\r\nmov eax,%d;\r\nmovaps xmm0,[eax];\r\n"
                              "movaps out0,xmm0;\r\naddps xmm0,xmm1;\r\nmovaps [eax],xmm0;\r\n",
                              int(m_blocks.AddressOf(m_blocks->increment)), int(m_blocks.AddressOf(m_blocks->count)));
    CompileCode();
}

void CInstMonoCounter::L2R_TriggerId(int, short i)
{
    if (i != 0 || !m_blocks.Get())
        return;
    // The audio thread adds to the count under the engine lock: a reset between its read and
    // its write would be lost.
    CEngineLockGuard lock;
    std::fill(m_blocks->count, m_blocks->count + 4, 0.0f);
}
