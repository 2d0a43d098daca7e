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
//   "Sin" ... "Tanh"  410-418  one class, the function chosen by the type id (radians); kept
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

class CInstFloatAdd : public CInstFloatPlain {
public:
    using CInstFloatPlain::CInstFloatPlain;
    CString GetName() override { return "Float Add"; }
    CString GetDescription() override { return "Adds two floats together"; }

protected:
    float Compute(int callId) override;
};

class CInstFloatSubtract : public CInstFloatPlain {
public:
    using CInstFloatPlain::CInstFloatPlain;
    CString GetName() override { return "Float Subtract"; }
    CString GetDescription() override { return "Subtracts the second float from the first"; }

protected:
    float Compute(int callId) override;
};

class CInstFloatMult : public CInstFloatPlain {
public:
    using CInstFloatPlain::CInstFloatPlain;
    CString GetName() override { return "Float Mult"; }
    CString GetDescription() override { return "Multiplies two floats together"; }

protected:
    float Compute(int callId) override;
};

class CInstFloatDivide : public CInstFloatPlain {
public:
    using CInstFloatPlain::CInstFloatPlain;
    CString GetName() override { return "Float Divide"; }
    CString GetDescription() override { return "Divides the numerator by the denominator"; }

protected:
    float Compute(int callId) override;
};

class CInstFloatMax : public CInstFloatPlain {
public:
    using CInstFloatPlain::CInstFloatPlain;
    CString GetName() override { return "Float Max"; }
    CString GetDescription() override { return "Outputs the larger of two floats"; }

protected:
    float Compute(int callId) override;
};

class CInstFloatMin : public CInstFloatPlain {
public:
    using CInstFloatPlain::CInstFloatPlain;
    CString GetName() override { return "Float Min"; }
    CString GetDescription() override { return "Outputs the smaller of two floats"; }

protected:
    float Compute(int callId) override;
};

class CInstFloatInvert : public CInstFloatPlain {
public:
    using CInstFloatPlain::CInstFloatPlain;
    CString GetName() override { return "Float Invert"; }
    CString GetDescription() override { return "Inverts a float by calculating 1 divided by that float"; }

protected:
    float Compute(int callId) override;
};

class CInstFloatInverse : public CInstFloatPlain {
public:
    using CInstFloatPlain::CInstFloatPlain;
    CString GetName() override { return "Float Inverse"; }
    CString GetDescription() override { return "Calculates the inverse sign of a float"; }

protected:
    float Compute(int callId) override;
};

class CInstFloatAbs : public CInstFloatPlain {
public:
    using CInstFloatPlain::CInstFloatPlain;
    CString GetName() override { return "Float Abs"; }
    CString GetDescription() override { return "Calculates the absolute value"; }

protected:
    float Compute(int callId) override;
};

// "Pitch to Frequency": computed on every request; every trigger is passed on at once, a
// repeated id too (its last trigger id stays unused).
class CInstDbPitchToFrequency : public CInstFloatPlain {
public:
    using CInstFloatPlain::CInstFloatPlain;
    void L2R_TriggerId(int callId, short i) override;
    CString GetName() override { return "Pitch to Frequency"; }
    CString GetDescription() override { return "Converts from pitch to frequency."; }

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
    CString GetName() override { return "Float Power"; }
    CString GetDescription() override { return "Calculates x to the power y"; }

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
    CString GetName() override { return "Log10"; }
    CString GetDescription() override { return "Calculates the base 10 logarithm of a float"; }

protected:
    float Compute(int callId) override;
};

// "Sin" (410), "Cos", "Tan", "Sin Inverse", "Cos Inverse", "Tan Inverse", "Sinh", "Cosh" and
// "Tanh" (418), chosen by the type id; any other id computes 0. A later request computes again
// with its own id unless that is the last trigger's id (the last trigger id stays as it is).
class CInstTrig : public CInstFloatKeptFunction {
public:
    using CInstFloatKeptFunction::CInstFloatKeptFunction;
    float R2L_GetFloat(int callId, short i) override;
    CString GetName() override;
    CString GetDescription() override;

protected:
    float Compute(int callId) override;
};
