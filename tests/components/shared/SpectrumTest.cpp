// The array and spectrum routines against numpy's FFT.
#include <gtest/gtest.h>

#include <cmath>
#include <iterator>
#include <string>
#include <random>
#include <sstream>
#include <vector>

#include "components/shared/Spectrum.h"
#include "tests/support/TestSupport.h"

namespace {

// argv: pairs of a file of doubles (little-endian float64) and its mode ("real", or "complex":
// the real parts, then the imaginary ones). Prints for each pair the number of bins, then one
// line per bin: the real and imaginary parts of numpy.fft.fft, then the phase in degrees of its
// conjugate. One run answers every transform: numpy takes longer to load than to answer.
const char* kNumpyFft = R"(
import sys, numpy as np
for j in range(1, len(sys.argv), 2):
    x = np.fromfile(sys.argv[j], dtype='<f8')
    if sys.argv[j + 1] == 'complex':
        h = len(x) // 2
        X = np.fft.fft(x[:h] + 1j * x[h:])
    else:
        X = np.fft.fft(x.astype(np.float32).astype(np.float64))
    print(len(X))
    for v in X:
        print('%.17g %.17g %.17g' % (v.real, v.imag, np.degrees(np.angle(np.conj(v)))))
)";

struct SNumpyBin {
    double re, im, phase;
};

struct SNumpyJob {
    std::vector<double> values;
    const char* mode;
};

// numpy's transforms of every job, in order.
std::vector<std::vector<SNumpyBin>> NumpyFfts(const std::vector<SNumpyJob>& jobs) {
    zvtest::TempDir dir;
    std::vector<std::string> args;
    for (size_t j = 0; j < jobs.size(); ++j) {
        const std::vector<double>& values = jobs[j].values;
        args.push_back(dir.File("x" + std::to_string(j)));
        zvtest::WriteAll(args.back(), std::vector<BYTE>(reinterpret_cast<const BYTE*>(values.data()),
                                                        reinterpret_cast<const BYTE*>(values.data() + values.size())));
        args.push_back(jobs[j].mode);
    }
    std::istringstream out(zvtest::RunPython(kNumpyFft, args));
    std::vector<std::vector<SNumpyBin>> results;
    size_t count = 0;
    while (out >> count) {
        std::vector<SNumpyBin> bins;
        SNumpyBin b;
        while (bins.size() < count && out >> b.re >> b.im >> b.phase) bins.push_back(b);
        results.push_back(bins);
    }
    return results;
}

double Peak(const std::vector<SNumpyBin>& bins) {
    double peak = 0;
    for (const SNumpyBin& b : bins) peak = std::max(peak, std::hypot(b.re, b.im));
    return peak;
}

}  // namespace

TEST(Spectrum, TransformsEqualNumpyOnRandomPowersOfTwo)
{
    if (!zvtest::HavePythonModule("numpy"))
        GTEST_SKIP() << "numpy missing";
    std::mt19937 random(69);
    std::uniform_real_distribution<float> uniform(-1.0f, 1.0f);
    std::uniform_real_distribution<double> d(-1.0, 1.0);
    // Per size: a real input x, then a complex one (cre, cim), drawn in that order.
    const int sizes[] = {1, 2, 4, 8, 64, 1024, 16384};
    std::vector<std::vector<float>> xs;
    std::vector<std::vector<double>> cres, cims;
    std::vector<SNumpyJob> jobs;
    for (int n : sizes) {
        std::vector<float> x(n);
        for (float& v : x) v = uniform(random);
        std::vector<double> cre(n), cim(n);
        for (int k = 0; k < n; ++k) {
            cre[k] = d(random);
            cim[k] = d(random);
        }
        jobs.push_back({std::vector<double>(x.begin(), x.end()), "real"});
        std::vector<double> both = cre;
        both.insert(both.end(), cim.begin(), cim.end());
        jobs.push_back({both, "complex"});
        xs.push_back(x);
        cres.push_back(cre);
        cims.push_back(cim);
    }
    const std::vector<std::vector<SNumpyBin>> refs = NumpyFfts(jobs);
    ASSERT_EQ(refs.size(), jobs.size());
    for (size_t s = 0; s < std::size(sizes); ++s) {
        const int n = sizes[s];
        SCOPED_TRACE(testing::Message() << "n " << n);
        const std::vector<float>& x = xs[s];
        const std::vector<SNumpyBin>& ref = refs[2 * s];
        ASSERT_EQ(ref.size(), size_t(n));
        const double peak = Peak(ref);

        // fft_1d of a real input: conj(fft(x)) / n.
        std::vector<double> re(x.begin(), x.end()), zero(n, 0.0), outRe(n), outIm(n);
        ASSERT_TRUE(fft_1d(n, re.data(), zero.data(), outRe.data(), outIm.data()));
        double worst = 0;
        for (int k = 0; k < n; ++k) {
            worst = std::max(worst, std::fabs(outRe[k] - ref[k].re / n));
            worst = std::max(worst, std::fabs(outIm[k] + ref[k].im / n));
        }
        EXPECT_LE(worst, 1e-9 * peak / n);

        // MagnitudeSpectrum: |fft(x)|, stored as floats.
        std::vector<float> mag = x;
        ASSERT_TRUE(MagnitudeSpectrum(mag.data(), n));
        std::vector<float> magP = x, phase(n);
        ASSERT_TRUE(MagnitudeAndPhase(magP.data(), phase.data(), n));
        for (int k = 0; k < n; ++k) {
            const double m = std::hypot(ref[k].re, ref[k].im);
            EXPECT_NEAR(mag[k], m, 1e-9 * peak + 6e-8 * m) << k;
            EXPECT_EQ(mag[k], magP[k]) << k;
            // The quadrant rules give the angle of the conjugate wherever the bin is clearly
            // off the real axis (on it, a negative real bin keeps 0).
            if (std::fabs(ref[k].im) > 1e-9 * peak) {
                EXPECT_NEAR(phase[k], ref[k].phase, 1e-4 + 1e-6 * std::fabs(ref[k].phase)) << k;
            }
        }

        // ComplexFFT forward: fft / n; then the inverse gives the input back.
        int m = 0;
        while ((1 << m) < n) ++m;
        const std::vector<double>& cre = cres[s];
        const std::vector<double>& cim = cims[s];
        const std::vector<SNumpyBin>& cref = refs[2 * s + 1];
        ASSERT_EQ(cref.size(), size_t(n));
        const double cpeak = Peak(cref);
        std::vector<double> fre = cre, fim = cim;
        ComplexFFT(1, m, fre.data(), fim.data());
        worst = 0;
        for (int k = 0; k < n; ++k) {
            worst = std::max(worst, std::fabs(fre[k] - cref[k].re / n));
            worst = std::max(worst, std::fabs(fim[k] - cref[k].im / n));
        }
        EXPECT_LE(worst, 1e-9 * cpeak / n);
        ComplexFFT(-1, m, fre.data(), fim.data());
        worst = 0;
        for (int k = 0; k < n; ++k) {
            worst = std::max(worst, std::fabs(fre[k] - cre[k]));
            worst = std::max(worst, std::fabs(fim[k] - cim[k]));
        }
        EXPECT_LE(worst, 1e-9);
    }
}

TEST(Spectrum, PhaseQuadrantsAndBinsOnTheRealAxis)
{
    // (1, 3): X0 = 2 and X1 = -1 with an imaginary part of exactly 0, which keeps phase 0.
    std::vector<float> v = {1.0f, 3.0f}, p(2, 99.0f);
    ASSERT_TRUE(MagnitudeAndPhase(v.data(), p.data(), 2));
    EXPECT_EQ(v[0], 4.0f);
    EXPECT_EQ(v[1], 2.0f);
    EXPECT_EQ(p[0], 0.0f);
    EXPECT_EQ(p[1], 0.0f);
    // One value: its absolute value, phase 0.
    std::vector<float> one = {-2.5f}, onePhase = {7.0f};
    ASSERT_TRUE(MagnitudeAndPhase(one.data(), onePhase.data(), 1));
    EXPECT_EQ(one[0], 2.5f);
    EXPECT_EQ(onePhase[0], 0.0f);
    // (1, 0, -1, 0) shifted: bins in the second and third quadrants of the e^(+i) transform.
    // x = (0, 0, 0, 1): X_k = e^(+i 3 pi k / 2) / 4, so bin 1 is -i/4 (-90), bin 3 +i/4 (90),
    // bin 2 is -1/4 on the real axis.
    std::vector<float> q = {0.0f, 0.0f, 0.0f, 1.0f}, qp(4);
    ASSERT_TRUE(MagnitudeAndPhase(q.data(), qp.data(), 4));
    EXPECT_NEAR(qp[1], -90.0f, 1e-4);
    EXPECT_NEAR(qp[3], 90.0f, 1e-4);
    for (float m : q) EXPECT_NEAR(m, 1.0f, 1e-6);
    // x = (0, 1, 1, 0): X_1 = (i - 1) / 4 has re < 0, im > 0: 135 degrees; X_3 its conjugate.
    std::vector<float> s = {0.0f, 1.0f, 1.0f, 0.0f}, sp(4);
    ASSERT_TRUE(MagnitudeAndPhase(s.data(), sp.data(), 4));
    EXPECT_NEAR(sp[1], 135.0f, 1e-4);
    EXPECT_NEAR(sp[3], -135.0f, 1e-4);
}

TEST(Spectrum, ArrayRoutinesAndRefusals)
{
    const float a[] = {2, 7, 7, 1};
    EXPECT_EQ(ArrayMaxIndex(a, 4), 1);
    EXPECT_EQ(ArrayMax(a, 4), 7.0f);
    EXPECT_EQ(ArrayMin(a, 4), 1.0f);
    const float neg[] = {-3, -1, -2};
    EXPECT_EQ(ArrayMaxIndex(neg, 3), 1);
    EXPECT_EQ(ArrayMax(neg, 3), -1.0f);
    EXPECT_EQ(ArrayMin(neg, 3), -3.0f);

    float db[] = {1.0f, 10.0f, 0.1f, 0.0f};
    ToDecibels(db, 4);
    EXPECT_EQ(db[0], 0.0f);
    EXPECT_NEAR(db[1], 20.0f, 2e-6);
    EXPECT_NEAR(db[2], -20.0f, 2e-6);
    EXPECT_TRUE(std::isinf(db[3]) && db[3] < 0);
    ToDecibels(nullptr, 4);

    // Bad lengths and null arrays are refused and nothing is written (the program goes on).
    double in[3] = {1, 2, 3}, im[3] = {0, 0, 0}, out[3] = {9, 9, 9}, outIm[3] = {9, 9, 9};
    EXPECT_FALSE(fft_1d(0, in, im, out, outIm));
    EXPECT_FALSE(fft_1d(-4, in, im, out, outIm));
    EXPECT_FALSE(fft_1d(3, in, im, out, outIm));
    EXPECT_FALSE(fft_1d(2, nullptr, im, out, outIm));
    EXPECT_FALSE(fft_1d(2, in, im, out, nullptr));
    for (double o : out) EXPECT_EQ(o, 9.0);
    float f[3] = {1, 2, 3}, ph[3] = {5, 5, 5};
    EXPECT_FALSE(MagnitudeSpectrum(f, 0));
    EXPECT_FALSE(MagnitudeAndPhase(f, ph, 3));
    EXPECT_EQ(f[0], 1.0f);
    EXPECT_EQ(ph[0], 5.0f);
}
