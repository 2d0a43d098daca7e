// The sizes a benchmark is registered at (megabytes, lines, components, voices): every one when
// the program is run by hand, for the full table; only the smallest in the test command's brief
// run, which scripts/run-bench-once makes with ZV_BENCH_SMALLEST in the environment: that run
// only shows that each benchmark still runs, each of its kinds once, and the larger sizes of a
// text of a hundred megabytes took most of the tests' time. A benchmark lists its sizes through
// here where it registers them, as the first list of an ArgsProduct, say:
//     BENCHMARK(BM_TextSave)->ArgsProduct({zvtest::BenchSizes({10, 100}), {0, 1, 2, 3, 4}});
//     BENCHMARK(BM_AdvanceSoundProcesses)->ArgsProduct({zvtest::BenchSizes({16, 128})});
// Arguments that choose a kind (a format, a text, cold or warm) are no sizes: every one runs.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <vector>

namespace zvtest {

inline std::vector<int64_t> BenchSizes(std::vector<int64_t> sizes)
{
    const char* smallest = std::getenv("ZV_BENCH_SMALLEST");
    if (smallest && *smallest && !sizes.empty())
        sizes = {*std::min_element(sizes.begin(), sizes.end())};
    return sizes;
}

}  // namespace zvtest
