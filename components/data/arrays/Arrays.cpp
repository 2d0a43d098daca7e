/*
 * Stores, edits and combines arrays, which travel between components as pointers to the owner's
 * live vector. The array components write one element through Set when input 2 is triggered, then
 * send so that components downstream can pull the change. The Get At components copy one element
 * per trigger, the maths component keeps a result with the ids it was computed and requested for,
 * and the buffer component reduces stereo frames to lists of minima and maxima. A receiver that
 * keeps a pointer sees later changes, so code that needs a stable array must copy it.
 */
#include "components/data/arrays/Arrays.h"

#include <new>

#include "components/shared/ArrayBound.h"
#include "components/shared/Mem.h"
#include "components/shared/PinAccess.h"
#include "model/links/ConnIn.h"
#include "model/links/Conversions.h"
#include "platform/Archive.h"

namespace {

// Null stands for no such input or no array from it; callers must test for it.
std::vector<float>* InputFloatArray(CInstCustom* owner, int k, int callId)
{
    CConnIn* in = owner->GetInput(k);
    return in ? in->R2L_GetFloatArray(callId) : nullptr;
}

std::vector<int>* InputIntArray(CInstCustom* owner, int k, int callId)
{
    CConnIn* in = owner->GetInput(k);
    return in ? in->R2L_GetIntArray(callId) : nullptr;
}

// Element index of an array, or the neutral value when there is no array or no such element.
template <class T>
T ElementAt(const std::vector<T>* array, int index)
{
    // In an array of three, index 3 gives 0, as do -1 and a null array.
    if (!array || index < 0 || size_t(index) >= array->size())
        return T();
    return (*array)[size_t(index)];
}

}  // namespace

// ----- Float Array, Int Array, String Array -----

template <class T>
bool CInstArrayOf<T>::Set()
{
    T value{};
    ReadInput(this, 0, this->NewCallId(), value);
    // Value and index are both read before the array's size is looked at, so if reading them
    // changes this array, the checks below use its new size.
    const int index = InputInt(this, 1, this->NewCallId());
    // A refused index leaves the array untouched, and the false result keeps the callers from
    // sending anything.
    if (!ArrayMayGrowToIndex(index, m_array.size()))
        return false;
    if (size_t(index) >= m_array.size()) {
        try {
            // Skipped positions get zero or an empty string: writing index 5 into two elements
            // makes six, with 2 to 4 neutral.
            m_array.resize(size_t(index) + 1);
        } catch (const std::bad_alloc&) {
            return false;  // no memory for that many elements: ignored as an index out of range
        }
    }
    m_array[size_t(index)] = value;
    return true;
}

template class CInstArrayOf<float>;
template class CInstArrayOf<int>;
template class CInstArrayOf<CString>;

void CInstFloatArray::LoadBinData(CArchive& ar, int version)
{
    if (version < kRecordVersion)
        return;
    DWORD count = 0;
    ar >> count;
    ar.CheckCount(count, sizeof(float));  // a damaged count must not allocate gigabytes
    std::vector<float> read(count);
    for (float& value : read)
        ar >> value;
    // The loaded values go behind the elements already present. They are gathered in a separate
    // vector first, so an exception while reading leaves m_array as it was.
    m_array.insert(m_array.end(), read.begin(), read.end());
}

void CInstFloatArray::SaveBinData(CArchive& ar)
{
    // The count comes first because loading needs it to know how many elements follow.
    ar << DWORD(m_array.size());
    for (float value : m_array)
        ar << value;
}

std::vector<float>* CInstFloatArray::R2L_GetFloatArray(int callId, short i)
{
    return &m_array;
}

CString CInstFloatArray::R2L_GetString(int callId, short i, CInstCustom* context)
{
    return FloatArrayToString(&m_array);
}

// Triggers on the value and index inputs do nothing by themselves, so both can be changed before
// input 2 commits the write.
void CInstFloatArray::L2R_TriggerId(int callId, short i)
{
    if (i != 2 || !Set())
        return;
    // Each send has a new id, so a component reached from both outputs does not drop the second as
    // a repeat.
    SendFromOutput(this, 0, NewCallId());
    SendFromOutput(this, 1, NewCallId());
}

std::vector<int>* CInstIntArray::R2L_GetIntArray(int callId, short i)
{
    return &m_array;
}

CString CInstIntArray::R2L_GetString(int callId, short i, CInstCustom* context)
{
    CString lines;
    // Elements 1 and 2 give "1\r\n2\r\n"; an empty array gives an empty string.
    for (int value : m_array)
        lines += FormatString("%d\r\n", value);
    return lines;
}

void CInstIntArray::L2R_TriggerId(int callId, short i)
{
    if (i != 2 || !Set())
        return;
    SendFromOutput(this, 0, NewCallId());
    SendFromOutput(this, 1, NewCallId());
}

void CInstStringArray::LoadBinData(CArchive& ar, int version)
{
    if (version < kRecordVersion)
        return;
    DWORD count = 0;
    ar >> count;
    ar.CheckCount(count, 1);  // every entry takes at least its one length byte
    std::vector<CString> read;
    for (DWORD k = 0; k < count; ++k) {
        // The vector grows one entry at a time as data is read, so the count alone reserves no
        // memory.
        read.emplace_back();
        ar >> read.back();
    }
    // Loading replaces the whole array, and only after every entry has been read.
    m_array.swap(read);
}

void CInstStringArray::SaveBinData(CArchive& ar)
{
    ar << DWORD(m_array.size());
    for (const CString& entry : m_array)
        ar << entry;
}

std::vector<CString>* CInstStringArray::R2L_GetStringArray(int callId, short i)
{
    return &m_array;
}

CString CInstStringArray::R2L_GetString(int callId, short i, CInstCustom* context)
{
    CString joined;
    // Entries are joined without a separator: "ab" and "c" give "abc".
    for (const CString& entry : m_array)
        joined += entry;
    return joined;
}

int CInstStringArray::R2L_GetInt(int callId, short i)
{
    return i == 2 ? int(m_array.size()) : 0;
}

void CInstStringArray::L2R_TriggerId(int callId, short i)
{
    if (i == 2) {
        if (!Set())
            return;
        SendFromOutput(this, 0, NewCallId());
        SendFromOutput(this, 1, NewCallId());
        SendFromOutput(this, 2, NewCallId());
    } else if (i == 3) {
        // Emptied before the sends, so a component pulling the count from output 2 gets 0. Output
        // 1 is sent only after a write.
        m_array.clear();
        SendFromOutput(this, 0, NewCallId());
        SendFromOutput(this, 2, NewCallId());
    }
}

// ----- Float Get At, Int Get At -----

float CInstFloatGetAt::R2L_GetFloat(int callId, short i)
{
    // Answers the element copied at the last trigger; later changes to the array or index show
    // only after another one.
    return m_value;
}

void CInstFloatGetAt::L2R_TriggerId(int callId, short i)
{
    if (i != 2)
        return;
    const std::vector<float>* array = InputFloatArray(this, 0, NewCallId());
    // ElementAt checks the bounds after the index has been read, against the size the array has by
    // then.
    m_value = ElementAt(array, InputInt(this, 1, NewCallId()));
    SendFromOutput(this, 0, callId);
    SendFromOutput(this, 1, callId);
}

int CInstIntGetAt::R2L_GetInt(int callId, short i)
{
    return m_value;
}

void CInstIntGetAt::L2R_TriggerId(int callId, short i)
{
    if (i != 2)
        return;
    const std::vector<int>* array = InputIntArray(this, 0, NewCallId());
    // An index outside the array stores 0, and the trigger is still passed on.
    m_value = ElementAt(array, InputInt(this, 1, NewCallId()));
    SendFromOutput(this, 0, callId);
    SendFromOutput(this, 1, callId);
}

// ----- Float Array Add Array, Float Array Add, Float Array Mult -----

CInstFloatArrayMaths::CInstFloatArrayMaths(CSynth* engine, CInstCustom* parent, const CSymbol* symbol, BYTE x,
                                           BYTE y, EFloatArrayOp op)
    : CInstCustom(engine, parent, symbol, x, y), m_op(op)
{
}

// After the first request, a new id computes again only while IsRunning() is true and only if it
// is not the id computed last; otherwise the kept result is answered.
std::vector<float>* CInstFloatArrayMaths::R2L_GetFloatArray(int callId, short i)
{
    if (m_lastComputedId == kNeverComputed) {
        // Both ids are set before Compute, so a feedback link asking with the same id gets the
        // present m_result and the recursion ends.
        m_lastComputedId = callId;
        m_lastRequestedId = callId;
        Compute(callId);
    } else if (callId != m_lastRequestedId) {
        m_lastRequestedId = callId;
        if (callId != m_lastComputedId && IsRunning())
            Compute(callId);
    }
    return &m_result;
}

void CInstFloatArrayMaths::L2R_TriggerId(int callId, short i)
{
    // This also drops a trigger whose id the first request has already computed.
    if (callId == m_lastComputedId)
        return;
    m_lastComputedId = callId;
    Compute(callId);
    SendFromOutput(this, 0, callId);
}

void CInstFloatArrayMaths::Compute(int callId)
{
    // Built in a copy of A, taken before input 1 is read: A may be this component's own result
    // (a feedback link) or an array that reading input 1 changes.
    std::vector<float> result;
    if (const std::vector<float>* a = InputFloatArray(this, 0, callId))
        result = *a;
    if (m_op == EFloatArrayOp::AddArray) {
        if (const std::vector<float>* b = InputFloatArray(this, 1, callId)) {
            // The longer array sets the length, with A padded by zeros: {1, 2} and {10, 20, 30}
            // give {11, 22, 30}. Without A the result equals B.
            if (b->size() > result.size())
                result.resize(b->size(), 0.0f);
            for (size_t k = 0; k < b->size(); ++k)
                result[k] += (*b)[k];
        }
    } else {
        // The value is read once for all elements. With 3, {1, 2} becomes {4, 5} for Add and {3,
        // 6} for Mult; an empty A stays empty.
        const float v = InputFloat(this, 1, callId);
        for (float& element : result)
            element = m_op == EFloatArrayOp::Add ? v + element : v * element;
    }
    // The vector object keeps its address, so pointers handed out earlier show the new result, but
    // references to its old elements do not survive.
    m_result.swap(result);
}

// ----- Stereo Buffer to Float Arrays -----

std::vector<float>* CInstStereoBufferToFloatArrays::R2L_GetFloatArray(int callId, short i)
{
    // Outputs 0 to 3 are left minimum, left maximum, right minimum and right maximum.
    return i >= 0 && i < 4 ? &m_extremes[i] : nullptr;
}

int CInstStereoBufferToFloatArrays::R2L_GetInt(int callId, short i)
{
    return i == 4 ? m_count : 0;
}

void CInstStereoBufferToFloatArrays::L2R_TriggerId(int callId, short i)
{
    if (i != 0)
        return;
    CConnIn* in = GetInput(0);
    const CMem* mem = in ? in->R2L_GetMem(NewCallId()) : nullptr;
    if (!mem)
        return;
    // The step is read before anything changes: a step of 0 leaves the arrays and N as they
    // were, so N never counts entries the arrays no longer hold.
    const int step = InputInt(this, 1, NewCallId());
    if (step == 0)
        return;
    for (std::vector<float>& array : m_extremes)
        array.clear();
    const float* frames = mem->m_pData;
    // A frame is two 4-byte floats, left then right. 20 bytes hold two whole frames and the rest
    // is ignored; no data gives empty arrays, which are still announced.
    const int frameCount = frames && mem->m_nSize > 0 ? mem->m_nSize / 8 : 0;
    float leftMin = 0.0f, leftMax = 0.0f, rightMin = 0.0f, rightMax = 0.0f;
    bool newBucket = true;
    for (int k = 0; k < frameCount; ++k) {
        const float left = frames[2 * k];
        const float right = frames[2 * k + 1];
        if (newBucket) {
            // The first frame of a bucket seeds its extremes; starting from 0 would report a
            // minimum of 0 for a bucket of positive samples.
            leftMin = leftMax = left;
            rightMin = rightMax = right;
            newBucket = false;
        }
        if (left < leftMin)
            leftMin = left;
        if (left > leftMax)
            leftMax = left;
        if (right < rightMin)
            rightMin = right;
        if (right > rightMax)
            rightMax = right;
        // With step 4 and 10 frames, entries are written at k = 0, 4 and 8, for frame 0, frames 1
        // to 4 and frames 5 to 8; frame 9 adds no entry.
        if (k % step == 0) {  // a negative step acts as its absolute value
            m_extremes[0].push_back(leftMin);
            m_extremes[1].push_back(leftMax);
            m_extremes[2].push_back(rightMin);
            m_extremes[3].push_back(rightMax);
            newBucket = true;
        }
    }
    // The four lists grow together, so the length of one is N for all. It is set before the sends,
    // which announce it on output 4.
    m_count = int(m_extremes[0].size());
    for (int k = 0; k < 5; ++k)
        SendFromOutput(this, k, NewCallId());
}
