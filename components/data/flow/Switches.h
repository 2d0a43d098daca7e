// The switch, select and sample-and-hold components, each for Float, Int and String:
//
//   "Float Switch" 97, "Int Switch" 93, "String Switch" 125
//       two inputs of the type -> the value of the input that triggered last
//   "Float Select" 101, "Int Select" 293, "String Select" 94
//       "FALSE value", "TRUE value", Boolean -> one of the two values, chosen by the Boolean
//   "Float Sample and Hold" 100, "Int Sample and Hold" 90, "String Sample and Hold" 104
//       value, Trigger -> the value taken at the last trigger
//
// The members of a family share their logic and differ in the value type and, as each class
// says, in caching, in whether a repeated call id is dropped and in what is saved. Inputs are
// read with the call id of the trigger or request being handled unless a new id is named: Float
// the sum of the links, Int that sum truncated, String their concatenation in link order,
// Boolean their OR; 0, empty or false without links. A trigger goes on from output 0 with the
// caller's id. Linking an input fires the component as a trigger on that input.
//
// Records (after the common one; no length or version of their own; below the version named
// nothing is read and the constructor's value stays): Switches u8 selected input from format
// version 40; Selects u8 last Boolean from 75; Sample and Holds the held value (float, int32,
// or length-prefixed string) from 40.
//
// Threads: whichever thread delivers the trigger or the request; no lock, the caches are plain
// members.
#pragma once

#include "components/shared/SwitchAndHoldBases.h"
#include "model/InstCustom.h"

// ----- Switches -----

// The switching and its record are CInstSwitchBase's, the kept value CInstCachedSwitch's
// (components/shared/SwitchAndHoldBases.h).

class CInstFloatSwitch : public CInstCachedSwitch<float> {
public:
    using CInstCachedSwitch::CInstCachedSwitch;

    float R2L_GetFloat(int callId, short i) override { return Answer(callId); }
};

class CInstIntSwitch : public CInstCachedSwitch<int> {
public:
    using CInstCachedSwitch::CInstCachedSwitch;

    int R2L_GetInt(int callId, short i) override { return Answer(callId); }
};

// Keeps no text: every request reads the selected input with its own id.
class CInstStringSwitch : public CInstSwitchBase {
public:
    using CInstSwitchBase::CInstSwitchBase;

    CString R2L_GetString(int callId, short i, CInstCustom* context) override;
};

// ----- Selects -----

// A trigger on input 0 ("FALSE value") goes on while the Boolean (input 2, read with the
// trigger's id) is false, one on input 1 ("TRUE value") while it is true, and one on input 2
// when the Boolean differs from the last one kept (which it then replaces). Float and Int
// Select drop a trigger whose id equals the last trigger's; String Select drops none.
class CInstSelectBase : public CInstCustom {
public:
    CInstSelectBase(CSynth* engine, CInstCustom* parent, const CSymbol* symbol, BYTE x, BYTE y, bool dropsRepeats);

    void LoadBinData(CArchive& ar, int version) override;
    void SaveBinData(CArchive& ar) override;
    void L2R_TriggerId(int callId, short i) override;

    bool GetLastBoolean() const { return m_lastBoolean; }

protected:
    // The Boolean input, read with the id.
    bool ReadChoice(int callId);

    bool m_lastBoolean = false;

private:
    int m_lastTriggerId = -1;
    const bool m_dropsRepeats;
};

// Float and Int Select keep the chosen value per call id: a request with the id of the one that
// filled the cache answers the kept value; any other fills it again.
template <class T>
class CInstCachedSelect : public CInstSelectBase {
public:
    CInstCachedSelect(CSynth* engine, CInstCustom* parent, const CSymbol* symbol, BYTE x, BYTE y)
        : CInstSelectBase(engine, parent, symbol, x, y, true)
    {
    }

protected:
    // Whether the TRUE value is the one to answer for a request with the id.
    virtual bool Choice(int callId) = 0;
    T Answer(int callId);

private:
    T m_value{};
    int m_cacheCallId = -1;
};

// Chooses by the Boolean input, read with the request's id.
class CInstFloatSelect : public CInstCachedSelect<float> {
public:
    using CInstCachedSelect::CInstCachedSelect;

    float R2L_GetFloat(int callId, short i) override { return Answer(callId); }

protected:
    bool Choice(int callId) override { return ReadChoice(callId); }
};

// Chooses by the last Boolean kept (set by input-2 triggers or loaded), not by reading input 2:
// one loaded from a record without it answers its FALSE value until the Boolean changes.
class CInstIntSelect : public CInstCachedSelect<int> {
public:
    using CInstCachedSelect::CInstCachedSelect;

    int R2L_GetInt(int callId, short i) override { return Answer(callId); }

protected:
    bool Choice(int) override { return m_lastBoolean; }
};

// Keeps nothing: each request reads the Boolean and then the chosen text. A colour request is
// answered by the chosen input's first link, so a String Select passes colours through too.
class CInstStringSelect : public CInstSelectBase {
public:
    CInstStringSelect(CSynth* engine, CInstCustom* parent, const CSymbol* symbol, BYTE x, BYTE y)
        : CInstSelectBase(engine, parent, symbol, x, y, false)
    {
    }

    CString R2L_GetString(int callId, short i, CInstCustom* context) override;
    DWORD* R2L_GetColor(int callId, short i) override;
};

// ----- Sample and Holds -----

// The taking and holding is CInstSampleAndHold's (components/shared/SwitchAndHoldBases.h);
// these members keep the held value in their record. Int Sample and Hold drops a trigger whose
// id equals the last one it took; the others drop none.
template <class T>
class CInstSavedSampleAndHold : public CInstSampleAndHold<T> {
public:
    using CInstSampleAndHold<T>::CInstSampleAndHold;

    void LoadBinData(CArchive& ar, int version) override;
    void SaveBinData(CArchive& ar) override;
};

class CInstFloatSampleAndHold : public CInstSavedSampleAndHold<float> {
public:
    using CInstSavedSampleAndHold::CInstSavedSampleAndHold;

    float R2L_GetFloat(int, short) override { return m_held; }
};

class CInstIntSampleAndHold : public CInstSavedSampleAndHold<int> {
public:
    CInstIntSampleAndHold(CSynth* engine, CInstCustom* parent, const CSymbol* symbol, BYTE x, BYTE y)
        : CInstSavedSampleAndHold(engine, parent, symbol, x, y, true)
    {
    }

    int R2L_GetInt(int, short) override { return m_held; }
};

class CInstStringSampleAndHold : public CInstSavedSampleAndHold<CString> {
public:
    using CInstSavedSampleAndHold::CInstSavedSampleAndHold;

    CString R2L_GetString(int, short, CInstCustom*) override { return m_held; }
};
