// Array and spectrum routines for graphs: extremes, decibels and two complex FFTs.
//
// Arrays are plain blocks of 32-bit floats with a count; the transforms work in doubles and
// write floats back. fft_1d (over FourierTransform) serves the spectra of graphs (the FFT
// component, the spectrum displays); ComplexFFT serves the wavetable mipmap builder's
// filtering. None of them keeps state: any thread may call them.
#pragma once

// The largest value (a later equal value replaces the held one); count >= 1.
float ArrayMax(const float* values, int count);
// The smallest value; count >= 1.
float ArrayMin(const float* values, int count);
// Index of the largest value, the first one on ties; count >= 1.
int ArrayMaxIndex(const float* values, int count);
// Each value x becomes 20 log10(x) in single precision (0 gives -inf, a negative value NaN).
// A null array does nothing.
void ToDecibels(float* values, int count);

// In-place radix-2 complex transform of n complex values stored interleaved (re, im) as 2n
// doubles, addressed from 1 (data[1] is the first real part: pass the block's address minus
// one). Computes sum_j x_j e^(sign 2 pi i jk / n), unscaled; n a power of two.
void FourierTransform(double* data, unsigned long n, int sign);

// X_k = (1/n) sum_j x_j e^(+2 pi i jk / n). Answers false, transforming nothing and writing
// nothing, when an array is null, n < 1 or n is not a power of two.
bool fft_1d(int n, const double* reIn, const double* imIn, double* reOut, double* imOut);

// In place: value k becomes n |X_k| of the real input (imaginary parts 0). Answers false,
// leaving the values as they were, where fft_1d refuses n.
bool MagnitudeSpectrum(float* values, int n);
// As MagnitudeSpectrum, and the phase of bin k in degrees into phases (n floats).
bool MagnitudeAndPhase(float* values, float* phases, int n);

// In-place transform of 2^m points held as separate real and imaginary arrays: dir 1 forward
// (e^(-2 pi i jk / n), divided by n), dir -1 inverse (unscaled).
void ComplexFFT(int dir, int m, double* x, double* y);
