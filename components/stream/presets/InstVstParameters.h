// The preset members: components that keep one value (or a row of values) per program of
// their Preset Manager, follow its preset messages and offer the host parameter interface by
// which a plug-in host reads and sets them by host parameter index.
//
// | component             | type id | connectors                                                   |
// |-----------------------|---------|--------------------------------------------------------------|
// | "VST Parameter"       | 189     | in: 0 Preset, 1 Float Value, 2 String Name, 3 String Disp,   |
// |                       |         | 4 String Label, 5 Boolean Auto, 6 Boolean Preset, 7 Float Def |
// |                       |         | out: 0 Float current value, 1 Trigger Before Change,          |
// |                       |         | 2 Trigger After Change                                        |
// | "VST Parameter Array" | 409     | in: 0 Preset, 1 Int N, 2 Int Index, 3 Float Value, 4 String  |
// |                       |         | Name, 5 String Disp, 6 String Label, 7 Boolean Auto,          |
// |                       |         | 8 Boolean Preset, 9 Float Def                                 |
// |                       |         | out: 0 Graph of the values, 1 Float value at the index,       |
// |                       |         | 2 Int index, 3 Trigger Before Change, 4 Trigger After Change  |
//
// Preset messages (from the Preset Manager through links, sections and relays):
//   L2R_SetNProgs      the programs are sized (never shrunk in memory, so a shrink and a
//                      regrow bring the old values back); new programs take the Def input
//   L2R_SetCurrentProg the program's value(s) become current and the value output fires;
//                      an index outside the programs is ignored
//   L2R_SaveCurrentProg the current value(s) are stored into the current program
//   L2R_SetLock        while locked, value changes do not reach the current program
//   L2R_GetPresetInsts the member appends itself (the host parameter table is built from it)
//   L2R_SavePresets    "VST Parameter" writes "Name=value Label" for the writer's program
// A change on the Value input is reported back through input 0 (R2L_PresetChange), which
// leads to the Preset Manager and on to the host; the busy flag stops a change that the host
// made itself from echoing back.
//
// Threads: GUI thread only.
#pragma once

#include <memory>
#include <vector>

#include "model/InstCustom.h"

class CValueArray;

// The base of both members: the host parameter interface and the lock. A host index i of a
// member lies in m_firstParamIndex .. m_firstParamIndex + parameter count - 1.
class CInstVstParamBase : public CInstCustom {
public:
    using CInstCustom::CInstCustom;

    virtual void SetParamValue(int index, float value);
    virtual float GetParamValue(int index);
    virtual CString GetParamName(int index);
    // The display text of the value and its units label.
    virtual CString GetParamDisplay(int index);
    virtual CString GetParamLabel(int index);
    virtual bool IsInPresets();
    virtual bool IsAutomatable();
    // The host index a change is reported under; -1 before the parameter table numbered it.
    virtual int GetParamIndex();

    void L2R_SetLock(int lock, short i) override;

    // Whether this is a "VST Parameter Array" (type id 409).
    bool IsParameterArray() const;
    // How many host parameters the member covers: the array's parameter count, else 1.
    int CountHostParameters() const;
    int GetFirstParamIndex() const { return m_firstParamIndex; }
    void SetFirstParamIndex(int index) { m_firstParamIndex = index; }
    bool IsLocked() const { return m_bLocked; }

protected:
    // Reports a change on the Value input through input 0 (towards the Preset Manager), with
    // the busy flag raised around it; nothing when the member is not automatable or is busy.
    void ReportChange(int callId);

    bool m_bBusy = false;  // delivering a change itself (host set, or its own report)
    bool m_bLocked = false;  // the Preset Manager's lock
    int m_firstParamIndex = -1;  // given by the Preset Manager's BuildParameterTable
};

// "VST Parameter": one value per program.
class CInstVstParameter : public CInstVstParamBase {
public:
    using CInstVstParamBase::CInstVstParamBase;

    // Record: int32 program count n, n float32 values, uint8 lock (version 23 on), float32
    // current value (version 72 on; older data takes the current program's value). The
    // count is checked against the bytes left.
    void LoadBinData(CArchive& ar, int version) override;
    void SaveBinData(CArchive& ar) override;

    float R2L_GetFloat(int callId, short i) override;
    void L2R_TriggerId(int callId, short i) override;

    void SetParamValue(int index, float value) override;
    float GetParamValue(int index) override;
    CString GetParamName(int index) override;
    CString GetParamDisplay(int index) override;
    CString GetParamLabel(int index) override;
    bool IsInPresets() override;
    bool IsAutomatable() override;
    int GetParamIndex() override;

    void L2R_GetPresetInsts(CPtrArray* list, short i) override;
    void L2R_SetNProgs(int count, short i) override;
    void L2R_SetCurrentProg(int program, short i) override;
    void L2R_SavePresets(CPresetWriter* writer, short i) override;
    void L2R_SaveCurrentProg(short i) override;

    int GetProgramCount() const { return m_nPrograms; }
    int GetCurrentProgram() const { return m_curProgram; }
    float GetValue() const { return m_value; }
    // Program p's stored value; 0.0 outside the programs.
    float GetProgramValue(int p) const;

private:
    // Stores the current value into the current program (when it lies in the programs).
    void StoreCurrent();

    std::vector<float> m_programValues{0.0f};  // its size is m_nAllocated, never shrinks
    int m_nPrograms = 1;
    int m_nAllocated = 1;
    int m_curProgram = 0;
    float m_value = 0.0f;
    int m_lastCallId = -1;
};

// "VST Parameter Array": per program a row of values, all rows of the parameter count.
class CInstVstParameterArray : public CInstVstParamBase {
public:
    CInstVstParameterArray(CSynth* engine, CInstCustom* parent, const CSymbol* symbol, BYTE x, BYTE y);
    ~CInstVstParameterArray() override;

    // Record: int32 program count p, int32 parameter count n, p x n float32 values program by
    // program, uint8 lock, n float32 current values (version 72 on; older data takes a copy
    // of the first program). Counts are checked against the bytes left; a negative parameter
    // count reads as 0.
    void LoadBinData(CArchive& ar, int version) override;
    void SaveBinData(CArchive& ar) override;

    void Evaluate() override;
    float R2L_GetFloat(int callId, short i) override;
    int R2L_GetInt(int callId, short i) override;
    CValueArray* R2L_GetGraph(int callId, short i) override;
    void L2R_TriggerId(int callId, short i) override;

    void SetParamValue(int index, float value) override;
    float GetParamValue(int index) override;
    CString GetParamName(int index) override;
    CString GetParamDisplay(int index) override;
    CString GetParamLabel(int index) override;
    bool IsInPresets() override;
    bool IsAutomatable() override;
    int GetParamIndex() override;

    void L2R_GetPresetInsts(CPtrArray* list, short i) override;
    void L2R_SetNProgs(int count, short i) override;
    void L2R_SetCurrentProg(int program, short i) override;
    void L2R_SaveCurrentProg(short i) override;

    // The length of the first program (0 without programs).
    int GetParameterCount() const;
    int GetProgramCount() const { return int(m_programs.size()); }
    int GetCurrentIndex() const { return m_curIndex; }
    int GetCurrentProgram() const { return m_curProgram; }
    const std::vector<float>& GetValues() const { return m_values; }
    const std::vector<std::vector<float>>& GetPrograms() const { return m_programs; }

private:
    // Whether programs rows of count values each are within the array bound (rows times
    // count, components/shared/ArrayBound.h): a count or a program count that would take them
    // past it is refused, nothing changes and nothing is sent.
    bool ProgramsMayHold(int programs, int count) const;
    // Every program and the current values take count (0 or more) values (new ones the Def
    // input); the current index is clamped into the new count, so that it never names a value
    // past the end.
    void Resize(int count);
    // The current index from input 2, clamped into 0 .. count - 1 (-1 without parameters).
    void ClampIndex(int index);
    // The graph value remade from the current values; null without parameters.
    void RebuildGraph();
    // A text input read while the current index names element `index` for the moment, with
    // output 2 fired first so that the texts can follow it.
    CString TextAt(int index, int input);
    int ElementOf(int hostIndex) const { return hostIndex - m_firstParamIndex; }

    std::vector<std::vector<float>> m_programs{std::vector<float>()};
    int m_curIndex = 0;
    int m_curProgram = 0;
    std::vector<float> m_values;
    int m_lastCallId = -1;
    std::unique_ptr<CValueArray> m_pGraph;
};
