#!/usr/bin/env python3
"""Renders whose bytes are known: what the generated code computes does not change.

Usage: voice_render_test.py PLAYER MAKE_BENCH_MODULE DEMO_PROGRAM

Exports the voice module of the benchmark (tests/app/voice_bench.py) into a copy of PLAYER and
renders it with 4 and with 64 notes held, and renders the demo with its note script and with
an eight-note chord, each through the WAV File driver (float32, 48000 Hz, no inputs). Each
file's SHA-256 must be the digest stored below, which the player had before its voice code
gathered its lanes (renders of the same program on one processor are byte-identical).

The voice module computes with exact operations only. The demo's sawtooth and filter use the
processor's reciprocal estimates (rcpps), which differ between processor makers: its digests
are kept per digest of those estimates (zv-make-bench-module reciprocal-estimates), and on a
processor whose estimates have none here the demo's renders are not compared (the test says
so and gives what to add).
"""
import hashlib
import os
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import voice_bench  # noqa: E402

# (name, program, frames, note script): the voice module's and the demo's renders.
VOICE_RENDERS = [
    ("voices, 4 notes", 24000, voice_bench.notes(4)),
    ("voices, 64 notes", 24000, voice_bench.notes(64)),
]
DEMO_RENDERS = [
    ("demo, its note script", 3 * 48000, "0.1 on 69 100; 1.1 off 69; 1.5 on 57 100; 2.0 off 57"),
    ("demo, eight-note chord", 48000, "; ".join("0 on %d 100" % n for n in (40, 47, 52, 59, 64, 71, 76, 83))),
]
VOICE_DIGESTS = {
    "voices, 4 notes": "6ee19473378e7c08493bad52aeb363c733734de2d19f45af87bbf4e0f1e625dc",
    "voices, 64 notes": "c374f255375d1b51bda5dfa66e2eb6a6bd17056be9726d3551f587dade46a0fc",
}
# Per digest of the processor's reciprocal estimates.
DEMO_DIGESTS = {
    "801c003ee033b383": {  # AMD EPYC
        "demo, its note script": "e17ba814dd27ecf37736a4426ba589983990193d0fe0e5592c34346b9261b61b",
        "demo, eight-note chord": "ee836bdd21b69f0ac0157aab155458a42696f495c50c97a6bcd5cef31720fea7",
    },
}


def sha256(path):
    with open(path, "rb") as f:
        return hashlib.sha256(f.read()).hexdigest()


def main():
    if len(sys.argv) != 4:
        sys.exit(__doc__)
    player, maker, demo = sys.argv[1:]
    failures = []
    display = voice_bench.own_display()
    try:
        failures = compare(player, maker, demo)
    finally:
        if display:
            display.terminate()
            display.wait()
    for failure in failures:
        print("FAILED " + failure)
    return 1 if failures else 0


def compare(player, maker, demo):
    failures = []
    with tempfile.TemporaryDirectory(prefix="zv-voice-render-") as work:
        program = os.path.join(work, "voices")
        voice_bench.subprocess.run([maker, "voices", player, program], check=True)
        for name, frames, script in VOICE_RENDERS:
            wav, _ = voice_bench.render(program, work, name.replace(" ", "").replace(",", "-"), frames, script)
            got = sha256(wav)
            print("%s: %s" % (name, got))
            if got != VOICE_DIGESTS[name]:
                failures.append("%s: sha256 %s, stored %s" % (name, got, VOICE_DIGESTS[name]))

        estimates = voice_bench.subprocess.run([maker, "reciprocal-estimates"], check=True,
                                               stdout=voice_bench.subprocess.PIPE, text=True).stdout.strip()
        stored = DEMO_DIGESTS.get(estimates)
        for name, frames, script in DEMO_RENDERS:
            wav, _ = voice_bench.render(demo, work, name.replace(" ", "").replace(",", "-"), frames, script)
            got = sha256(wav)
            print("%s: %s" % (name, got))
            if stored is None:
                continue
            if got != stored[name]:
                failures.append("%s: sha256 %s, stored %s" % (name, got, stored[name]))
        if stored is None:
            print("The demo's renders were not compared: no digests are stored for this processor's reciprocal "
                  "estimates (%s). Render them with a player whose voice code is known right and add them." % estimates)
    return failures


if __name__ == "__main__":
    sys.exit(main())
