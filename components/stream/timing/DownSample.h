// CInstDownSample: "Down-sample" (type id 368). The section of the signal path feeding it
// runs twice per sample: in stage 1 it writes a loop round its input's stage-1 code that runs
// it two times (same sample counter in ECX, state advancing at twice the rate), then copies
// the input's cell to its output (no filtering). Stages 0, 2 and 3 upstream run once.
//
// Connectors: input 0 Stream; output 0 Stream (one 16-byte cell, laid out by the base).
// No code text and no unit: its 36 bytes are written straight into the routine, claimed
// first (CRoutineBuild) and counted by the size request. EAX is saved round the loop; the
// counter's decrement is the two-byte form (FF C8), as one-byte dec is a REX prefix in 64-bit
// mode.
//
// Threads: GUI thread, engine lock held (compile requests).
#pragma once

#include "components/shared/InstDynBase2.h"

class CInstDownSample : public CInstDynBase2 {
public:
    // Bytes before the input's code (push eax; mov eax,2; push eax) and after it (pop eax;
    // dec eax; cmp eax,0; jnz loop; pop eax; movaps xmm0,[ebp+in]; movaps [ebp+out],xmm0).
    static constexpr int kHeadBytes = 7;
    static constexpr int kTailBytes = 29;

    using CInstDynBase2::CInstDynBase2;

    int R2L_Compile(int callId, BYTE* dataBlock, int stage, BYTE* buffer, int* pos, short i) override;
    // Stage 1's own bytes, so the base's size request counts them.
    int GetRawCodeSize(int stage) override;
};

// CInstDrawCustom: "Draw Custom" (type id 370): input 0 View, input 1 String, output 0 View;
// a symbol without behaviour of its own (it draws nothing and passes no View request on).
class CInstDrawCustom : public CInstCustom {
public:
    using CInstCustom::CInstCustom;
};
