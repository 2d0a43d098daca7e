/*
 * Asks the processor for SSE2 during static initialisation and keeps the answer globally.
 */
#include "runtime/CpuFeatures.h"

#include <cpuid.h>

bool ProcessorHasSse2()
{
    unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
    if (__get_cpuid(1, &eax, &ebx, &ecx, &edx) == 0)
        return false;
    return (edx & (1u << 26)) != 0;
}

BYTE g_hasSse2 = ProcessorHasSse2() ? 1 : 0;
