// The Float maths components: one Float result on output 0 from one or two Float inputs. Each
// input is read with the request's call id as the sum of its links (0 without links); every
// value is a single-precision float.
//
//   "Float Add"           59   in0 + in1
//   "Float Subtract"      63   in0 - in1
//   "Float Mult"          56   in0 x in1
//   "Float Divide"        66   "Numerator" / "Denominator"; 0 when the denominator is 0 or -0
//   "Float Max"           58   in1 when in0 < in1, else in0 (so in0 on a tie or a NaN)
//   "Float Min"           57   in1 when in1 < in0, else in0 (so in0 on a tie or a NaN)
//   "Float Power"         99   "Base Value" (in1) raised to "Exponent" (in0); kept
//   "Float Invert"       306   1 / x; the largest float for x = 0 or -0
//   "Float Inverse"      305   -x
//   "Float Abs"          304   |x|
//   "Log10"              240   base-10 logarithm of x; 0 when x <= 0; kept
//   "Sin" ... "Tanh"  410-418  sin, cos, tan, their inverses, sinh, cosh, tanh of x (radians);
//                              tan 0 where |x| >= 1.5707964 (pi/2 as a float), the inverse
//                              sine and cosine 0 outside [-1, 1]; kept
//   "Pitch to Frequency" 283   "Pitch" to "Frequency" as a fraction of 44100 Hz: 440/44100 x
//                              2^((pitch - 57) / 12), so 57 gives 440 Hz and each unit is one
//                              equal-tempered semitone
//
// Triggers: a trigger on any input is passed on from output 0 with the caller's id, so that
// the components downstream pull the new result with that id; a repeat of the id passed last is
// dropped ("Pitch to Frequency" passes every trigger). Most of these compute on every request
// and keep nothing; "Float Power", "Log10" and the trigonometric family keep a result, computed
// before a trigger is passed on, and answer it to later requests by their own rules (below).
//
// No failure is reported: out-of-domain arguments give 0 as listed, "Float Power" gives what
// the power function gives (NaN, infinity), sums and products overflow to infinity.
//
// Threads: requests and triggers run on the thread that delivers them, without a lock; the
// kept results and ids are plain fields.
#pragma once

#include "components/data/InstTriggerPassOn.h"
#include "components/shared/InstOfKind.h"

// What every Float maths component shares: the inputs read as Float sums and a trigger passed
// on once per call id (the kept-result classes compute in OnTrigger).
class CInstFloatMaths : public CInstTriggerPassOn {
public:
    using CInstTriggerPassOn::CInstTriggerPassOn;

protected:
    // The result from the inputs read with the id.
    virtual float Compute(int callId) = 0;
    // Input k read with the id: the sum of its links, 0 without links (or without input k).
    float In(int k, int callId);
};

// The components that compute on every request and keep nothing.
class CInstFloatPlain : public CInstFloatMaths {
public:
    using CInstFloatMaths::CInstFloatMaths;
    float R2L_GetFloat(int callId, short i) override { return Compute(callId); }
};

enum class EFloatOp : BYTE { Add, Subtract, Mult, Divide, Max, Min, Invert, Inverse, Abs };

// The plain operations: one class, the operation chosen by the kind.
class CInstFloatOp : public CInstFloatPlain {
public:
    CInstFloatOp(CSynth* engine, CInstCustom* parent, const CSymbol* symbol, BYTE x, BYTE y, EFloatOp op);

protected:
    float Compute(int callId) override;

private:
    EFloatOp m_op;
};

// The factory's classes.
using CInstFloatAdd = CInstOfKind<CInstFloatOp, EFloatOp::Add>;
using CInstFloatSubtract = CInstOfKind<CInstFloatOp, EFloatOp::Subtract>;
using CInstFloatMult = CInstOfKind<CInstFloatOp, EFloatOp::Mult>;
using CInstFloatDivide = CInstOfKind<CInstFloatOp, EFloatOp::Divide>;
using CInstFloatMax = CInstOfKind<CInstFloatOp, EFloatOp::Max>;
using CInstFloatMin = CInstOfKind<CInstFloatOp, EFloatOp::Min>;
using CInstFloatInvert = CInstOfKind<CInstFloatOp, EFloatOp::Invert>;
using CInstFloatInverse = CInstOfKind<CInstFloatOp, EFloatOp::Inverse>;
using CInstFloatAbs = CInstOfKind<CInstFloatOp, EFloatOp::Abs>;

// "Pitch to Frequency": computed on every request; every trigger is passed on at once, a
// repeated id too (its last trigger id stays unused).
class CInstDbPitchToFrequency : public CInstFloatPlain {
public:
    using CInstFloatPlain::CInstFloatPlain;
    void L2R_TriggerId(int callId, short i) override;

protected:
    float Compute(int callId) override;
};

// The components that keep their result: it is computed and kept before a trigger is passed
// on, and on the very first request (while the last trigger id still holds kNeverComputed);
// each class says when a later request computes again.
class CInstFloatKept : public CInstFloatMaths {
public:
    // The last trigger id before anything was computed.
    static constexpr int kNeverComputed = -2;

    CInstFloatKept(CSynth* engine, CInstCustom* parent, const CSymbol* symbol, BYTE x, BYTE y);

    float GetKeptResult() const { return m_result; }

protected:
    void OnTrigger(int callId) override { m_result = Compute(callId); }
    // On the first request ever: the id becomes the last trigger id, the result is computed
    // and kept, and true answered.
    bool ComputeFirstRequest(int callId);

    float m_result = 0.0f;
};

// "Float Power": "Base Value" (input 1) raised to "Exponent" (input 0). A later request answers
// the kept result for the id it answered last, for the last trigger's id and while no trigger
// fans out (CInstCustom::IsRunning); otherwise it computes again with its id and keeps that.
class CInstFloatPower : public CInstFloatKept {
public:
    using CInstFloatKept::CInstFloatKept;
    float R2L_GetFloat(int callId, short i) override;

protected:
    float Compute(int callId) override;

private:
    int m_lastRequestId = -1;
};

// The one-input kept functions. When input 0 loses its last link the result is computed again
// with a new call id (the input then reads 0); nothing is sent.
class CInstFloatKeptFunction : public CInstFloatKept {
public:
    using CInstFloatKept::CInstFloatKept;
    void InputLinksChanged(short i) override;
};

// "Log10": computed only on a trigger and on the first request; every later request answers
// the kept result without reading the input.
class CInstLog10 : public CInstFloatKeptFunction {
public:
    using CInstFloatKeptFunction::CInstFloatKeptFunction;
    float R2L_GetFloat(int callId, short i) override;

protected:
    float Compute(int callId) override;
};

// The trigonometric and hyperbolic functions of x in radians: one class, the function chosen
// by the kind. A later request computes again with its own id unless that is the last
// trigger's id (the last trigger id stays as it is).
enum class ETrigFn : BYTE { Sin, Cos, Tan, SinInverse, CosInverse, TanInverse, Sinh, Cosh, Tanh };

class CInstTrig : public CInstFloatKeptFunction {
public:
    CInstTrig(CSynth* engine, CInstCustom* parent, const CSymbol* symbol, BYTE x, BYTE y, ETrigFn fn);
    float R2L_GetFloat(int callId, short i) override;

protected:
    float Compute(int callId) override;

private:
    ETrigFn m_fn;
};

// The factory's classes.
using CInstSin = CInstOfKind<CInstTrig, ETrigFn::Sin>;
using CInstCos = CInstOfKind<CInstTrig, ETrigFn::Cos>;
using CInstTan = CInstOfKind<CInstTrig, ETrigFn::Tan>;
using CInstSinInverse = CInstOfKind<CInstTrig, ETrigFn::SinInverse>;
using CInstCosInverse = CInstOfKind<CInstTrig, ETrigFn::CosInverse>;
using CInstTanInverse = CInstOfKind<CInstTrig, ETrigFn::TanInverse>;
using CInstSinh = CInstOfKind<CInstTrig, ETrigFn::Sinh>;
using CInstCosh = CInstOfKind<CInstTrig, ETrigFn::Cosh>;
using CInstTanh = CInstOfKind<CInstTrig, ETrigFn::Tanh>;
