/*
 * Pins down the exact text that FormatString and CString's Format and AppendFormat produce.
 * Doubles run through a table, one conversion a row; integers, strings and pointers are checked by
 * separate calls, several of which mix conversions so that arguments must be consumed in order.
 */
#include <gtest/gtest.h>

// The cases feed the run time's own forms (I64, null strings) on purpose.
#pragma GCC diagnostic ignored "-Wformat"
#ifndef __clang__  // GCC's alone
#pragma GCC diagnostic ignored "-Wformat-overflow"
#endif
#pragma GCC diagnostic ignored "-Wformat-extra-args"

#include <cmath>
#include <limits>

#include "platform/String.h"

namespace {

// The format must take exactly one double, since the value is the only argument passed with it.
struct DoubleCase {
    const char* format;
    double value;
    const char* expected;
};

}  // namespace

// The texts the original run time gives: three-digit exponents, the 17-digit conversion
// rounded half up, and fields sized on the final text.
TEST(Format, DoublesMatchTheOriginalRunTime)
{
    const double inf = std::numeric_limits<double>::infinity();
    // Ties are judged on the 17 digits, not on the decimal as written: 0.125 is exact, so "%.2f"
    // rounds up to 0.13, while 2.675 is stored as 2.6749999999999998 and gives 2.67. Digits past
    // the 17th print as zeros, as in the "%.20f" row.
    const DoubleCase cases[] = {
        {"%g", 2.5e7, "2.5e+007"},
        {"%g", 1e-5, "1e-005"},
        {"%g", 0.0001, "0.0001"},
        {"%g", 123456.0, "123456"},
        {"%g", 1234567.0, "1.23457e+006"},
        {"%g", 1234565.0, "1.23457e+006"},  // half up, not half even
        {"%g", 1e100, "1e+100"},
        {"%g", 1e-300, "1e-300"},
        {"%g", 0.0, "0"},
        {"%g", -0.5, "-0.5"},
        {"%g", 9.9999996, "10"},
        {"%g", 0.1f, "0.1"},
        {"%g", 3.14159265, "3.14159"},
        {"%G", 1e-10, "1E-010"},
        {"%e", 1.0, "1.000000e+000"},
        {"%E", 1e10, "1.000000E+010"},
        {"%.2e", 9.996, "1.00e+001"},
        {"%f", 1.5, "1.500000"},
        {"%f", 0.0, "0.000000"},
        {"%.2f", 0.125, "0.13"},
        {"%.0f", 2.5, "3"},
        {"%.2f", 2.675, "2.67"},
        {"%.1f", 0.04, "0.0"},
        {"%.1f", 0.05, "0.1"},
        {"%.3f", 999.9996, "1000.000"},
        {"%.20f", 0.1, "0.10000000000000001000"},
        {"%10.3e", 12345.678, "1.235e+004"},
        {"%12.3e", 12345.678, "  1.235e+004"},
        {"%-12g|", 1e10, "1e+010      |"},
        {"%012.3e", 1e10, "001.000e+010"},
        {"%+g", 2.0, "+2"},
        {"%#g", 2.0, "2.00000"},
        {"%#.0f", 2.0, "2."},
        {"%g", inf, "1.#INF"},
        {"%g", -inf, "-1.#INF"},
        {"%f", inf, "1.#INF00"},
        {"%g", std::nan(""), "1.#QNAN"},
        {"%g", -std::nan(""), "-1.#IND"},
    };
    for (const DoubleCase& c : cases) {
        // std::to_string keeps six decimals, so 1e-300 shows as 0.000000 in the trace; the format
        // helps to tell such rows apart.
        SCOPED_TRACE(std::string(c.format) + " of " + std::to_string(c.value));
        EXPECT_EQ(FormatString(c.format, c.value), c.expected);
    }
}

TEST(Format, IntegersStringsAndPointers)
{
    EXPECT_EQ(FormatString("%d|%5d|%-5d|%05d", -5, -5, 42, 42), "-5|   -5|42   |00042");
    EXPECT_EQ(FormatString("%x %X %08X %#x", 255u, 255u, 0xBEEFu, 16u), "ff FF 0000BEEF 0x10");
    EXPECT_EQ(FormatString("%u", 4294967295u), "4294967295");
    // The value does not fit in 32 bits, so reading the argument as an int would change the text.
    EXPECT_EQ(FormatString("%I64d", (long long)-9000000000LL), "-9000000000");
    EXPECT_EQ(FormatString("%s|%.2s|%5s|%-5s|", "abc", "abc", "ab", "ab"), "abc|ab|   ab|ab   |");
    EXPECT_EQ(FormatString("%s", (const char*)nullptr), "(null)");
    EXPECT_EQ(FormatString("%c%c", 'o', 'k'), "ok");
    EXPECT_EQ(FormatString("100%%"), "100%");
    // Eight digits, zero-padded and without "0x", whatever the host's pointer size.
    EXPECT_EQ(FormatString("%p", (void*)0x1234), "00001234");
    // Each '*' takes an int ahead of its value: width 4 for 7, then precision 1 for 0.25, a tie
    // that rounds up to 0.3.
    EXPECT_EQ(FormatString("%*d|%.*f", 4, 7, 1, 0.25), "   7|0.3");
    // An address in the low arena printed with %d is a positive 32-bit number.
    EXPECT_EQ(FormatString("mov eax,%d;", int(0x10001000)), "mov eax,268439552;");
}

TEST(Format, CStringMembers)
{
    CString s;
    s.Format("caption=%s", "x");
    s.AppendFormat(" n=%d", 3);
    EXPECT_EQ(s, "caption=x n=3");
}
