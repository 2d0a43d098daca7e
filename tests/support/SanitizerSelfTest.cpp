// The sanitizer builds stop on the faults they are there for. Each test plants one fault in a
// child process and expects the sanitizer's report and a failing exit: this checks the build's
// flags (UBSan does not recover) and ./scripts/test's options (leak checking on, suppressions
// that leave our own frames alone), so a fault of ours can never pass the run quietly.
// Plain builds compile none of them.
#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <thread>

#include "tests/support/Sanitizers.h"

namespace {

// Planted faults, out of the optimiser's sight.
#ifdef ZV_SANITIZE_ADDRESS
__attribute__((noinline)) void WriteOnePastAHeapBlock(size_t bytes)
{
    char* block = new char[bytes];
    volatile char* end = block + bytes;
    *end = 1;
    delete[] block;
}

#ifdef ZV_SANITIZE_UNDEFINED
__attribute__((noinline)) int AddSigned(int a, int b) { return a + b; }
#endif

void* volatile g_leakSink;

__attribute__((noinline)) void LoseABlock()
{
    g_leakSink = std::malloc(48);
    g_leakSink = nullptr;
}
#endif

#ifdef ZV_SANITIZE_THREAD

// Two threads bump one plain counter.
__attribute__((noinline)) int CountOnTwoThreadsUnsynchronised()
{
    static int counter;
    auto bump = [] {
        for (int i = 0; i < 10000; ++i)
            counter = counter + 1;
    };
    std::thread other(bump);
    bump();
    other.join();
    return counter;
}
#endif

#if defined(ZV_SANITIZE_ADDRESS) || defined(ZV_SANITIZE_THREAD)
bool FailedExit(int status) { return !testing::ExitedWithCode(0)(status); }
#endif

}  // namespace

#ifdef ZV_SANITIZE_ADDRESS
TEST(SanitizerDeathTest, AddressSanitizerStopsAHeapOverflow)
{
    EXPECT_DEATH(WriteOnePastAHeapBlock(24), "AddressSanitizer: heap-buffer-overflow.*WriteOnePastAHeapBlock");
}

#ifdef ZV_SANITIZE_UNDEFINED
TEST(SanitizerDeathTest, UndefinedBehaviourSanitizerStopsASignedOverflow)
{
    volatile int big = INT_MAX;
    EXPECT_DEATH(AddSigned(big, 1), "runtime error: signed integer overflow");
}
#endif

TEST(SanitizerDeathTest, LeakSanitizerFailsTheProgramOnALeakOfOurs)
{
    EXPECT_EXIT(
        {
            LoseABlock();
            std::exit(0);
        },
        FailedExit, "LeakSanitizer: detected memory leaks.*LoseABlock");
}
#endif

#ifdef ZV_SANITIZE_THREAD
TEST(SanitizerDeathTest, ThreadSanitizerFailsTheProgramOnARace)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(std::exit(CountOnTwoThreadsUnsynchronised() > 0 ? 0 : 1), FailedExit,
                "ThreadSanitizer: data race.*CountOnTwoThreadsUnsynchronised");
}
#endif
