#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "platform/Numbers.h"
#include "platform/String.h"
#include "tests/support/TestSupport.h"

namespace {

struct AtofCase {
    const char* text;
    double expected;
};

const AtofCase kAtofCases[] = {
    {"1.5", 1.5},
    {"  -2.25xyz", -2.25},
    {"\t+3", 3.0},
    {".5", 0.5},
    {"5.", 5.0},
    {"1e3", 1000.0},
    {"1E-2", 0.01},
    {"2.5e", 2.5},       // exponent without digits is not part of the number
    {"2.5e+", 2.5},
    {"1,5", 1.0},        // ',' is never a decimal point
    {"0x10", 0.0},       // no hex
    {"inf", 0.0},
    {"nan", 0.0},
    {"-", 0.0},
    {".", 0.0},
    {"", 0.0},
    {"1e400", HUGE_VAL},
    {"3.4028235e38", 3.4028235e38},
};

void CheckAtofTable()
{
    for (const AtofCase& c : kAtofCases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(Atof(c.text), c.expected);
    }
    EXPECT_EQ(FormatString("%g", 0.5), "0.5");
}

}  // namespace

TEST(Numbers, AtofAcceptsExactlyTheDecimalForm)
{
    CheckAtofTable();
    EXPECT_EQ(Atof(nullptr), 0.0);
}

// A locale whose only difference from POSIX is a decimal comma (and a dot between thousands).
// Building it costs a hundredth of a second; a country's whole locale costs seconds, nearly all
// of it in collation tables this test never reads.
const char kCommaLocaleSource[] = R"(escape_char /
comment_char %
LC_IDENTIFICATION
title      "decimal comma"
source     ""
address    ""
contact    ""
email      ""
tel        ""
fax        ""
language   ""
territory  ""
revision   "1.0"
date       "2026-12-13"
category  "i18n:2012";LC_IDENTIFICATION
category  "i18n:2012";LC_CTYPE
category  "i18n:2012";LC_COLLATE
category  "i18n:2012";LC_TIME
category  "i18n:2012";LC_NUMERIC
category  "i18n:2012";LC_MONETARY
category  "i18n:2012";LC_MESSAGES
category  "i18n:2012";LC_PAPER
category  "i18n:2012";LC_NAME
category  "i18n:2012";LC_ADDRESS
category  "i18n:2012";LC_TELEPHONE
category  "i18n:2012";LC_MEASUREMENT
END LC_IDENTIFICATION
LC_NUMERIC
decimal_point "<U002C>"
thousands_sep "<U002E>"
grouping 3;3
END LC_NUMERIC
LC_CTYPE
copy "POSIX"
END LC_CTYPE
LC_COLLATE
copy "POSIX"
END LC_COLLATE
LC_MONETARY
copy "POSIX"
END LC_MONETARY
LC_TIME
copy "POSIX"
END LC_TIME
LC_MESSAGES
copy "POSIX"
END LC_MESSAGES
LC_PAPER
height   297
width    210
END LC_PAPER
LC_NAME
name_fmt    "%p%t%g%t%m%t%f"
END LC_NAME
LC_ADDRESS
postal_fmt    "%a%N%f%N%d%N%b%N%s %h %e %r%N%C-%z %T%N%c%N"
country_ab2   ""
country_ab3   ""
END LC_ADDRESS
LC_TELEPHONE
tel_int_fmt    "+%c %a %l"
END LC_TELEPHONE
LC_MEASUREMENT
measurement    1
END LC_MEASUREMENT
)";

// Under a locale with a decimal comma, reading and printing numbers are unchanged.
TEST(Numbers, AtofAndFormatIgnoreACommaLocale)
{
    zvtest::TempDir dir;
    std::string source = dir.File("comma.src");
    if (FILE* f = std::fopen(source.c_str(), "w")) {
        std::fputs(kCommaLocaleSource, f);
        std::fclose(f);
    }
    // localedef fails when the POSIX locale source or the ASCII character map is not installed.
    std::string command = "localedef -i " + source + " -f ANSI_X3.4-1968 " + dir.File("comma") + " >/dev/null 2>&1";
    if (std::system(command.c_str()) != 0)
        GTEST_SKIP() << "no locale sources to build a decimal comma locale";
    const char* oldPath = std::getenv("LOCPATH");
    std::string saved = oldPath ? oldPath : "";
    setenv("LOCPATH", dir.Path().c_str(), 1);
    const char* set = std::setlocale(LC_ALL, "comma");
    if (!set) {
        oldPath ? setenv("LOCPATH", saved.c_str(), 1) : unsetenv("LOCPATH");
        GTEST_SKIP() << "decimal comma locale not loadable";
    }
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.1f", 1.5);
    EXPECT_STREQ(buf, "1,5");  // the locale is really in effect
    CheckAtofTable();
    EXPECT_EQ(FormatString("%g|%f", 2.5e7, 0.25), "2.5e+007|0.250000");
    std::setlocale(LC_ALL, "C");
    oldPath ? setenv("LOCPATH", saved.c_str(), 1) : unsetenv("LOCPATH");
}

TEST(Numbers, Atoi)
{
    EXPECT_EQ(Atoi("  42abc"), 42);
    EXPECT_EQ(Atoi("-17"), -17);
    EXPECT_EQ(Atoi("+5"), 5);
    EXPECT_EQ(Atoi("1e3"), 1);
    EXPECT_EQ(Atoi("x1"), 0);
    EXPECT_EQ(Atoi("99999999999"), 2147483647);
    EXPECT_EQ(Atoi("-99999999999"), -2147483647 - 1);
}

TEST(Numbers, RandIsTheOriginalGenerator)
{
    CrtSrand(1);
    const int expected[] = {41, 18467, 6334, 26500, 19169, 15724, 11478, 29358, 26962, 24464};
    for (int e : expected)
        EXPECT_EQ(CrtRand(), e);
    CrtSrand(12345);
    unsigned state = 12345;
    for (int i = 0; i < 1000; ++i) {
        state = state * 214013u + 2531011u;
        int r = CrtRand();
        ASSERT_EQ(r, int((state >> 16) & 0x7FFF));
        ASSERT_LE(r, CRT_RAND_MAX);
    }
}
