// The wave-table oscillators: their code text and their classes.
#include "components/stream/oscillators/InstWaveOscillators.h"

#include "code/CpuFeatures.h"
#include "components/stream/LaneCode.h"
#include "engine/Synth.h"

CCodeUnit* CInstSawtooth::s_classUnit = nullptr;
CCodeUnit* CInstSawtoothHB::s_classUnit = nullptr;
CCodeUnit* CInstTriangle::s_classUnit = nullptr;

namespace {

// The same statement for lanes 0 to 3: "%d" in pattern is the lane.
CString PerLane(const char* pattern)
{
    CString text;
    for (int lane = 0; lane < 4; ++lane)
        text += FormatString(pattern, lane, lane, lane, lane, lane, lane);
    return text;
}

}  // namespace

CString WaveOscillatorText(EWaveOscKind kind, bool sse2)
{
    const bool ni = kind == kOscSawNI;
    sse2 = sse2 && kind == kOscSaw;
    CString text;

    // Variables: var is the phase in cycles; waveIndex ends as the chosen table's byte
    // offset; the rest is per-sample scratch, written before it is read.
    text += "float var=0.0;float one=1.0;float waveIndex=0.0;float mult=2048;float half=-0.5;";
    if (kind == kOscSaw || kind == kOscSawHB)
        text += "float h=0.5;";
    else if (kind == kOscSawDB)
        text += "float over2=0.5;";
    text += "float max=255;float two=2.0;";
    if (!ni)
        text += "float iLower=0.0;float iUpper=0.0;float fRest=0.0;float fUpper=0.0;float fLower=0.0;";
    if (sse2)
        text += "int tff=255;int iOne=1;";

    // Table choice: n = nearest(min(r(f), 255) - 0.5), the doubling where the kind has it.
    text += "movaps xmm0,in0;";
    if (kind == kOscSawHB || ni || kind == kOscTriangle)
        text += "mulps xmm0,two;";
    text += "rcpps xmm0,xmm0;";
    if (kind == kOscSawDB)
        text += "mulps xmm0,two;";
    text += "minps xmm0,max;addps xmm0,half;";
    if (sse2) {
        text += "cvtps2dq xmm2,xmm0;pand xmm2,tff;pslld xmm2,13;movaps waveIndex,xmm2;";
    } else {
        text += "movaps waveIndex,xmm0;";
        if (ni)
            text += "fld waveIndex[0];fld waveIndex[1];fld waveIndex[2];fld waveIndex[3];"
                    "fistp waveIndex[3];fistp waveIndex[2];fistp waveIndex[1];fistp waveIndex[0];";
        else
            text += PerLane("fld waveIndex[%d];fistp waveIndex[%d];");
        text += PerLane("mov eax,waveIndex[%d];and eax,255;shl eax,13;mov waveIndex[%d],eax;");
    }

    // Phase: v += step, less 1 once when it reaches 1 (or is no number); the table position
    // (v + phase input) x 2048 waits in the output cell for the rest of the sample.
    text += "movaps xmm0,in0;";
    if (kind == kOscSaw || kind == kOscSawHB)
        text += "mulps xmm0,h;";
    else if (kind == kOscSawDB)
        text += "mulps xmm0,over2;";
    text += "addps xmm0,var;movaps xmm1,xmm0;cmpps xmm1,one,5;andps xmm1,one;subps xmm0,xmm1;"
            "movaps var,xmm0;addps xmm0,in1;mulps xmm0,mult;movaps out0,xmm0;";

    const char* table = kind == kOscTriangle ? "triangle" : "sawtooth";
    if (ni) {
        // The nearest point: T[n][nearest(x) mod 2048].
        text += "fld out0[0];fld out0[1];fld out0[2];fld out0[3];"
                "fistp out0[3];fistp out0[2];fistp out0[1];fistp out0[0];";
        for (int lane = 0; lane < 4; ++lane)
            text += FormatString("mov eax,out0[%d];and eax,2047;shl eax,2;add eax,%s;add eax,waveIndex[%d];"
                                 "fld [eax];fstp out0[%d];",
                                 lane, table, lane, lane);
        // The lanes were stored one by one: the cell is stored again whole.
        return text + GatherLanes("out0") + "movaps out0,xmm0;";
    }

    // i = nearest(x), j = i + 1.
    if (sse2)
        text += "cvtps2dq xmm2,xmm0;movaps iLower,xmm2;paddd xmm2,iOne;movaps iUpper,xmm2;";
    else
        text += PerLane("fld out0[%d];fistp iLower[%d];mov eax,iLower[%d];add eax,1;mov iUpper[%d],eax;");
    // fRest = i - x.
    text += PerLane("fld out0[%d];fist fRest[%d];fild fRest[%d];fxch;fsub;fstp fRest[%d];");
    // out = L + (i - x) x (L - U), L and U the points i and j of table n.
    for (int lane = 0; lane < 4; ++lane) {
        text += FormatString("mov eax,iLower[%d];and eax,2047;shl eax,2;add eax,%s;add eax,waveIndex[%d];"
                             "fld [eax];fstp fLower[%d];",
                             lane, table, lane, lane);
        text += FormatString("mov eax,iUpper[%d];and eax,2047;shl eax,2;add eax,%s;add eax,waveIndex[%d];"
                             "fld [eax];fstp fUpper[%d];",
                             lane, table, lane, lane);
        text += FormatString("fld fLower[%d];fld fLower[%d];fld fUpper[%d];fsub;fld fRest[%d];fmul;fadd;"
                             "fstp out0[%d];",
                             lane, lane, lane, lane, lane);
    }
    // The lanes were stored one by one: the cell is stored again whole.
    return text + GatherLanes("out0") + "movaps out0,xmm0;";
}

CInstWaveOscillator::CInstWaveOscillator(CSynth* engine, CInstCustom* parent, const CSymbol* symbol, BYTE x,
                                         BYTE y, EWaveOscKind kind, CCodeUnit** classUnit)
    : CInstDynBase2(engine, parent, symbol, x, y)
{
    m_programForms = true;
    if (GetTopLevel()) {
        if (kind == kOscTriangle)
            CSynth::RequestTriTable();
        else
            CSynth::RequestSawTable();
    }
    m_codeText = WaveOscillatorText(kind, g_hasSse2 != 0);
    if (classUnit)
        CompileCodeShared(classUnit);
    else
        CompileCode();
}

CInstSawtooth::CInstSawtooth(CSynth* engine, CInstCustom* parent, const CSymbol* symbol, BYTE x, BYTE y)
    : CInstWaveOscillator(engine, parent, symbol, x, y, kOscSaw, &s_classUnit)
{
}
void CInstSawtooth::FreeSharedData() { FreeClassUnit(&s_classUnit); }

CInstSawtoothDB::CInstSawtoothDB(CSynth* engine, CInstCustom* parent, const CSymbol* symbol, BYTE x, BYTE y)
    : CInstWaveOscillator(engine, parent, symbol, x, y, kOscSawDB, nullptr)
{
}

CInstSawtoothHB::CInstSawtoothHB(CSynth* engine, CInstCustom* parent, const CSymbol* symbol, BYTE x, BYTE y)
    : CInstWaveOscillator(engine, parent, symbol, x, y, kOscSawHB, &s_classUnit)
{
}
void CInstSawtoothHB::FreeSharedData() { FreeClassUnit(&s_classUnit); }

CInstSawtoothNI::CInstSawtoothNI(CSynth* engine, CInstCustom* parent, const CSymbol* symbol, BYTE x, BYTE y)
    : CInstWaveOscillator(engine, parent, symbol, x, y, kOscSawNI, nullptr)
{
}

CInstTriangle::CInstTriangle(CSynth* engine, CInstCustom* parent, const CSymbol* symbol, BYTE x, BYTE y)
    : CInstWaveOscillator(engine, parent, symbol, x, y, kOscTriangle, &s_classUnit)
{
}
void CInstTriangle::FreeSharedData() { FreeClassUnit(&s_classUnit); }
