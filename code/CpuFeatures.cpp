/*
 * Queries CPUID for SSE2 but leaves setting the flag to callers.
 */
#include "code/CpuFeatures.h"

#include <cpuid.h>

BYTE g_hasSse2 = 0;

bool ProcessorHasSse2()
{
    unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
    // Zero means leaf 1 is unsupported.
    if (!__get_cpuid(1, &eax, &ebx, &ecx, &edx))
        return false;
    return (edx & (1u << 26)) != 0;
}
