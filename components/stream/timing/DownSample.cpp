/*
 * Wraps the input's stage 1 code in a machine code loop of two passes and then copies the
 * resulting cell. The size request and the compile step use the same two byte counts, which must
 * match what is written.
 */
#include "components/stream/timing/DownSample.h"

#include <cstring>

#include "code/CodeUnit.h"
#include "engine/RoutineBuild.h"
#include "model/links/ConnIn.h"

namespace {

void Put32(BYTE* dest, int value)
{
    std::memcpy(dest, &value, 4);
}

}  // namespace

int CInstDownSample::GetRawCodeSize(int stage)
{
    return stage == stage1 ? kHeadBytes + kTailBytes : 0;
}

int CInstDownSample::R2L_Compile(int callId, BYTE* dataBlock, int stage, BYTE* buffer, int* pos, short i)
{
    if (stage != stage1)
        return CInstDynBase2::R2L_Compile(callId, dataBlock, stage, buffer, pos, i);
    if (!buffer || !pos || callId == m_stagePass[stage])
        return 0;
    m_stagePass[stage] = callId;
    if (m_allocPass == -1 || CRoutineBuild::Stopped(buffer) || m_outOffsets.GetSize() < 1)
        return 0;
    if (!CRoutineBuild::Claim(buffer, *pos, kHeadBytes))
        return 0;
    // The first push keeps the caller's EAX and the second holds the counter, so the input's code
    // may change EAX freely.
    static const BYTE head[kHeadBytes] = {0x50, 0xB8, 0x02, 0x00, 0x00, 0x00, 0x50};
    std::memcpy(buffer + *pos, head, kHeadBytes);
    *pos += kHeadBytes;
    const int bodyStart = *pos;
    CConnIn* input = GetInputCount() > 0 ? GetInput(0) : nullptr;
    if (input)
        CRoutineBuild::CompileInputCode(input, callId, dataBlock, stage, buffer, pos);
    const int body = *pos - bodyStart;
    if (CRoutineBuild::Stopped(buffer) || !CRoutineBuild::Claim(buffer, *pos, kTailBytes))
        return 0;
    const int source = input ? input->R2L_GetOffset() : 0;
    BYTE* p = buffer + *pos;
    const BYTE loopEnd[10] = {0x58, 0xFF, 0xC8, 0x3D, 0x00, 0x00, 0x00, 0x00, 0x0F, 0x85};
    std::memcpy(p, loopEnd, 10);
    // The distance counts from the end of the jump: 14 tail bytes, the body and the one-byte push,
    // so a body of 100 bytes gives -115.
    Put32(p + 10, -15 - body);  // back to the second push
    p[14] = 0x58;
    p[15] = 0x0F;
    p[16] = 0x28;
    p[17] = 0x85;
    Put32(p + 18, source);
    p[22] = 0x0F;
    p[23] = 0x29;
    p[24] = 0x85;
    Put32(p + 25, m_outOffsets[0]);
    *pos += kTailBytes;
    return 0;
}
