/*
 * Parses decimal text into doubles and ints without consulting the process locale, and steps a
 * shared pseudo-random state. Both parsers skip white space and scan by hand; Atof then hands the
 * accepted prefix to strtod_l, while Atoi adds up the digits itself. The generator keeps its state
 * in one atomic that all threads share.
 */
#include "platform/Numbers.h"

#include <atomic>
#include <climits>
#include <cstdlib>
#include <locale.h>
#include <string>

namespace {

bool IsCSpace(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

locale_t CLocale()
{
    static locale_t loc = newlocale(LC_ALL_MASK, "C", nullptr);
    return loc;
}

std::atomic<unsigned> g_randState{1};

}  // namespace

double Atof(const char* s)
{
    if (!s)
        return 0.0;
    while (IsCSpace(*s))
        ++s;
    // Copy exactly the accepted prefix, then convert it with the "C" locale.
    std::string text;
    const char* p = s;
    if (*p == '+' || *p == '-')
        text += *p++;
    bool digits = false;
    while (IsDigit(*p)) {
        text += *p++;
        digits = true;
    }
    if (*p == '.') {
        text += *p++;
        while (IsDigit(*p)) {
            text += *p++;
            digits = true;
        }
    }
    if (!digits)
        return 0.0;
    if (*p == 'e' || *p == 'E') {
        // Scans ahead on a second pointer, so an exponent without digits is dropped: "2e+" gives
        // 2.
        const char* q = p + 1;
        std::string exponent = "e";
        if (*q == '+' || *q == '-')
            exponent += *q++;
        if (IsDigit(*q)) {
            while (IsDigit(*q))
                exponent += *q++;
            text += exponent;
        }
    }
    return strtod_l(text.c_str(), nullptr, CLocale());
}

int Atoi(const char* s)
{
    if (!s)
        return 0;
    while (IsCSpace(*s))
        ++s;
    bool negative = false;
    if (*s == '+' || *s == '-')
        negative = (*s++ == '-');
    long long v = 0;
    while (IsDigit(*s)) {
        v = v * 10 + (*s++ - '0');
        // Clamps to 2147483648, one past INT_MAX, so "-2147483648" still negates to INT_MIN;
        // skipping the remaining digits keeps v from overflowing.
        if (v > (long long)INT_MAX + 1) {
            v = (long long)INT_MAX + 1;
            while (IsDigit(*s))
                ++s;
        }
    }
    if (negative)
        v = -v;
    if (v > INT_MAX)
        return INT_MAX;
    if (v < INT_MIN)
        return INT_MIN;
    return int(v);
}

void CrtSrand(unsigned seed)
{
    g_randState.store(seed, std::memory_order_relaxed);
}

int CrtRand()
{
    unsigned state = g_randState.load(std::memory_order_relaxed);
    unsigned next;
    // A failed exchange reloads state, so racing calls each take their own step. From seed 1 the
    // first result is 2745024 >> 16 = 41.
    do {
        next = state * 214013u + 2531011u;
    } while (!g_randState.compare_exchange_weak(state, next, std::memory_order_relaxed));
    return int((next >> 16) & 0x7FFF);
}
