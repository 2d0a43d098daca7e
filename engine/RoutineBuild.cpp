#include "engine/RoutineBuild.h"

#include <cstdint>
#include <cstring>

#include "code/GlueAssembler.h"
#include "engine/EngineLock.h"
#include "model/links/ConnIn.h"
#include "model/links/MixRecord.h"

namespace {

const char* const kPrologueText = "push ebp;mov ebp,edi;";
const char* const kEpilogueText = "pop ebp;ret;";
const BYTE kRetOpcode = 0xC3;

// The innermost build of the calling thread; each build links to the one before it.
thread_local CRoutineBuild* t_builds = nullptr;

// Bytes the input appends after its sources' code in this request: the summing code of a
// stream input with several links, in the mix stage, once per pass.
int HeldMixBytes(CConnIn* input, int passId, int stage)
{
    if (stage != kMixStage || !input->IsStreamInput() || input->GetLinkCount() < 2)
        return 0;
    const CStreamMixRecord* mix = input->GetStreamMixRecord();
    if (mix && mix->m_compileCallIds[stage] == passId)
        return 0;
    return MixCodeBytes(input->GetLinkCount());
}

bool Fits(int position, int bytes, int room)
{
    return position >= 0 && bytes >= 0 && int64_t(position) + bytes <= room;
}

}  // namespace

int CRoutineBuild::PrologueBytes()
{
    static const int bytes = RunAssemblerNew(kPrologueText);
    return bytes;
}

int CRoutineBuild::EpilogueBytes()
{
    static const int bytes = RunAssemblerNew(kEpilogueText);
    return bytes;
}

int CRoutineBuild::UnclaimedMixBytes()
{
    return MixCodeBytes(kMaxConnectorLinks);
}

CRoutineBuild::CRoutineBuild(BYTE* buffer, int capacity, CStringArray* labelNames, CDWordArray* labelOffsets,
                             bool keepPrevious)
    : m_buffer(buffer),
      m_target(buffer),
      m_capacity(buffer && capacity > 0 ? capacity : 0),
      m_room(m_capacity - EpilogueBytes() - UnclaimedMixBytes()),
      m_labelNames(labelNames),
      m_labelOffsets(labelOffsets),
      m_previous(t_builds)
{
    CHECK_ENGINE_LOCK_HELD();
    if (keepPrevious && m_capacity > 0) {
        m_scratch.assign(size_t(m_capacity), kRetOpcode);
        m_buffer = m_scratch.data();
    }
    t_builds = this;
    if (!m_buffer || m_capacity <= 0 || !Fits(0, PrologueBytes(), m_room)) {
        m_stopped = true;
        return;
    }
    m_buffer[0] = kRetOpcode;
    RunAssembler(kPrologueText, m_labelNames, m_labelOffsets, m_buffer, &m_position, m_capacity);
}

CRoutineBuild::~CRoutineBuild()
{
    // Builds end in the reverse order of their start; a build left to the end of a scope
    // after a later one is still found and unlinked.
    for (CRoutineBuild** link = &t_builds; *link; link = &(*link)->m_previous) {
        if (*link == this) {
            *link = m_previous;
            break;
        }
    }
}

CRoutineBuild* CRoutineBuild::Find(const BYTE* buffer)
{
    if (!buffer)
        return nullptr;
    for (CRoutineBuild* build = t_builds; build; build = build->m_previous) {
        if (build->m_buffer == buffer)
            return build;
    }
    return nullptr;
}

bool CRoutineBuild::Claim(const BYTE* buffer, int position, int bytes, BYTE xmmWritten)
{
    CRoutineBuild* build = Find(buffer);
    if (!build)
        return true;
    if (build->m_stopped || build->m_finished)
        return false;
    if (!Fits(position, bytes, build->m_room)) {
        build->m_stopped = true;
        return false;
    }
    build->m_xmmWritten = BYTE(build->m_xmmWritten | xmmWritten);
    return true;
}

bool CRoutineBuild::ClaimMixCode(const BYTE* buffer, int position, int bytes)
{
    CRoutineBuild* build = Find(buffer);
    if (!build)
        return true;
    if (build->m_stopped || build->m_finished)
        return false;
    if (!Fits(position, bytes, build->m_capacity - EpilogueBytes())) {
        build->m_stopped = true;
        return false;
    }
    build->m_xmmWritten = BYTE(build->m_xmmWritten | 0x01);
    return true;
}

bool CRoutineBuild::AppendCode(const BYTE* code, int size, BYTE* buffer, int* pos, BYTE xmmWritten)
{
    if (size <= 0 || !code || !Claim(buffer, *pos, size, xmmWritten))
        return false;
    std::memcpy(buffer + *pos, code, size_t(size));
    *pos += size;
    return true;
}

bool CRoutineBuild::Stopped(const BYTE* buffer)
{
    CRoutineBuild* build = Find(buffer);
    return build && (build->m_stopped || build->m_finished);
}

int CRoutineBuild::DataBytes(const BYTE* buffer)
{
    CRoutineBuild* build = Find(buffer);
    return build ? build->m_dataBytes : -1;
}

void CRoutineBuild::Refuse(const BYTE* buffer)
{
    if (CRoutineBuild* build = Find(buffer)) {
        build->m_stopped = true;
        build->m_refused = true;
    }
}

int CRoutineBuild::CompileInputCode(CConnIn* input, int passId, BYTE* dataBlock, int stage, BYTE* buffer, int* pos)
{
    if (!input || !pos)
        return 0;
    CRoutineBuild* build = Find(buffer);
    if (!build)
        return input->R2L_Compile(passId, dataBlock, stage, buffer, pos);
    if (build->m_stopped || build->m_finished)
        return 0;
    const int held = HeldMixBytes(input, passId, stage);
    if (!Fits(*pos, held, build->m_room)) {
        build->m_stopped = true;
        return 0;
    }
    // The sources write below the held room; the input's own code then fills it.
    build->m_room -= held;
    const int answer = input->R2L_Compile(passId, dataBlock, stage, buffer, pos);
    build->m_room += held;
    return answer;
}

int CRoutineBuild::CompileInput(CConnIn* input, int passId, BYTE* dataBlock, int stage)
{
    return CompileInputCode(input, passId, dataBlock, stage, m_buffer, &m_position);
}

int CRoutineBuild::Finish()
{
    const int failed = m_refused ? kRefused : -1;
    if (m_finished)
        return m_stopped ? failed : m_position;
    if (!m_stopped && Fits(m_position, EpilogueBytes(), m_capacity))
        RunAssembler(kEpilogueText, m_labelNames, m_labelOffsets, m_buffer, &m_position, m_capacity);
    else
        m_stopped = true;
    m_finished = true;
    if (!m_target)
        return -1;
    if (m_stopped) {
        // Nothing of a routine that did not fit may run: the routine before it stays, or the
        // whole buffer returns at once.
        if (m_target == m_buffer)
            std::memset(m_target, kRetOpcode, size_t(m_capacity));
        return failed;
    }
    if (m_target != m_buffer)
        std::memcpy(m_target, m_buffer, size_t(m_position));
    // What an earlier, longer routine left behind the new one is neither run nor listed.
    std::memset(m_target + m_position, kRetOpcode, size_t(m_capacity - m_position));
    return m_position;
}
