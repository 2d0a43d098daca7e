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

#include "model/InstCustom.h"

// What every Float maths component shares: the inputs read as Float sums and a trigger passed
// on once per call id.
class CInstFloatMaths : public CInstCustom {
public:
    // lastTriggerId: what the last trigger id holds before the first trigger.
    CInstFloatMaths(CSynth* engine, CInstCustom* parent, const CSymbol* symbol, BYTE x, BYTE y,
                    int lastTriggerId = -1);

    // A repeat of the last trigger id is dropped; any other id is stored, handed to
    // OnTrigger, then sent on output 0.
    void L2R_TriggerId(int callId, short i) override;

    int GetLastTriggerId() const { return m_lastTriggerId; }

protected:
    // The result from the inputs read with the id.
    virtual float Compute(int callId) = 0;
    // Runs between taking a trigger and passing it on; the kept-result classes compute here.
    virtual void OnTrigger(int callId) {}
    // Input k read with the id: the sum of its links, 0 without links (or without input k).
    float In(int k, int callId);

    int m_lastTriggerId;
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
