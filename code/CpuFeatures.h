// What the generated code may use of the processor. The code languages choose between the
// SSE2 and the x87 forms of their conversions by g_hasSse2; every engine sets it from the
// processor when it is made, and tests clear it to force the x87 forms.
#pragma once

#include "platform/Types.h"

// 1 when the processor reports SSE2 (CPUID function 1, EDX bit 26). 0 until set.
extern BYTE g_hasSse2;

// Asks the processor (CPUID function 1, EDX bit 26).
bool ProcessorHasSse2();
