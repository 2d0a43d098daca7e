#!/usr/bin/env python3
"""The test command's brief run of the benchmark programs (scripts/run-bench-once) runs each
benchmark of a program, every kind of it, at its smallest size only: the listing the brief run
makes (run-bench-once PROGRAM --benchmark_list_tests) against the program's own full listing.
Each benchmark of the full table is in the brief one; of its arguments, every value of each but
one is there, and that one (its size) has only its smallest value. The programs whose benchmarks
have sizes (SIZED) run fewer in the brief run than in the full table.

usage: bench_brief_run_test.py PROGRAM...   (those not built are left out; none built: a skip)"""
import concurrent.futures
import os
import re
import subprocess
import sys
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
RUN_BENCH_ONCE = os.path.join(HERE, "..", "..", "scripts", "run-bench-once")
PROGRAMS = [p for p in sys.argv[1:] if os.access(p, os.X_OK)]
# The programs with benchmarks registered at several sizes (tests/support/BenchSizes.h).
SIZED = {"zv_bench_model", "zv_bench_module", "zv_bench_wireless", "zv_bench_data_textload", "zv_bench_midi",
         "zv_bench_messagebox", "zv_bench_text", "zv_bench_engine"}
# A word of a benchmark's name that is an argument: a number, or NAME:number; Google Benchmark's
# own options (iterations:1, manual_time, ...) are none.
ARGUMENT = re.compile(r"^(?:(\w+):)?(-?\d+)$")
OPTIONS = {"iterations", "repeats", "threads", "min_time", "min_warmup_time"}


def listing(command):
    run = subprocess.run(command + ["--benchmark_list_tests=true"], stdout=subprocess.PIPE,
                         stderr=subprocess.STDOUT, text=True, timeout=120)
    if run.returncode != 0:
        raise AssertionError("%s: status %d\n%s" % (" ".join(command), run.returncode, run.stdout))
    return [line.strip() for line in run.stdout.splitlines() if line.startswith("BM_")]


def benchmarks(names):
    """{benchmark: [the set of values of each argument, by place]}."""
    found = {}
    for name in names:
        words = name.split("/")
        values = []
        for word in words[1:]:
            match = ARGUMENT.match(word)
            if match and match.group(1) not in OPTIONS:
                values.append(int(match.group(2)))
        places = found.setdefault(words[0], [set() for _ in values])
        for place, value in zip(places, values):
            place.add(value)
    return found


class BriefRunTest(unittest.TestCase):
    def test_the_brief_run_takes_every_benchmark_and_kind_at_the_smallest_size(self):
        # Each listing starts a program (its libraries, the toolkit): a few at once.
        with concurrent.futures.ThreadPoolExecutor(4) as pool:
            fulls = {p: pool.submit(listing, [p]) for p in PROGRAMS}
            briefs = {p: pool.submit(listing, [RUN_BENCH_ONCE, p]) for p in PROGRAMS}
        for program in PROGRAMS:
            name = os.path.basename(program)
            with self.subTest(name):
                full, brief = fulls[program].result(), briefs[program].result()
                self.assertTrue(full, "no benchmark listed")
                self.assertEqual(set(brief) - set(full), set(), "the brief run's own benchmarks")
                whole, taken = benchmarks(full), benchmarks(brief)
                self.assertEqual(sorted(taken), sorted(whole), "the benchmarks of the brief run")
                for benchmark, places in whole.items():
                    reduced = [k for k, values in enumerate(places) if taken[benchmark][k] != values]
                    self.assertLessEqual(len(reduced), 1, "%s: arguments of the brief run" % benchmark)
                    for k in reduced:
                        self.assertEqual(taken[benchmark][k], {min(places[k])},
                                         "%s: the values of its argument %d in the brief run" % (benchmark, k))
                if name in SIZED:
                    self.assertLess(len(brief), len(full), "the brief run of a program with sizes")
                else:
                    self.assertEqual(sorted(brief), sorted(full))


if __name__ == "__main__":
    if not PROGRAMS:
        print("skipped the brief runs: no benchmark program is built (build the target zv_benches)")
        sys.exit(77)
    unittest.main(argv=sys.argv[:1], verbosity=2)
