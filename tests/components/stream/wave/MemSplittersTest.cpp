// M2MA and Mipmap: views of equal-sized waves, and the low-passed levels against a float32
// numpy/scipy model.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <sstream>
#include <vector>

#include "components/stream/wave/MemSplitters.h"
#include "components/stream/wave/WaveMemComponents.h"
#include "model/factory/TypeIds.h"
#include "tests/components/stream/wave/WaveMemTestSupport.h"
#include "tests/support/TestSupport.h"

using namespace wavememtest;

namespace {

// Output 0 answers the buffer, 1 an Int, 2 a Float, 3 a Boolean.
class CSplitSource : public CInstCustom {
public:
    using CInstCustom::CInstCustom;
    CMem* R2L_GetMem(int, short) override { return m_mem; }
    int R2L_GetInt(int, short) override { return m_int; }
    float R2L_GetFloat(int, short) override { return m_float; }
    bool R2L_GetBoolean(int, short) override { return m_bool; }
    CMem* m_mem = nullptr;
    int m_int = 0;
    float m_float = 0;
    bool m_bool = false;
};

// A user of one part that forgets it when told, as Wave Array Read does.
class CPartUser : public CInstCustom, public CMemUser {
public:
    using CInstCustom::CInstCustom;
    void MemReleased(CMem* mem) override
    {
        if (mem == m_held)
            m_held = nullptr;
        ++m_told;
    }
    CMem* m_held = nullptr;
    int m_told = 0;
};

class MemSplittersTest : public WaveMemFixture {
protected:
    MemSplittersTest()
        : splitSymbol(modeltest::MakeSymbol(984, {}, {{CT_MEM, 4, 1}, {CT_INT, 4, 2}, {CT_FLOAT, 4, 3}, {CT_BOOLEAN, 4, 4}}))
    {
    }
    CSplitSource* Source(CInstCustom* into, int input, int pin)
    {
        CSplitSource* s = Add(new CSplitSource(&engine, Root(), splitSymbol.get(), 0, 0));
        Connect(s, pin, into, input);
        return s;
    }
    std::unique_ptr<CSymbol> splitSymbol;
};

// argv holds jobs, each a name and its arguments; one run answers every job, since numpy and
// scipy take longer to load than a job takes.
// mipmap: wave file (float32), size, waves, maxc, mmpo, stack, levels; prints the levels'
// floats, one level per line: the stacked one-pole pairs in float32, states carried on.
// cleared: wave file (float32); prints the wave with bins 513 .. 1022 of its FFT cleared.
const char* kMipmapModel = R"(
import sys, numpy as np
def mipmap(argv):
    from scipy.signal import lfilter
    x = np.fromfile(argv[0], dtype='<f4')
    size, waves = int(argv[1]), int(argv[2])
    maxc, mmpo, stack, levels = float(argv[3]), float(argv[4]), int(argv[5]), int(argv[6])
    r = 1.0 / np.float32(mmpo)
    for i in range(levels):
        F = np.float32(maxc / 2 ** (i * r))
        k = np.float32(1 - np.exp(-0.00014247573696145124 * F))
        y = x.copy()
        for j in range(stack):
            # s += (x - s) * k, as y[n] = (1-k) y[n-1] + k x[n], in float32
            y = lfilter([k], [np.float32(1), np.float32(k - 1)], y.astype(np.float32)).astype(np.float32)
            y = lfilter([k], [np.float32(1), np.float32(k - 1)], y).astype(np.float32)
        print(' '.join(repr(float(v)) for v in y))
def cleared(argv):
    x = np.fromfile(argv[0], dtype='<f4').astype(np.float64)
    X = np.fft.fft(x)
    X[513:1023] = 0
    print(' '.join(repr(float(v)) for v in np.fft.ifft(X).real))
j = 1
while j < len(sys.argv):
    if sys.argv[j] == 'mipmap':
        mipmap(sys.argv[j + 1:j + 8]); j += 8
    else:
        cleared(sys.argv[j + 1:j + 2]); j += 2
)";

}  // namespace

TEST_F(MemSplittersTest, M2MACutsViews)
{
    auto* split = Make<CInstMemToMemArray2>(TypeId::MemToMemArray2);
    ASSERT_NE(split, nullptr);
    std::vector<float> buffer(2500);
    CMem mem(buffer.data(), 10000);
    CSplitSource* in = Source(split, 0, 0);
    CSplitSource* size = Source(split, 1, 1);
    in->m_mem = &mem;
    size->m_int = 1000;
    Trigger(split, 1);
    ASSERT_EQ(split->GetParts().size(), 2u);
    EXPECT_EQ(split->GetParts()[0]->m_pData, buffer.data());
    EXPECT_EQ(split->GetParts()[1]->m_pData, buffer.data() + 1000);
    EXPECT_EQ(split->GetParts()[1]->m_nSize, 4000);
    EXPECT_EQ(mem.m_users, std::vector<CInstCustom*>{split});
    size->m_int = 0;
    Trigger(split, 1);
    EXPECT_EQ(split->R2L_GetMemArray(0, 0), nullptr);
    // The owner releasing the input releases the parts.
    size->m_int = 500;
    Trigger(split, 1);
    EXPECT_EQ(split->GetParts().size(), 5u);
    mem.ReleaseUsers();
    EXPECT_TRUE(split->GetParts().empty());
}

TEST_F(MemSplittersTest, MipmapLevelsMatchAFloat32ModelAndRebuildsMoveReadersFirst)
{
    auto* mip = Make<CInstMemToMemArray>(TypeId::MemToMemArray);
    ASSERT_NE(mip, nullptr);
    const int size = 2048, waves = 4;
    std::vector<float> buffer(size * waves);
    std::mt19937 random(448);
    std::uniform_real_distribution<float> u(-1, 1);
    for (float& v : buffer)
        v = u(random);
    CMem mem(buffer.data(), int(buffer.size() * 4));
    CSplitSource* in = Source(mip, 0, 0);
    CSplitSource* sz = Source(mip, 1, 1);
    CSplitSource* maxc = Source(mip, 2, 2);
    CSplitSource* mmpo = Source(mip, 3, 2);
    CSplitSource* stack = Source(mip, 4, 1);
    CSplitSource* temp = Source(mip, 5, 3);
    in->m_mem = &mem;
    sz->m_int = size;
    maxc->m_float = 15000;
    mmpo->m_float = 1;
    stack->m_int = 0;
    Trigger(mip, 0);
    ASSERT_EQ(mip->GetLevelCount(), 10);
    ASSERT_EQ(mip->GetParts().size(), 40u);
    EXPECT_EQ(mip->GetParts()[13]->m_pData, mip->GetLevelBlock() + (3 * waves + 1) * size);
    EXPECT_EQ(mip->GetParts()[13]->m_nSize, size * 4);
    for (int p = 0; p < 40; ++p)
        ASSERT_EQ(std::memcmp(mip->GetParts()[p]->m_pData, buffer.data() + (p % waves) * size, size * 4), 0) << p;

    // Stacked filters against the float32 model; 9 acts as 5 and -2 as 0. The levels are kept
    // and compared once the model has answered every job in one run.
    const bool scipy = zvtest::HavePythonModule("scipy"), numpy = scipy || zvtest::HavePythonModule("numpy");
    zvtest::TempDir dir;
    std::vector<std::string> args;
    const int stacks[] = {2, 9};
    std::vector<std::vector<float>> stacked;  // levels 0 .. 2 for each of stacks
    if (scipy) {
        zvtest::WriteAll(dir.File("w"), std::vector<BYTE>(reinterpret_cast<const BYTE*>(buffer.data()),
                                                          reinterpret_cast<const BYTE*>(buffer.data() + buffer.size())));
        for (int asked : stacks) {
            stack->m_int = asked;
            Trigger(mip, 0);
            stacked.emplace_back(mip->GetLevelBlock(), mip->GetLevelBlock() + 3 * size * waves);
            args.insert(args.end(), {"mipmap", dir.File("w"), std::to_string(size), std::to_string(waves), "15000", "1",
                                     std::to_string(std::min(asked, 5)), "3"});
        }
        stack->m_int = -2;
        Trigger(mip, 0);
        EXPECT_EQ(std::memcmp(mip->GetLevelBlock() + 5 * size * waves, buffer.data(), size * 4), 0);
    } else {
        ZV_LEAVE_OUT() << "scipy not installed: the stacked filters are not compared with the float32 model";
    }

    // temp at level 0: bins 513 .. 1022 cleared, as numpy's FFT does it.
    std::vector<float> cleared;
    if (numpy) {
        zvtest::WriteAll(dir.File("w0"), std::vector<BYTE>(reinterpret_cast<const BYTE*>(buffer.data()),
                                                           reinterpret_cast<const BYTE*>(buffer.data() + size)));
        temp->m_bool = true;
        Trigger(mip, 0);
        cleared.assign(mip->GetLevelBlock(), mip->GetLevelBlock() + size);
        args.insert(args.end(), {"cleared", dir.File("w0")});
        temp->m_bool = false;
    } else {
        ZV_LEAVE_OUT() << "numpy not installed: the cleared bins are not compared with numpy's FFT";
    }

    if (!args.empty()) {
        std::istringstream model(zvtest::RunPython(kMipmapModel, args));
        for (size_t i = 0; i < stacked.size(); ++i) {
            SCOPED_TRACE(stacks[i]);
            for (int level = 0; level < 3; ++level) {
                double worst = 0;
                for (int v = 0; v < size * waves; ++v) {
                    double want = 0;
                    ASSERT_TRUE(model >> want);
                    worst = std::max(worst, std::fabs(stacked[i][level * size * waves + v] - want));
                }
                // lfilter's float32 recursion rounds differently from the two-step update.
                EXPECT_LT(worst, 1e-5) << "level " << level;
            }
        }
        if (numpy) {
            double worst = 0;
            for (int v = 0; v < size; ++v) {
                double want = 0;
                ASSERT_TRUE(model >> want);
                worst = std::max(worst, std::fabs(cleared[v] - want));
            }
            EXPECT_LT(worst, 1e-6);
        }
    }

    // A rebuild under a reader: told of the old part after the trigger, so the list is empty
    // when it goes.
    stack->m_int = 0;
    Trigger(mip, 0);
    CPartUser* user = Add(new CPartUser(&engine, Root(), splitSymbol.get(), 0, 0));
    user->m_held = mip->GetParts()[13];
    mip->GetParts()[13]->AddUser(user);
    Trigger(mip, 0);
    EXPECT_EQ(user->m_held, nullptr);
    EXPECT_EQ(user->m_told, 1);

    // Sizes above 44100 and levels of nothing are refused: the MemArray is empty.
    sz->m_int = 44101;
    Trigger(mip, 0);
    EXPECT_EQ(mip->R2L_GetMemArray(0, 0), nullptr);
    sz->m_int = size;
    mmpo->m_float = 0;
    Trigger(mip, 0);
    EXPECT_EQ(mip->R2L_GetMemArray(0, 0), nullptr);
    mmpo->m_float = 1e9f;
    Trigger(mip, 0);
    EXPECT_EQ(mip->R2L_GetMemArray(0, 0), nullptr);
    mem.ReleaseUsers();
}

TEST_F(MemSplittersTest, AWaveArrayReadFollowsAMipmapRebuild)
{
    auto* mip = Make<CInstMemToMemArray>(TypeId::MemToMemArray);
    auto* reader = Make<CInstWaveArrayRead>(TypeId::WaveArrayRead);
    ASSERT_TRUE(mip && reader);
    const int size = 2048, waves = 4;
    std::vector<float> first(size * waves), second(size * waves);
    for (int i = 0; i < size * waves; ++i) {
        first[i] = float((i / size) * 10000 + i % size);
        second[i] = first[i] + 0.5f;
    }
    CMem memA(first.data(), size * waves * 4), memB(second.data(), size * waves * 4);
    CSplitSource* in = Source(mip, 0, 0);
    Source(mip, 1, 1)->m_int = size;
    Source(mip, 2, 2)->m_float = 15000;
    Source(mip, 3, 2)->m_float = 1;
    in->m_mem = &memA;
    Connect(mip, 0, reader, 0);
    CLanes* wave = Lanes(reader, 1);
    CLanes* index = Lanes(reader, 2);
    CTestOutput* out = Play(reader);
    Trigger(mip, 0);
    ASSERT_EQ(mip->GetParts().size(), 40u);
    EXPECT_EQ(mip->GetParts()[13]->m_users, std::vector<CInstCustom*>{reader});
    wave->Set(13, 1, 39, 0);
    index->Set(7, 2047, 5, 0);
    out->RunSampleRoutine(0);
    SLanes o = Out(out, reader);
    EXPECT_EQ(o.lane[0], 10007.0f);
    EXPECT_EQ(o.lane[1], 12047.0f);
    EXPECT_EQ(o.lane[2], 30005.0f);
    // The rebuild moves the reader to the new parts before the old ones and their block go.
    in->m_mem = &memB;
    Trigger(mip, 0);
    EXPECT_EQ(mip->GetParts()[13]->m_users, std::vector<CInstCustom*>{reader});
    out->RunSampleRoutine(1);
    o = Out(out, reader);
    EXPECT_EQ(o.lane[0], 10007.5f);
    EXPECT_EQ(o.lane[2], 30005.5f);
    EXPECT_EQ(memA.m_users.size(), 0u);
    EXPECT_EQ(memB.m_users, std::vector<CInstCustom*>{mip});
    // The owner's release reaches the reader through the parts.
    memB.ReleaseUsers();
    EXPECT_TRUE(mip->GetParts().empty());
}
