// What the processor offers the code generators.
#pragma once

#include "platform/Types.h"

// 1 when the processor reports SSE2 (CPUID function 1, EDX bit 26). Set from the processor
// when the program starts and again by every engine construction; the DSP code language reads
// it when it converts array indices (cvtps2dq with SSE2, x87 fistp without). Written on the
// GUI thread only; tests may clear it to compile the code of processors without SSE2.
extern BYTE g_hasSse2;

// Asks the processor (CPUID function 1, EDX bit 26).
bool ProcessorHasSse2();
