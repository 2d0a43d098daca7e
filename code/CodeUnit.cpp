/*
 * Holds one component's machine code in four stages, with the variables, declarations and
 * wave-table requests that go with it, and saves, loads, copies and dumps the whole. Stage sizes
 * stay within each block's capacity, and PatchVar and WriteTableAddress overwrite 32-bit operands
 * inside the blocks once addresses are known. The unit also runs event code: a trigger or MIDI
 * message finds its section by input name, and RunEventCode gets a copy of the text under one
 * process-wide lock. Sections and named values share m_listLock; stages and variables take no lock
 * here.
 */
#include "code/CodeUnit.h"

#include <cstring>
#include <string>

#include "code/LanguageRunner.h"
#include "code/WaveTables.h"
#include "platform/Arena.h"
#include "platform/Exceptions.h"

// Null until a table exists. WaveTableAddress turns null into address 0, and it has no kind for
// the cosine table.
float* g_sineTable = nullptr;
float* g_cosineTable = nullptr;
float* g_sawTable = nullptr;
float* g_triTable = nullptr;

namespace {

// Version gates of the unit record.
const int kVersionWaveTables = 26;   // wave-table requests follow the stages
const int kVersionVarKinds = 36;     // each variable record begins with its kind byte
// Older records hold three stages, so Load starts them at stage1.
const int kVersionStageInit = 37;    // the record holds the init stage's code

// A wave-table request is stored as a kind byte and a 16-bit position. Requests in stage 1
// keep the plain kind byte, as every record before stages were recorded. A request in another
// stage sets bit 7 and puts its stage in bits 4-5: readers that know only stage 1 see a kind
// they do not know and leave that code alone instead of patching stage 1 at its position.
const BYTE kWaveStageFlag = 0x80;
const int kWaveStageShift = 4;

// Stage 3 with kind 2 gives 0x80 | 0x30 | 0x02 = 0xB2; stage 1 with kind 2 stays 0x02.
BYTE EncodeWaveKind(int kind, int stage)
{
    if (stage == stage1)
        return BYTE(kind);
    return BYTE(kWaveStageFlag | (stage << kWaveStageShift) | (kind & 0x0F));
}

// Undoes EncodeWaveKind: 0xB2 has bit 7 set, so the kind is 0x02 and the stage is 0x0B & 0x03 = 3.
// The mask drops the flag bit and keeps the stage within 0 to 3, which WriteTableAddress relies
// on.
void DecodeWaveKind(BYTE stored, int* kind, int* stage)
{
    if (stored & kWaveStageFlag) {
        *kind = stored & 0x0F;
        *stage = (stored >> kWaveStageShift) & 0x03;
    } else {
        *kind = stored;
        *stage = stage1;
    }
}

// An operand takes four bytes, so with size 10 the last position allowed is 6. A stage shorter
// than four bytes gives a negative limit and refuses every position.
bool FitsInStage(int position, int size) { return position >= 0 && position <= size - 4; }

// Indexed by stage number, like kStageSizeFormats, so both tables must keep the order init, 1, 2,
// 3.
const char* const kStageHeaders[kCodeStageCount] = {
    "----- stageInit -----\r\n",
    "\r\n----- stage1 -----\r\n",
    "\r\n----- stage2 -----\r\n",
    "\r\n----- stage3 -----\r\n",
};
const char* const kStageSizeFormats[kCodeStageCount] = {"size=%d", "size=%d", "size2=%d", "size3=%d"};

}  // namespace

// ----- construction -----

CCodeUnit::CCodeUnit(CInstCustom* owner, int capacityInit, int capacity1, int capacity2,
                     int capacity3)
    : m_pOwner(owner)
{
    // A negative capacity counts as 0. Each block gets one byte more than its recorded capacity,
    // so even an empty stage has a block, and SetStageSize never counts that byte as usable. The
    // contents start uninitialised with a size of 0.
    const int capacities[kCodeStageCount] = {capacityInit, capacity1, capacity2, capacity3};
    for (int stage = 0; stage < kCodeStageCount; ++stage) {
        int capacity = capacities[stage] > 0 ? capacities[stage] : 0;
        ReplaceStage(stage, std::unique_ptr<BYTE[]>(new BYTE[size_t(capacity) + 1]), capacity, 0);
    }
}

// Allocates no stage blocks. Clone and Copy use it and then give each stage its block through
// ReplaceStage.
CCodeUnit::CCodeUnit(EmptyTag)
{
}

CCodeUnit::~CCodeUnit()
{
    // The unit owns its blocks, variables, sections and named values through raw pointers, so each
    // group is freed here. The owner component is only referred to and is left alone.
    for (int stage = 0; stage < kCodeStageCount; ++stage)
        delete[] StageBlock(stage);
    DeleteVars();
    ClearSections();
    for (CNamedRef* value : m_namedValues)
        delete value;
}

void CCodeUnit::DeleteVars()
{
    for (CVar* var : m_vars)
        delete var;
    // The list is emptied as well, because Load fills it again after this call and would otherwise
    // keep dangling pointers.
    m_vars.RemoveAll();
}

// ----- stages -----

BYTE*& CCodeUnit::StageBlock(int stage)
{
    // Any number other than the first three lands on stage 3, so a stage number from outside must
    // be range-checked before it gets here.
    switch (stage) {
    case stageInit: return m_stageInit;
    case stage1: return m_stage1;
    case stage2: return m_stage2;
    default: return m_stage3;
    }
}

BYTE* const& CCodeUnit::StageBlock(int stage) const
{
    // The cast only lets both overloads share one switch; the result is const again, so a const
    // caller cannot replace the block.
    return const_cast<CCodeUnit*>(this)->StageBlock(stage);
}

int& CCodeUnit::StageSize(int stage)
{
    switch (stage) {
    case stageInit: return m_sizeInit;
    case stage1: return m_size1;
    case stage2: return m_size2;
    default: return m_size3;
    }
}

int CCodeUnit::StageSize(int stage) const
{
    return const_cast<CCodeUnit*>(this)->StageSize(stage);
}

// Takes ownership of the block and frees the one it replaces, so pointers from an earlier
// GetStageCode become invalid. The stage's old pointer must be null or a block from new BYTE[],
// since delete[] runs on it. Block, capacity and size change together because later bounds checks
// trust them to agree.
void CCodeUnit::ReplaceStage(int stage, std::unique_ptr<BYTE[]> block, int capacity, int size)
{
    delete[] StageBlock(stage);
    StageBlock(stage) = block.release();
    m_capacity[stage] = capacity;
    StageSize(stage) = size;
}

BYTE* CCodeUnit::GetStageCode(int stage)
{
    // The range check is needed because StageBlock would answer an unknown number with stage 3's
    // code.
    return stage >= 0 && stage < kCodeStageCount ? StageBlock(stage) : nullptr;
}

const BYTE* CCodeUnit::GetStageCode(int stage) const
{
    return stage >= 0 && stage < kCodeStageCount ? StageBlock(stage) : nullptr;
}

int CCodeUnit::GetStageSize(int stage) const
{
    return stage >= 0 && stage < kCodeStageCount ? StageSize(stage) : 0;
}

int CCodeUnit::GetStageCapacity(int stage) const
{
    return stage >= 0 && stage < kCodeStageCount ? m_capacity[stage] : 0;
}

// Clamps the size to between 0 and the capacity and returns false if it had to. With a capacity of
// 20, asking for 25 keeps 20 and asking for -1 keeps 0, both returning false. The code bytes
// themselves are not touched.
bool CCodeUnit::SetStageSize(int stage, int size)
{
    if (stage < 0 || stage >= kCodeStageCount)
        return false;
    int capacity = m_capacity[stage];
    int kept = size < 0 ? 0 : (size > capacity ? capacity : size);
    StageSize(stage) = kept;
    return kept == size;
}

BYTE CCodeUnit::GetXmmWritten(int stage) const
{
    // An unknown stage reports all eight bits set, the cautious answer for a caller that must
    // preserve changed registers.
    return stage >= 0 && stage < kCodeStageCount ? m_xmmWritten[stage] : BYTE(0xFF);
}

void CCodeUnit::NoteXmmWritten(int stage, BYTE registers)
{
    // Bits accumulate, so several notes for one stage add up until ClearXmmWritten.
    if (stage >= 0 && stage < kCodeStageCount)
        m_xmmWritten[stage] = BYTE(m_xmmWritten[stage] | registers);
}

void CCodeUnit::ClearXmmWritten(int stage)
{
    if (stage >= 0 && stage < kCodeStageCount)
        m_xmmWritten[stage] = 0;
}

// ----- variables -----

CVar* CCodeUnit::FindVar(const CString& name) const
{
    // Returns the first match. AddVar does not check for duplicates, so a second variable with the
    // same name could not be reached through here or PatchVar.
    for (CVar* var : m_vars) {
        if (var->GetName() == name)
            return var;
    }
    return nullptr;
}

// Takes ownership in every case: when the unit is full, the refused variable is destroyed on
// return. The pointer handed back still belongs to the unit and is valid until DeleteVars.
CVar* CCodeUnit::AddVar(std::unique_ptr<CVar> var)
{
    if (!var || m_vars.GetSize() >= kMaxUnitVars)
        return nullptr;
    CVar* added = var.release();
    m_vars.Add(added);
    return added;
}

// Writes the variable's place in the data block into every operand that refers to it. Each value
// is computed from the offset and the element rather than from the bytes already there, so
// patching again with a new offset simply replaces the old one.
void CCodeUnit::PatchVar(const CString& name, int offset)
{
    CVar* var = FindVar(name);
    if (var == nullptr)
        return;
    var->SetDataOffset(offset);
    for (int i = 0; i < var->GetRefCount(); ++i) {
        int stage = var->GetRefStage(i);
        if (stage < 0 || stage >= kCodeStageCount)
            continue;
        int location = var->GetRefLocation(i);
        // A location from a damaged record must not write outside the stage's code.
        if (!FitsInStage(location, StageSize(stage)))
            continue;
        // Elements are four bytes wide: offset 256 and element 3 write 256 + 12 = 268.
        Put32(StageBlock(stage) + location, DWORD(offset + 4 * var->GetRefElement(i)));
    }
}

// ----- declarations -----

bool CCodeUnit::AddInput(const CString& name, int type)
{
    if (m_inputNames.GetSize() >= kMaxUnitInputs)
        return false;
    // Names and types are parallel lists sharing an index, so they must grow and be cleared
    // together.
    m_inputNames.Add(name);
    m_inputTypes.Add(WORD(type));
    return true;
}

bool CCodeUnit::AddOutput(const CString& name, int type)
{
    if (m_outputNames.GetSize() >= kMaxUnitOutputs)
        return false;
    m_outputNames.Add(name);
    m_outputTypes.Add(WORD(type));
    return true;
}

// Load calls this first, so that a second load does not append to the declarations of the first.
void CCodeUnit::ClearDeclarations()
{
    m_inputNames.RemoveAll();
    m_inputTypes.RemoveAll();
    m_outputNames.RemoveAll();
    m_outputTypes.RemoveAll();
}

// ----- wave tables -----

int CCodeUnit::WaveTableKind(const CString& tableName)
{
    if (tableName == "sine")
        return kWaveTableSine;
    if (tableName == "sawtooth")
        return kWaveTableSaw;
    if (tableName == "triangle")
        return kWaveTableTri;
    // The match is exact. AddWaveTable still records a request with this kind, and
    // WriteTableAddress then passes over it.
    return kWaveTableNone;
}

DWORD CCodeUnit::WaveTableAddress(int kind)
{
    const float* table = nullptr;
    switch (kind) {
    case kWaveTableSine: table = g_sineTable; break;
    case kWaveTableSaw: table = g_sawTable; break;
    case kWaveTableTri: table = g_triTable; break;
    default: break;
    }
    // Code holds the address in 32 bits, so only a table inside the arena has one; any other table
    // is answered with 0, the same as a missing one.
    return table != nullptr && ArenaContains(table) ? Addr32(table) : 0;
}

bool CCodeUnit::AddWaveTable(const CString& tableName, int position, int stage)
{
    // The limits match what a record can hold: a narrow count and a 16-bit position. On refusal
    // none of the three parallel lists has changed, so they stay the same length.
    if (m_waveTableKinds.GetSize() >= kMaxWaveTableRequests || position < 0 ||
        position > kMaxWaveTablePosition || stage < 0 || stage >= kCodeStageCount)
        return false;
    m_waveTableKinds.Add(WORD(WaveTableKind(tableName)));
    m_waveTablePositions.Add(WORD(position));
    m_waveTableStages.Add(WORD(stage));
    return true;
}

void CCodeUnit::ClearWaveTables()
{
    m_waveTableKinds.RemoveAll();
    m_waveTablePositions.RemoveAll();
    m_waveTableStages.RemoveAll();
}

// Puts the table's current address over the operand of one request. Addresses from a saved record
// belong to the run that wrote it, so Load calls this for each request it reads.
void CCodeUnit::WriteTableAddress(int request)
{
    int kind = m_waveTableKinds[request];
    // Covers unknown table words as well as kinds from a file that this code does not know; the
    // bytes at the position stay as they are.
    if (kind < kWaveTableSine || kind > kWaveTableTri)
        return;
    int stage = m_waveTableStages[request];
    // Read as signed, a stored position of 0xFFFF becomes -1, and FitsInStage refuses it.
    int position = short(m_waveTablePositions[request]);
    // The position comes from the file: it must lie within the stage's code.
    if (!FitsInStage(position, StageSize(stage)))
        return;
    Put32(StageBlock(stage) + position, WaveTableAddress(kind));
}

// ----- sections -----

void CCodeUnit::AddSection(const CString& firstName, const CString& secondName,
                           const CString& text)
{
    // The section is built before the lock is taken, and the unique_ptr lets go only after Add has
    // succeeded, so a failed Add leaks nothing.
    std::unique_ptr<CCodeSection> section(new CCodeSection(firstName, secondName, text));
    std::lock_guard<std::mutex> lock(m_listLock);
    m_sections.Add(section.get());
    section.release();
}

void CCodeUnit::ClearSections()
{
    // The list is swapped out under the lock and the sections are deleted after it is released.
    // Readers use section pointers only while holding the lock, so none can still have one by
    // then.
    CArrayT<CCodeSection*> old;
    {
        std::lock_guard<std::mutex> lock(m_listLock);
        old.Vector().swap(m_sections.Vector());
    }
    for (CCodeSection* section : old)
        delete section;
}

// Returns a copy made under the lock, so the text outlives a later ClearSections. With duplicate
// sections the first one wins; with no match the result is an empty string.
CString CCodeUnit::FindSectionText(const CString& firstName, const CString& secondName) const
{
    std::lock_guard<std::mutex> lock(m_listLock);
    for (const CCodeSection* section : m_sections) {
        if (section->GetFirstName() == firstName && section->GetSecondName() == secondName)
            return section->GetText();
    }
    return CString();
}

int CCodeUnit::GetSectionCount() const
{
    std::lock_guard<std::mutex> lock(m_listLock);
    return m_sections.GetSize();
}

// ----- named values -----

void CCodeUnit::SetNamedValue(const CString& name, float value)
{
    std::unique_ptr<CNamedRef> entry;
    std::lock_guard<std::mutex> lock(m_listLock);
    // An existing name is overwritten in place, which keeps names unique in the list.
    for (CNamedRef* ref : m_namedValues) {
        if (ref->GetName() == name) {
            ref->SetValue(value);
            return;
        }
    }
    entry.reset(new CNamedRef(name, value));
    m_namedValues.Add(entry.get());
    entry.release();
}

float CCodeUnit::GetNamedValue(const CString& name) const
{
    std::lock_guard<std::mutex> lock(m_listLock);
    for (const CNamedRef* ref : m_namedValues) {
        if (ref->GetName() == name)
            return ref->GetValue();
    }
    // A name never set reads as 0, which a caller cannot tell from a stored 0.
    return 0.0f;
}

int CCodeUnit::GetNamedValueCount() const
{
    std::lock_guard<std::mutex> lock(m_listLock);
    return m_namedValues.GetSize();
}

// ----- event code -----

namespace {

// While these are null, SendTrigger and SendMidi do nothing.
SCodeOwnerCalls s_ownerCalls = {nullptr, nullptr};

}  // namespace

// The struct is copied without a lock, so install the calls before any event code can run.
void SetCodeOwnerCalls(const SCodeOwnerCalls& calls)
{
    s_ownerCalls = calls;
}

// Passes the trigger to the owner through a function pointer, so the unit needs no knowledge of
// the component's class. A unit without an owner sends nothing.
void CCodeUnit::SendTrigger(const CString& outputName)
{
    if (m_pOwner != nullptr && s_ownerCalls.sendTrigger != nullptr)
        s_ownerCalls.sendTrigger(m_pOwner, outputName);
}

void CCodeUnit::SendMidi(const CString& outputName, int status)
{
    // Only the status comes from the event code; the channel and both data bytes are fixed
    // constants.
    if (m_pOwner != nullptr && s_ownerCalls.sendMidi != nullptr)
        s_ownerCalls.sendMidi(m_pOwner, outputName, status, kSendMidiChannel, kSendMidiData1, kSendMidiData2);
}

namespace {

// One lock for all units, so event code runs on one thread at a time. It must be recursive: a
// section that fires a trigger can start another run on the same thread, which would deadlock on a
// plain mutex.
std::recursive_mutex& EventRunLock()
{
    static std::recursive_mutex lock;
    return lock;
}

// Event-code runs nested on this thread: event code that fires a trigger reaching event code
// runs the inner section before the outer one ends. Every send takes a new call id, so the
// links' loop guard never stops a loop of links through event code; the depth does.
thread_local int t_eventRunDepth = 0;

// Holds the event-run lock and counts one nesting level for the length of a run; Admitted is
// false (and the run must do nothing) beyond CCodeUnit::kMaxEventRunDepth.
class CEventRunScope {
public:
    // A refused run is counted too, and the destructor takes it off again, so the depth stays
    // balanced on an early return or an exception.
    CEventRunScope() : m_lock(EventRunLock()) { ++t_eventRunDepth; }
    ~CEventRunScope() { --t_eventRunDepth; }
    CEventRunScope(const CEventRunScope&) = delete;
    CEventRunScope& operator=(const CEventRunScope&) = delete;
    bool Admitted() const { return t_eventRunDepth <= CCodeUnit::kMaxEventRunDepth; }

private:
    std::lock_guard<std::recursive_mutex> m_lock;
};

}  // namespace

// The section text is fetched as a copy before the run, so m_listLock is free while the code
// executes. That matters because SetNamedValue and GetNamedValue take this non-recursive lock
// themselves.
void CCodeUnit::RunTrigger(const CString& inputName)
{
    CEventRunScope run;
    if (!run.Admitted())
        return;
    RunEventCode(FindSectionText(inputName, "trigger"), this);
}

void CCodeUnit::RunMidiEvent(const CString& inputName, int status, int channel, int data1,
                             int data2)
{
    CEventRunScope run;
    if (!run.Admitted())
        return;
    // Stored only after the run is admitted and with the event lock held, so a refused run leaves
    // the outer run's message intact and another thread cannot change it midway.
    m_midiStatus = BYTE(status);
    m_midiChannel = BYTE(channel);
    m_midiData1 = BYTE(data1);
    m_midiData2 = BYTE(data2);
    RunEventCode(FindSectionText(inputName, "midievent"), this);
}

// ----- persistence -----

void CCodeUnit::Save(CArchive& ar) const
{
    // The counts are narrower than the lists could grow: refuse before writing a byte rather
    // than write a count that disagrees with the entries that follow it.
    if (m_inputNames.GetSize() > kMaxUnitInputs || m_outputNames.GetSize() > kMaxUnitOutputs ||
        m_waveTableKinds.GetSize() > kMaxWaveTableRequests || m_vars.GetSize() > kMaxUnitVars)
        throw CArchiveException(CArchiveException::badCount,
                                "code unit holds more than its record can carry");

    // Load reads the fields back in exactly this order and width: inputs, outputs, variables,
    // stages, then wave-table requests. A change here needs a version gate there.
    ar << BYTE(m_inputNames.GetSize());
    for (int i = 0; i < m_inputNames.GetSize(); ++i)
        ar << BYTE(m_inputTypes[i]) << m_inputNames[i];
    ar << BYTE(m_outputNames.GetSize());
    for (int i = 0; i < m_outputNames.GetSize(); ++i)
        ar << BYTE(m_outputTypes[i]) << m_outputNames[i];

    ar << short(m_vars.GetSize());
    for (const CVar* var : m_vars)
        var->Store(ar);

    // Only the used bytes are written, not the capacity, so a loaded stage has no room to grow.
    // Table addresses go out as they stand in the code, and Load writes fresh ones over them.
    for (int stage = 0; stage < kCodeStageCount; ++stage) {
        int size = StageSize(stage);
        ar << size;
        if (size > 0)
            ar.Write(StageBlock(stage), UINT(size));
    }

    ar << BYTE(m_waveTableKinds.GetSize());
    for (int i = 0; i < m_waveTableKinds.GetSize(); ++i)
        ar << EncodeWaveKind(m_waveTableKinds[i], m_waveTableStages[i]) << m_waveTablePositions[i];
}

// Fills the unit from a record, with the version deciding which parts are present. A damaged
// record throws, and the parts read before that point stay in the unit.
void CCodeUnit::Load(CArchive& ar, int version)
{
    ClearDeclarations();
    BYTE count;
    ar >> count;
    for (int i = 0; i < count; ++i) {
        BYTE type;
        CString name;
        ar >> type >> name;
        AddInput(name, type);
    }
    ar >> count;
    for (int i = 0; i < count; ++i) {
        BYTE type;
        CString name;
        ar >> type >> name;
        AddOutput(name, type);
    }

    DeleteVars();
    short varCount;
    ar >> varCount;
    for (int i = 0; i < varCount; ++i) {
        std::unique_ptr<CVar> var;
        // The kind byte must be read first, since it picks the class whose Load understands the
        // rest. Records older than version 36 hold float variables only.
        if (version >= kVersionVarKinds) {
            BYTE kind;
            ar >> kind;
            if (kind == kVarFloat)
                var.reset(new CVarFloat("load", 0.0f));
            else if (kind == kVarArray)
                var.reset(new CVarArray("load", 0));
            else if (kind == kVarInt)
                var.reset(new CVarInt("load", 0));
            else
                // No writer makes another kind, and its record's length is unknown: reading
                // on would take the following bytes, the stage code among them, from the
                // wrong place. The record is damaged; refuse it.
                throw CArchiveException(CArchiveException::badClass,
                                        "unknown code variable kind " + std::to_string(kind));
        } else {
            var.reset(new CVarFloat("load", 0.0f));
        }
        var->Load(ar, version);
        AddVar(std::move(var));
    }

    for (int stage = version >= kVersionStageInit ? stageInit : stage1; stage < kCodeStageCount;
         ++stage) {
        int size;
        ar >> size;
        // Refuses a negative size and one larger than the bytes left.
        ar.CheckCount(size, 1);
        std::unique_ptr<BYTE[]> block(new BYTE[size_t(size) + 1]);
        if (size > 0)
            ar.Read(block.get(), UINT(size));
        ReplaceStage(stage, std::move(block), size, size);
        m_xmmWritten[stage] = 0xFF;  // the record does not say
    }

    if (version >= kVersionWaveTables) {
        ClearWaveTables();
        BYTE requests;
        ar >> requests;
        // The requests can be applied only after the stages are in place, because
        // WriteTableAddress checks the position against the loaded size. The lists were cleared
        // above, so index i is the request just added.
        for (int i = 0; i < requests; ++i) {
            BYTE stored;
            WORD position;
            ar >> stored >> position;
            int kind, stage;
            DecodeWaveKind(stored, &kind, &stage);
            m_waveTableKinds.Add(WORD(kind));
            m_waveTablePositions.Add(position);
            m_waveTableStages.Add(WORD(stage));
            WriteTableAddress(i);
        }
    }
}

// Makes a unit for another owner with each stage trimmed to its used bytes, so its code can be
// patched but not lengthened. The caller owns the returned pointer; until the release, the
// unique_ptr frees a half-built copy if something throws.
CCodeUnit* CCodeUnit::Clone(CInstCustom* newOwner) const
{
    std::unique_ptr<CCodeUnit> copy(new CCodeUnit(EmptyTag()));
    copy->m_pOwner = newOwner;
    copy->m_inputNames.Copy(m_inputNames);
    copy->m_inputTypes.Copy(m_inputTypes);
    copy->m_outputNames.Copy(m_outputNames);
    copy->m_outputTypes.Copy(m_outputTypes);

    for (const CVar* var : m_vars) {
        std::unique_ptr<CVar> varCopy;
        // The kind decides the cast, so GetKind must agree with the object's real class. A
        // variable of another kind is left out.
        switch (var->GetKind()) {
        case kVarFloat:
            varCopy.reset(new CVarFloat(static_cast<const CVarFloat&>(*var)));
            break;
        case kVarArray:
            varCopy.reset(new CVarArray(static_cast<const CVarArray&>(*var)));
            break;
        case kVarInt:
            varCopy.reset(new CVarInt(static_cast<const CVarInt&>(*var)));
            break;
        default:
            continue;
        }
        copy->AddVar(std::move(varCopy));
    }

    for (int stage = 0; stage < kCodeStageCount; ++stage) {
        int size = StageSize(stage);
        std::unique_ptr<BYTE[]> block(new BYTE[size_t(size)]);
        if (size > 0)
            std::memcpy(block.get(), StageBlock(stage), size_t(size));
        copy->ReplaceStage(stage, std::move(block), size, size);
        copy->m_xmmWritten[stage] = m_xmmWritten[stage];
    }
    return copy.release();
}

// Unlike Clone, this keeps each stage's full capacity, the arrays' fill settings and the
// wave-table requests, so the copy can be extended, laid out and saved like a freshly assembled
// unit. Sections, common text and named values are not carried over.
std::unique_ptr<CCodeUnit> CCodeUnit::Copy(CInstCustom* newOwner) const
{
    std::unique_ptr<CCodeUnit> copy(new CCodeUnit(EmptyTag()));
    copy->m_pOwner = newOwner;
    copy->m_inputNames.Copy(m_inputNames);
    copy->m_inputTypes.Copy(m_inputTypes);
    copy->m_outputNames.Copy(m_outputNames);
    copy->m_outputTypes.Copy(m_outputTypes);
    for (const CVar* var : m_vars) {
        std::unique_ptr<CVar> varCopy;
        switch (var->GetKind()) {
        case kVarFloat: varCopy.reset(new CVarFloat(static_cast<const CVarFloat&>(*var))); break;
        case kVarInt: varCopy.reset(new CVarInt(static_cast<const CVarInt&>(*var))); break;
        case kVarArray: {
            const auto& array = static_cast<const CVarArray&>(*var);
            auto arrayCopy = std::make_unique<CVarArray>(array);
            // The fill settings are passed on explicitly, so the copied array is filled by the
            // same mode, constant and range.
            arrayCopy->SetFill(array.GetInitMode(), array.GetConstant(), array.GetMin(), array.GetMax());
            varCopy = std::move(arrayCopy);
            break;
        }
        default: continue;
        }
        copy->AddVar(std::move(varCopy));
    }
    for (int stage = 0; stage < kCodeStageCount; ++stage) {
        const int capacity = m_capacity[stage];
        const int size = StageSize(stage);
        std::unique_ptr<BYTE[]> block(new BYTE[size_t(capacity) + 1]);
        // Only the used bytes are copied; the spare room up to the capacity stays uninitialised.
        if (size > 0)
            std::memcpy(block.get(), StageBlock(stage), size_t(size));
        copy->ReplaceStage(stage, std::move(block), capacity, size);
        copy->m_xmmWritten[stage] = m_xmmWritten[stage];
    }
    // The copied code already holds the table addresses, so nothing is patched here; the requests
    // are kept so that Save can record them.
    copy->m_waveTableKinds.Copy(m_waveTableKinds);
    copy->m_waveTablePositions.Copy(m_waveTablePositions);
    copy->m_waveTableStages.Copy(m_waveTableStages);
    return copy;
}

// ----- text views -----

CString CCodeUnit::Dump() const
{
    CString text = "----- inputs -----\r\n";
    for (int i = 0; i < m_inputNames.GetSize(); ++i)
        text.AppendFormat("type=%d name=%s\r\n", int(m_inputTypes[i]), m_inputNames[i].c_str());
    text += "----- outputs -----\r\n";
    for (int i = 0; i < m_outputNames.GetSize(); ++i)
        text.AppendFormat("type=%d name=%s\r\n", int(m_outputTypes[i]), m_outputNames[i].c_str());
    text += "----- vars -----\r\n";
    for (const CVar* var : m_vars)
        text += var->GetString();

    static const char kHex[] = "0123456789ABCDEF";
    for (int stage = 0; stage < kCodeStageCount; ++stage) {
        text += kStageHeaders[stage];
        int size = StageSize(stage);
        text.AppendFormat(kStageSizeFormats[stage], size);
        const BYTE* code = StageBlock(stage);
        // Refers to the string inside text, so the direct appends and AppendFormat below build the
        // same output in order.
        std::string& out = text.str();
        // Each byte takes three characters and each row of ten about seven more for its offset,
        // some 3.7 per byte, so four is enough.
        out.reserve(out.size() + size_t(size) * 4);
        for (int i = 0; i < size; ++i) {
            // Starts a new row every ten bytes with the decimal offset of its first byte: byte 20
            // opens the row "020--".
            if (i % 10 == 0)
                text.AppendFormat("\r\n%.3d--", i);
            out += kHex[code[i] >> 4];
            out += kHex[code[i] & 0x0F];
            out += ' ';
        }
    }
    return text;
}

CString CCodeUnit::DumpSections() const
{
    CString text = m_commonText;
    std::lock_guard<std::mutex> lock(m_listLock);
    // Sections follow the common text in the order they were added.
    for (const CCodeSection* section : m_sections)
        text += section->Dump();
    return text;
}
