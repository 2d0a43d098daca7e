// printf with the texts of the original platform's C run time, independent of the process locale:
// - the decimal point is always '.';
// - exponents of %e/%E/%g/%G have at least three digits ("2.5e+007", "1e-005");
// - infinities and NaNs print as "1.#INF", "-1.#INF", "1.#QNAN" and "-1.#IND";
// - %p prints the low 32 bits as eight upper-case hex digits;
// - "I64" is accepted as a length modifier for 64-bit integers.
// Width and flags apply to the final text, so "%10.3e" is exactly ten characters wide.
#pragma once

#include <cstdarg>
#include <string>

std::string FormatToStd(const char* format, va_list args);
