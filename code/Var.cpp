/*
 * Turns named variables into the 32-bit cells of a data block, into readable text and into archive
 * records. Storing and loading pass through one shared record whose value slot is 32 raw bits: a
 * float puts its bit pattern there, an int its value and an array its element count, with the fill
 * settings following. The places in code that refer to a variable are kept in three parallel
 * lists, so they must grow and empty together. An array derives its size and the cells it fills
 * from the same clamped count.
 */
#include "code/Var.h"

#include <cstring>

#include "platform/Exceptions.h"
#include "platform/Numbers.h"
#include "platform/Threads.h"

namespace {

// Version from which a reference's location is 32 bits (16 bits signed before).
const int kVersionLongRefLocation = 39;
// Version from which an array record carries its fill settings.
const int kVersionArrayFill = 38;

// Copies the bit pattern without converting the number: 1.0f gives 3F800000, not 1.
DWORD FloatBits(float f)
{
    DWORD bits;
    std::memcpy(&bits, &f, 4);
    return bits;
}

float BitsFloat(DWORD bits)
{
    float f;
    std::memcpy(&f, &bits, 4);
    return f;
}

}  // namespace

// ----- the part every kind shares -----

CString CVar::GetString() const
{
    return "CVar::GetString\r\n";
}

void CVar::InitData(BYTE* destination) const
{
}

void CVar::Store(CArchive& ar) const
{
}

void CVar::Load(CArchive& ar, int version)
{
}

int CVar::GetSize() const
{
    return kVarCellBytes;
}

// Refuses a reference the record could not hold, before any list is touched. On success each list
// gains one entry, so one index describes one reference across all three. Duplicates are accepted.
bool CVar::AddReference(int location, int element, int stage)
{
    // Each reference is stored with a 32-bit location and one byte each for stage and
    // element; the count in 16 bits read back signed.
    if (GetRefCount() >= kMaxVarReferences || location < 0 || element < 0 || element > 255 ||
        stage < 0 || stage > 255)
        return false;
    m_refLocations.Add(location);
    m_refElements.Add(WORD(element));
    m_refStages.Add(WORD(stage));
    return true;
}

// The kind byte goes first, but LoadCommon starts at the name: whoever loads a record must already
// have read that byte.
void CVar::StoreCommon(CArchive& ar, DWORD valueBits) const
{
    ar << BYTE(m_kind);
    ar << m_name;
    ar << valueBits;
    ar << m_dataOffset;
    ar << short(GetRefCount());
    for (int i = 0; i < GetRefCount(); ++i) {
        ar << m_refLocations[i];
        ar << BYTE(m_refStages[i]);
        ar << BYTE(m_refElements[i]);
    }
}

DWORD CVar::LoadCommon(CArchive& ar, int version)
{
    DWORD valueBits;
    ar >> m_name;
    ar >> valueBits;
    ar >> m_dataOffset;
    short count;
    ar >> count;
    // Emptied first, so loading replaces earlier references. A negative count then leaves the
    // lists empty.
    m_refLocations.RemoveAll();
    m_refElements.RemoveAll();
    m_refStages.RemoveAll();
    for (int i = 0; i < count; ++i) {
        int location;
        if (version >= kVersionLongRefLocation) {
            ar >> location;
        } else {
            short shortLocation;
            ar >> shortLocation;
            // Widening keeps the sign: a stored FFFF becomes -1.
            location = shortLocation;
        }
        BYTE stage, element;
        // Stage comes before element, the order StoreCommon writes.
        ar >> stage >> element;
        m_refLocations.Add(location);
        m_refStages.Add(stage);
        m_refElements.Add(element);
    }
    return valueBits;
}

// Gives each reference as stage.location, leaving out the element: stage 0 at 16 and stage 2 at 40
// give "0.16,2.40,". Without references nothing is added, not even a line end.
void CVar::AppendReferenceText(CString& text) const
{
    if (GetRefCount() == 0)
        return;
    text += "  ";
    for (int i = 0; i < GetRefCount(); ++i)
        text.AppendFormat("%d.%d,", int(m_refStages[i]), m_refLocations[i]);
    text += "\r\n";
}

// ----- float -----

CString CVarFloat::GetString() const
{
    CString text;
    text.Format("%s=%f\r\n", m_name.c_str(), double(m_value));
    AppendReferenceText(text);
    return text;
}

void CVarFloat::InitData(BYTE* destination) const
{
    Put32(destination, FloatBits(m_value));
}

void CVarFloat::Store(CArchive& ar) const
{
    StoreCommon(ar, FloatBits(m_value));
}

void CVarFloat::Load(CArchive& ar, int version)
{
    m_value = BitsFloat(LoadCommon(ar, version));
}

// ----- int -----

CString CVarInt::GetString() const
{
    CString text;
    text.Format("%s=%d\r\n", m_name.c_str(), m_value);
    AppendReferenceText(text);
    return text;
}

void CVarInt::InitData(BYTE* destination) const
{
    Put32(destination, DWORD(m_value));
}

void CVarInt::Store(CArchive& ar) const
{
    StoreCommon(ar, DWORD(m_value));
}

void CVarInt::Load(CArchive& ar, int version)
{
    m_value = int(LoadCommon(ar, version));
}

// ----- array -----

CVarArray::CVarArray(const CVarArray& other) : CVar(other), m_count(other.m_count)
{
}

CString CVarArray::GetString() const
{
    CString text;
    text.Format("%s[%d]", m_name.c_str(), m_count);
    switch (m_initMode) {
    case initZero:
        text += "=Zero\r\n";
        break;
    case initConstant:
        text.AppendFormat("=%f\r\n", double(m_constant));
        break;
    case initRandom:
        text.AppendFormat("=rand(%f,%f)\r\n", double(m_min), double(m_max));
        break;
    default:
        break;
    }
    AppendReferenceText(text);
    return text;
}

// A negative count, which Load accepts, gives 0 cells; one above kMaxElements is cut to that
// limit.
int CVarArray::ElementsInData() const
{
    if (m_count < 0)
        return 0;
    return m_count > kMaxElements ? kMaxElements : m_count;
}

int CVarArray::GetSize() const
{
    return kVarCellBytes * ElementsInData();
}

// The destination must have room for GetSize() bytes. A mode outside the three cases writes
// nothing, so the cells keep what they held.
void CVarArray::InitData(BYTE* destination) const
{
    const int count = ElementsInData();
    switch (m_initMode) {
    case initZero:
        for (int i = 0; i < count; ++i)
            Put32(destination + kVarCellBytes * i, 0);
        break;
    case initConstant:
        for (int i = 0; i < count; ++i)
            Put32(destination + kVarCellBytes * i, FloatBits(m_constant));
        break;
    case initRandom: {
        // Seeded from the clock at every call, so the lanes of one voice, started within the
        // same millisecond, get the same sequence.
        CUtcTime now;
        GetUtcTime(&now);
        // Minute 2, second 5, millisecond 7 give the seed 205007. The hour is left out, so seeds
        // recur hourly.
        CrtSrand((unsigned(now.wMinute) * 100 + now.wSecond) * 1000 + now.wMilliseconds);
        const float range = m_max - m_min;
        const float scale = 1.0f / 32767.0f;
        // Guards the bounds against the rounding of the range and of the sum.
        const float low = m_min < m_max ? m_min : m_max;
        // The bounds may be given in reverse: with m_min 5 and m_max 2 the range is -3, values run
        // down from 5, and the clamp uses 2 and 5.
        const float high = m_min < m_max ? m_max : m_min;
        for (int i = 0; i < count; ++i) {
            float value = float(CrtRand()) * scale * range + m_min;
            if (value < low)
                value = low;
            else if (value > high)
                value = high;
            Put32(destination + kVarCellBytes * i, FloatBits(value));
        }
        break;
    }
    default:
        break;
    }
}

// The fill parameters depend on the mode, so Load must read the mode before it knows what follows.
void CVarArray::Store(CArchive& ar) const
{
    StoreCommon(ar, DWORD(m_count));
    ar << BYTE(m_initMode);
    if (m_initMode == initConstant)
        ar << m_constant;
    else if (m_initMode == initRandom)
        ar << m_min << m_max;
}

void CVarArray::Load(CArchive& ar, int version)
{
    int count = int(LoadCommon(ar, version));
    // A count beyond any data block is a damaged record: refuse it rather than let the
    // owner lay out gigabytes of cells.
    if (count > kMaxElements)
        throw CArchiveException(CArchiveException::badCount,
                                "array element count " + std::to_string(count) + " out of range");
    // Set only after the check, so a refused record leaves the old count, though the name, data
    // offset and references are already replaced.
    m_count = count;
    // Older records end here; the fill settings stay as the object had them.
    if (version < kVersionArrayFill)
        return;
    BYTE mode;
    ar >> mode;
    m_initMode = mode;
    if (mode == initConstant) {
        ar >> m_constant;
    } else if (mode == initRandom) {
        ar >> m_min >> m_max;
    }
}
