// The biquad filters compiled into routines and run in the arena: their coefficients against
// the cookbook low-pass, the running filter's impulse response against scipy's lfilter of the
// cookbook biquad applied twice and its magnitude against freqz, the clamps, the resonance
// floor, and the section with coefficients from its inputs.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "code/CodeUnit.h"
#include "components/stream/InstBiquadFilters.h"
#include "tests/engine/CodeBuildTestSupport.h"
#include "tests/support/TestSupport.h"

using namespace codebuildtest;

namespace {

// The cookbook low-pass for cutoff w (relative to half the rate) and Q, normalised so that
// the feedback polynomial starts with 1: a0, a1, a2 feed forward, b1, b2 feed back.
struct SCoefs {
    double a0, a1, a2, b1, b2;
};
SCoefs Cookbook(double w, double q)
{
    const double w0 = M_PI * w;
    const double alpha = std::sin(w0) / (2.0 * q);
    const double norm = 1.0 + alpha;
    const double c = std::cos(w0);
    return {(1.0 - c) / 2.0 / norm, (1.0 - c) / norm, (1.0 - c) / 2.0 / norm, -2.0 * c / norm, (1.0 - alpha) / norm};
}

// argv: cutoff, Q, impulse-response file (float32), a0 a1 a2 b1 b2 as read back. Prints the
// largest difference from the cookbook biquad applied twice and from the read-back biquad
// applied twice, both relative to the peak, then the dB difference of the response's DFT from
// freqz of the cookbook biquad squared at 0.25, 0.5, 1 and 1.5 times the cutoff.
const char* kFilterModel = R"(
import sys
import numpy as np
from scipy import signal
w, q = float(sys.argv[1]), float(sys.argv[2])
h = np.fromfile(sys.argv[3], dtype=np.float32).astype(np.float64)
a0, a1, a2, b1, b2 = [float(v) for v in sys.argv[4:9]]
w0 = np.pi * w
alpha = np.sin(w0) / (2 * q)
c = np.cos(w0)
b = np.array([(1 - c) / 2, 1 - c, (1 - c) / 2]) / (1 + alpha)
a = np.array([1 + alpha, -2 * c, 1 - alpha]) / (1 + alpha)
x = np.zeros(len(h)); x[0] = 1
ref = signal.lfilter(b, a, signal.lfilter(b, a, x))
own = signal.lfilter([a0, a1, a2], [1, b1, b2], signal.lfilter([a0, a1, a2], [1, b1, b2], x))
peak = np.max(np.abs(ref))
print(np.max(np.abs(h - ref)) / peak, np.max(np.abs(h - own)) / peak)
freqs = np.array([0.25, 0.5, 1.0, 1.5]) * w0
_, H = signal.freqz(b, a, worN=freqs)
measured = np.array([np.sum(h * np.exp(-1j * f * np.arange(len(h)))) for f in freqs])
print(' '.join('%.6f' % d for d in 20 * np.log10(np.abs(measured)) - 20 * np.log10(np.abs(H) ** 2)))
)";

class BiquadFilterTest : public CodeBuildFixture {
protected:
    BiquadFilterTest()
        : lowPassSymbol(modeltest::MakeSymbol(982, {{CT_MONO, 0, 1}, {CT_MONO, 0, 2}, {CT_MONO, 0, 3}},
                                              {{CT_MONO, 4, 1}})),
          coefsSymbol(modeltest::MakeSymbol(983, {{CT_MONO, 0, 1}, {CT_MONO, 0, 2}},
                                            {{CT_MONO, 4, 1}, {CT_MONO, 4, 2}, {CT_MONO, 4, 3}, {CT_MONO, 4, 4},
                                             {CT_MONO, 4, 5}})),
          sectionSymbol(modeltest::MakeSymbol(984,
                                              {{CT_MONO, 0, 1, "in"}, {CT_MONO, 0, 2, "a0"}, {CT_MONO, 0, 3, "a1"},
                                               {CT_MONO, 0, 4, "a2"}, {CT_MONO, 0, 5, "b1"}, {CT_MONO, 0, 6, "b2"}},
                                              {{CT_MONO, 4, 1}}))
    {
    }

    // Sources on every input of filter, its outputs into an output device, compiled; the
    // input cells to write before each frame.
    template <class C>
    C* Build(const CSymbol* symbol, std::vector<float*>* inputs)
    {
        C* filter = Add(new C(&engine, Root(), symbol, 0, 0));
        output = AddOutput();
        std::vector<CCodeComponent*> sources;
        for (int k = 0; k < filter->GetInputCount(); ++k) {
            sources.push_back(Add(new CCodeComponent(&engine, Root(), sourceSymbol.get(), "")));
            Connect(sources.back(), 0, filter, k);
        }
        Connect(filter, 0, output, 0);
        FullCompile(output);
        data = output->GetSoundProcess()->GetData();
        for (CCodeComponent* source : sources)
            inputs->push_back(reinterpret_cast<float*>(data + source->R2L_GetOffset(0)));
        return filter;
    }
    static void SetAll(float* cell, float value)
    {
        for (int lane = 0; lane < 4; ++lane)
            cell[lane] = value;
    }
    const float* Cell(CInstDynBase2* c, int output) const
    {
        return reinterpret_cast<const float*>(data + c->R2L_GetOffset(output));
    }
    const float* Var(CInstDynBase2* c, const char* name) const
    {
        return reinterpret_cast<const float*>(data + c->GetCodeUnit()->FindVar(name)->GetDataOffset());
    }

    std::unique_ptr<CSymbol> lowPassSymbol, coefsSymbol, sectionSymbol;
    CTestOutput* output = nullptr;
    BYTE* data = nullptr;
};

}  // namespace

TEST_F(BiquadFilterTest, CoefficientsFollowTheCookbookAndClampTheCutoff)
{
    // Filter Coefficients: outputs a0, a1, a2, then b1 and b2 on "b0" and "b1".
    std::vector<float*> in;
    CInstFilterCoefficients* coefs = Build<CInstFilterCoefficients>(coefsSymbol.get(), &in);
    struct Case {
        float w, q;
    };
    const Case cases[] = {{0.05f, 0.707f}, {0.2f, 1.0f}, {0.5f, 3.0f}, {0.8f, 0.5f}};
    for (int lane = 0; lane < 4; ++lane) {
        in[0][lane] = cases[lane].w;
        in[1][lane] = cases[lane].q;
    }
    output->RunSampleRoutine(0);
    for (int lane = 0; lane < 4; ++lane) {
        SCOPED_TRACE(testing::Message() << "w " << cases[lane].w << " Q " << cases[lane].q);
        const SCoefs e = Cookbook(cases[lane].w, cases[lane].q);
        const double expected[5] = {e.a0, e.a1, e.a2, e.b1, e.b2};
        for (int k = 0; k < 5; ++k)
            EXPECT_NEAR(Cell(coefs, k)[lane], expected[k], 3e-3 * std::fabs(expected[k]) + 3e-4) << "output " << k;
    }

    // The clamps: beyond them the coefficients are those of the limits, bit for bit; the
    // outputs hold between updates.
    struct Clamp {
        float beyond, limit;
    };
    for (const Clamp& c : {Clamp{1.5f, 0.997f}, Clamp{0.001f, 0.01f}, Clamp{-3.0f, 0.01f}}) {
        SCOPED_TRACE(c.beyond);
        SetAll(in[1], 0.9f);
        in[0][0] = c.beyond;
        in[0][1] = c.limit;
        output->RunSampleRoutine(4);
        for (int k = 0; k < 5; ++k)
            EXPECT_EQ(Cell(coefs, k)[0], Cell(coefs, k)[1]) << "output " << k;
        const float held = Cell(coefs, 3)[0];
        in[0][0] = 0.3f;
        output->RunSampleRoutine(5);
        EXPECT_EQ(Cell(coefs, 3)[0], held);
    }
}

TEST_F(BiquadFilterTest, TheLowPassFilterRunsLikeTwoCookbookSections)
{
    const bool scipy = zvtest::HavePythonModule("scipy");
    zvtest::TempDir dir;
    struct Case {
        float w, q;
    };
    for (const Case& c : {Case{0.1f, 0.707f}, Case{0.25f, 2.0f}, Case{0.04f, 1.0f}}) {
        SCOPED_TRACE(testing::Message() << "w " << c.w << " Q " << c.q);
        std::vector<float*> in;
        CInstLowPassFilter* filter = Build<CInstLowPassFilter>(lowPassSymbol.get(), &in);
        SetAll(in[1], c.w);
        SetAll(in[2], c.q);
        const int frames = 2048;
        std::vector<float> h;
        for (int n = 0; n < frames; ++n) {
            SetAll(in[0], n == 0 ? 1.0f : 0.0f);
            output->RunSampleRoutine(n);
            h.push_back(Cell(filter, 0)[0]);
            ASSERT_EQ(Cell(filter, 0)[3], h.back());
        }
        // The coefficients in the data block are the cookbook's.
        const SCoefs e = Cookbook(c.w, c.q);
        const double expected[5] = {e.a0, e.a1, e.a2, e.b1, e.b2};
        const char* names[5] = {"a0", "a1", "a2", "b1", "b2"};
        std::vector<std::string> readBack;
        for (int k = 0; k < 5; ++k) {
            const float v = Var(filter, names[k])[2];
            EXPECT_NEAR(v, expected[k], 3e-3 * std::fabs(expected[k]) + 3e-4) << names[k];
            readBack.push_back(FormatString("%.9g", double(v)).str());
        }
        if (!scipy)
            continue;
        zvtest::WriteAll(dir.File("h"), std::vector<BYTE>(reinterpret_cast<const BYTE*>(h.data()),
                                                          reinterpret_cast<const BYTE*>(h.data() + h.size())));
        std::vector<std::string> args = {FormatString("%.9g", double(c.w)).str(), FormatString("%.9g", double(c.q)).str(),
                                         dir.File("h")};
        args.insert(args.end(), readBack.begin(), readBack.end());
        std::istringstream model(zvtest::RunPython(kFilterModel, args));
        double cookbookError = 1, ownError = 1;
        ASSERT_TRUE(model >> cookbookError >> ownError);
        EXPECT_LT(cookbookError, 0.02);  // the reciprocal estimates and the sine table's grid
        EXPECT_LT(ownError, 1e-4);       // float32 sections with the coefficients they use
        for (int k = 0; k < 4; ++k) {
            double db = 99;
            ASSERT_TRUE(model >> db);
            EXPECT_LT(std::fabs(db), 0.1) << "frequency " << k;
        }
    }
    if (!scipy)
        GTEST_SKIP() << "scipy not installed: only the coefficients were checked";
}

TEST_F(BiquadFilterTest, ResonanceAtOrBelowZeroNeverPutsNaNIntoTheState)
{
    std::vector<float*> in;
    CInstLowPassFilter* filter = Build<CInstLowPassFilter>(lowPassSymbol.get(), &in);
    const float res[4] = {0.0f, -1.0f, -0.0f, 1e-30f};
    SetAll(in[1], 0.3f);
    std::memcpy(in[2], res, 16);
    for (int n = 0; n < 200; ++n) {
        SetAll(in[0], (n % 7) == 0 ? 1.0f : -0.25f);
        output->RunSampleRoutine(n);
        for (int lane = 0; lane < 4; ++lane)
            ASSERT_TRUE(std::isfinite(Cell(filter, 0)[lane])) << "frame " << n << " lane " << lane;
    }
}

TEST_F(BiquadFilterTest, TheSectionWithCoefficientInputsPassesAnImpulseWithUnitA0)
{
    std::vector<float*> in;
    CInstLowPassFilterCoeffs* section = Build<CInstLowPassFilterCoeffs>(sectionSymbol.get(), &in);
    // Offset notices through the labelled inputs keep every input bound to its cell.
    for (short k = 0; k < 6; ++k)
        section->L2R_OffsetChange(nullptr, k);
    SetAll(in[1], 1.0f);
    for (int n = 0; n < 8; ++n) {
        SetAll(in[0], n == 2 ? 1.0f : 0.0f);
        output->RunSampleRoutine(n);
        for (int lane = 0; lane < 4; ++lane)
            ASSERT_EQ(Cell(section, 0)[lane], n == 2 ? 1.0f : 0.0f) << "frame " << n;
    }
    // b1 = -0.5 feeds back: y[n] = x[n] + 0.5 y[n - 1].
    SetAll(in[4], -0.5f);
    float expected = 1.0f;
    for (int n = 8; n < 16; ++n) {
        SetAll(in[0], n == 8 ? 1.0f : 0.0f);
        output->RunSampleRoutine(n);
        ASSERT_EQ(Cell(section, 0)[0], expected) << "frame " << n;
        expected *= 0.5f;
    }
}
