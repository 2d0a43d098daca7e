// The array components: arrays of floats, integers and strings that the user fills element by
// element, readers of single elements, lazy element-wise arithmetic on float arrays, and the
// reduction of a stereo buffer to minima and maxima for a waveform overview.
//
//   "Float Array" (350)       Float, Int "Index", Trigger "Set"   -> FloatArray, Trigger "Done"
//   "Int Array" (336)         Int, Int "Index", Trigger "Set"     -> IntArray, Trigger "Done"
//   "String Array" (338)      String, Int "Index", Trigger "Set", -> StringArray, Trigger "Done",
//                             Trigger "Clear"                        Int "N" (entries)
//   "Float Get At" (348)      FloatArray, Int "Index",            -> Float, Trigger "Done"
//                             Trigger "Get"
//   "Int Get At" (337)        IntArray, Int "Index", Trigger "Get"-> Int, Trigger "Done"
//   "Float Array Add Array"   FloatArray, FloatArray              -> FloatArray, A[i] + B[i], the
//   (360)                                                            shorter padded with 0.0
//   "Float Array Add" (359)   FloatArray, Float                   -> FloatArray, V + A[i]
//   "Float Array Mult" (358)  FloatArray, Float                   -> FloatArray, V x A[i]
//   "Stereo Buffer to Float   MemStereo, Int "Step" (frames)      -> FloatArray "Left Min",
//   Arrays" (347)                                                    "Left Max", "Right Min",
//                                                                    "Right Max", Int "N samples"
//
// Array values pass by reference: the owner answers an array request with a pointer to its own
// std::vector, valid until the owner next changes that array; a reader asks again whenever it
// needs the array. Indexes start at 0. A FloatArray input with several links answers their
// element-wise sum (CConnIn::R2L_GetFloatArray); the other array inputs and the Mem input
// answer their first link, null without links.
//
// Records: "Float Array" and "String Array" keep their arrays in the document (the element
// counts are checked against the bytes left, so a damaged document never allocates from
// them); everything else starts empty after a load.
//
// Threads: the thread that delivers the trigger or request, normally the GUI thread; no lock.
// A reader that keeps a pointer to another component's array must not use it across a change
// of that array.
#pragma once

#include <vector>

#include "components/shared/InstOfKind.h"
#include "model/InstCustom.h"

// The state and the Set of "Float Array", "Int Array" and "String Array", for one element type
// (float, int or CString).
//
// Set (trigger at input 2): the value (input 0) and then the index I (input 1) are read, each
// with a new call id. An index below 0, or one that would grow the array beyond
// kMaxArrayElements elements (components/shared/ArrayBound.h), is ignored: nothing is stored
// and nothing is sent. Otherwise the array grows with default elements (0.0, 0, the empty
// string) to I + 1 elements when needed, the value is stored at I, and the component sends its
// triggers, each with a new call id.
template <class T>
class CInstArrayOf : public CInstCustom {
public:
    using CInstCustom::CInstCustom;

    const std::vector<T>& GetArray() const { return m_array; }

protected:
    // The reads and the store of a Set; false when the Set is ignored.
    bool Set();

    std::vector<T> m_array;
};

// "Float Array": a Set sends output 0 and then "Done". Read as a String it answers "%f\r\n"
// per element. Record (format version 77 and later): u32 count, then each element as a 32-bit
// float; the elements read are appended to the array.
class CInstFloatArray : public CInstArrayOf<float> {
public:
    static constexpr int kRecordVersion = 77;

    using CInstArrayOf::CInstArrayOf;

    void LoadBinData(CArchive& ar, int version) override;
    void SaveBinData(CArchive& ar) override;
    std::vector<float>* R2L_GetFloatArray(int callId, short i) override;
    CString R2L_GetString(int callId, short i, CInstCustom* context) override;
    void L2R_TriggerId(int callId, short i) override;
};

// "Int Array": as "Float Array" with 32-bit integers, read as a String "%d\r\n" per element.
// Nothing saved: it starts empty after every load.
class CInstIntArray : public CInstArrayOf<int> {
public:
    using CInstArrayOf::CInstArrayOf;

    std::vector<int>* R2L_GetIntArray(int callId, short i) override;
    CString R2L_GetString(int callId, short i, CInstCustom* context) override;
    void L2R_TriggerId(int callId, short i) override;
};

// "String Array": a Set sends output 0, "Done" and "N"; Clear (input 3) empties the array and
// sends output 0 and "N" ("Done" is not sent), each with a new call id. Output 2 answers the
// entry count as an Int (the other outputs 0); read as a String the entries are joined with no
// separator. Record (format version 70 and later): u32 count, then each entry as a framework
// string; the array is replaced by the entries read.
class CInstStringArray : public CInstArrayOf<CString> {
public:
    static constexpr int kRecordVersion = 70;

    using CInstArrayOf::CInstArrayOf;

    void LoadBinData(CArchive& ar, int version) override;
    void SaveBinData(CArchive& ar) override;
    std::vector<CString>* R2L_GetStringArray(int callId, short i) override;
    CString R2L_GetString(int callId, short i, CInstCustom* context) override;
    int R2L_GetInt(int callId, short i) override;
    void L2R_TriggerId(int callId, short i) override;
};

// "Float Get At" and "Int Get At", Get (trigger at input 2 with call id N; the other inputs are
// ignored): the array (input 0) and then the index (input 1) are read, each with a new call id;
// the value becomes the element at the index when there is an array holding it, else 0; then
// output 0 and "Done" send, both with N. The value answers requests; it is 0 before the first
// Get.
class CInstFloatGetAt : public CInstCustom {
public:
    using CInstCustom::CInstCustom;

    float R2L_GetFloat(int callId, short i) override;
    void L2R_TriggerId(int callId, short i) override;

private:
    float m_value = 0.0f;
};

class CInstIntGetAt : public CInstCustom {
public:
    using CInstCustom::CInstCustom;

    int R2L_GetInt(int callId, short i) override;
    void L2R_TriggerId(int callId, short i) override;

private:
    int m_value = 0;
};

// The lazy element-wise arithmetic. The result is computed with a call id N from the inputs
// read with N:
//   AddArray: max(count A, count B) elements, A[i] + B[i] with the shorter padded with 0.0; a
//             missing array counts as empty (so one array alone is copied, none gives empty).
//   Add, Mult: V + A[i] or V x A[i] in single precision, V being input 1's Float; without A
//             the result is empty.
// When it computes:
//   - a trigger (any input) with call id N: nothing when N is the last computed id; otherwise
//     N becomes the last computed id, the result is computed and output 0 sends with N;
//   - a FloatArray request with N: the first one ever computes (N becomes the last computed
//     and the last requested id); later, a new N becomes the last requested id and computes
//     only when it is not the last computed id and IsRunning (no engine, or a trigger is
//     being fanned out to several links), so a fan-out's readers see the new inputs while
//     repeated reads of one result cost nothing. Every request answers the kept result.
enum class EFloatArrayOp : BYTE { AddArray, Add, Mult };

class CInstFloatArrayMaths : public CInstCustom {
public:
    CInstFloatArrayMaths(CSynth* engine, CInstCustom* parent, const CSymbol* symbol, BYTE x, BYTE y,
                         EFloatArrayOp op);

    std::vector<float>* R2L_GetFloatArray(int callId, short i) override;
    void L2R_TriggerId(int callId, short i) override;

private:
    // The last computed id before the first computation.
    static constexpr int kNeverComputed = -2;

    void Compute(int callId);

    EFloatArrayOp m_op;
    std::vector<float> m_result;
    int m_lastComputedId = kNeverComputed;
    int m_lastRequestedId = -1;
};

// The factory's classes.
using CInstFloatArrayAddArray = CInstOfKind<CInstFloatArrayMaths, EFloatArrayOp::AddArray>;
using CInstFloatArrayAdd = CInstOfKind<CInstFloatArrayMaths, EFloatArrayOp::Add>;
using CInstFloatArrayMult = CInstOfKind<CInstFloatArrayMaths, EFloatArrayOp::Mult>;

// "Stereo Buffer to Float Arrays", on a trigger at input 0 (the others are ignored): the buffer
// (input 0, a MemStereo: frames of a left then a right 32-bit float) and then the step S (input
// 1) are read, each with a new call id. Without a buffer, or with S = 0, nothing changes and
// nothing is sent. Otherwise the four arrays are rebuilt from the F = size / 8 whole frames
// (bytes beyond whole frames are ignored): each entry holds the minimum and maximum of both
// channels over one bucket, the first bucket being frame 0 alone and each further one the |S|
// frames after the previous one; frames after the last multiple of S are not reported (ten
// frames with step 4 give frame 0, frames 1 to 4 and frames 5 to 8). N becomes the entry count,
// then outputs 0 to 4 send in order, each with a new call id. Outputs 0 to 3 answer the left
// minima, left maxima, right minima and right maxima (other outputs null); output 4 answers N
// (other outputs 0).
class CInstStereoBufferToFloatArrays : public CInstCustom {
public:
    using CInstCustom::CInstCustom;

    std::vector<float>* R2L_GetFloatArray(int callId, short i) override;
    int R2L_GetInt(int callId, short i) override;
    void L2R_TriggerId(int callId, short i) override;

private:
    // Left minima, left maxima, right minima, right maxima: one entry per bucket.
    std::vector<float> m_extremes[4];
    int m_count = 0;
};
