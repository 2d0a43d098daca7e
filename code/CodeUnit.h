// The compiled code of one code-generating component: the machine code of its four stages,
// the variables that code addresses, the inputs and outputs the code declares, the places
// where wave-table addresses stand in the code, and, for components written in the event
// language, the sections of event code and the named values that event code sets.
//
// The assembler passes fill a unit; the owner gives every variable its data offset with
// PatchVar; the output compile copies each stage's code into the output device's routines;
// the owner saves and loads the unit inside its own record; the debug views show Dump.
//
// Threads: units are made, filled, patched, saved, loaded and cloned on the GUI thread while
// the engine recompiles; running code only reads the copies of the stage code in the output
// routines. RunTrigger and RunMidiEvent run on the thread that delivers the event (the GUI
// thread, or the MIDI input callback without the engine lock); all event-code runs of the
// process are serialised by one recursive lock (see RunTrigger). Sections and named values
// may be read and written from both threads: they are guarded by a lock of their own that is
// never held while code runs.
#pragma once

#include <memory>
#include <mutex>

#include "code/CodeSection.h"
#include "code/Var.h"
#include "platform/Archive.h"
#include "platform/Collections.h"
#include "platform/Object.h"
#include "platform/String.h"
#include "platform/Types.h"

class CInstCustom;

// Stage numbers of every code language: stageInit is the code of the init routine; stage1,
// stage2 and stage3 the code of the sample routine, in that order.
const int stageInit = 0;
const int stage1 = 1;
const int stage2 = 2;
const int stage3 = 3;
const int kCodeStageCount = 4;

// Kinds of wave-table request: the table whose address stands in the code.
const int kWaveTableNone = 0;   // a name that is no table: nothing is written on load
const int kWaveTableSine = 1;
const int kWaveTableSaw = 2;
const int kWaveTableTri = 3;

// What the unit record can carry; the Add operations refuse anything beyond, so a unit never
// holds what Save could not write back faithfully.
const int kMaxUnitInputs = 255;           // count stored in 8 bits
const int kMaxUnitOutputs = 255;          // count stored in 8 bits
const int kMaxWaveTableRequests = 255;    // count stored in 8 bits
const int kMaxUnitVars = 32767;           // count stored in 16 bits, read back signed
const int kMaxWaveTablePosition = 32767;  // position stored in 16 bits, read back signed

// A named float value set by event code; found by exact, case-sensitive name.
class CNamedRef : public CObject {
public:
    CNamedRef(const CString& name, float value) : m_name(name), m_value(value) {}
    const CString& GetName() const { return m_name; }
    float GetValue() const { return m_value; }
    void SetValue(float value) { m_value = value; }

private:
    CString m_name;
    float m_value;
};

// What event code does to the component that owns a unit: fire a trigger, or send a MIDI
// message, on every output connector of the owner whose label is the name, in index order,
// each with a new call id from the owner. The component model installs these once (the code
// languages see the owner only as a pointer); until then event code sends nothing.
struct SCodeOwnerCalls {
    void (*sendTrigger)(CInstCustom* owner, const CString& outputName);
    void (*sendMidi)(CInstCustom* owner, const CString& outputName, int status, int channel, int data1,
                     int data2);
};
void SetCodeOwnerCalls(const SCodeOwnerCalls& calls);

class CCodeUnit {
public:
    // A unit to be filled by the assembler: each stage block holds its capacity plus one byte
    // (not cleared); sizes 0. Owners pass the pass-1 stage sizes plus 20 for their own code,
    // the exact sizes for code shared by a class, and 0 for all four before Load.
    // owner: the owning component, not owned, may be null.
    CCodeUnit(CInstCustom* owner, int capacityInit, int capacity1, int capacity2, int capacity3);
    ~CCodeUnit();
    CCodeUnit(const CCodeUnit&) = delete;
    CCodeUnit& operator=(const CCodeUnit&) = delete;

    CInstCustom* GetOwner() const { return m_pOwner; }
    void SetOwner(CInstCustom* owner) { m_pOwner = owner; }

    // ----- variables -----
    // The first variable of that name (byte comparison, case-sensitive), or null.
    CVar* FindVar(const CString& name) const;
    // Appends a variable and answers it; null (and the variable deleted) when the unit holds
    // kMaxUnitVars already.
    CVar* AddVar(std::unique_ptr<CVar> var);
    int GetVarCount() const { return m_vars.GetSize(); }
    CVar* GetVar(int i) const { return m_vars[i]; }
    // Gives the variable its data offset (bytes into the sound process's data block) and
    // writes offset + 4 * element at every reference in its stage's code. A reference whose
    // stage is not 0 to 3, or whose four bytes do not lie within the stage's code, is skipped.
    // A name that no variable has changes nothing.
    void PatchVar(const CString& name, int offset);

    // ----- declared inputs and outputs (names with their EConnType) -----
    // Append a declaration; false when kMaxUnitInputs / kMaxUnitOutputs are declared already
    // (a language treats that as a statement it cannot take: its parse ends there).
    bool AddInput(const CString& name, int type);
    bool AddOutput(const CString& name, int type);
    // Empties both lists (the event declarations rebuild them).
    void ClearDeclarations();
    int GetInputCount() const { return m_inputNames.GetSize(); }
    const CString& GetInputName(int i) const { return m_inputNames[i]; }
    int GetInputType(int i) const { return m_inputTypes[i]; }
    int GetOutputCount() const { return m_outputNames.GetSize(); }
    const CString& GetOutputName(int i) const { return m_outputNames[i]; }
    int GetOutputType(int i) const { return m_outputTypes[i]; }

    // ----- stage code -----
    // The stage's block (stage 0 to 3; null for another stage or a unit without blocks).
    // The assembler writes at most GetStageCapacity bytes into it.
    BYTE* GetStageCode(int stage);
    const BYTE* GetStageCode(int stage) const;
    int GetStageSize(int stage) const;
    int GetStageCapacity(int stage) const;
    // Stores the number of code bytes of a stage; a size outside 0..capacity is clamped (and
    // answers false), so a stage's block always holds its size.
    bool SetStageSize(int stage, int size);

    // ----- registers -----
    // The xmm registers (bit n for xmmN) that the stage's code may change. The assembler's
    // code pass records them as it writes each statement; a unit whose code came from
    // anywhere else (a record, an empty unit) answers all eight. A routine that runs the
    // code keeps a value across it only in a register outside this set.
    BYTE GetXmmWritten(int stage) const;
    void NoteXmmWritten(int stage, BYTE registers);
    void ClearXmmWritten(int stage);

    // ----- wave tables -----
    // Records that the 32-bit address of the named table ("sine", "sawtooth", "triangle";
    // any other name records kind 0) stands at byte position of the stage's code. The
    // assembler calls it when it writes a table address into the code. False (nothing
    // recorded) beyond kMaxWaveTableRequests, for a position outside 0..kMaxWaveTablePosition
    // or a stage outside 0..3.
    bool AddWaveTable(const CString& tableName, int position, int stage);
    void ClearWaveTables();
    int GetWaveTableCount() const { return m_waveTableKinds.GetSize(); }
    int GetWaveTableKind(int i) const { return m_waveTableKinds[i]; }
    int GetWaveTablePosition(int i) const { return m_waveTablePositions[i]; }
    int GetWaveTableStage(int i) const { return m_waveTableStages[i]; }
    // kWaveTableSine, kWaveTableSaw, kWaveTableTri for the three table names, else 0.
    static int WaveTableKind(const CString& tableName);
    // The 32-bit address of the table of that kind as the engine holds it now; 0 for kind 0,
    // for a table not yet allocated, and for a block outside the low-address arena (code
    // never receives an address it could not hold).
    static DWORD WaveTableAddress(int kind);

    // ----- sections of event code -----
    void AddSection(const CString& firstName, const CString& secondName, const CString& text);
    void ClearSections();
    // A copy of the text of the first section with both names equal (case-sensitive); the
    // empty string when there is none.
    CString FindSectionText(const CString& firstName, const CString& secondName) const;
    int GetSectionCount() const;
    // The event-code text, set by the owner before splitting.
    const CString& GetSourceText() const { return m_sourceText; }
    void SetSourceText(const CString& text) { m_sourceText = text; }
    // The declarations that stand outside the sections; the splitter fills it (each split
    // replaces what the last one gave).
    const CString& GetCommonText() const { return m_commonText; }
    void AppendCommonText(const CString& text) { m_commonText += text; }
    void ClearCommonText() { m_commonText.Empty(); }

    // ----- named values of event code -----
    // Sets the first entry of that name, or appends a new one.
    void SetNamedValue(const CString& name, float value);
    // The first entry's value; 0 when there is none.
    float GetNamedValue(const CString& name) const;
    int GetNamedValueCount() const;

    // ----- event code -----
    // Fires a trigger on every output connector of the owner whose label equals the name, in
    // index order, each with a new call id from the owner. Without an owner nothing happens.
    void SendTrigger(const CString& outputName);
    // Sends a MIDI message with the status on every such output connector, each with a new
    // call id: channel kSendMidiChannel, data kSendMidiData1 and kSendMidiData2.
    void SendMidi(const CString& outputName, int status);
    // Runs the section (input name, "trigger") with RunEventCode. A missing section does
    // nothing.
    // One event-code run at a time in the process, whatever the thread, so that a run's MIDI
    // bytes stay those of its own event and a sleep statement holds off the other threads'
    // events. The lock is recursive, since event code that fires a trigger may reach event code
    // again on the same thread; such nested runs go at most kMaxEventRunDepth deep, deeper ones
    // do nothing (a loop of links through event code would otherwise recurse without end). The
    // lock is taken before the engine lock when event code reaches the signal path, so a thread
    // that holds the engine lock must not deliver events to event code. The unit must outlive
    // its runs: an owner whose text changes while its event code runs (a send that comes back
    // to it) replaces the unit after the run, not during it.
    void RunTrigger(const CString& inputName);
    // Stores the message's four bytes (event code reads the status), then runs the section
    // (input name, "midievent"). Under the same lock and depth limit as RunTrigger.
    void RunMidiEvent(const CString& inputName, int status, int channel, int data1, int data2);
    // The MIDI message being handled; 0 until the unit has handled one, so a note statement
    // in a trigger section of a fresh unit sends nothing.
    BYTE GetMidiStatus() const { return m_midiStatus; }
    BYTE GetMidiChannel() const { return m_midiChannel; }
    BYTE GetMidiData1() const { return m_midiData1; }
    BYTE GetMidiData2() const { return m_midiData2; }

    // The message a note statement sends: its status, then channel 1 (the MIDI Out component
    // turns channel 0 into the status byte of a system message), note 64, velocity 100.
    static constexpr int kSendMidiChannel = 1;
    static constexpr int kSendMidiData1 = 64;
    static constexpr int kSendMidiData2 = 100;
    // Event-code runs nested on one thread beyond this depth do nothing. A level takes about
    // 1.3 KB of stack in the optimised build, a few times that unoptimised.
    static constexpr int kMaxEventRunDepth = 256;

    // ----- persistence and copies -----
    // Writes the unit record. Throws CArchiveException (before writing anything) when the
    // unit holds more than the record can carry.
    void Save(CArchive& ar) const;
    // Reads a unit record written with document format version. Variables keep the data
    // offset of the record but the code is not patched: the owner allocates data and calls
    // PatchVar. Table addresses are written into the code as the engine holds them now.
    // A short or damaged archive (a variable of unknown kind, a stage size beyond the bytes
    // left, an array count beyond any data block) throws CArchiveException; what was read
    // before stays. Table positions outside their stage's code are recorded but not written.
    void Load(CArchive& ar, int version);
    // The copy given to an instance by a component class whose code is compiled once for
    // the class: declarations, variables (arrays without their fill settings) and the four
    // stages; no wave-table requests, sections, texts, named values or MIDI bytes.
    // The caller owns the new unit.
    CCodeUnit* Clone(CInstCustom* newOwner) const;
    // A copy of a unit the assembler filled that is the same as a second assembly of its text
    // would make: declarations, variables with their data offsets, references and fill
    // settings, the four stages with their capacities, the wave-table requests and the
    // registers each stage changes. A unit does not carry what it was assembled from, so the
    // owner's text stays the owner's business; sections, texts, named values and MIDI bytes
    // (never made by the assembler) are not copied. The caller owns the new unit.
    std::unique_ptr<CCodeUnit> Copy(CInstCustom* newOwner) const;

    // ----- text views -----
    // The debug text: declarations, variables and the bytes of the four stages.
    CString Dump() const;
    // The common text followed by the dump of every section.
    CString DumpSections() const;

private:
    struct EmptyTag {};
    // A unit with empty lists, no owner, no blocks and sizes 0 (the start of Clone).
    explicit CCodeUnit(EmptyTag);

    BYTE*& StageBlock(int stage);
    BYTE* const& StageBlock(int stage) const;
    int& StageSize(int stage);
    int StageSize(int stage) const;
    // Replaces a stage's block with a new one of capacity bytes plus one spare byte.
    void ReplaceStage(int stage, std::unique_ptr<BYTE[]> block, int capacity, int size);
    void DeleteVars();
    void WriteTableAddress(int request);

    CWordArray m_waveTableKinds;
    CWordArray m_waveTablePositions;
    CWordArray m_waveTableStages;
    CArrayT<CVar*> m_vars;  // owned
    CStringArray m_inputNames;
    CWordArray m_inputTypes;
    CStringArray m_outputNames;
    CWordArray m_outputTypes;
    BYTE* m_stageInit = nullptr;  // owned, as are the three below
    BYTE* m_stage1 = nullptr;
    BYTE* m_stage2 = nullptr;
    BYTE* m_stage3 = nullptr;
    int m_sizeInit = 0;
    int m_size1 = 0;
    int m_size2 = 0;
    int m_size3 = 0;
    int m_capacity[kCodeStageCount] = {0, 0, 0, 0};
    BYTE m_xmmWritten[kCodeStageCount] = {0xFF, 0xFF, 0xFF, 0xFF};
    CArrayT<CCodeSection*> m_sections;  // owned; guarded by m_listLock
    CString m_commonText;
    CString m_sourceText;
    CInstCustom* m_pOwner = nullptr;
    CArrayT<CNamedRef*> m_namedValues;  // owned; guarded by m_listLock
    BYTE m_midiStatus = 0;
    BYTE m_midiChannel = 0;
    BYTE m_midiData1 = 0;
    BYTE m_midiData2 = 0;

    // Guards m_sections and m_namedValues: the splitter replaces sections on the GUI thread
    // while a MIDI-thread run reads them, and float requests read named values while event
    // code sets them. Held only for the list operation itself.
    mutable std::mutex m_listLock;
};
