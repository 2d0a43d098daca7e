// The small code components of the signal path: lane-wise arithmetic, minimum and maximum,
// comparisons, reciprocal, table sine/cosine/tangent, a one-sample delay, conversions between
// float and integer lanes, and packing four mono streams into one Mono4 stream and back.
//
// Each is a CInstDynBase2 whose constructor builds a short assembler text and compiles it; at
// run time it is a few SSE or x87 instructions in the routine that reaches it. Connectors are
// those of the component's symbol (see each class); "Stream" connectors take the concrete
// type of what they are linked to.
//
// Threads: GUI thread (construction, compile requests under the engine lock).
#pragma once

#include "components/shared/CodeState.h"
#include "components/shared/InstOfKind.h"
#include "components/stream/LaneCode.h"

// Lane-wise binary operations: inputs 0 and 1, output 0, all Stream (type ids 15, 295, 20,
// 294, 86, 85) or all Mono (298, 297, 78, 296, 307, 308); out0 = in0 op in1 per lane. One
// class, the operation chosen by the kind; Multiply and Divide are compiled once per kind. A
// zero lane divides to an IEEE infinity (NaN for 0 / 0).
enum class EStreamOp : BYTE { Add, Subtract, Multiply, Divide, Min, Max };

class CInstStreamBinary : public CInstFixedCode {
public:
    CInstStreamBinary(CSynth* engine, CInstCustom* parent, const CSymbol* symbol, BYTE x, BYTE y, EStreamOp op);
    void FreeSharedData() override;

private:
    EStreamOp m_op;
};

// The factory's classes.
using CInstStreamAdd = CInstOfKind<CInstStreamBinary, EStreamOp::Add>;
using CInstStreamSubtract = CInstOfKind<CInstStreamBinary, EStreamOp::Subtract>;
using CInstStreamMultiply = CInstOfKind<CInstStreamBinary, EStreamOp::Multiply>;
using CInstStreamDivide = CInstOfKind<CInstStreamBinary, EStreamOp::Divide>;
using CInstStreamMin = CInstOfKind<CInstStreamBinary, EStreamOp::Min>;
using CInstStreamMax = CInstOfKind<CInstStreamBinary, EStreamOp::Max>;

// Comparisons: Poly inputs and a PolyBoolean output (type ids 318 to 321), or Mono inputs and
// a MonoBoolean output (322 to 325). Each output lane is a mask: all ones when in0 compares
// true against in1, zero otherwise (a NaN lane is false for less, true for not-less). Named
// "Poly ..." under the Poly ids, "Mono ..." otherwise.
enum class EStreamCompare : BYTE { Less, LessOrEqual, Greater, GreaterOrEqual };

class CInstStreamCompare : public CInstFixedCode {
public:
    CInstStreamCompare(CSynth* engine, CInstCustom* parent, const CSymbol* symbol, BYTE x, BYTE y,
                       EStreamCompare relation);
};

// The factory's classes.
using CInstStreamLess = CInstOfKind<CInstStreamCompare, EStreamCompare::Less>;
using CInstStreamLessOrEqual = CInstOfKind<CInstStreamCompare, EStreamCompare::LessOrEqual>;
using CInstStreamGreater = CInstOfKind<CInstStreamCompare, EStreamCompare::Greater>;
using CInstStreamGreaterOrEqual = CInstOfKind<CInstStreamCompare, EStreamCompare::GreaterOrEqual>;

// "Poly Invert" (type id 38): Stream in, Stream out; the approximate reciprocal of each lane
// (rcpps, within 1.5 x 2^-12 relative).
class CInstPolyInvert : public CInstFixedCode {
public:
    CInstPolyInvert(CSynth* engine, CInstCustom* parent, const CSymbol* symbol, BYTE x, BYTE y);
};

// "Poly Sine" (42) and "Poly Cosine" (43): Stream in, Stream out. Every fourth sample (the
// sample counter divisible by 4) each lane reads the engine's 65536-entry sine table at
// min(x, 0.997) x 16384 (Cosine: + 16384), rounded to the nearest index and wrapped to 16
// bits: sin or cos of pi/2 x min(x, 0.997) for x >= 0; the output holds in between.
class CInstPolySine : public CInstFixedCode {
public:
    CInstPolySine(CSynth* engine, CInstCustom* parent, const CSymbol* symbol, BYTE x, BYTE y);
};
class CInstPolyCosine : public CInstFixedCode {
public:
    CInstPolyCosine(CSynth* engine, CInstCustom* parent, const CSymbol* symbol, BYTE x, BYTE y);
};
// "Poly Tangent" (44): every sample, the sine table at x x 65536 + 16384, that is cos(2 pi x).
class CInstPolyTangent : public CInstFixedCode {
public:
    CInstPolyTangent(CSynth* engine, CInstCustom* parent, const CSymbol* symbol, BYTE x, BYTE y);
};

// "Delay by One Sample" (30): Stream in, Stream out; the input of the previous sample (0 at
// the start). Stage 2 stores the input, stage 3 outputs what was stored, so it can close a
// feedback loop.
class CInstDelayByOneSample : public CInstFixedCode {
public:
    CInstDelayByOneSample(CSynth* engine, CInstCustom* parent, const CSymbol* symbol, BYTE x, BYTE y);
};

// "PolyInt to Poly" (186: PolyInt in, Poly out) and "Poly to PolyInt" (185: Poly in, PolyInt
// out): each lane converted (to integer: nearest, ties to even). The SSE2 form when the
// processor has SSE2 (g_hasSse2), else the per-lane x87 form; the text is built only with an
// engine.
class CInstPolyIntToPoly : public CInstFixedCode {
public:
    CInstPolyIntToPoly(CSynth* engine, CInstCustom* parent, const CSymbol* symbol, BYTE x, BYTE y);
};
class CInstPolyToPolyInt : public CInstFixedCode {
public:
    CInstPolyToPolyInt(CSynth* engine, CInstCustom* parent, const CSymbol* symbol, BYTE x, BYTE y);
};

// "Graph to Poly" (184). Inputs: 0 Graph, 1 PolyInt "Index"; output 0 Poly. Each lane of
// the index, masked to 0..2047 (so 2048 reads entry 0), reads a table of 2048 floats. The
// table starts as a short falling ramp (entries 0 to 15 are 1 - i/16) and zeros; a trigger on
// either input copies the first min(count, 2048) values of the graph into it, the rest keep
// theirs. Table and its address live in an arena block the routine reads (audio thread) and
// the trigger writes under the engine lock (GUI thread).
class CInstGraphToPoly : public CInstFixedCode {
public:
    static constexpr int kTableSize = 2048;

    CInstGraphToPoly(CSynth* engine, CInstCustom* parent, const CSymbol* symbol, BYTE x, BYTE y);
    void L2R_TriggerId(int callId, short i) override;

    const float* GetTable() const { return m_state->table; }

private:
    struct STable {
        DWORD address;  // 32-bit address of table, read by the code text
        DWORD pad[3];
        float table[kTableSize];
    };
    CCodeState<STable> m_state;
};

// "Unpack" (206): Mono4 in, four Mono out; lane i of the input to lane 0 of output i.
class CInstUnpack : public CInstFixedCode {
public:
    CInstUnpack(CSynth* engine, CInstCustom* parent, const CSymbol* symbol, BYTE x, BYTE y);
};
// "Pack" (205): four Mono in ("1" to "4"), Mono4 out; lane 0 of input i to lane i.
class CInstPack : public CInstFixedCode {
public:
    CInstPack(CSynth* engine, CInstCustom* parent, const CSymbol* symbol, BYTE x, BYTE y);
};

// "Stream Delay" (369). Inputs: 0 Stream, 1 Int delay length in samples (44100 until a
// trigger on input 1 reads it), 2 Stream; output 0 Stream. It passes input 0 on unchanged:
// designs were made and heard with it so; the length is kept for the record.
class CInstStreamDelay : public CInstFixedCode {
public:
    CInstStreamDelay(CSynth* engine, CInstCustom* parent, const CSymbol* symbol, BYTE x, BYTE y);
    void L2R_TriggerId(int callId, short i) override;
    int GetDelayLength() const { return m_delayLength; }

private:
    int m_delayLength = 44100;
};
