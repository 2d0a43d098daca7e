// CInstPresetManager: the "Preset Manager" component (type id 190): the programs (presets) of
// its module. It keeps the program count (1 to 9999 are announced), the name of each program,
// the current program and a lock, and drives the preset members linked to its Preset output
// (CInstVstParamBase, directly or through sections and relays) with the preset messages. It
// numbers the members' host parameters and keeps the table from host index to member, and
// passes a member's reported change on to the plug-in host.
//
// Inputs: 0 Int "NPrgs" program count, 1 Int "Prog" current program, 2 String program name,
// 3 Boolean "Lock", 4 Trigger "Save" (save the current program regardless of the lock).
// Outputs: 0 Preset (to the members; its String is a dump "PRESET prog=%d/%d total=%d"),
// 1 Int current program, 2 String current program name, 3 String the list of names, one per
// program joined by "\r\n".
//
// A program change (SelectProgram) holds back compiles, recompiles and redraws while the
// members react, then compiles once and redraws once. While it handles a trigger the engine
// is silenced: the audio plays zeros and triggers write no value cells, so no block plays a
// program half changed.
//
// Record: int32 name count n (the smaller of the names and the program count), n strings,
// uint8 lock (version 24 on), int32 program count (version 64 on; older data keeps 1). The
// current program is not stored.
//
// Threads: GUI thread only (triggers, evaluation, loading); the engine lock is taken only
// around the engine's flags, never while messages travel.
#pragma once

#include <vector>

#include "model/faces/PresetManagerBase.h"

class CInstVstParamBase;

class CInstPresetManager : public CPresetManagerBase {
public:
    CInstPresetManager(CSynth* engine, CInstCustom* parent, const CSymbol* symbol, BYTE x, BYTE y);
    ~CInstPresetManager() override;

    void LoadBinData(CArchive& ar, int version) override;
    void SaveBinData(CArchive& ar) override;

    void Evaluate() override;
    void OutputLinksChanged(short i) override;
    int R2L_GetInt(int callId, short i) override;
    CString R2L_GetString(int callId, short i, CInstCustom* asker) override;
    void R2L_PresetChange(int callId, CInstCustom* preset, short i) override;
    void L2R_TriggerId(int callId, short i) override;

    int CountParameters() override;
    CPresetManagerBase* GetLinkedManager() override;
    void BuildParameterTable() override;

    // Makes a program current: the members load it, outputs 1 and 2 fire, then one compile,
    // one redraw of the whole window and the host's notice. No range check (members ignore a
    // program they do not have).
    void SelectProgram(int program);

    int GetCurrentProgram() const { return m_curProgram; }
    bool IsLocked() const { return m_bLocked; }
    const CStringArray& GetProgramNames() const { return m_programNames; }
    // Host parameter index to member (a member covering several indices stands once per
    // index). Not owned; rebuilt by BuildParameterTable.
    const std::vector<CInstVstParamBase*>& GetParamTable() const { return m_paramTable; }

    // Program counts above this are never announced to the members, and no member holds more
    // programs.
    static constexpr int kMaxPrograms = 9999;
    // The Name input keeps this many letters (LetterCount).
    static constexpr int kNameInputChars = 24;

private:
    // The members reached through output 0, in the order the message reached them.
    std::vector<CInstVstParamBase*> CollectMembers();
    // Stores a name for the current program, growing the array when needed; answers whether
    // the stored name changed. Nothing for a program outside 0 .. kMaxPrograms - 1.
    bool StoreCurrentName(const CString& name);
    // Outputs 2 and 3 fire with new call ids.
    void SendNameOutputs();

    CStringArray m_programNames;
    std::vector<CInstVstParamBase*> m_paramTable;
    int m_curProgram = 0;
    bool m_bLocked = false;
};
