/*
 * Builds the short assembler texts of the lane-wise stream components and compiles them in the
 * constructors. Fixed texts go straight to the CInstFixedCode base; those that depend on the
 * processor, a table address or a loop over lanes pass nullptr, fill m_codeText and then call
 * CompileCode themselves. Multiply and divide share one code unit per kind through a file-wide
 * array, released by FreeSharedData. After construction, the methods here that react to triggers
 * just change data: the lookup table of Graph to Poly and the stored length of Stream Delay.
 */
#include "components/stream/maths/StreamMaths.h"

#include <algorithm>

#include "code/CpuFeatures.h"
#include "engine/EngineLock.h"
#include "model/SharedRecords.h"
#include "model/links/ConnIn.h"
#include "platform/String.h"

namespace {

// The text of a lane-wise SSE operation of in0 and in1 ("addps", "cmpps ...,1", ...).
CString BinaryText(const char* op, const char* suffix = "")
{
    // The suffix lands after the second operand, as in "cmpps xmm0,in1,1". In0 is the destination,
    // so subtract gives in0 - in1 and divide in0 / in1; for min and max a NaN in either lane
    // yields in1's lane.
    return FormatString("movaps xmm0,in0;%s xmm0,in1%s;movaps out0,xmm0;", op, suffix);
}

}  // namespace

namespace {

// One x87 load/store pair per lane: lane k of in0 to lane k of out0, then the cell stored
// again whole.
CString X87LaneCopy(const char* load, const char* store)
{
    CString text;
    for (int lane = 0; lane < 4; ++lane)
        text += FormatString("%s in0[%d];\r\n%s out0[%d];\r\n", load, lane, store, lane);
    // The loop writes out0 in four 4-byte stores; gathering the lanes and storing once more leaves
    // the cell written by a single 16-byte store.
    return text + GatherLanes("out0") + "movaps out0,xmm0;";
}

}  // namespace

// ----- arithmetic -----

namespace {

struct SStreamOpRow {
    const char* instruction;  // the lane-wise SSE instruction
    bool shared;              // compiled once per kind, through g_streamOpUnits
};

// In the order of EStreamOp.
const SStreamOpRow kStreamOps[] = {
    {"addps", false}, {"subps", false}, {"mulps", true}, {"divps", true}, {"minps", false}, {"maxps", false},
};
// Taken from the table, so the unit array below grows with it; a new operation needs its row at
// the same place as in EStreamOp.
constexpr int kStreamOpCount = int(sizeof kStreamOps / sizeof kStreamOps[0]);

// The class-wide units of the kinds compiled once (GUI thread, as the compiles).
CCodeUnit* g_streamOpUnits[kStreamOpCount] = {};

}  // namespace

// The operation indexes both tables. A null unit pointer means that the instance compiles its own
// copy.
CInstStreamBinary::CInstStreamBinary(CSynth* engine, CInstCustom* parent, const CSymbol* symbol, BYTE x, BYTE y,
                                     EStreamOp op)
    : CInstFixedCode(engine, parent, symbol, x, y, BinaryText(kStreamOps[int(op)].instruction),
                     kStreamOps[int(op)].shared ? &g_streamOpUnits[int(op)] : nullptr),
      m_op(op)
{
}

void CInstStreamBinary::FreeSharedData()
{
    // Called on one instance but releases the unit of the whole kind; kinds that are not shared
    // have nothing to release.
    if (kStreamOps[int(m_op)].shared)
        FreeClassUnit(&g_streamOpUnits[int(m_op)]);
}

// ----- comparisons -----

namespace {

// The cmpps predicate of each relation, in the order of EStreamCompare.
const int kComparePredicates[] = {1, 2, 6, 5};

}  // namespace

// Greater uses predicate 6, not less-or-equal, and greater-or-equal uses 5, not less. For in0 = 2
// and in1 = 1, 2 <= 1 is false, so Greater gives all ones; a NaN lane also gives all ones there.
// The temporary suffix lives until the base constructor call is complete.
CInstStreamCompare::CInstStreamCompare(CSynth* engine, CInstCustom* parent, const CSymbol* symbol, BYTE x, BYTE y,
                                       EStreamCompare relation)
    : CInstFixedCode(engine, parent, symbol, x, y,
                     BinaryText("cmpps", FormatString(",%d", kComparePredicates[int(relation)])))
{
}

// ----- reciprocal and table functions -----

CInstPolyInvert::CInstPolyInvert(CSynth* engine, CInstCustom* parent, const CSymbol* symbol, BYTE x, BYTE y)
    : CInstFixedCode(engine, parent, symbol, x, y, "movaps xmm0,in0;rcpps xmm0,xmm0;movaps out0,xmm0;")
{
}

CInstPolySine::CInstPolySine(CSynth* engine, CInstCustom* parent, const CSymbol* symbol, BYTE x, BYTE y)
    : CInstFixedCode(engine, parent, symbol, x, y, nullptr)
{
    const bool sse2 = g_hasSse2 != 0;
    m_codeText = "float max=0.997;float mult=65536;float four=0.25;";
    if (sse2)
        m_codeText += "int mask=65535;";
    // The clamp has an upper bound only. An input of 0.5 gives 0.5 x 65536 x 0.25 = 8192, an
    // eighth of the table and so sin 45 degrees; inputs above 0.997 stop at about 16335, just
    // short of the quarter turn.
    m_codeText += "mov eax,ecx;and eax,3;cmp eax,0;jnz end;"
                  "movaps xmm0,in0;minps xmm0,max;mulps xmm0,mult;mulps xmm0,four;";
    m_codeText += SineTableLanes(sse2, "out0");
    // The end label follows the store, so on the samples in between out0 is not written and keeps
    // its value.
    m_codeText += "movaps out0,xmm0;end:";
    CompileCode();
}

CInstPolyCosine::CInstPolyCosine(CSynth* engine, CInstCustom* parent, const CSymbol* symbol, BYTE x, BYTE y)
    : CInstFixedCode(engine, parent, symbol, x, y, nullptr)
{
    const bool sse2 = g_hasSse2 != 0;
    m_codeText = "float max=0.997;float four=0.25;float mult=65536;float add=16384;";
    if (sse2)
        m_codeText += "int mask=65535;";
    // Adding 16384 moves the lookup a quarter turn on, which turns sine into cosine: 0.5 gives
    // 8192 + 16384 = 24576, and sin 135 degrees equals cos 45 degrees.
    m_codeText += "mov eax,ecx;and eax,3;cmp eax,0;jnz end;"
                  "movaps xmm0,in0;minps xmm0,max;mulps xmm0,mult;mulps xmm0,four;addps xmm0,add;";
    m_codeText += SineTableLanes(sse2, "out0");
    m_codeText += "movaps out0,xmm0;end:";
    CompileCode();
}

CInstPolyTangent::CInstPolyTangent(CSynth* engine, CInstCustom* parent, const CSymbol* symbol, BYTE x, BYTE y)
    : CInstFixedCode(engine, parent, symbol, x, y, nullptr)
{
    const bool sse2 = g_hasSse2 != 0;
    m_codeText = "float mult=65536;float add=16384;";
    if (sse2)
        m_codeText += "int mask=65535;";
    // No clamp and no counter test here: each sample is looked up, and large indices rely on the
    // 16-bit wrap. An input of 0.75 gives 49152 + 16384 = 65536, which wraps to entry 0.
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
                     "movaps out0,xmm0;")
{
}

CInstPolyIntToPoly::CInstPolyIntToPoly(CSynth* engine, CInstCustom* parent, const CSymbol* symbol, BYTE x, BYTE y)
    : CInstFixedCode(engine, parent, symbol, x, y, nullptr)
{
    // Without an engine the text stays unset and nothing is compiled.
    if (!engine)
        return;
    m_codeText = g_hasSse2 ? CString("cvtdq2ps xmm0,in0;movaps out0,xmm0;") : X87LaneCopy("fild", "fstp");
    CompileCode();
}

CInstPolyToPolyInt::CInstPolyToPolyInt(CSynth* engine, CInstCustom* parent, const CSymbol* symbol, BYTE x, BYTE y)
    : CInstFixedCode(engine, parent, symbol, x, y, nullptr)
{
    if (!engine)
        return;
    // Both forms follow the processor's current rounding mode; with the default, 2.5 becomes 2 and
    // 3.5 becomes 4. A NaN or a value outside the 32-bit range gives 0x80000000.
    m_codeText = g_hasSse2 ? CString("cvtps2dq xmm0,in0;movaps out0,xmm0;") : X87LaneCopy("fld", "fistp");
    CompileCode();
}

CInstGraphToPoly::CInstGraphToPoly(CSynth* engine, CInstCustom* parent, const CSymbol* symbol, BYTE x, BYTE y)
    : CInstFixedCode(engine, parent, symbol, x, y, nullptr)
{
    // The block is zeroed when made: entries 16 to 2047 read 0 until the first graph.
    if (!m_state.Get())
        return;
    // The code reads the table's address from this field at run time, so it must be set before the
    // routine can run.
    m_state->address = m_state.AddressOf(m_state->table);
    // Runs from 1 at entry 0 down to 0.0625 at entry 15.
    for (int k = 0; k < 16; ++k)
        m_state->table[k] = 1.0f - float(k) / 16.0f;
    m_codeText = "push ebx;\r\n";
    // EBX holds the byte offset while EAX fetches the table address, hence the push and pop around
    // the loop. An index of 2049 is masked to 1 and reads byte 4; -1 is masked to 2047, the last
    // entry.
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
    // The graph is fetched before the lock is taken, so work done upstream to produce it does not
    // hold up the audio thread.
    const CValueArray* graph = GetInput(0)->R2L_GetGraph(NewCallId());
    // A missing or empty graph leaves the table as it was.
    if (!graph || !graph->m_pCells || graph->m_nCount <= 0)
        return;
    const int count = std::min(graph->m_nCount, kTableSize);
    CEngineLockGuard lock;
    // A graph of 100 values replaces entries 0 to 99, and what earlier graphs left from 100 on
    // remains.
    std::copy(graph->m_pCells, graph->m_pCells + count, m_state->table);
}

CInstUnpack::CInstUnpack(CSynth* engine, CInstCustom* parent, const CSymbol* symbol, BYTE x, BYTE y)
    : CInstFixedCode(engine, parent, symbol, x, y, nullptr)
{
    // Each output's lane 0 is one 4-byte store: the cell is stored whole with it.
    for (int lane = 0; lane < 4; ++lane) {
        const CString cell = FormatString("out%d", lane);
        // Appends one piece of text per output, so a single compile after the loop covers all
        // four.
        m_codeText += StoreLaneZeroWhole(cell.c_str(), FormatString("fld in0[%d];fstp %s[0];", lane, cell.c_str()).c_str());
    }
    CompileCode();
}

CInstPack::CInstPack(CSynth* engine, CInstCustom* parent, const CSymbol* symbol, BYTE x, BYTE y)
    : CInstFixedCode(engine, parent, symbol, x, y, nullptr)
{
    // Only lane 0 of each input is read. The four single stores are then gathered so that out0
    // ends with one whole store.
    for (int lane = 0; lane < 4; ++lane)
        m_codeText += FormatString("fld in%d[0];\r\nfstp out0[%d];\r\n", lane, lane);
    m_codeText += GatherLanes("out0") + "movaps out0,xmm0;";
    CompileCode();
}

CInstStreamDelay::CInstStreamDelay(CSynth* engine, CInstCustom* parent, const CSymbol* symbol, BYTE x, BYTE y)
    : CInstFixedCode(engine, parent, symbol, x, y, "movaps xmm0,in0;movaps out0,xmm0;")
{
}

void CInstStreamDelay::L2R_TriggerId(int, short i)
{
    // Triggers on other inputs are ignored. The compiled text does not refer to the length, so a
    // new value needs no recompile.
    if (i == 1 && GetInputCount() > 1)
        m_delayLength = GetInput(1)->GetInt(NewCallId());
}
