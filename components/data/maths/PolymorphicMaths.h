// The polymorphic maths components: two Template inputs and one Template output, whose answers
// follow the types of what they are linked to.
//
//   "Add"       127  in0 + in1 as a Float; its pins stay Template whatever is linked
//   "Multiply"  164  in0 x in1; a Graph on input 0 times a Float on input 1 keeps a Graph
//   "Divide"    174  in0 / in1; a FloatArray on input 0 over a Float on input 1 keeps an array
//   "Modulus"   173  the remainder of whole(in0) / whole(in1); a FloatArray on input 0 keeps
//                    the remainders of its whole cells by whole(in1)
//
// whole() truncates toward zero and saturates (TruncateToInt: beyond the int range the nearest
// int, a NaN 0). What each request is answered (inputs read with the request's call id):
//
//   request          "Add"       "Multiply"     "Divide"                "Modulus"
//   R2L_GetFloat     in0 + in1   in0 x in1      in0 / in1 (IEEE: inf,   whole(in0) % whole(in1);
//                                               NaN for 0 / 0)          -1.0 when whole(in1) = 0
//   R2L_GetInt       0           in0 x in1      in0 / in1 toward zero;  in0 % in1 (sign of in0);
//                                (wraps)        -1 when in1 = 0         -1 when in1 = 0
//   R2L_GetGraph     null        the kept array while input 0 is typed Graph (Multiply) or
//                                FloatArray (Divide, Modulus) and input 1 Float; else null
//   R2L_GetFloatArray null       null           the kept array on the same condition
//
// The output connector converts a request by its own type: while it is typed Int, Float and Int
// readers get the R2L_GetInt answer; while it is typed Float or Template they get the
// R2L_GetFloat answer (an Int reader truncates it toward zero); String and Boolean readers get
// the neutral answer (empty text, false). The Int forms divide as "Int Divide" and "Int
// Modulus" do (IntDivision.h): -2147483648 by -1 answers -2147483648 and 0 and never faults.
//
// Retyping ("Multiply", "Divide", "Modulus"): an input takes the type of the output at the start
// of its first link (Template without one), and the output the first type other than none and
// Template that the inputs at the ends of its links report (Template without one), whenever
// their links change and again in Evaluate, after creation and loading. A stored document keeps
// no pin type: the links give them back.
//
// Triggers: a trigger whose id equals the last one is dropped; otherwise the id is kept and
// passed on from output 0. "Multiply" first remakes its kept Graph (cell i = in1 x graph cell i),
// when the types allow it and input 0 answers a graph. "Divide" and "Modulus" pass on triggers
// from input 0 only: one on input 1 just keeps its id, so the same id arriving afterwards on
// input 0 is dropped; on input 0 they first remake their kept array from input 0's FloatArray
// (cell i = cell / in1, or whole(cell) % whole(in1) as a float, -1.0 when whole(in1) = 0). An
// input that answers no array leaves the kept array as it was; the trigger still goes on.
//
// Threads: requests and triggers run on the thread that delivers them (the GUI thread, or a
// trigger's worker thread), without a lock; the kept array and the last id are plain fields.
#pragma once

#include <memory>
#include <vector>

#include "components/data/InstTriggerPassOn.h"
#include "components/shared/InstOfKind.h"
#include "model/SharedRecords.h"

// "Add": Floats added; pins that stay Template.
class CInstAdd : public CInstTriggerPassOn {
public:
    using CInstTriggerPassOn::CInstTriggerPassOn;

    float R2L_GetFloat(int callId, short i) override;
    bool IsInputTemplate(short k) override;
    // Keeps the output Template: "Add" answers Floats whatever reads it.
    void SetOutputType(short k, int type) override;
};

enum class ETypedOp : BYTE { Multiply, Divide, Modulus };

// "Multiply", "Divide" and "Modulus": pins retyped from their links, a kept array result.
class CInstTypedMaths : public CInstTriggerPassOn {
public:
    CInstTypedMaths(CSynth* engine, CInstCustom* parent, const CSymbol* symbol, BYTE x, BYTE y, ETypedOp op);

    float R2L_GetFloat(int callId, short i) override;
    int R2L_GetInt(int callId, short i) override;
    CValueArray* R2L_GetGraph(int callId, short i) override;
    std::vector<float>* R2L_GetFloatArray(int callId, short i) override;
    void L2R_TriggerId(int callId, short i) override;
    void Evaluate() override;
    void InputLinksChanged(short i) override;
    void OutputLinksChanged(short i) override;

protected:
    void OnTrigger(int callId) override;

private:
    // Whether input 0 holds the array type of the operation and input 1 the Float type now.
    bool ArrayInputsTyped() const;
    // Makes the kept array anew from count source cells; fn gives each result cell.
    template <class Fn>
    void Keep(const float* cells, int count, Fn fn);

    ETypedOp m_op;
    // The kept result, null until first computed; replaced by each new result. The Graph answer
    // holds at least one cell, as every Graph does (an empty FloatArray keeps one 0).
    std::unique_ptr<CValueArray> m_pKept;
    // The same cells for FloatArray readers ("Divide" and "Modulus"), exactly the input's count.
    std::vector<float> m_keptValues;
};

// The factory's classes.
using CInstMultiply = CInstOfKind<CInstTypedMaths, ETypedOp::Multiply>;
using CInstDivide = CInstOfKind<CInstTypedMaths, ETypedOp::Divide>;
using CInstModulus = CInstOfKind<CInstTypedMaths, ETypedOp::Modulus>;
