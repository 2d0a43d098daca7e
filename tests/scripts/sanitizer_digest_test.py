#!/usr/bin/env python3
"""scripts/sanitizer-digest on planted CTest logs: each report gives its program, test, kind and
first frame of ours; a function called without the engine lock is shown at its caller, also
when a compiler cache named the sources relative to the build folder."""
import os
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
REPO = os.path.normpath(os.path.join(HERE, "..", ".."))
SCRIPT = os.path.join(REPO, "scripts", "sanitizer-digest")
ROOT = "/src/player"

HEAD = """      Start 14: zv_tests_engine
 1/1 Test #14: zv_tests_engine ...   Subprocess aborted
[ RUN      ] Synth.Stops
"""

CASES = [
    (
        "an engine lock report, at the caller of the function that needs the lock",
        HEAD + """Engine lock: void CSynth::Build(int) was called without it (/src/player/engine/Synth.cpp:40)
    #0 0x55 in __sanitizer_print_stack_trace (/src/player/build-asan/tests/engine/zv_tests_engine+0x8b)
    #1 0x56 in EngineLockNotHeld(char const*, char const*, int) /src/player/engine/EngineLock.cpp:51:5
    #2 0x57 in CSynth::Build(int) /src/player/engine/Synth.cpp:40:5
    #3 0x58 in CInstProbe::Run() /src/player/components/stream/Probe.cpp:12:9
    #4 0x59 in Synth_Stops_Test::TestBody() /src/player/tests/engine/SynthTest.cpp:80:3
""",
        "zv_tests_engine [Synth.Stops]: Engine lock: void CSynth::Build(int) was called without it\n"
        "    at CInstProbe::Run() components/stream/Probe.cpp:12\n",
    ),
    (
        "the same with sources named relative to the build folder",
        HEAD + """Engine lock: void CSynth::Build(int) was called without it (../engine/Synth.cpp:40)
    #0 0x55 in __sanitizer_print_stack_trace (/src/player/build-asan/tests/engine/zv_tests_engine+0x8b)
    #1 0x56 in EngineLockNotHeld(char const*, char const*, int) /src/player/build-asan/../engine/EngineLock.cpp:51:5
    #2 0x57 in CSynth::Build(int) /src/player/build-asan/../engine/Synth.cpp:40:5
    #3 0x58 in CInstProbe::Run() /src/player/build-asan/../components/stream/Probe.cpp:12:9
""",
        "zv_tests_engine [Synth.Stops]: Engine lock: void CSynth::Build(int) was called without it\n"
        "    at CInstProbe::Run() components/stream/Probe.cpp:12\n",
    ),
    (
        "an AddressSanitizer report, at its first frame of ours",
        HEAD + """==1==ERROR: AddressSanitizer: heap-use-after-free on address 0x6020
    #0 0x57 in CSynth::Stop() /src/player/engine/Synth.cpp:212:7
    #1 0x58 in Synth_Stops_Test::TestBody() /src/player/tests/engine/SynthTest.cpp:80:3
""",
        "zv_tests_engine [Synth.Stops]: AddressSanitizer: heap-use-after-free\n"
        "    at CSynth::Stop() engine/Synth.cpp:212\n",
    ),
]


def main():
    failed = 0
    with tempfile.TemporaryDirectory() as scratch:
        log = os.path.join(scratch, "ctest.log")
        for what, text, expected in CASES:
            with open(log, "w") as f:
                f.write(text)
            got = subprocess.run([sys.executable, SCRIPT, log, ROOT], capture_output=True, text=True).stdout
            if got != expected:
                failed += 1
                print("FAIL: %s\n  got:      %r\n  expected: %r" % (what, got, expected))
            else:
                print("ok: %s" % what)
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
