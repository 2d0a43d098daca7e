// Number parsing and the pseudo-random generator with the original run time's behaviour.
#pragma once

// Leading white space, an optional sign, digits, an optional '.' and digits, an optional
// exponent (e or E, optional sign, at least one digit); parsing stops at the first other
// character. No hex, "inf" or "nan" forms; '.' is the decimal point whatever the locale.
// Nothing parsable gives 0.
double Atof(const char* s);

// Leading white space, an optional sign and decimal digits; stops at the first other
// character. Values beyond the int range saturate.
int Atoi(const char* s);

// The original run time's linear congruential generator: state = state * 214013 + 2531011,
// result (state >> 16) & 0x7FFF. One state per process, seeded 1 at start.
const int CRT_RAND_MAX = 32767;
void CrtSrand(unsigned seed);
int CrtRand();
