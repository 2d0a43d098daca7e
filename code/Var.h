// Variables of generated code. A variable is a named cell (or row of cells) in the data block
// of a sound process, together with every place in the machine code where the cell's offset
// in that block must be written (its references). The assembler creates the variables of a
// code unit and records their references; the owner component gives each variable its data
// offset and CCodeUnit::PatchVar writes it into the code.
//
// Data-block layout: the four voice lanes of a sound process lie side by side, so one cell is
// 16 bytes, four 32-bit values, lane n at byte 4*n. A float or int variable is one cell; an
// array of n elements is n cells one after the other (element i at byte 16*i).
//
// Variables are made, patched, stored and loaded on the GUI thread; InitData runs where the
// owner starts a voice lane. Running code never touches a CVar, only the cells.
#pragma once

#include <cstring>

#include "platform/Archive.h"
#include "platform/Collections.h"
#include "platform/Object.h"
#include "platform/String.h"
#include "platform/Types.h"

// Kinds, as stored in the first byte of a variable record.
const int kVarFloat = 1;
const int kVarArray = 2;
const int kVarInt = 3;

// Bytes of one cell: four lanes of 32 bits.
const int kVarCellBytes = 16;

// A reference count is stored in 16 bits and read back as a signed number.
const int kMaxVarReferences = 32767;

// Writes a 32-bit value in the byte order generated code reads (little-endian) at a place of
// code or data that need not be aligned: a cell, an offset or an address in the code.
inline void Put32(BYTE* destination, DWORD value) { std::memcpy(destination, &value, 4); }

class CVar : public CObject {
public:
    ~CVar() override = default;

    // The variable's line of the code unit's debug text.
    virtual CString GetString() const;
    // Writes the initial data of one lane: destination = data block + data offset + 4 * lane.
    // The destination lies in a sound process's data block (arena memory).
    virtual void InitData(BYTE* destination) const;
    // The variable's part of the code unit record, beginning with its kind byte.
    virtual void Store(CArchive& ar) const;
    // Reads the record written by Store with document format version; the kind byte was
    // read by the code unit, which made a variable of that kind.
    virtual void Load(CArchive& ar, int version);
    // Bytes the variable takes in the data block; the owner places variables by this size.
    virtual int GetSize() const;

    // Appends one reference: byte position in the stage's code block, element (counts
    // 32-bit values: the value written is offset + 4 * element) and stage (0 to 3).
    // Refuses (false) what the record cannot carry: more than kMaxVarReferences references,
    // an element or stage above 255, a location below 0.
    bool AddReference(int location, int element, int stage);
    int GetRefCount() const { return m_refLocations.GetSize(); }
    // An index outside 0 to count - 1 throws CIndexException.
    int GetRefLocation(int i) const { return m_refLocations[i]; }
    int GetRefElement(int i) const { return m_refElements[i]; }
    int GetRefStage(int i) const { return m_refStages[i]; }

    const CString& GetName() const { return m_name; }
    int GetKind() const { return m_kind; }
    // Byte offset of the first cell in the sound process's data block (0 until patched).
    int GetDataOffset() const { return m_dataOffset; }
    void SetDataOffset(int offset) { m_dataOffset = offset; }

protected:
    CVar(const CString& name, int kind) : m_name(name), m_kind(kind) {}
    // Copies name, kind, data offset and references (the part every kind shares).
    CVar(const CVar& other) = default;
    CVar& operator=(const CVar&) = delete;

    // The shared part of every record: name, the 32-bit value or count, data offset and
    // references; the references' layout depends on the version.
    void StoreCommon(CArchive& ar, DWORD valueBits) const;
    DWORD LoadCommon(CArchive& ar, int version);
    void AppendReferenceText(CString& text) const;

    CArrayT<int> m_refLocations;
    CWordArray m_refElements;
    CWordArray m_refStages;
    CString m_name;
    int m_dataOffset = 0;
    int m_kind;
};

class CVarFloat : public CVar {
public:
    CVarFloat(const CString& name, float value) : CVar(name, kVarFloat), m_value(value) {}
    // Same name, value, data offset and references.
    CVarFloat(const CVarFloat& other) = default;

    CString GetString() const override;
    void InitData(BYTE* destination) const override;
    void Store(CArchive& ar) const override;
    void Load(CArchive& ar, int version) override;

    float GetValue() const { return m_value; }
    void SetValue(float value) { m_value = value; }

private:
    float m_value;
};

class CVarInt : public CVar {
public:
    CVarInt(const CString& name, int value) : CVar(name, kVarInt), m_value(value) {}
    // Same name, value, data offset and references.
    CVarInt(const CVarInt& other) = default;

    CString GetString() const override;
    void InitData(BYTE* destination) const override;
    void Store(CArchive& ar) const override;
    void Load(CArchive& ar, int version) override;

    int GetValue() const { return m_value; }
    void SetValue(int value) { m_value = value; }

private:
    int m_value;
};

class CVarArray : public CVar {
public:
    enum InitMode { initZero = 0, initConstant = 1, initRandom = 2 };

    // Fill mode zero, constant 0, minimum and maximum 1.0.
    CVarArray(const CString& name, int count) : CVar(name, kVarArray), m_count(count) {}
    // Same name, element count, data offset and references; the fill settings are those of
    // a new array (zeros), as the copies of code shared by a component class have always had.
    CVarArray(const CVarArray& other);

    CString GetString() const override;
    // Mode 0 writes zeros, mode 1 the constant, mode 2 values drawn with the run time's
    // generator between minimum and maximum, each at destination + 16 * element; any
    // other mode writes nothing.
    void InitData(BYTE* destination) const override;
    void Store(CArchive& ar) const override;
    void Load(CArchive& ar, int version) override;
    int GetSize() const override;

    void SetFill(int mode, float constant, float minimum, float maximum)
    {
        m_initMode = mode;
        m_constant = constant;
        m_min = minimum;
        m_max = maximum;
    }
    int GetInitMode() const { return m_initMode; }
    float GetConstant() const { return m_constant; }
    float GetMin() const { return m_min; }
    float GetMax() const { return m_max; }
    int GetCount() const { return m_count; }

    // The largest element count that takes data: 2^26 elements are 1 GiB of cells, more than
    // the arena can give a data block. Load refuses a larger count (a damaged record). GetSize
    // and InitData use the count clamped to 0..kMaxElements, so a negative count takes no
    // cells, the size never overflows, and the fill never writes past the size.
    static constexpr int kMaxElements = 1 << 26;

private:
    // The element count that GetSize and InitData use.
    int ElementsInData() const;

    int m_initMode = initZero;
    float m_constant = 0.0f;
    float m_min = 1.0f;
    float m_max = 1.0f;
    int m_count;
};
