// The ADSR envelopes: their code text, per-lane parameters and stage registration.
#include "components/stream/envelopes/InstADSR.h"

#include <algorithm>

#include "engine/CompileInstList.h"
#include "engine/EngineLock.h"
#include "engine/EnvelopeStageRef.h"
#include "engine/SoundProcess.h"
#include "model/links/ConnIn.h"

CCodeUnit* CInstADSR::s_classUnit = nullptr;

CInstADSRBase::SParams CInstADSRBase::ComputeParams(bool everyFourth, int a, int d, float s, int r)
{
    const int minimum = everyFourth ? 5 : 2;
    a = std::max(a, minimum);
    d = std::max(d, minimum);
    r = std::max(r, minimum);
    SParams p;
    p.sustain = s;
    if (everyFourth) {
        p.attack = 4.0f * (1.0f / float(a));
        p.decay = 4.0f * (-(1.0f - s) / float(d));
        p.release = 4.0f * (-std::max(s, 0.0f) / float(r));
        p.relSamples = float(-(r / 4));
    } else {
        p.attack = 1.0f / float(a);
        p.decay = -(1.0f - s) / float(d);
        p.release = -s / float(r);
        p.relSamples = float(-r);
    }
    return p;
}

CString CInstADSRBase::CodeText(bool everyFourth)
{
    CString text =
        "float attack=0.0005;float decay=-0.0005;float sustain=0.5;float release=-0.0001;float relSamples=-500;"
        "float value=0.0;float valueOff=0.0;float stage=1.0;float stageAttack=0.5;float stageDecay=1.5;"
        "float stageSustain=2.5;float stageRelease=3.5;float stageFree=4.5;float one=1.0;float zero=0.0;"
        "float half=0.5;float bcalculated=0.0;";
    text += "movaps xmm0,value;";
    // Between updates the output repeats the stored value.
    if (everyFourth)
        text += "mov eax,ecx;and eax,3;cmp eax,0;jnz end;";
    text += "movaps xmm1,stage;";
    // Attack: xmm4 keeps the attack mask for the stage advance.
    text += "movaps xmm2,xmm1;movaps xmm3,xmm1;cmpps xmm2,stageAttack,5;cmpps xmm3,stageDecay,2;andps xmm3,xmm2;"
            "movaps xmm4,xmm3;andps xmm3,attack;addps xmm0,xmm3;";
    // Decay, stopped at the sustain level: xmm5 keeps the decay mask.
    text += "movaps xmm2,xmm1;movaps xmm3,xmm1;cmpps xmm2,stageDecay,5;cmpps xmm3,stageSustain,2;andps xmm3,xmm2;"
            "movaps xmm5,xmm3;andps xmm3,decay;addps xmm0,xmm3;movaps xmm7,xmm0;subps xmm7,sustain;"
            "movaps xmm6,xmm7;cmpps xmm6,zero,2;andps xmm6,xmm5;andps xmm6,xmm7;subps xmm0,xmm6;";
    // Sustain: the value is the sustain level.
    text += "movaps xmm2,xmm1;movaps xmm3,xmm1;cmpps xmm2,stageSustain,5;cmpps xmm3,stageRelease,2;andps xmm3,xmm2;"
            "movaps xmm7,xmm3;andnps xmm7,xmm0;movaps xmm0,xmm7;andps xmm3,sustain;addps xmm0,xmm3;";
    // Release (and free: the step goes on, the end below zeroes it): xmm6 keeps the release mask.
    text += "movaps xmm2,xmm1;movaps xmm3,xmm1;cmpps xmm2,stageRelease,5;cmpps xmm3,stageFree,2;andps xmm3,xmm2;"
            "movaps xmm6,xmm3;andps xmm2,release;addps xmm0,xmm2;";
    // Stage advance, on the new value.
    text += "movaps xmm2,xmm0;cmpps xmm2,one,5;andps xmm2,xmm4;andps xmm2,one;"
            "movaps xmm3,xmm0;cmpps xmm3,sustain,2;andps xmm3,xmm5;andps xmm3,one;"
            "movaps xmm4,xmm0;cmpps xmm4,zero,2;andps xmm4,xmm6;andps xmm4,one;"
            "movaps xmm1,stage;addps xmm1,xmm2;addps xmm1,xmm3;addps xmm1,xmm4;movaps stage,xmm1;";
    // The first release update sets the step from the level held at the note-off.
    text += "movaps xmm2,xmm1;movaps xmm3,bcalculated;cmpps xmm3,half,2;andps xmm3,xmm6;"
            "movaps xmm4,value;movaps xmm5,relSamples;rcpps xmm5,xmm5;mulps xmm5,xmm4;andps xmm5,xmm3;"
            "movaps xmm4,release;movaps xmm6,xmm3;andnps xmm6,xmm4;addps xmm6,xmm5;movaps release,xmm6;"
            "movaps xmm5,xmm3;andps xmm5,one;movaps xmm4,bcalculated;movaps xmm6,xmm3;andnps xmm6,xmm4;"
            "addps xmm6,xmm5;movaps bcalculated,xmm6;";
    // A free lane outputs 0.
    text += "movaps xmm2,xmm1;cmpps xmm2,stageFree,2;andps xmm0,xmm2;";
    if (everyFourth)
        text += "maxps xmm0,zero;minps xmm0,one;";
    text += "movaps value,xmm0;end:movaps out0,xmm0;";
    return text;
}

CInstADSRBase::CInstADSRBase(CSynth* engine, CInstCustom* parent, const CSymbol* symbol, BYTE x, BYTE y,
                             bool everyFourth)
    : CInstDynBase2(engine, parent, symbol, x, y), m_everyFourth(everyFourth)
{
    m_codeText = CodeText(everyFourth);
}

// ----- voice start and lane set-up (engine lock held) -----

void CInstADSRBase::R2L_InitData(int callId, CCompileInstList* record, short i)
{
    CHECK_ENGINE_LOCK_HELD();
    if (callId == m_initDataPass)
        return;
    CInstDynBase2::R2L_InitData(callId, record, i);
    if (record)
        record->Add(this);
}

void CInstADSRBase::WriteParams(int callId, CSoundProcess* process, int lane)
{
    CHECK_ENGINE_LOCK_HELD();
    if (!m_pCodeUnit || m_inputs.GetSize() < 5)
        return;
    const SParams p = ComputeParams(m_everyFourth, GetInput(0)->GetInt(callId), GetInput(1)->GetInt(callId),
                                    GetInput(2)->GetFloat(callId), GetInput(3)->GetInt(callId));
    const std::pair<const char*, float> values[] = {{"sustain", p.sustain},
                                                    {"attack", p.attack},
                                                    {"decay", p.decay},
                                                    {"release", p.release},
                                                    {"relSamples", p.relSamples}};
    for (const auto& value : values) {
        if (float* cell = LaneCell(process, lane, value.first))
            *cell = value.second;
    }
}

bool CInstADSRBase::ReadHold(int callId)
{
    return m_inputs.GetSize() >= 5 && GetInput(4)->GetBoolean(callId);
}

void CInstADSRBase::RegisterStage(int callId, CSoundProcess* process, int lane)
{
    CHECK_ENGINE_LOCK_HELD();
    if (!m_pCodeUnit || !ReadHold(callId))
        return;
    float* stage = LaneCell(process, lane, "stage");
    if (!stage)
        return;
    // A lane is initialised by every compile and registered again at every voice start:
    // one item per cell is enough, and the list must not grow with each rebuild.
    for (const CEnvelopeStageRef* item : process->m_laneItems[lane]) {
        if (item->m_pStage == stage)
            return;
    }
    process->AddLaneItem(stage, lane);
}

void CInstADSRBase::OnLaneInit(int passId, CSoundProcess* process, int lane, short)
{
    WriteParams(passId, process, lane);
    RegisterStage(passId, process, lane);
}

void CInstADSRBase::OnLaneStart(int callId, CSoundProcess* process, int lane)
{
    WriteParams(callId, process, lane);
}

// ----- the two classes -----

CInstADSR::CInstADSR(CSynth* engine, CInstCustom* parent, const CSymbol* symbol, BYTE x, BYTE y)
    : CInstADSRBase(engine, parent, symbol, x, y, true)
{
    CompileCodeShared(&s_classUnit);
}
void CInstADSR::FreeSharedData() { FreeClassUnit(&s_classUnit); }

CInstADSRSamplingRate::CInstADSRSamplingRate(CSynth* engine, CInstCustom* parent, const CSymbol* symbol, BYTE x,
                                             BYTE y)
    : CInstADSRBase(engine, parent, symbol, x, y, false)
{
    CompileCode();
}
