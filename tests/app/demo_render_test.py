#!/usr/bin/env python3
"""The demo program rendered offline as ./scripts/run-demo renders it, checked from the outside.

Usage: demo_render_test.py DEMO_PROGRAM DEMO_RENDER_SCRIPT MAKE_DEMO PLAYER

Renders twice (each run with a settings folder of its own) and checks: both runs say where the
file went and that only the main sound process was left; the two files are byte-identical;
during the notes the output is not silent (peak above -20 dBFS); the strongest spectral peak
over the held part of the first note lies within 0.5 % of 440 Hz, of the second within 0.5 %
of 220 Hz; from each note-off plus the envelope's release time (0.3 s) to the next note the
output is silent (below -90 dBFS). Then exports the demo twice more with MAKE_DEMO, with the
slider (the filter's cutoff) at 0.05 and at 0.4, and checks that the spectral centroid of the
first note is clearly higher with 0.4.
"""
import os
import re
import struct
import subprocess
import sys
import tempfile
import wave

import numpy as np

RELEASE = 0.3  # seconds: the longest release the demo's envelope may take
NOTES = [(0.1, 1.1, 440.0), (1.5, 2.0, 220.0)]  # note on, note off (s), expected pitch (Hz)
LENGTH = 3.0


def render(program, script, folder):
    wav = os.path.join(folder, "demo.wav")
    run = subprocess.run([script, program, os.path.join(folder, "settings"), wav],
                         stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True, timeout=120)
    out = run.stdout
    assert run.returncode == 0, out
    frames = int(round(LENGTH * 44100))
    assert f"Rendered {frames} frames to {wav}" in out, out
    left = re.search(r"Sound processes at the end: (\d+)", out)
    assert left and int(left.group(1)) == 1, "a voice's sound process was left:\n" + out
    return wav


def read_first_channel(path):
    """Channel 0 of the file as floats in [-1, 1), and the file's sample rate."""
    with wave.open(path) as w:
        channels, width, rate, frames = w.getnchannels(), w.getsampwidth(), w.getframerate(), w.getnframes()
        raw = w.readframes(frames)
    assert width == 2, f"sample width {width}"
    samples = struct.unpack(f"<{channels * frames}h", raw)
    return np.array(samples[0::channels], dtype=np.float64) / 32768.0, rate


def dbfs(x):
    peak = float(np.max(np.abs(x))) if len(x) else 0.0
    return -np.inf if peak == 0.0 else 20.0 * np.log10(peak)


def strongest_frequency(x, rate):
    """The frequency of the strongest peak of a Hann-windowed, zero-padded spectrum, in Hz."""
    size = 1 << 21
    spectrum = np.abs(np.fft.rfft(x * np.hanning(len(x)), size))
    k = int(np.argmax(spectrum[1:])) + 1
    # Parabolic interpolation of the log magnitude around the peak bin.
    a, b, c = np.log(spectrum[k - 1:k + 2] + 1e-30)
    offset = 0.5 * (a - c) / (a - 2 * b + c)
    return (k + offset) * rate / size


def centroid(x, rate):
    """The spectral centroid of a Hann-windowed stretch, in Hz."""
    power = np.abs(np.fft.rfft(x * np.hanning(len(x)))) ** 2
    return float(np.sum(np.fft.rfftfreq(len(x), 1.0 / rate) * power) / np.sum(power))


def slider_centroids(script, make_demo, player, scratch):
    """The first note's held-part centroid of the demo exported at slider 0.05 and at 0.4."""
    found = []
    for value in ("0.05", "0.4"):
        folder = os.path.join(scratch, "slider-" + value)
        os.makedirs(folder)
        program = os.path.join(folder, "zvplayer-demo")
        made = subprocess.run([make_demo, player, program, value], stdout=subprocess.PIPE,
                              stderr=subprocess.STDOUT, text=True, timeout=120)
        assert made.returncode == 0, made.stdout
        x, rate = read_first_channel(render(program, script, folder))
        on, off, _ = NOTES[0]
        found.append(centroid(x[int((on + 0.2) * rate):int((off - 0.02) * rate)], rate))
    return found


def main():
    program, script, make_demo, player = sys.argv[1:5]
    with tempfile.TemporaryDirectory() as scratch:
        first = render(program, script, os.path.join(scratch, "one"))
        second = render(program, script, os.path.join(scratch, "two"))
        # Both renders ran here: on another processor the reciprocal estimates may change the
        # last bits, so no stored render is compared.
        with open(first, "rb") as a, open(second, "rb") as b:
            assert a.read() == b.read(), "two renders of the same program differ"
        x, rate = read_first_channel(first)
        low, high = slider_centroids(script, make_demo, player, scratch)
    assert len(x) == int(round(LENGTH * rate)), len(x)

    def part(start, end):
        return x[int(round(start * rate)):int(round(end * rate))]

    failures = []
    for k, (on, off, pitch) in enumerate(NOTES):
        level = dbfs(part(on, off))
        if not level > -20.0:
            failures.append(f"note {k + 1}: peak {level:.1f} dBFS during the note, want above -20")
        # The held part: past the attack and decay, before the note-off.
        found = strongest_frequency(part(on + 0.2, off - 0.02), rate)
        if abs(found - pitch) > 0.005 * pitch:
            failures.append(f"note {k + 1}: strongest peak at {found:.2f} Hz, want {pitch} Hz within 0.5 %")
        silent_end = NOTES[k + 1][0] if k + 1 < len(NOTES) else LENGTH
        level = dbfs(part(off + RELEASE, silent_end))
        if not level < -90.0:
            failures.append(f"note {k + 1}: {level:.1f} dBFS after the release, want below -90")
    level = dbfs(part(0.0, NOTES[0][0]))
    if not level < -90.0:
        failures.append(f"{level:.1f} dBFS before the first note, want below -90")
    if not high > 1.5 * low:
        failures.append(f"spectral centroids {low:.0f} Hz (slider 0.05) and {high:.0f} Hz (0.4): "
                        "want the second clearly higher")
    if failures:
        print("\n".join(failures))
        sys.exit(1)
    print(f"demo render: notes, pitches, silences and a second identical render as expected; "
          f"centroids {low:.0f} Hz and {high:.0f} Hz at slider 0.05 and 0.4")


if __name__ == "__main__":
    main()
