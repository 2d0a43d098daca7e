#!/usr/bin/env python3
"""The demo program rendered offline as ./scripts/run-demo renders it, checked from the outside.

Usage: demo_render_test.py DEMO_PROGRAM DEMO_RENDER_SCRIPT MAKE_DEMO PLAYER

Renders twice at 44100 Hz (each run with a settings folder of its own), then once at 48000 and
once at 96000 Hz, and checks: every run says where the file went and that only the main sound
process was left; the two 44100 Hz files are byte-identical; at every rate the file is stereo
with equal channels, no sample at full scale, not silent during the notes (peak above -20
dBFS); the strongest spectral peak over the held part of the first note lies within 0.5 % of
440 Hz, of the second within 0.5 % of 220 Hz; from each note-off plus the envelope's release
time to the next note the output is silent (below -90 dBFS). Chords of eight held notes render
without a sample at full scale at every rate. Then exports the demo twice more with MAKE_DEMO,
with the slider (the filter's cutoff) at 0.05 and at 0.4, and checks that the spectral centroid
of the first note is clearly higher with 0.4.
"""
import os
import re
import subprocess
import sys
import tempfile
import wave

import numpy as np

# Seconds: the longest release the demo's envelope may take. Its 4410-sample release is 0.1 s
# at 44100 Hz; the release then ends in a filter tail.
RELEASE = 0.3
NOTES = [(0.1, 1.1, 440.0), (1.5, 2.0, 220.0)]  # note on, note off (s), expected pitch (Hz)
LENGTH = 3.0
RATES = [44100, 48000, 96000]
# Eight notes held together: a close chord, a spread one and an octave stack, whose saws
# line up every period of the lowest.
CHORDS = [[60, 64, 67, 71, 72, 76, 79, 83], [40, 47, 52, 59, 64, 71, 76, 83], [21, 33, 45, 57, 69, 81, 93, 105]]
FULL_SCALE = 32767


def render(program, script, folder, rate=44100, notes=None):
    wav = os.path.join(folder, "demo.wav")
    command = [script, program, os.path.join(folder, "settings"), wav, str(rate)] + ([notes] if notes else [])
    run = subprocess.run(command, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True, timeout=120)
    out = run.stdout
    assert run.returncode == 0, out
    frames = int(round(LENGTH * rate))
    assert f"Rendered {frames} frames to {wav}" in out, out
    left = re.search(r"Sound processes at the end: (\d+)", out)
    assert left and int(left.group(1)) == 1, "a voice's sound process was left:\n" + out
    return wav


def read_samples(path):
    """The file's 16-bit samples (frames x channels) and its sample rate."""
    with wave.open(path) as w:
        channels, width, rate, frames = w.getnchannels(), w.getsampwidth(), w.getframerate(), w.getnframes()
        raw = w.readframes(frames)
    assert width == 2, f"sample width {width}"
    assert len(raw) == channels * frames * 2, f"{len(raw)} bytes of samples, the header claims {frames} frames"
    return np.frombuffer(raw, dtype="<i2").astype(np.int32).reshape(-1, channels), rate


def read_first_channel(path):
    """Channel 0 of the file as floats in [-1, 1), and the file's sample rate."""
    samples, rate = read_samples(path)
    return samples[:, 0].astype(np.float64) / 32768.0, rate


def dbfs(x):
    peak = float(np.max(np.abs(x))) if len(x) else 0.0
    return -np.inf if peak == 0.0 else 20.0 * np.log10(peak)


def strongest_frequency(x, rate):
    """The frequency of the strongest peak of a Hann-windowed, zero-padded spectrum, in Hz."""
    # Bins of 0.08 Hz at 44100 Hz, 0.18 Hz at 96000 Hz: with the interpolation below the estimate
    # moves by less than 1e-4 Hz from that of a spectrum padded four times as far.
    size = 1 << 19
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


def check_demo(path, expected_rate):
    """The demo's notes, pitches, silences, channels and peak in one render."""
    samples, rate = read_samples(path)
    failures = []
    if rate != expected_rate or samples.shape != (int(round(LENGTH * rate)), 2):
        return [f"{expected_rate} Hz: the file holds {samples.shape} samples at {rate} Hz, want stereo, "
                f"{LENGTH} s at {expected_rate} Hz"]
    if not np.array_equal(samples[:, 0], samples[:, 1]):
        failures.append(f"{rate} Hz: the left and right channels differ")
    peak = int(np.max(np.abs(samples)))
    if peak >= FULL_SCALE:
        failures.append(f"{rate} Hz: a sample at full scale ({peak})")
    x = samples[:, 0].astype(np.float64) / 32768.0

    def part(start, end):
        return x[int(round(start * rate)):int(round(end * rate))]

    for k, (on, off, pitch) in enumerate(NOTES):
        level = dbfs(part(on, off))
        if not level > -20.0:
            failures.append(f"{rate} Hz, note {k + 1}: peak {level:.1f} dBFS during the note, want above -20")
        # The held part: past the attack and decay, before the note-off.
        found = strongest_frequency(part(on + 0.2, off - 0.02), rate)
        if abs(found - pitch) > 0.005 * pitch:
            failures.append(f"{rate} Hz, note {k + 1}: strongest peak at {found:.2f} Hz, want {pitch} Hz "
                            "within 0.5 %")
        silent_end = NOTES[k + 1][0] if k + 1 < len(NOTES) else LENGTH
        level = dbfs(part(off + RELEASE, silent_end))
        if not level < -90.0:
            failures.append(f"{rate} Hz, note {k + 1}: {level:.1f} dBFS after the release, want below -90")
    level = dbfs(part(0.0, NOTES[0][0]))
    if not level < -90.0:
        failures.append(f"{rate} Hz: {level:.1f} dBFS before the first note, want below -90")
    return failures


def check_chords(program, script, scratch):
    """Eight notes held for two seconds: loud, and no sample at full scale."""
    failures = []
    for rate in RATES:
        for chord in CHORDS:
            notes = "; ".join(f"0.1 on {n} 127" for n in chord) + "; " + "; ".join(f"2.1 off {n}" for n in chord)
            folder = os.path.join(scratch, f"chord-{rate}-{chord[0]}")
            samples, _ = read_samples(render(program, script, folder, rate, notes))
            peak = int(np.max(np.abs(samples)))
            if peak >= FULL_SCALE or peak < FULL_SCALE // 10:
                failures.append(f"{rate} Hz, chord {chord}: peak {peak}, want loud and below full scale")
    return failures


def main():
    program, script, make_demo, player = sys.argv[1:5]
    failures = []
    with tempfile.TemporaryDirectory() as scratch:
        first = render(program, script, os.path.join(scratch, "one"))
        second = render(program, script, os.path.join(scratch, "two"))
        # Both renders ran here: on another processor the reciprocal estimates may change the
        # last bits, so no stored render is compared.
        with open(first, "rb") as a, open(second, "rb") as b:
            assert a.read() == b.read(), "two renders of the same program differ"
        failures += check_demo(first, 44100)
        for rate in RATES[1:]:
            failures += check_demo(render(program, script, os.path.join(scratch, f"rate-{rate}"), rate), rate)
        failures += check_chords(program, script, scratch)
        low, high = slider_centroids(script, make_demo, player, scratch)
    if not high > 1.5 * low:
        failures.append(f"spectral centroids {low:.0f} Hz (slider 0.05) and {high:.0f} Hz (0.4): "
                        "want the second clearly higher")
    if failures:
        print("\n".join(failures))
        sys.exit(1)
    print(f"demo render: stereo notes, pitches, silences and peaks at {RATES} Hz, chords below full scale "
          f"and a second identical render as expected; centroids {low:.0f} Hz and {high:.0f} Hz at "
          f"slider 0.05 and 0.4")


if __name__ == "__main__":
    main()
