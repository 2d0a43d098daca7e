// The biquad filters compiled into routines and run in the arena: their coefficients bit for
// bit against a float model of the routine that takes this processor's reciprocal estimates,
// and against the cookbook low-pass within what any processor's estimates may change; the
// running filter's impulse response against the cookbook biquad applied twice (scipy) and its
// magnitude against freqz within the same bound; that bound checked at both of its ends through
// the model; the clamps, the resonance floor, and the section with coefficients from its inputs.
#include <gtest/gtest.h>

#include <xmmintrin.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdio>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "code/CodeUnit.h"
#include "code/WaveTables.h"
#include "components/stream/filters/InstBiquadFilters.h"
#include "tests/components/stream/FloatBits.h"
#include "tests/engine/CodeBuildTestSupport.h"
#include "tests/support/TestSupport.h"

using namespace codebuildtest;
using namespace streamtest;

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

// ----- the reciprocal estimates -----

// The coefficient routine takes three reciprocals with rcpps. Its documented bound,
// |r(x) x - 1| <= 1.5 x 2^-12, is all that every x86-64 processor shares: which value inside
// it a processor answers differs between processors, so every expectation below on what the
// filter computes either takes this processor's own estimates or holds for any value inside
// the bound.
const double kRcpBound = 1.5 / 4096.0;

// This processor's estimate, by the instruction the routine runs.
float ProcessorEstimate(float x, int)
{
    return _mm_cvtss_f32(_mm_rcp_ps(_mm_set1_ps(x)));
}

// The largest (end +1) or the smallest (end -1) float the bound allows as an estimate of 1/x,
// x > 0. A product of two floats is exact in a double, so the test of the bound is exact.
float EstimateAtBoundEnd(float x, int end)
{
    auto within = [x](float r) { return std::fabs(double(r) * double(x) - 1.0) <= kRcpBound; };
    const float exact = float(1.0 / double(x));
    const float outward = end > 0 ? INFINITY : 0.0f;
    float r = float((1.0 + end * kRcpBound) / double(x));
    while (!within(r))
        r = std::nextafter(r, exact);
    while (within(std::nextafter(r, outward)))
        r = std::nextafter(r, outward);
    return r;
}

// The coefficient routine's float arithmetic step for step (a0, a1, a2, b1, b2 as it stores
// them), its cutoff clamped to [vmin, vmax]; estimate(x, k) answers the estimate of 1/x for
// reciprocal k: 0 of the cosine, 1 of the resonance, 2 of the normaliser.
struct SFloatCoefs {
    float c[5];
};
template <class Estimate>
SFloatCoefs RoutineCoefficients(float w, float q, float vmin, float vmax, Estimate estimate)
{
    // sin and cos of pi w / 2 from the table, at indices rounded to the nearest (even on ties).
    const float index = std::max(std::min(w, vmax), vmin) * 65536.0f * 0.25f;
    const float s = g_sineTable[int(std::nearbyint(index)) & 65535];
    const float c = g_sineTable[int(std::nearbyint(index + 16384.0f)) & 65535];
    const float k = s * estimate(c, 0);
    const float k2 = k * k;
    const float damping = estimate(std::max(q, 0.01f), 1) * k;
    const float k2PlusOne = k2 + 1.0f;
    const float n = estimate(k2PlusOne + damping, 2);
    const float a0 = n * k2;
    return {{a0, a0 * 2.0f, a0, (k2 + -1.0f) * 2.0f * n, (damping * -1.0f + k2PlusOne) * n}};
}

// ----- how far estimates inside the bound move the filter from the cookbook -----
//
// The routine computes, for cutoff w and Q, K = tan(theta) with theta = pi w / 2, then
// D0 = K^2 + 1 + K/Q, n = 1/D0 and a0 = a2 = n K^2, a1 = 2 a0, b1 = 2 (K^2 - 1) n,
// b2 = (K^2 + 1 - K/Q) n. It takes K as s r(c), s and c the table's sine and cosine at theta_q,
// the index round(16384 w) in steps of 2 pi / 65536; 1/Q as r(Res); n as r(D0). Each estimate
// is r(x) = (1 + e)/x with |e| <= E = 1.5 x 2^-12, so
//   ln K moves by g + e1, g = ln(tan theta_q / tan theta) fixed by the table's grid;
//   ln(1/Q) moves by e2;  n is (1 + e3)/D0 of the D0 the routine computed.
//
// Coefficients, to first order, with v = K/Q and dD0 = 2 K^2 + v (D0's change per unit of ln K):
//   d a0 = a0 (2 - dD0 n) dlnK - a0 v n e2 + a0 e3                       (a1 twice, a2 the same)
//   d b1 = (4 K^2 n - b1 dD0 n) dlnK - b1 v n e2 + b1 e3
//   d b2 = ((2 K^2 - v) n - b2 dD0 n) dlnK - (1 + b2) v n e2 + b2 e3
// so |d c| <= |d c/dlnK| (|g| + E) + |d c/de2| E + |c| E, the worst signs of the three errors.
// A further 1% covers the products of two errors (each below 2e-3 for cutoffs from 0.04 up),
// and 16 x 2^-24 n T the float rounding: a coefficient is n times a sum of terms whose
// magnitudes add up to T (K^2 for a0, 2 (K^2 + 1) for b1, K^2 + 1 + K/Q for b2), made in
// fewer than 16 rounded steps.
//
// Response: a section is H = N/D with N = K^2 (1 + z^-1)^2 and
// D = D0 + 2 (K^2 - 1) z^-1 + (K^2 + 1 - K/Q) z^-2. With the estimate n = (1 + e3)/D0,
//   H' = (1 + e3) N / (D0 + (1 + e3)(D - D0)) = H (1 + e3) / (1 + e3 (1 - u)),  u = D0/D,
// exactly. |u| = 1/|1 + b1 z^-1 + b2 z^-2| is large at a low cutoff, 1/(4 K^2 n) at DC (67
// for w 0.04): 1 + b1 + b2 is small there and the normaliser's error is magnified, up to
// 0.44 dB for the two sections. H itself is the analog prototype 1/(s^2 + s/Q + 1) at
// s = j tan(omega/2)/K, so to first order
//   d ln H = S_K dlnK + S_Q e2,  S_K = (2 s^2 + s/Q)/(s^2 + s/Q + 1),  S_Q = -(s/Q)/(s^2 + s/Q + 1),
// and |d ln|H|| <= |Re S_K| (|g| + E) + |Re S_Q| E, 1% more as above. Per section in dB, at
// each tested frequency: 20/ln 10 times that, plus the largest
// |20 log10 |(1 + e3)/(1 + e3 (1 - u))|| over e1, e2, e3 = +-E, u taken at the table's K moved
// by e1 and Q by e2 (so that their products with e3 count), plus 20/ln 10 x 8 x 2^-24 (1 + |u|)
// for float rounding of the coefficients and of the running section (a rounding of the
// feedback is magnified as e3 is). The two sections are equal, so their errors add: twice that.
//
// Impulse response: at every sample |h' - h| <= 1/pi int_0^pi |H'^2 - H^2| d omega, and
// |H'^2 - H^2| <= |H|^2 ((1 + rho)^2 - 1) with rho >= |H'/H - 1| made from the same terms as
// complex magnitudes: rho = rho_KQ (1 + rho_n) + rho_n + the rounding term, rho_KQ the
// first-order K and Q term, rho_n the largest |(1 + e3)/(1 + e3 (1 - u)) - 1|.
struct SFilterBound {
    double coefs[5];  // a0, a1, a2, b1, b2
    double db[4];     // at kRatios x the cutoff
    double impulse;   // at any sample of the two sections' impulse response
};

const double kRatios[4] = {0.25, 0.5, 1.0, 1.5};

SFilterBound FilterBound(float cutoff, float res)
{
    using Complex = std::complex<double>;
    const double e = kRcpBound, w = cutoff, q = res;
    const double rounding = 8.0 * std::ldexp(1.0, -24), toDb = 20.0 / std::log(10.0);
    const double k = std::tan(M_PI * w / 2.0);
    const double kTable = std::tan(std::nearbyint(w * 16384.0) * (2.0 * M_PI / 65536.0));
    const double dLnK = std::fabs(std::log(kTable / k)) + e;
    const double v = k / q, n = 1.0 / (k * k + 1.0 + v), dD0 = 2.0 * k * k + v;
    const double a0 = k * k * n, b1 = 2.0 * (k * k - 1.0) * n, b2 = (k * k + 1.0 - v) * n;
    const double parts[5][3] = {
        {a0 * (2.0 - dD0 * n), -a0 * v * n, a0},
        {2.0 * a0 * (2.0 - dD0 * n), -2.0 * a0 * v * n, 2.0 * a0},
        {a0 * (2.0 - dD0 * n), -a0 * v * n, a0},
        {4.0 * k * k * n - b1 * dD0 * n, -b1 * v * n, b1},
        {(2.0 * k * k - v) * n - b2 * dD0 * n, -(1.0 + b2) * v * n, b2},
    };
    const double sums[5] = {k * k, 2.0 * k * k, k * k, 2.0 * (k * k + 1.0), k * k + 1.0 + v};
    SFilterBound bound;
    for (int i = 0; i < 5; ++i) {
        const double firstOrder = std::fabs(parts[i][0]) * dLnK + (std::fabs(parts[i][1]) + std::fabs(parts[i][2])) * e;
        bound.coefs[i] = 1.01 * firstOrder + 2.0 * rounding * n * sums[i];
    }

    // At angular frequency omega (radians per sample): the first-order K and Q terms as
    // complex sensitivities, the largest normaliser factor's deviation (as a ratio and in dB),
    // and |u| at the table's K.
    struct STerms {
        Complex sK, sQ;
        double normaliser, normaliserDb, u;
    };
    auto d0OverD = [](double kc, double vc, Complex z) {
        const double d0 = kc * kc + 1.0 + vc;
        return d0 / (d0 + 2.0 * (kc * kc - 1.0) * z + (kc * kc + 1.0 - vc) * z * z);
    };
    auto terms = [&](double omega) {
        const Complex z = std::polar(1.0, -omega);
        const Complex s(0.0, std::tan(omega / 2.0) / k);
        const Complex den = s * s + s / q + 1.0;
        STerms t{(2.0 * s * s + s / q) / den, -(s / q) / den, 0.0, 0.0, 0.0};
        for (int corner = 0; corner < 8; ++corner) {
            const double e1 = corner & 1 ? e : -e, e2 = corner & 2 ? e : -e, e3 = corner & 4 ? e : -e;
            const double kc = kTable * (1.0 + e1);
            const Complex u = d0OverD(kc, kc * (1.0 + e2) / q, z);
            const Complex factor = (1.0 + e3) / (1.0 + e3 * (1.0 - u));
            t.normaliser = std::max(t.normaliser, std::abs(factor - 1.0));
            t.normaliserDb = std::max(t.normaliserDb, std::fabs(toDb * std::log(std::abs(factor))));
        }
        t.u = std::abs(d0OverD(kTable, kTable / q, z));
        return t;
    };
    for (int i = 0; i < 4; ++i) {
        const STerms t = terms(kRatios[i] * M_PI * w);
        const double kq = 1.01 * (std::fabs(t.sK.real()) * dLnK + std::fabs(t.sQ.real()) * e);
        bound.db[i] = 2.0 * (toDb * kq + t.normaliserDb + toDb * rounding * (1.0 + t.u));
    }
    const int points = 4096;
    double sum = 0.0;
    for (int p = 0; p < points; ++p) {
        const double omega = (p + 0.5) * M_PI / points;
        const STerms t = terms(omega);
        const double kq = 1.01 * (std::abs(t.sK) * dLnK + std::abs(t.sQ) * e);
        const double rho = kq * (1.0 + t.normaliser) + t.normaliser + rounding * (1.0 + t.u);
        const Complex s(0.0, std::tan(omega / 2.0) / k);
        sum += std::norm(1.0 / (s * s + s / q + 1.0)) * ((1.0 + rho) * (1.0 + rho) - 1.0);
    }
    bound.impulse = sum / points;
    return bound;
}

// The cookbook, the two sections in float32 as the section code runs them, and the dB of a
// response's DFT from freqz of the cookbook biquad squared at kRatios x the cutoff.
const char* kSectionModel = R"(
import sys
import numpy as np
from scipy import signal
f32 = np.float32
def cookbook(w, q):
    w0 = np.pi * w
    alpha = np.sin(w0) / (2 * q)
    c = np.cos(w0)
    return (np.array([(1 - c) / 2, 1 - c, (1 - c) / 2]) / (1 + alpha),
            np.array([1 + alpha, -2 * c, 1 - alpha]) / (1 + alpha))
def twice(b, a, frames):
    x = np.zeros(frames); x[0] = 1
    return signal.lfilter(b, a, signal.lfilter(b, a, x))
def own(c, frames):
    c = np.asarray(c, dtype=np.float64)
    return twice(c[:3], np.r_[1.0, c[3:]], frames)
def sections32(sets, frames):
    c = np.asarray(sets, dtype=f32).reshape(-1, 5)
    a0, a1, a2, mb1, mb2 = c[:, 0], c[:, 1], c[:, 2], -c[:, 3], -c[:, 4]
    x = np.zeros((len(c), frames), dtype=f32); x[:, 0] = 1
    for _ in range(2):
        s1 = np.zeros(len(c), dtype=f32); s2 = np.zeros(len(c), dtype=f32); y = np.empty_like(x)
        for m in range(frames):
            t = s1 * mb1 + s2 * mb2 + x[:, m]
            y[:, m] = t * a0 + s2 * a2 + s1 * a1
            s2 = (s1 + f32(1e-18)) + f32(-1e-18)
            s1 = t
        x = y
    return x
def db_from_cookbook(h, w, b, a):
    freqs = np.array([0.25, 0.5, 1.0, 1.5]) * np.pi * w
    _, H = signal.freqz(b, a, worN=freqs)
    measured = np.array([np.sum(h * np.exp(-1j * f * np.arange(len(h)))) for f in freqs])
    return 20 * np.log10(np.abs(measured)) - 20 * np.log10(np.abs(H) ** 2)
)";

// argv holds jobs of eight: cutoff, Q, impulse-response file (float32), a0 a1 a2 b1 b2 as read
// back. Prints per job the largest difference from the cookbook biquad applied twice, the
// cookbook's peak and the largest difference from the read-back biquad applied twice; how many
// samples differ from the float32 sections with the read-back coefficients; the dB differences
// from the cookbook. One run answers every job: scipy takes longer to load than a job takes.
const char* kFilterModel = R"(
for j in range(1, len(sys.argv), 8):
    argv = sys.argv[j:j + 8]
    w, q = float(argv[0]), float(argv[1])
    h32 = np.fromfile(argv[2], dtype=np.float32)
    h = h32.astype(np.float64)
    coefs = [float(v) for v in argv[3:8]]
    b, a = cookbook(w, q)
    ref = twice(b, a, len(h))
    print(np.max(np.abs(h - ref)), np.max(np.abs(ref)), np.max(np.abs(h - own(coefs, len(h)))))
    print(np.count_nonzero(sections32(coefs, len(h))[0].view(np.uint32) != h32.view(np.uint32)))
    print(' '.join('%.6f' % d for d in db_from_cookbook(h, w, b, a)))
)";

// argv holds jobs of four: cutoff, Q, a file of coefficient sets (5 float32 each), frames.
// Runs each set's two sections in float32 and prints per job and set the same figures: the
// largest difference from the cookbook, its peak, the largest difference from the set's own
// biquads, the dB differences.
const char* kCornerModel = R"(
for j in range(1, len(sys.argv), 4):
    argv = sys.argv[j:j + 4]
    w, q, frames = float(argv[0]), float(argv[1]), int(argv[3])
    sets = np.fromfile(argv[2], dtype=np.float32).reshape(-1, 5)
    b, a = cookbook(w, q)
    ref = twice(b, a, frames)
    for c, h in zip(sets, sections32(sets, frames).astype(np.float64)):
        print(np.max(np.abs(h - ref)), np.max(np.abs(ref)), np.max(np.abs(h - own(c, frames))),
              ' '.join('%.6f' % d for d in db_from_cookbook(h, w, b, a)))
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
    ASSERT_NE(g_sineTable, nullptr);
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
        // Bit for bit the routine's arithmetic with this processor's estimates; within what
        // any processor's estimates allow of the cookbook.
        const SFloatCoefs model = RoutineCoefficients(cases[lane].w, cases[lane].q, 0.01f, 0.997f, ProcessorEstimate);
        const SCoefs e = Cookbook(cases[lane].w, cases[lane].q);
        const double expected[5] = {e.a0, e.a1, e.a2, e.b1, e.b2};
        const SFilterBound bound = FilterBound(cases[lane].w, cases[lane].q);
        for (int k = 0; k < 5; ++k) {
            EXPECT_EQ(Bits(Cell(coefs, k)[lane]), Bits(model.c[k])) << "output " << k;
            EXPECT_NEAR(Cell(coefs, k)[lane], expected[k], bound.coefs[k]) << "output " << k;
        }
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
    const Case cases[] = {{0.1f, 0.707f}, {0.25f, 2.0f}, {0.04f, 1.0f}};
    std::vector<std::string> args;  // every case's job for one run of the model
    for (const Case& c : cases) {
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
        // The coefficients in the data block: the routine's arithmetic with this processor's
        // estimates, and the cookbook's within the bound.
        const SFloatCoefs model = RoutineCoefficients(c.w, c.q, 0.005f, 0.99f, ProcessorEstimate);
        const SFilterBound bound = FilterBound(c.w, c.q);
        const SCoefs e = Cookbook(c.w, c.q);
        const double expected[5] = {e.a0, e.a1, e.a2, e.b1, e.b2};
        const char* names[5] = {"a0", "a1", "a2", "b1", "b2"};
        std::vector<std::string> readBack;
        for (int k = 0; k < 5; ++k) {
            const float v = Var(filter, names[k])[2];
            EXPECT_EQ(Bits(v), Bits(model.c[k])) << names[k];
            EXPECT_NEAR(v, expected[k], bound.coefs[k]) << names[k];
            readBack.push_back(FormatString("%.9g", double(v)).str());
        }
        const std::string file = dir.File("h" + std::to_string(args.size() / 8));
        zvtest::WriteAll(file, std::vector<BYTE>(reinterpret_cast<const BYTE*>(h.data()),
                                                 reinterpret_cast<const BYTE*>(h.data() + h.size())));
        args.insert(args.end(), {FormatString("%.9g", double(c.w)).str(), FormatString("%.9g", double(c.q)).str(), file});
        args.insert(args.end(), readBack.begin(), readBack.end());
    }
    if (!scipy)
        GTEST_SKIP() << "scipy not installed: only the coefficients were checked";
    std::istringstream model32(zvtest::RunPython(std::string(kSectionModel) + kFilterModel, args));
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "w " << c.w << " Q " << c.q);
        const SFilterBound bound = FilterBound(c.w, c.q);
        double cookbookError = 1, peak = 0, ownError = 1;
        int differing = -1;
        ASSERT_TRUE(model32 >> cookbookError >> peak >> ownError >> differing);
        // The sections are float32 arithmetic in a fixed order: the model's bits exactly.
        EXPECT_EQ(differing, 0) << "samples that differ from the float32 sections";
        EXPECT_LT(ownError, 1e-4 * peak);
        // |h - cookbook| <= |h - own biquads| + what the bound allows the coefficients.
        EXPECT_LE(cookbookError, bound.impulse + ownError);
        for (int k = 0; k < 4; ++k) {
            double db = 99;
            ASSERT_TRUE(model32 >> db);
            EXPECT_LE(std::fabs(db), bound.db[k]) << "frequency " << kRatios[k] << " x the cutoff";
        }
    }
}

// The bound at work: the routine's arithmetic with every reciprocal at the largest and at the
// smallest value the bound allows (all eight combinations), run through the float32 sections,
// stays within the stated tolerances, and comes within 10% of the dB and coefficient
// tolerances at every tested frequency and coefficient: a much tighter tolerance would fail on
// some processor that meets the bound.
TEST_F(BiquadFilterTest, TheTolerancesHoldAtBothEndsOfTheEstimateBound)
{
    ASSERT_NE(g_sineTable, nullptr);
    const bool scipy = zvtest::HavePythonModule("scipy");
    zvtest::TempDir dir;
    struct Case {
        float w, q, vmin, vmax;
        bool sections;
    };
    const Case cases[] = {
        {0.1f, 0.707f, 0.005f, 0.99f, true}, {0.25f, 2.0f, 0.005f, 0.99f, true}, {0.04f, 1.0f, 0.005f, 0.99f, true},
        {0.05f, 0.707f, 0.01f, 0.997f, false}, {0.2f, 1.0f, 0.01f, 0.997f, false}, {0.5f, 3.0f, 0.01f, 0.997f, false},
        {0.8f, 0.5f, 0.01f, 0.997f, false},
    };
    const int frames = 2048;
    std::vector<std::string> args;  // every section case's job for one run of the model
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "w " << c.w << " Q " << c.q);
        const SFilterBound bound = FilterBound(c.w, c.q);
        const SCoefs e = Cookbook(c.w, c.q);
        const double expected[5] = {e.a0, e.a1, e.a2, e.b1, e.b2};
        std::vector<float> sets;
        double worstCoef[5] = {0, 0, 0, 0, 0};
        for (int corner = 0; corner < 8; ++corner) {
            auto estimate = [corner](float x, int k) { return EstimateAtBoundEnd(x, corner & (1 << k) ? 1 : -1); };
            const SFloatCoefs model = RoutineCoefficients(c.w, c.q, c.vmin, c.vmax, estimate);
            for (int k = 0; k < 5; ++k) {
                const double d = std::fabs(model.c[k] - expected[k]);
                EXPECT_LE(d, bound.coefs[k]) << "corner " << corner << " coefficient " << k;
                worstCoef[k] = std::max(worstCoef[k], d);
            }
            sets.insert(sets.end(), model.c, model.c + 5);
        }
        for (int k = 0; k < 5; ++k)
            EXPECT_GT(worstCoef[k], 0.9 * bound.coefs[k]) << "coefficient " << k;
        std::printf("w %.3g Q %.3g: worst coefficient |error| / tolerance %.4f %.4f %.4f %.4f %.4f\n", c.w, c.q,
                    worstCoef[0] / bound.coefs[0], worstCoef[1] / bound.coefs[1], worstCoef[2] / bound.coefs[2],
                    worstCoef[3] / bound.coefs[3], worstCoef[4] / bound.coefs[4]);
        if (!c.sections)
            continue;
        const std::string file = dir.File("sets" + std::to_string(args.size() / 4));
        zvtest::WriteAll(file, std::vector<BYTE>(reinterpret_cast<const BYTE*>(sets.data()),
                                                 reinterpret_cast<const BYTE*>(sets.data() + sets.size())));
        args.insert(args.end(), {FormatString("%.9g", double(c.w)).str(), FormatString("%.9g", double(c.q)).str(), file,
                                 std::to_string(frames)});
    }
    if (!scipy)
        GTEST_SKIP() << "scipy not installed: only the coefficients were checked";
    std::istringstream model32(zvtest::RunPython(std::string(kSectionModel) + kCornerModel, args));
    for (const Case& c : cases) {
        if (!c.sections)
            continue;
        SCOPED_TRACE(testing::Message() << "w " << c.w << " Q " << c.q);
        const SFilterBound bound = FilterBound(c.w, c.q);
        double worstDb[4] = {0, 0, 0, 0}, worstImpulse = 0;
        for (int corner = 0; corner < 8; ++corner) {
            double cookbookError = 1, peak = 0, ownError = 1;
            ASSERT_TRUE(model32 >> cookbookError >> peak >> ownError);
            EXPECT_LE(cookbookError, bound.impulse + ownError) << "corner " << corner;
            worstImpulse = std::max(worstImpulse, cookbookError / (bound.impulse + ownError));
            for (int k = 0; k < 4; ++k) {
                double db = 99;
                ASSERT_TRUE(model32 >> db);
                EXPECT_LE(std::fabs(db), bound.db[k]) << "corner " << corner << " frequency " << kRatios[k];
                worstDb[k] = std::max(worstDb[k], std::fabs(db));
            }
        }
        for (int k = 0; k < 4; ++k)
            EXPECT_GT(worstDb[k], 0.9 * bound.db[k]) << "frequency " << kRatios[k] << " x the cutoff";
        std::printf("w %.3g Q %.3g: worst |dB| / tolerance %.4f/%.4f %.4f/%.4f %.4f/%.4f %.4f/%.4f; "
                    "impulse %.2f of its tolerance\n",
                    c.w, c.q, worstDb[0], bound.db[0], worstDb[1], bound.db[1], worstDb[2], bound.db[2], worstDb[3],
                    bound.db[3], worstImpulse);
    }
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
