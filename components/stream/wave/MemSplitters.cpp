/*
 * Cuts a block of floats into equal waves and offers them as an array of CMem parts, either made
 * straight from the input's data or from band-limited copies, one set per level. A rebuild first
 * sets the old parts aside in m_previous, then makes new ones, triggers output 0 and only then
 * deletes the old. The input is followed through m_input, so that its release drops the parts at
 * once. The copies of all levels share one arena block, which has to outlive the parts made from
 * it.
 */
#include "components/stream/wave/MemSplitters.h"

#include <cmath>
#include <cstring>
#include <vector>

#include "components/shared/PinAccess.h"
#include "components/shared/Spectrum.h"
#include "model/links/ConnIn.h"
#include "platform/Arena.h"

// ----- the common part -----

CInstMemSplitterBase::~CInstMemSplitterBase()
{
    ForgetMem(this, m_input);
    ReleaseParts();
}

void CInstMemSplitterBase::L2R_TriggerId(int callId, short)
{
    RebuildAndAnnounce(callId);
}

void CInstMemSplitterBase::Evaluate()
{
    RebuildAndAnnounce(NewCallId());
}

void CInstMemSplitterBase::RebuildAndAnnounce(int callId)
{
    Rebuild(callId);
    // Readers move to the new parts on the trigger, before the old memory goes.
    SendFromOutput(this, 0, callId);
    ReleasePrevious();
}

std::vector<CMem*>* CInstMemSplitterBase::R2L_GetMemArray(int, short)
{
    // Hands out the live list, not a copy: the next rebuild changes what the pointer shows.
    return m_parts.empty() ? nullptr : &m_parts;
}

CString CInstMemSplitterBase::R2L_GetString(int, short, CInstCustom*)
{
    return MemArrayText(&m_parts);
}

void CInstMemSplitterBase::Disconnect()
{
    CInstCustom::Disconnect();
    ForgetMem(this, m_input);
    ReleaseParts();
}

void CInstMemSplitterBase::Reconnect()
{
    CInstCustom::Reconnect();
    Evaluate();
}

void CInstMemSplitterBase::MemReleased(CMem* mem)
{
    if (mem != m_input)
        return;
    m_input = nullptr;  // its list is being emptied by its owner
    ReleaseParts();
}

CMem* CInstMemSplitterBase::TakeInput(int callId)
{
    // Appends instead of replacing, so parts still waiting for release are not lost.
    m_previous.insert(m_previous.end(), m_parts.begin(), m_parts.end());
    m_parts.clear();
    ForgetMem(this, m_input);
    CConnIn* in = GetInput(0);
    return in ? in->R2L_GetMem(callId) : nullptr;
}

void CInstMemSplitterBase::ReleasePrevious()
{
    CMemArray old;
    // Emptying m_previous first means that a nested call during ReleaseUsers finds nothing to
    // delete twice.
    old.swap(m_previous);
    for (CMem* part : old) {
        if (!part)
            continue;
        part->ReleaseUsers();
        delete part;
    }
}

void CInstMemSplitterBase::ReleaseParts()
{
    m_previous.insert(m_previous.end(), m_parts.begin(), m_parts.end());
    m_parts.clear();
    ReleasePrevious();
}

// ----- M2MA -----

void CInstMemToMemArray2::Rebuild(int callId)
{
    CMem* in = TakeInput(callId);
    if (!in)
        return;
    // Held in 64 bits so that size * 4 cannot wrap: 600000000 gives 2400000000 and is refused.
    const long long size = InputInt(this, 1, callId);
    if (size * 4 <= 0 || size * 4 > 0x7fffffff)
        return;
    // An incomplete last wave is dropped: 1000 floats at size 300 give 3 waves, and 100 floats
    // stay unused.
    const int waves = in->FloatCount() / int(size);
    for (int k = 0; k < waves; ++k)
        m_parts.push_back(new CMem(in->m_pData + size_t(k) * size_t(size), int(size * 4)));
    FollowMem(this, m_input, in);
}

// ----- Mipmap -----

CInstMemToMemArray::~CInstMemToMemArray()
{
    ForgetMem(this, m_input);
    ReleaseParts();  // the previous block goes with the parts
    // The current block goes through the same path, now that the parts made from it are deleted.
    m_previousBlock = m_block;
    m_block = nullptr;
    ReleasePrevious();
}

void CInstMemToMemArray::InputLinksChanged(short i)
{
    CInstCustom::InputLinksChanged(i);
    CConnIn* in = GetInput(0);
    if (i == 0 && in && in->GetLinkCount() == 0)
        Evaluate();
}

void CInstMemToMemArray::ReleasePrevious()
{
    // Parts first, then the block their addresses lie in.
    CInstMemSplitterBase::ReleasePrevious();
    ArenaFree(m_previousBlock);
    m_previousBlock = nullptr;
}

void CInstMemToMemArray::Rebuild(int callId)
{
    // The old block is kept for the parts that readers may still hold until the trigger has gone
    // out.
    if (m_block) {
        ArenaFree(m_previousBlock);  // a block not yet released (none in normal use)
        m_previousBlock = m_block;
        m_block = nullptr;
    }
    m_levels = 0;
    CMem* in = TakeInput(callId);
    if (!in)
        return;
    const int size = InputInt(this, 1, callId);
    const float maxc = InputFloat(this, 2, callId);
    // The upper bound of 5 is the length of the filter state arrays s1 and s2.
    const int stack = std::min(std::max(InputInt(this, 4, callId), 0), 5);
    const bool temp = InputBoolean(this, 5, callId);
    const float mmpo = InputFloat(this, 3, callId);
    // A zero mmpo makes r infinite, but the level count is then 0 and r is never used.
    const double r = 1.0 / mmpo;
    // Above 44100 samples a wave has no base frequency at 44100 Hz (h would be 0).
    if (size <= 0 || size > kMaxSize) {
        FollowMem(this, m_input, in);
        return;
    }
    const int waves = in->FloatCount() / size;
    // Integer division: size 2048 gives h = 21, log2(1050) is about 10.04, so mmpo 1 makes 10
    // levels and mmpo 2 makes 20.
    const int h = 44100 / size;
    const double levelsExact = double(mmpo) * std::log2(22050.0 / h);
    // The range test comes before the cast, since converting a NaN or a too large double to int is
    // undefined.
    const int levels = levelsExact >= 1 && levelsExact < 1e6 ? int(levelsExact) : 0;
    const long long floats = (long long)levels * waves * size;
    if (levels <= 0 || waves <= 0 || floats * 4 > 0x7fffffff) {
        FollowMem(this, m_input, in);
        return;
    }
    float* block = static_cast<float*>(ArenaAllocData(size_t(floats) * sizeof(float)));
    if (!block) {
        FollowMem(this, m_input, in);
        return;
    }
    m_block = block;
    m_levels = levels;
    int q = 0;
    // Finds the smallest power of two that holds a wave: size 1000 gives q = 10 and n = 1024.
    while ((1 << q) < size)
        ++q;
    const int n = 1 << q;
    std::vector<double> re(temp ? n : 0), im(temp ? n : 0);
    const size_t levelFloats = size_t(waves) * size_t(size);
    for (int i = 0; i < levels; ++i) {
        float* level = block + size_t(i) * levelFloats;
        // Each level starts from the input itself, so filtering does not add up from level to
        // level.
        std::memcpy(level, in->m_pData, levelFloats * sizeof(float));
        if (!temp) {
            // The cutoff halves every mmpo levels: with maxc 20000 and mmpo 2, level 2 has 10000.
            const float cutoff = float(maxc / std::pow(2.0, i * r));
            const float k = float(1.0 - std::exp(-0.00014247573696145124 * cutoff));
            float s1[5] = {}, s2[5] = {};
            for (size_t v = 0; v < levelFloats; ++v) {
                float x = level[v];
                // Each round is two one-pole low-passes in series; a stack of 0 leaves the sample
                // as it is.
                for (int j = 0; j < stack; ++j) {
                    s1[j] += (x - s1[j]) * k;
                    s2[j] += (s1[j] - s2[j]) * k;
                    x = s2[j];
                }
                level[v] = x;
            }
        }
        // Bins z to f2 - 1 are cleared. For size 2048 and r = 1, that is 513 to 1022 at level 0
        // and 257 to 1534 at level 1.
        const int f2 = int((1.0 - 1.0 / std::pow(2.0, i * r + 1)) * size - 1);
        const int z = int((size - f2 + 1) * 0.5);
        for (int w = 0; w < waves; ++w) {
            float* wave = level + size_t(w) * size_t(size);
            m_parts.push_back(new CMem(wave, size * 4));
            if (!temp)
                continue;
            // The buffers still hold the last wave's result, and the bins past size must be zero
            // padding.
            std::fill(re.begin(), re.end(), 0.0);
            std::fill(im.begin(), im.end(), 0.0);
            for (int s = 0; s < size; ++s)
                re[s] = wave[s];
            ComplexFFT(1, q, re.data(), im.data());
            for (int b = z; b < f2; ++b)
                re[b] = im[b] = 0.0;
            ComplexFFT(-1, q, re.data(), im.data());
            for (int s = 0; s < size; ++s)
                wave[s] = float(re[s]);
        }
    }
    FollowMem(this, m_input, in);
}
