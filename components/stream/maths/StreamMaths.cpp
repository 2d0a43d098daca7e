#include "components/stream/maths/StreamMaths.h"

#include <algorithm>

#include "code/CpuFeatures.h"
#include "engine/EngineLock.h"
#include "model/ConnIn.h"
#include "model/SharedRecords.h"
#include "platform/String.h"

namespace {

// The text of a lane-wise SSE operation of in0 and in1 ("addps", "cmpps ...,1", ...).
CString BinaryText(const char* op, const char* suffix = "")
{
    return FormatString("movaps xmm0,in0;%s xmm0,in1%s;movaps out0,xmm0;", op, suffix);
}

}  // namespace

namespace {

// xmm0 to xmm3 hold lanes 0 to 3 in their lowest words: one register of the four.
const char* const kUnpackLanes = "unpcklps xmm0,xmm2;unpcklps xmm1,xmm3;unpcklps xmm0,xmm1;";

}  // namespace

CString GatherLanes(const char* cell)
{
    CString text;
    for (int lane = 0; lane < 4; ++lane)
        text += FormatString("movss xmm%d,%s[%d];", lane, cell, lane);
    return text + kUnpackLanes;
}

CString StoreLaneZeroWhole(const char* cell, const char* laneZeroStore)
{
    return FormatString("movaps xmm0,%s;%smovss xmm1,%s[0];movss xmm0,xmm1;movaps %s,xmm0;", cell, laneZeroStore,
                        cell, cell);
}

CString SineTableLanes(bool sse2, const char* scratch)
{
    CString text;
    if (sse2)
        text += FormatString("cvtps2dq xmm0,xmm0;pand xmm0,mask;movaps %s,xmm0;", scratch);
    else
        text += FormatString("movaps %s,xmm0;", scratch);
    for (int lane = 0; lane < 4; ++lane) {
        if (!sse2)
            text += FormatString("fld %s[%d];fistp %s[%d];", scratch, lane, scratch, lane);
        text += FormatString("mov eax,%s[%d];", scratch, lane);
        if (!sse2)
            text += "and eax,65535;";
        text += FormatString("movss xmm%d,[eax*4+sine];", lane);
    }
    return text + kUnpackLanes;
}

namespace {

// One x87 load/store pair per lane: lane k of in0 to lane k of out0, then the cell stored
// again whole.
CString X87LaneCopy(const char* load, const char* store)
{
    CString text;
    for (int lane = 0; lane < 4; ++lane)
        text += FormatString("%s in0[%d];\r\n%s out0[%d];\r\n", load, lane, store, lane);
    return text + GatherLanes("out0") + "movaps out0,xmm0;";
}

}  // namespace

CInstFixedCode::CInstFixedCode(CSynth* engine, CInstCustom* parent, const CSymbol* symbol, BYTE x, BYTE y,
                               const char* text, const char* name, const char* description,
                               CCodeUnit** classUnit)
    : CInstDynBase2(engine, parent, symbol, x, y), m_name(name), m_description(description)
{
    m_programForms = true;
    if (!text)
        return;
    m_codeText = text;
    if (classUnit)
        CompileCodeShared(classUnit);
    else
        CompileCode();
}

CString CInstFixedCode::GetName()
{
    return GetTypeSymbol() ? CString(m_name) : CString();
}

CString CInstFixedCode::GetDescription()
{
    return m_description;
}

// ----- arithmetic -----

CInstStreamAdd::CInstStreamAdd(CSynth* engine, CInstCustom* parent, const CSymbol* symbol, BYTE x, BYTE y)
    : CInstFixedCode(engine, parent, symbol, x, y, BinaryText("addps"), "Stream Add", "Adds two signals together")
{
}

CInstStreamSubtract::CInstStreamSubtract(CSynth* engine, CInstCustom* parent, const CSymbol* symbol, BYTE x, BYTE y)
    : CInstFixedCode(engine, parent, symbol, x, y, BinaryText("subps"), "Stream Subtract",
                     "Subtracts one signal from another")
{
}

CCodeUnit* CInstStreamMultiply::s_classUnit = nullptr;

CInstStreamMultiply::CInstStreamMultiply(CSynth* engine, CInstCustom* parent, const CSymbol* symbol, BYTE x, BYTE y)
    : CInstFixedCode(engine, parent, symbol, x, y, BinaryText("mulps"), "Stream Multiply",
                     "Multiplies two signals together", &s_classUnit)
{
}

void CInstStreamMultiply::FreeSharedData()
{
    FreeClassUnit(&s_classUnit);
}

CCodeUnit* CInstStreamDivide::s_classUnit = nullptr;

CInstStreamDivide::CInstStreamDivide(CSynth* engine, CInstCustom* parent, const CSymbol* symbol, BYTE x, BYTE y)
    : CInstFixedCode(engine, parent, symbol, x, y, BinaryText("divps"), "Stream Divide",
                     "Divides one signal by another", &s_classUnit)
{
}

void CInstStreamDivide::FreeSharedData()
{
    FreeClassUnit(&s_classUnit);
}

CInstStreamMin::CInstStreamMin(CSynth* engine, CInstCustom* parent, const CSymbol* symbol, BYTE x, BYTE y)
    : CInstFixedCode(engine, parent, symbol, x, y, BinaryText("minps"), "Stream Min",
                     "Calculates the minimum of two signals")
{
}

CInstStreamMax::CInstStreamMax(CSynth* engine, CInstCustom* parent, const CSymbol* symbol, BYTE x, BYTE y)
    : CInstFixedCode(engine, parent, symbol, x, y, BinaryText("maxps"), "Stream Max",
                     "Calculates the maximum of two signals")
{
}

// ----- comparisons -----

CInstStreamCompare::CInstStreamCompare(CSynth* engine, CInstCustom* parent, const CSymbol* symbol, BYTE x, BYTE y,
                                       int predicate, int polyTypeId, const char* suffix,
                                       const char* description)
    : CInstFixedCode(engine, parent, symbol, x, y, BinaryText("cmpps", FormatString(",%d", predicate)), "",
                     description),
      m_polyTypeId(polyTypeId),
      m_suffix(suffix)
{
}

CString CInstStreamCompare::GetName()
{
    const bool poly = GetTypeSymbol() && GetTypeId() == m_polyTypeId;
    return FormatString("%s %s", poly ? "Poly" : "Mono", m_suffix);
}

namespace {
const char kLessDescription[] = "Calculates whether one signal is less than another in value";
}

CInstStreamLess::CInstStreamLess(CSynth* engine, CInstCustom* parent, const CSymbol* symbol, BYTE x, BYTE y)
    : CInstStreamCompare(engine, parent, symbol, x, y, 1, 318, "Less", kLessDescription)
{
}

CInstStreamLessOrEqual::CInstStreamLessOrEqual(CSynth* engine, CInstCustom* parent, const CSymbol* symbol, BYTE x,
                                               BYTE y)
    : CInstStreamCompare(engine, parent, symbol, x, y, 2, 319, "Less or Equal To",
                         "Calculates one signal is less than or equal to another signal in value")
{
}

CInstStreamGreater::CInstStreamGreater(CSynth* engine, CInstCustom* parent, const CSymbol* symbol, BYTE x, BYTE y)
    : CInstStreamCompare(engine, parent, symbol, x, y, 6, 320, "Greater", kLessDescription)
{
}

CInstStreamGreaterOrEqual::CInstStreamGreaterOrEqual(CSynth* engine, CInstCustom* parent, const CSymbol* symbol,
                                                     BYTE x, BYTE y)
    : CInstStreamCompare(engine, parent, symbol, x, y, 5, 321, "Greater or Equal To",
                         "Calculates whether one signal is greater than or equal to another signal in value")
{
}

// ----- reciprocal and table functions -----

CInstPolyInvert::CInstPolyInvert(CSynth* engine, CInstCustom* parent, const CSymbol* symbol, BYTE x, BYTE y)
    : CInstFixedCode(engine, parent, symbol, x, y, "movaps xmm0,in0;rcpps xmm0,xmm0;movaps out0,xmm0;",
                     "Poly Invert", "")
{
}

CInstPolySine::CInstPolySine(CSynth* engine, CInstCustom* parent, const CSymbol* symbol, BYTE x, BYTE y)
    : CInstFixedCode(engine, parent, symbol, x, y, nullptr, "Poly Sine", "")
{
    const bool sse2 = g_hasSse2 != 0;
    m_codeText = "float max=0.997;float mult=65536;float four=0.25;";
    if (sse2)
        m_codeText += "int mask=65535;";
    m_codeText += "mov eax,ecx;and eax,3;cmp eax,0;jnz end;"
                  "movaps xmm0,in0;minps xmm0,max;mulps xmm0,mult;mulps xmm0,four;";
    m_codeText += SineTableLanes(sse2, "out0");
    m_codeText += "movaps out0,xmm0;end:";
    CompileCode();
}

CInstPolyCosine::CInstPolyCosine(CSynth* engine, CInstCustom* parent, const CSymbol* symbol, BYTE x, BYTE y)
    : CInstFixedCode(engine, parent, symbol, x, y, nullptr, "Poly Cosine", "")
{
    const bool sse2 = g_hasSse2 != 0;
    m_codeText = "float max=0.997;float four=0.25;float mult=65536;float add=16384;";
    if (sse2)
        m_codeText += "int mask=65535;";
    m_codeText += "mov eax,ecx;and eax,3;cmp eax,0;jnz end;"
                  "movaps xmm0,in0;minps xmm0,max;mulps xmm0,mult;mulps xmm0,four;addps xmm0,add;";
    m_codeText += SineTableLanes(sse2, "out0");
    m_codeText += "movaps out0,xmm0;end:";
    CompileCode();
}

CInstPolyTangent::CInstPolyTangent(CSynth* engine, CInstCustom* parent, const CSymbol* symbol, BYTE x, BYTE y)
    : CInstFixedCode(engine, parent, symbol, x, y, nullptr, "Poly Tangent", "")
{
    const bool sse2 = g_hasSse2 != 0;
    m_codeText = "float mult=65536;float add=16384;";
    if (sse2)
        m_codeText += "int mask=65535;";
    m_codeText += "movaps xmm0,in0;mulps xmm0,mult;addps xmm0,add;";
    m_codeText += SineTableLanes(sse2, "out0");
    m_codeText += "movaps out0,xmm0;";
    CompileCode();
}

// ----- delay, conversions, packing -----

CInstDelayByOneSample::CInstDelayByOneSample(CSynth* engine, CInstCustom* parent, const CSymbol* symbol, BYTE x,
                                             BYTE y)
    : CInstFixedCode(engine, parent, symbol, x, y,
                     "float temp=0.0;stage 2;movaps xmm0,in0;movaps temp,xmm0;stage 3;movaps xmm0,temp;"
                     "movaps out0,xmm0;",
                     "Delay by One Sample", "Delays a signal by one single sample")
{
}

CInstPolyIntToPoly::CInstPolyIntToPoly(CSynth* engine, CInstCustom* parent, const CSymbol* symbol, BYTE x, BYTE y)
    : CInstFixedCode(engine, parent, symbol, x, y, nullptr, "PolyInt to Poly", "")
{
    if (!engine)
        return;
    m_codeText = g_hasSse2 ? CString("cvtdq2ps xmm0,in0;movaps out0,xmm0;") : X87LaneCopy("fild", "fstp");
    CompileCode();
}

CInstPolyToPolyInt::CInstPolyToPolyInt(CSynth* engine, CInstCustom* parent, const CSymbol* symbol, BYTE x, BYTE y)
    : CInstFixedCode(engine, parent, symbol, x, y, nullptr, "Poly to PolyInt", "")
{
    if (!engine)
        return;
    m_codeText = g_hasSse2 ? CString("cvtps2dq xmm0,in0;movaps out0,xmm0;") : X87LaneCopy("fld", "fistp");
    CompileCode();
}

CInstGraphToPoly::CInstGraphToPoly(CSynth* engine, CInstCustom* parent, const CSymbol* symbol, BYTE x, BYTE y)
    : CInstFixedCode(engine, parent, symbol, x, y, nullptr, "Graph to Poly", "")
{
    // The block is zeroed when made: entries 16 to 2047 read 0 until the first graph.
    if (!m_state.Get())
        return;
    m_state->address = m_state.AddressOf(m_state->table);
    for (int k = 0; k < 16; ++k)
        m_state->table[k] = 1.0f - float(k) / 16.0f;
    m_codeText = "push ebx;\r\n";
    for (int lane = 0; lane < 4; ++lane)
        m_codeText += FormatString("mov eax,in1[%d];\r\nand eax,2047;\r\nshl eax,2;\r\nmov ebx,eax;\r\n"
                                   "mov eax,%d;\r\nmov eax,[eax];\r\nadd eax,ebx;\r\nfld [eax];\r\n"
                                   "fstp out0[%d];\r\n",
                                   lane, int(m_state.AddressOf(&m_state->address)), lane);
    m_codeText += "pop ebx;\r\n";
    m_codeText += GatherLanes("out0") + "movaps out0,xmm0;";
    CompileCode();
}

void CInstGraphToPoly::L2R_TriggerId(int, short)
{
    if (GetInputCount() < 1 || !m_state.Get())
        return;
    const CValueArray* graph = GetInput(0)->R2L_GetGraph(NewCallId());
    if (!graph || !graph->m_pCells || graph->m_nCount <= 0)
        return;
    const int count = std::min(graph->m_nCount, kTableSize);
    CEngineLockGuard lock;
    std::copy(graph->m_pCells, graph->m_pCells + count, m_state->table);
}

CInstUnpack::CInstUnpack(CSynth* engine, CInstCustom* parent, const CSymbol* symbol, BYTE x, BYTE y)
    : CInstFixedCode(engine, parent, symbol, x, y, nullptr, "Unpack", "")
{
    // Each output's lane 0 is one 4-byte store: the cell is stored whole with it.
    for (int lane = 0; lane < 4; ++lane) {
        const CString cell = FormatString("out%d", lane);
        m_codeText += StoreLaneZeroWhole(cell.c_str(), FormatString("fld in0[%d];fstp %s[0];", lane, cell.c_str()).c_str());
    }
    CompileCode();
}

CInstPack::CInstPack(CSynth* engine, CInstCustom* parent, const CSymbol* symbol, BYTE x, BYTE y)
    : CInstFixedCode(engine, parent, symbol, x, y, nullptr, "Pack", "")
{
    for (int lane = 0; lane < 4; ++lane)
        m_codeText += FormatString("fld in%d[0];\r\nfstp out0[%d];\r\n", lane, lane);
    m_codeText += GatherLanes("out0") + "movaps out0,xmm0;";
    CompileCode();
}

CInstStreamDelay::CInstStreamDelay(CSynth* engine, CInstCustom* parent, const CSymbol* symbol, BYTE x, BYTE y)
    : CInstFixedCode(engine, parent, symbol, x, y, "movaps xmm0,in0;movaps out0,xmm0;", "Stream Delay", "")
{
}

void CInstStreamDelay::L2R_TriggerId(int, short i)
{
    if (i == 1 && GetInputCount() > 1)
        m_delayLength = GetInput(1)->GetInt(NewCallId());
}
