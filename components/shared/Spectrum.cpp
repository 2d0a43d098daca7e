/*
 * Finds extremes, converts to decibels and turns samples into spectra. Two independent FFTs live
 * here: fft_1d packs its input into an interleaved copy, runs FourierTransform with sign +1 and
 * divides by n, while ComplexFFT works directly on the caller's separate arrays. The two spectrum
 * functions reach fft_1d through RealTransform, which widens the floats to doubles, and they
 * multiply the magnitudes by n to cancel its scaling.
 */
#include "components/shared/Spectrum.h"

#include <cmath>
#include <utility>
#include <vector>

float ArrayMax(const float* values, int count) {
    float best = values[0];
    for (int i = 1; i < count; ++i) {
        // A NaN after the first element fails the comparison and is passed over, but a NaN in
        // values[0] stays as the answer.
        if (values[i] >= best) best = values[i];
    }
    return best;
}

float ArrayMin(const float* values, int count) {
    float best = values[0];
    for (int i = 1; i < count; ++i) {
        if (values[i] < best) best = values[i];
    }
    return best;
}

int ArrayMaxIndex(const float* values, int count) {
    int best = 0;
    for (int i = 1; i < count; ++i) {
        if (values[i] > values[best]) best = i;
    }
    return best;
}

void ToDecibels(float* values, int count) {
    if (values == nullptr) return;
    for (int i = 0; i < count; ++i) values[i] = 20.0f * std::log10(values[i]);
}

void FourierTransform(double* data, unsigned long n, int sign) {
    const unsigned long N = n << 1;
    unsigned long j = 1;
    // Puts the points in bit-reversed order, with j counting in reversed binary. For n = 4, i runs
    // 1, 3, 5, 7 and j runs 1, 5, 3, 7, so only the second and third points swap; the test j > i
    // makes each pair swap once.
    for (unsigned long i = 1; i < N; i += 2) {
        if (j > i) {
            std::swap(data[j], data[i]);
            std::swap(data[j + 1], data[i + 1]);
        }
        unsigned long m = n;
        while (m >= 2 && j > m) {
            j -= m;
            m >>= 1;
        }
        j += m;
    }
    unsigned long mmax = 2;
    while (N > mmax) {
        const unsigned long istep = mmax << 1;
        const double theta = sign * (6.28318530717959 / static_cast<double>(mmax));
        const double wtemp = std::sin(0.5 * theta);
        // This is cos(theta) - 1 written through the half-angle sine, which keeps its digits when
        // theta is small; the update of wr and wi then adds a small correction instead of
        // multiplying by a cosine close to 1.
        const double wpr = -2.0 * wtemp * wtemp;
        const double wpi = std::sin(theta);
        double wr = 1.0;
        double wi = 0.0;
        for (unsigned long m = 1; m < mmax; m += 2) {
            for (unsigned long i = m; i <= N; i += istep) {
                const unsigned long k = i + mmax;
                const double tempr = wr * data[k] - wi * data[k + 1];
                const double tempi = wr * data[k + 1] + wi * data[k];
                data[k] = data[i] - tempr;
                data[k + 1] = data[i + 1] - tempi;
                data[i] += tempr;
                data[i + 1] += tempi;
            }
            const double w = wr;
            wr = w * wpr - wi * wpi + wr;
            wi = wi * wpr + w * wpi + wi;
        }
        mmax = istep;
    }
}

bool fft_1d(int n, const double* reIn, const double* imIn, double* reOut, double* imOut) {
    // Bad input is refused, never ends the program: an empty graph from elsewhere reaches here.
    if (reIn == nullptr || imIn == nullptr || reOut == nullptr || imOut == nullptr) return false;
    // A power of two shares no bit with the number below it: 8 & 7 is 0 and passes, 6 & 5 is 4 and
    // is refused.
    if (n < 1 || (n & (n - 1)) != 0) return false;
    std::vector<double> work(2 * static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) {
        work[2 * i] = reIn[i];
        work[2 * i + 1] = imIn[i];
    }
    FourierTransform(work.data() - 1, static_cast<unsigned long>(n), 1);
    const double scale = 1.0 / n;
    for (int i = 0; i < n; ++i) {
        reOut[i] = work[2 * i] * scale;
        imOut[i] = work[2 * i + 1] * scale;
    }
    return true;
}

namespace {

// The transform of n real floats; false where fft_1d refuses.
bool RealTransform(const float* values, int n, std::vector<double>& re, std::vector<double>& im) {
    if (values == nullptr || n < 1) return false;
    std::vector<double> in(static_cast<size_t>(n));
    std::vector<double> zero(static_cast<size_t>(n), 0.0);
    for (int i = 0; i < n; ++i) in[i] = values[i];
    re.assign(static_cast<size_t>(n), 0.0);
    im.assign(static_cast<size_t>(n), 0.0);
    return fft_1d(n, in.data(), zero.data(), re.data(), im.data());
}

}  // namespace

bool MagnitudeSpectrum(float* values, int n) {
    std::vector<double> re, im;
    if (!RealTransform(values, n, re, im)) return false;
    for (int k = 0; k < n; ++k) values[k] = static_cast<float>(n * std::sqrt(re[k] * re[k] + im[k] * im[k]));
    return true;
}

bool MagnitudeAndPhase(float* values, float* phases, int n) {
    if (phases == nullptr) return false;
    std::vector<double> re, im;
    if (!RealTransform(values, n, re, im)) return false;
    for (int k = 0; k < n; ++k) {
        const double r = re[k];
        const double i = im[k];
        double phase = 0.0;
        // Two zero parts would divide 0 by 0 and give NaN, so such a bin keeps phase 0.
        if (!(std::fabs(i) < 1e-18 && std::fabs(r) < 1e-18)) {
            phase = std::atan(i / r) * 57.29577951308232;
            // The arctangent covers only -90 to 90 degrees, so a negative real part needs half a
            // turn more: r = -1, i = 1 gives -45, then 135.
            if (r < 0) {
                if (i > 0 && i < 1e-18) {
                    phase = 180.0;
                } else if (i < 0 && i > -1e-18) {
                    phase = -180.0;
                } else if (i >= 1e-18) {
                    phase += 180.0;
                } else if (i <= -1e-18) {
                    phase -= 180.0;
                }
                // An imaginary part of exactly 0 keeps the arctangent's 0.
            }
        }
        phases[k] = static_cast<float>(phase);
        values[k] = static_cast<float>(n * std::sqrt(r * r + i * i));
    }
    return true;
}

void ComplexFFT(int dir, int m, double* x, double* y) {
    const long n = 1L << m;
    long j = 0;
    // Stops before the last index: there j has every bit set, and the carry loop below would bring
    // k to 0 and never end.
    for (long i = 0; i < n - 1; ++i) {
        if (i < j) {
            std::swap(x[i], x[j]);
            std::swap(y[i], y[j]);
        }
        long k = n >> 1;
        while (k <= j) {
            j -= k;
            k >>= 1;
        }
        j += k;
    }
    double c1 = -1.0;
    double c2 = 0.0;
    long l2 = 1;
    for (int level = 0; level < m; ++level) {
        const long l1 = l2;
        l2 <<= 1;
        double u1 = 1.0;
        double u2 = 0.0;
        for (long jj = 0; jj < l1; ++jj) {
            for (long i = jj; i < n; i += l2) {
                const long i1 = i + l1;
                const double t1 = u1 * x[i1] - u2 * y[i1];
                const double t2 = u1 * y[i1] + u2 * x[i1];
                x[i1] = x[i] - t1;
                y[i1] = y[i] - t2;
                x[i] += t1;
                y[i] += t2;
            }
            const double z = u1 * c1 - u2 * c2;
            u2 = u1 * c2 + u2 * c1;
            u1 = z;
        }
        // Half-angle formulas halve the rotation for the next level. Starting from -1 + 0i, a
        // forward run gets 0 - 1i, then about 0.707 - 0.707i. c2 comes first because both formulas
        // need the old c1.
        c2 = std::sqrt((1.0 - c1) / 2.0);
        if (dir == 1) c2 = -c2;
        c1 = std::sqrt((1.0 + c1) / 2.0);
    }
    if (dir == 1) {
        for (long i = 0; i < n; ++i) {
            x[i] /= static_cast<double>(n);
            y[i] /= static_cast<double>(n);
        }
    }
}
