#include "model/links/MixRecord.h"

#include "engine/RoutineBuild.h"

namespace {

void Put(BYTE* buffer, int* pos, BYTE opcode, int offset)
{
    BYTE* p = buffer + *pos;
    p[0] = 0x0F;
    p[1] = opcode;
    p[2] = 0x85;  // ModRM: [ebp + disp32], xmm0
    const DWORD d = DWORD(offset);
    for (int k = 0; k < 4; ++k)
        p[3 + k] = BYTE(d >> (8 * k));
    *pos += kMixInstructionBytes;
}

}  // namespace

void EmitMixCode(BYTE* buffer, int* pos, const std::vector<int>& sourceOffsets, int mixOffset)
{
    if (!buffer || !pos || sourceOffsets.empty())
        return;
    // The routine's buffer has a fixed capacity that the request does not carry: code that
    // does not fit is refused (and the build stopped) rather than written past its end.
    const long long bytes = (long long)(sourceOffsets.size() + 1) * kMixInstructionBytes;
    if (bytes > 0x7FFFFFFF || !CRoutineBuild::ClaimMixCode(buffer, *pos, int(bytes)))
        return;
    Put(buffer, pos, 0x28, sourceOffsets[0]);  // movaps xmm0,[ebp+source]
    for (size_t k = 1; k < sourceOffsets.size(); ++k)
        Put(buffer, pos, 0x58, sourceOffsets[k]);  // addps xmm0,[ebp+source]
    Put(buffer, pos, 0x29, mixOffset);  // movaps [ebp+mix],xmm0
}

int CBusMixRecord::Find(const CString& name) const
{
    for (int k = 0; k < m_names.GetSize(); ++k) {
        if (m_names[k] == name)
            return k;
    }
    return -1;
}
