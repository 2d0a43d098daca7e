// The biquad low-pass filters of the signal path.
//
// "Low Pass Filter" (types 47 Stream and 79 Mono, CInstLowPassFilter): inputs 0 "In",
// 1 "Cutoff" (relative to half the sample rate, clamped to 0.005..0.99), 2 "Res" (the
// filter's Q, raised to at least 0.01); one output. Every fourth sample it computes the
// low-pass coefficients from the sine table (K about tan(pi w / 2) through the reciprocal
// estimate) and runs two identical direct-form-II sections in series every sample; the
// second state of each section is flushed to 0 far below 1e-18.
//
// "Filter Coefficients" (type 41, CInstFilterCoefficients): inputs 0 "cutoff" (clamped to
// 0.01..0.997), 1 "res" (at least 0.01); outputs 0 "a0", 1 "a1", 2 "a2", then the two
// feedback coefficients b1 and b2 on the outputs labelled "b0" and "b1". Updated every fourth
// sample; the outputs hold between updates.
//
// "Low Pass Filter" (type 40, CInstLowPassFilterCoeffs): inputs 0 "in", 1 "a0", 2 "a1",
// 3 "a2", 4 "b1", 5 "b2"; one section with the coefficients of its inputs, no flushing.
//
// With a0..b2 per lane: u = x - b1 d1 - b2 d2; y = a0 u + a1 d1 + a2 d2; d2 := d1; d1 := u.
//
// Threads: GUI thread (construction); the code runs on the audio thread.
#pragma once

#include "components/shared/InstDynBase2.h"

class CInstLowPassFilter : public CInstDynBase2 {
public:
    CInstLowPassFilter(CSynth* engine, CInstCustom* parent, const CSymbol* symbol, BYTE x, BYTE y);
};

class CInstFilterCoefficients : public CInstDynBase2 {
public:
    CInstFilterCoefficients(CSynth* engine, CInstCustom* parent, const CSymbol* symbol, BYTE x, BYTE y);
};

class CInstLowPassFilterCoeffs : public CInstDynBase2 {
public:
    CInstLowPassFilterCoeffs(CSynth* engine, CInstCustom* parent, const CSymbol* symbol, BYTE x, BYTE y);
};
