// A test program for the test scripts' own tests: its middle test ends the program as
// ZV_PLANTED_END says ("exit0", "abort", "hang"; anything else passes), so that
// scripts/run-test-program can be shown naming the tests a program that ended early never ran.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

namespace {

const char* End()
{
    const char* end = std::getenv("ZV_PLANTED_END");
    return end ? end : "";
}

}  // namespace

TEST(Planted, First) {}

TEST(Planted, Ends)
{
    if (std::strcmp(End(), "exit0") == 0)
        std::exit(0);
    if (std::strcmp(End(), "abort") == 0)
        std::abort();
    if (std::strcmp(End(), "hang") == 0)
        for (;;)
            pause();
}

TEST(Planted, Last) {}

TEST(PlantedAfter, AlsoLast) {}

TEST(Planted, DISABLED_NeverChosen) {}
