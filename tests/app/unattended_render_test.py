#!/usr/bin/env python3
"""Unattended renders of the player ("Render Frames" above 0), run as a script or a supervisor
runs them, checked from the outside.

Usage: unattended_render_test.py DEMO_PROGRAM PLAYER

1. A table of renders that cannot go on: each must end by itself (a minute is the hang guard),
   exit with status 1, say why on stderr (the case's own words, and a closing line beginning
   "Render failed: " that says no file was written: each fails before the driver made its
   file), print nothing on stdout that claims success, and leave an output file that existed
   before as it was. The case whose file stops taking data part-way (a file-size
   limit, as a full disk does) must leave a WAV file that Python's wave module reads, equal
   sample for sample to the same span of a complete render.
2. A render killed with SIGKILL once its file says it holds a second of audio: the file reads
   with Python's wave module, holds at least a second, and equals the same span of a complete
   render sample for sample. A render ended by SIGTERM or SIGHUP exits with status 1, and its
   closing line counts the frames its complete file holds.
3. A render without an output file says how many frames it rendered and that they went nowhere.
4. The README's lines of Python that append a module stream to a copy of the player, run on the
   demo's own module stream (read out of the demo program by the archive's layout), make a
   program whose render equals the demo's sample for sample.
5. Files named with letters outside ASCII (é, € and a CJK letter), or with a byte that is no
   UTF-8 (a Latin-1 name), are the files on disk: an input file of such a name is read, the
   output file gets its own name, and the closing line names it as it is. So are folders: the
   settings are read from an XDG_CONFIG_HOME or a HOME of such a name, the install folder is
   made in such an XDG_DATA_HOME, and a copy of the program in a folder named with CJK letters,
   in Latin-1 or with a "\\" finds its module.
6. A file that takes every frame and refuses only the pad byte of the header's last update: status
   1, the reason, and a closing line whose count is what the header declares (every frame).
7. A disk that fills up during a render (a small tmpfs of the test's own; skipped, and said,
   where it cannot be mounted): status 1, the file and the system's reason, a closing line
   whose count is the frames the file's header declares, and a valid file equal to the same
   span of a complete render.

The player runs on the display in DISPLAY, or on a virtual display of this script's own.
"""
import os
import resource
import shutil
import signal
import struct
import subprocess
import sys
import tempfile
import time
import wave

import numpy as np

RATE = 44100
SCRIPT = "0.1 on 69 100; 1.1 off 69; 1.5 on 57 100; 2.0 off 57"
HANG_GUARD = 60  # seconds: a run still going then has hung


def settings_text(output, frames, extra=None, device=2):
    """A settings file choosing the WAV-file driver (or device), its output and frame count."""
    values = {"Output File": output, "Sample Rate": RATE, "Render Frames": frames, "Note Script": SCRIPT}
    values.update(extra or {})
    lines = ["[HKEY_CURRENT_USER\\Software\\Pelliqor\\Zarvotune]",
             '"Output Device"=dword:%08x' % device, "",
             "[HKEY_CURRENT_USER\\Software\\Pelliqor\\Zarvotune\\Drivers\\WAV File]"]
    for name, value in values.items():
        if isinstance(value, int):
            lines.append('"%s"=dword:%08x' % (name, value))
        else:
            lines.append('"%s"="%s"' % (name, value.replace("\\", "\\\\").replace('"', '\\"')))
    return "\n".join(lines) + "\n"


def write_settings(folder, text):
    os.makedirs(os.path.join(folder, "zarvotune"), exist_ok=True)
    # (A name that is no UTF-8 is written in the system's bytes, as Python holds them.)
    with open(os.path.join(folder, "zarvotune", "settings.reg"), "w", encoding="utf-8",
              errors="surrogateescape") as f:
        f.write(text)
    return folder


def player_env(settings, data=None):
    env = dict(os.environ)
    env["XDG_CONFIG_HOME"] = settings
    if data:
        env["XDG_DATA_HOME"] = data
    # The offline driver alone: a JACK server of the machine stays out of these runs.
    env["JACK_DEFAULT_SERVER"] = "zv-unattended-test-no-server"
    env["JACK_NO_START_SERVER"] = "1"
    return env


def run(command, settings, data=None, limit=None):
    """Runs the player (with limit: no file of it grows past that many bytes, as prlimit --fsize
    sets it); answers (exit status, stdout, stderr). A hang fails the test."""
    def limit_files():
        resource.setrlimit(resource.RLIMIT_FSIZE, (limit, resource.getrlimit(resource.RLIMIT_FSIZE)[1]))
    try:
        done = subprocess.run(command, env=player_env(settings, data), stdout=subprocess.PIPE,
                              stderr=subprocess.PIPE, encoding="utf-8", errors="replace", timeout=HANG_GUARD,
                              preexec_fn=limit_files if limit is not None else None)
    except subprocess.TimeoutExpired:
        raise AssertionError(f"{command} did not end within {HANG_GUARD} s")
    return done.returncode, done.stdout, done.stderr


def read_wav(path):
    """The file's frames as an int16 array (frames x channels) and its rate."""
    with wave.open(path) as w:
        assert w.getsampwidth() == 2, w.getsampwidth()
        channels, rate, frames = w.getnchannels(), w.getframerate(), w.getnframes()
        raw = w.readframes(frames)
    assert len(raw) == frames * channels * 2, "the header claims more frames than the file holds"
    return np.frombuffer(raw, dtype="<i2").reshape(-1, channels), rate


def header_frames(path):
    """Frames the file's header claims now, or -1 while it is no WAV file yet."""
    try:
        with wave.open(path) as w:
            return w.getnframes()
    except (OSError, EOFError, wave.Error):
        return -1


def reference(program, scratch, frames, name):
    """A complete render of frames frames of the demo's script."""
    folder = os.path.join(scratch, "reference-" + name)
    wav = os.path.join(folder, "out.wav")
    settings = write_settings(os.path.join(folder, "settings"), settings_text(wav, frames))
    rc, out, err = run([program], settings)
    assert rc == 0, out + err
    assert f"Rendered {frames} frames to {wav}" in out, out + err
    return read_wav(wav)[0]


def program_with_archive(player, path, entries):
    """A copy of the player with an archive of (name, bytes) entries appended."""
    shutil.copyfile(player, path)
    os.chmod(path, 0o755)
    with open(path, "ab") as f:
        offset = os.path.getsize(player)
        directory = b""
        for name, data in entries:
            f.write(data)
            directory += struct.pack("<ii", offset, len(data)) + name + struct.pack("<i", len(name))
            offset += len(data)
        f.write(directory + struct.pack("<i", len(entries)) + b"QRVZ")
    return path


def failure_cases(demo, player, scratch):
    """(what, command, settings extra, output path, words on stderr, device) of each case."""
    not_wav = os.path.join(scratch, "not.wav")
    with open(not_wav, "wb") as f:
        f.write(b"RIFF\0\0\0\0AVI LIST")
    folder = os.path.join(scratch, "a-folder")
    os.makedirs(folder)
    fifo = os.path.join(scratch, "a-fifo.wav")
    os.mkfifo(fifo)
    existing = os.path.join(scratch, "existing.wav")
    nothing = program_with_archive(player, os.path.join(scratch, "nothing"), [])
    # A document stream that ends inside its header: the load fails.
    damaged = program_with_archive(player, os.path.join(scratch, "damaged"),
                                   [(b"mod.zve", struct.pack("<iif", 400, 300, 1.0))])
    return existing, [
        ("a note script the driver cannot read", [demo], {"Note Script": "0.1 on 60 100; 0.2 of 60"},
         existing, 'note script entry "0.2 of 60"', 2),
        ("an input file that is not a WAV file", [demo], {"Input File": not_wav}, existing,
         f'The file "{not_wav}" is not a WAV file', 2),
        ("an output file under /proc", [demo], {}, "/proc/zv-render.wav",
         'The file "/proc/zv-render.wav" cannot be written: No such file or directory', 2),
        ("an output file that is a folder", [demo], {}, folder,
         f'The file "{folder}" is a folder, not a regular file', 2),
        ("an output file that is a FIFO", [demo], {}, fifo,
         f'The file "{fifo}" is a FIFO (a named pipe), not a regular file', 2),
        ("an input file that is a FIFO", [demo], {"Input File": fifo}, existing,
         f'The file "{fifo}" is a FIFO (a named pipe), not a regular file', 2),
        ("an output file in a missing folder", [demo], {}, os.path.join(scratch, "missing", "out.wav"),
         "missing/out.wav\" cannot be written: No such file or directory", 2),
        ("an input file that is missing", [demo], {"Input File": os.path.join(scratch, "missing.wav")}, existing,
         f'The file "{os.path.join(scratch, "missing.wav")}" cannot be opened: No such file or directory', 2),
        ("a program without a module", [player], {}, existing,
         "Invalid signature\nThis program holds no module: a program that plays one is a copy of the player with a "
         "module appended to it, as ./scripts/run-demo makes the demo program and as the README's \"A program with a "
         "module of one's own\" shows.", 2),
        ("a program whose archive holds no entry", [nothing], {}, existing, "Nothing to do", 2),
        ("a program whose module does not load", [damaged], {}, existing, "The module could not be loaded", 2),
        ("the JACK driver chosen instead", [demo], {}, existing, "not the WAV File driver", 1),
    ]


def check_failures(demo, player, scratch):
    failures = []
    existing, cases = failure_cases(demo, player, scratch)
    for k, (what, command, extra, output, words, device) in enumerate(cases):
        kept = b"an output file of an earlier render: it stays as it was"
        with open(existing, "wb") as f:
            f.write(kept)
        settings = write_settings(os.path.join(scratch, f"case-{k}"),
                                  settings_text(output, 3 * RATE, extra, device))
        rc, out, err = run(command, settings)
        problems = []
        if rc != 1:
            problems.append(f"exit status {rc}, want 1")
        if words not in err:
            problems.append(f"stderr does not say {words!r}")
        # Each case fails before the driver could make its output file: the closing line says
        # that no file was written, and counts no frames "to" it.
        closing = [line for line in err.splitlines() if line.startswith("Render failed: ")]
        if len(closing) != 1 or not closing[0].endswith(". No file was written (the output file is %s)" % output):
            problems.append("stderr has no one closing line \"Render failed: ... No file was written (the output "
                            "file is %s)\"" % output)
        if "Rendered" in out:
            problems.append("stdout reports a render")
        with open(existing, "rb") as f:
            if f.read() != kept:
                problems.append("the existing output file changed")
        if problems:
            failures.append(f"{what}: " + "; ".join(problems) + f"\n--- stdout\n{out}--- stderr\n{err}")
    return failures


def check_file_limit(demo, scratch):
    """The output file stops taking data part-way (ulimit -f): status 1, the reason, and a
    valid file equal to the same span of a complete render."""
    folder = os.path.join(scratch, "limited")
    wav = os.path.join(folder, "out.wav")
    settings = write_settings(os.path.join(folder, "settings"), settings_text(wav, 6 * RATE))
    # 768 KiB: four and a half seconds of 16-bit stereo at 44100 Hz. The limit holds for every
    # file the player writes, and its JACK client may be the one that creates libjack's
    # metadata database in /dev/shm (344 KiB in its largest file, shared by every JACK client
    # of the machine): one it cannot write whole stays empty, and every JACK client then waits
    # 18 s at its open and works without it until a JACK server stops and removes it.
    rc, out, err = run(["bash", "-c", 'ulimit -f 768; exec "$0"', demo], settings)
    problems = []
    if rc != 1:
        problems.append(f"exit status {rc}, want 1")
    if f'The file "{wav}" could not be written completely' not in err or "Render failed: " not in err \
            or f" frames to {wav}" not in err:
        problems.append("stderr does not say the file could not be written")
    got, rate = read_wav(wav)
    if not (4 * RATE <= len(got) < 5 * RATE) or rate != RATE:
        problems.append(f"the file holds {len(got)} frames at {rate} Hz, want four to five seconds at {RATE}")
    elif not np.array_equal(got, reference(demo, scratch, len(got), "limited")):
        problems.append("the file differs from the same span of a complete render")
    return [f"a file that stops taking data: " + "; ".join(problems) + f"\n--- stdout\n{out}--- stderr\n{err}"] \
        if problems else []


def check_last_update(demo, scratch):
    """A file that takes every frame and refuses only the pad byte of the header's last update
    (1001 frames of 24-bit mono: 3003 bytes of data, odd; a file-size limit one byte short of the
    whole): status 1, the reason, and a closing line whose count is the header's, which declares
    every frame, equal to a complete render's."""
    frames = 1001
    extra = {"Sample Format": "int24", "Outputs": 1}
    complete = os.path.join(scratch, "last-update-complete.wav")
    rc, out, err = run([demo], write_settings(os.path.join(scratch, "last-update-complete"),
                                              settings_text(complete, frames, extra)))
    if rc != 0 or f"Rendered {frames} frames to {complete}\n" not in out:
        return [f"a complete render of {frames} frames of 24-bit mono: status {rc}\n--- stdout\n{out}--- stderr\n{err}"]
    whole = os.path.getsize(complete)
    wav = os.path.join(scratch, "last-update.wav")
    settings = write_settings(os.path.join(scratch, "last-update"), settings_text(wav, frames, extra))
    limit = whole - 1
    rc, out, err = run([demo], settings, limit=limit)
    problems = []
    closing = f'Render failed: The file "{wav}" could not be written completely: File too large. ' \
              f"Rendered {frames} frames to {wav}\n"
    if rc != 1 or closing not in err or "Rendered" in out:
        problems.append(f"status {rc}, want 1 and the closing line {closing!r} alone")
    with open(wav, "rb") as f:
        data = f.read()
    with wave.open(wav) as w, wave.open(complete) as c:
        if (w.getnchannels(), w.getsampwidth(), w.getnframes()) != (1, 3, frames):
            problems.append(f"the header declares {w.getnframes()} frames of {w.getnchannels()} channels of "
                            f"{8 * w.getsampwidth()} bits, want {frames} of 1 of 24")
        elif w.readframes(frames) != c.readframes(frames):
            problems.append("the file differs from a complete render")
    if len(data) != limit or struct.unpack("<I", data[4:8])[0] != len(data) - 8:
        problems.append(f"the file holds {len(data)} bytes under a RIFF size of {struct.unpack('<I', data[4:8])[0]}, "
                        f"want {limit} and the bytes after it")
    return [f"a file that refuses the last pad byte: " + "; ".join(problems) +
            f"\n--- stdout\n{out}--- stderr\n{err}"] if problems else []


def check_killed(demo, scratch):
    """SIGKILL once the render's file claims a second of audio (the render is under way and has
    brought the header up to date: the kill lands part-way through a write or between two)."""
    folder = os.path.join(scratch, "killed")
    wav = os.path.join(folder, "out.wav")
    settings = write_settings(os.path.join(folder, "settings"), settings_text(wav, 3600 * RATE))
    started = time.monotonic()
    player = subprocess.Popen([demo], env=player_env(settings), stdout=subprocess.DEVNULL,
                              stderr=subprocess.DEVNULL)
    try:
        while header_frames(wav) < RATE:
            if player.poll() is not None:
                return [f"the long render ended by itself (status {player.returncode})"]
            if time.monotonic() - started > HANG_GUARD:
                return [f"after {HANG_GUARD} s the file still claims {header_frames(wav)} frames"]
            time.sleep(0.1)
        player.send_signal(signal.SIGKILL)
    finally:
        player.kill()
        player.wait()
    got, rate = read_wav(wav)
    if len(got) < RATE:
        return [f"the killed render's file holds {len(got)} frames, want at least {RATE}"]
    if not np.array_equal(got, reference(demo, scratch, len(got), "killed")):
        return ["the killed render's file differs from the same span of a complete render"]
    if not np.any(got):
        return ["the killed render's file is silent"]
    return []


def check_terminated(demo, scratch):
    """SIGTERM during a render, and SIGHUP (the terminal the render was started from went): status
    1, the closing line, and a complete file of the frames it names."""
    failures = []
    for number in (signal.SIGTERM, signal.SIGHUP):
        name = signal.Signals(number).name
        folder = os.path.join(scratch, "terminated-" + name)
        wav = os.path.join(folder, "out.wav")
        settings = write_settings(os.path.join(folder, "settings"), settings_text(wav, 3600 * RATE))
        player = subprocess.Popen([demo], env=player_env(settings), stdout=subprocess.PIPE,
                                  stderr=subprocess.PIPE, text=True)
        started = time.monotonic()
        try:
            while header_frames(wav) < RATE and time.monotonic() - started < HANG_GUARD and player.poll() is None:
                time.sleep(0.1)
            player.send_signal(number)
            out, err = player.communicate(timeout=HANG_GUARD)
        finally:
            player.kill()
            player.wait()
        got, _ = read_wav(wav)
        closing = f"Render failed: the player was asked to close before the end. Rendered {len(got)} frames to {wav}"
        if player.returncode != 1 or closing not in err or "Rendered" in out:
            failures.append(f"a render ended by {name}: status {player.returncode}, want 1 and {closing!r}\n"
                            f"--- stdout\n{out}--- stderr\n{err}")
    return failures


def check_letters_outside_ascii(demo, scratch):
    """An input and an output file, in a folder, each named with é, € and a CJK letter; and the
    same named with a byte that is no UTF-8 (Latin-1, "\\udce9" in Python's names) beside é, the
    settings file naming them in the system's bytes."""
    failures = []
    expected = reference(demo, scratch, RATE, "letters")
    cases = [("jos\u00e9-\u20ac-\u97f3", "entr\u00e9e-\u20ac-\u97f3.wav", "t\u00e9st-\u20ac-\u97f3.wav"),
             ("jos\udce9-\u00e9", "entr\udce9e-\u00e9.wav", "t\udce9st-\u00e9.wav")]
    for k, (folder_name, source_name, output_name) in enumerate(cases):
        folder = os.path.join(scratch, folder_name)
        os.makedirs(folder)
        source = os.path.join(folder, source_name)
        with wave.open(source, "wb") as w:
            w.setnchannels(2)
            w.setsampwidth(2)
            w.setframerate(RATE)
            w.writeframes(b"\0\0\0\0" * RATE)
        wav = os.path.join(folder, output_name)
        settings = write_settings(os.path.join(scratch, f"letters-{k}"),
                                  settings_text(wav, RATE, {"Input File": source}))
        rc, out, err = run([demo], settings)
        # The standard output names the file in the system's bytes (read here as UTF-8).
        said = os.fsencode(wav).decode("utf-8", "replace")
        problems = []
        if rc != 0 or f"Rendered {RATE} frames to {said}\n" not in out:
            problems.append(f"status {rc}, want 0 and the line \"Rendered {RATE} frames to {said}\"")
        names = sorted(os.listdir(folder))
        if names != sorted([os.path.basename(source), os.path.basename(wav)]):
            problems.append(f"the folder holds {[os.fsencode(n) for n in names]}")
        elif not np.array_equal(read_wav(wav)[0], expected):
            problems.append("the file differs from a complete render")
        if problems:
            failures.append(f"files named {os.fsencode(output_name)}: " + "; ".join(problems) +
                            f"\n--- stdout\n{out}--- stderr\n{err}")
    return failures


def check_folders_outside_ascii(demo, scratch):
    """A render set up only by the settings in an XDG_CONFIG_HOME named with é, € or a CJK
    letter renders, and the install folder is made in the XDG_DATA_HOME of such a name; a copy
    of the program in a folder named with CJK letters (a Japanese desktop downloads into
    ~/ダウンロード) finds the module appended to it and renders. So do folders whose names are
    no UTF-8 (Latin-1 bytes, as an old archive or a mounted disk gives them: in Python's names a
    byte that is no UTF-8 is a lone surrogate, "\\udce9" for 0xE9): the settings in such an
    XDG_CONFIG_HOME or HOME, the program in such a folder, and the program in a folder whose
    name holds a "\\" (which the program's own paths take for a separator)."""
    failures = []
    downloads = "\u30c0\u30a6\u30f3\u30ed\u30fc\u30c9"
    # (what, the settings' folder, the program's folder, whether the settings' folder is HOME)
    cases = [
        ("settings in a folder named with \u00e9", "jos\u00e9", None, False),
        ("settings in a folder named with \u20ac", "\u20ac", None, False),
        ("settings in a folder named with a CJK letter", "\u97f3", None, False),
        ("the program in a folder named with CJK letters", "settings", downloads, False),
        ("both, with \u00e9 too", "\u97f3-jos\u00e9", downloads + "-jos\u00e9", False),
        ("settings in a folder named in Latin-1", "jos\udce9", None, False),
        ("a HOME named in Latin-1", "jos\udce9", None, True),
        ("the program in a folder named in Latin-1", "settings", "caf\udce9", False),
        ("the program in a folder named with a \\", "settings", "caf\\\u00e9", False),
        ("both in Latin-1 beside UTF-8", "\u00e9-\udce9", "caf\u00e9-caf\udce9", True),
    ]
    expected = reference(demo, scratch, RATE, "folders")
    for k, (what, home, program_folder, as_home) in enumerate(cases):
        case = os.path.join(scratch, f"folders-{k}")
        wav = os.path.join(case, "out.wav")
        config = write_settings(os.path.join(case, home, ".config"), settings_text(wav, RATE))
        data = os.path.join(case, home, ".local", "share") if as_home else os.path.join(case, home, "data")
        program = demo
        if program_folder:
            os.makedirs(os.path.join(case, program_folder))
            program = os.path.join(case, program_folder, "demo")
            shutil.copy2(demo, program)
        command = [program]
        if as_home:
            # The settings and the data in HOME's .config and .local/share: no XDG folder is set.
            command = ["env", "-u", "XDG_CONFIG_HOME", "-u", "XDG_DATA_HOME", "HOME=" + os.path.join(case, home),
                       program]
        rc, out, err = run(command, config, data)
        problems = []
        if rc != 0 or f"Rendered {RATE} frames to {wav}\n" not in out:
            problems.append(f"status {rc}, want 0 and the line \"Rendered {RATE} frames to {wav}\"")
        elif not np.array_equal(read_wav(wav)[0], expected):
            problems.append("the file differs from a complete render")
        if not os.path.isdir(os.path.join(data, "zarvotune")):
            problems.append(f"no install folder {os.path.join(data, 'zarvotune')}")
        # Nothing made elsewhere (a folder named with the letters' Windows-1252 bytes).
        names = sorted(os.listdir(os.fsencode(case)))
        want = sorted(os.fsencode(n) for n in [home, "out.wav"] + ([program_folder] if program_folder else []))
        if names != want:
            problems.append(f"the folder holds {names}, want {want}")
        if problems:
            failures.append(f"{what}: " + "; ".join(problems) + f"\n--- stdout\n{out}--- stderr\n{err}")
    return failures


def check_full_disk(demo, scratch):
    """The output file's disk fills up part-way (a 64 KiB tmpfs)."""
    disk = os.path.join(scratch, "small-disk")
    os.makedirs(disk)
    mounted = subprocess.run(["mount", "-t", "tmpfs", "-o", "size=65536", "zvtest-small-disk", disk],
                             stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
    if mounted.returncode != 0:
        # Mount's own first line: CI allows the skip only where it is the machine's refusal.
        said = next((line.strip() for line in mounted.stdout.splitlines() if line.strip()), "")
        print(f"skipped the full disk: a small tmpfs could not be mounted (mount needs root): {said}")
        return []
    try:
        wav = os.path.join(disk, "out.wav")
        settings = write_settings(os.path.join(scratch, "full-settings"), settings_text(wav, 10 * RATE))
        rc, out, err = run([demo], settings)
        problems = []
        if rc != 1:
            problems.append(f"exit status {rc}, want 1")
        if f'The file "{wav}" could not be written completely: No space left on device' not in err:
            problems.append("stderr does not name the file and the reason")
        got, rate = read_wav(wav)
        closing = f"Render failed: The file \"{wav}\" could not be written completely: No space left on device. " \
                  f"Rendered {len(got)} frames to {wav}"
        if closing not in err:
            problems.append(f"stderr has no closing line {closing!r} (the frames the file's header declares)")
        if len(got) < RATE // 10 or rate != RATE:
            problems.append(f"the file holds {len(got)} frames at {rate} Hz")
        elif not np.array_equal(got, reference(demo, scratch, len(got), "full")):
            problems.append("the file differs from the same span of a complete render")
        return [f"a full disk: " + "; ".join(problems) + f"\n--- stdout\n{out}--- stderr\n{err}"] \
            if problems else []
    finally:
        subprocess.run(["umount", "-l", disk])


def check_nowhere(demo, scratch):
    settings = write_settings(os.path.join(scratch, "nowhere"), settings_text("", RATE))
    rc, out, err = run([demo], settings)
    if rc != 0 or f"Rendered {RATE} frames to nowhere (no output file is set)" not in out:
        return [f"a render without an output file: status {rc}\n--- stdout\n{out}--- stderr\n{err}"]
    return []


def archive_entries(path):
    """The (name, bytes) entries of the archive appended to a program file, read from its end."""
    with open(path, "rb") as f:
        data = f.read()
    assert data[-4:] == b"QRVZ", path
    count, = struct.unpack("<i", data[-8:-4])
    end, entries = len(data) - 8, []
    for _ in range(count):
        length, = struct.unpack("<i", data[end - 4:end])
        name = data[end - 4 - length:end - 4]
        offset, size = struct.unpack("<ii", data[end - 12 - length:end - 4 - length])
        entries.append((name, data[offset:offset + size]))
        end -= 12 + length
    return entries[::-1]


def readme_append_lines():
    """The lines of Python the README gives for appending a module stream to the player."""
    readme = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "README.md")
    with open(readme) as f:
        text = f.read()
    section = text[text.index("## A program with a module of one's own"):]
    lines = section.splitlines()
    start = lines.index("      import struct, sys")
    block = []
    for line in lines[start:]:
        if not line.startswith("      "):
            break
        block.append(line[6:])
    return "\n".join(block) + "\n"


def check_readme_program(demo, player, scratch):
    folder = os.path.join(scratch, "own")
    os.makedirs(folder)
    modules = [data for name, data in archive_entries(demo) if name == b"mod.zve"]
    if len(modules) != 1:
        return [f"the demo program holds {len(modules)} module streams"]
    module = os.path.join(folder, "mod.zve")
    with open(module, "wb") as f:
        f.write(modules[0])
    script = os.path.join(folder, "append.py")
    with open(script, "w") as f:
        f.write(readme_append_lines())
    program = os.path.join(folder, "myprogram")
    done = subprocess.run([sys.executable, script, player, module, program], stdout=subprocess.PIPE,
                          stderr=subprocess.STDOUT, text=True, timeout=HANG_GUARD)
    if done.returncode != 0:
        return [f"the README's lines of Python failed:\n{done.stdout}"]
    os.chmod(program, 0o755)
    frames = RATE
    mine = reference(program, scratch, frames, "own")
    demos = reference(demo, scratch, frames, "own-demo")
    if mine.shape != demos.shape or not np.array_equal(mine, demos):
        return ["the program the README's lines of Python made renders otherwise than the demo"]
    return []


def main():
    demo, player = sys.argv[1:3]
    display = None
    if not os.environ.get("DISPLAY"):
        number = 300 + os.getpid() % 300
        display = subprocess.Popen(["Xvfb", f":{number}", "-r", "-noreset", "-screen", "0", "1280x1024x24", "-nolisten", "tcp"],
                                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        # Up to a minute for the display server to come up on a loaded machine.
        for _ in range(600):
            if os.path.exists(f"/tmp/.X11-unix/X{number}"):
                break
            time.sleep(0.1)
        os.environ["DISPLAY"] = f":{number}"
    try:
        with tempfile.TemporaryDirectory() as scratch:
            failures = check_failures(demo, player, scratch)
            failures += check_file_limit(demo, scratch)
            failures += check_last_update(demo, scratch)
            failures += check_killed(demo, scratch)
            failures += check_terminated(demo, scratch)
            failures += check_nowhere(demo, scratch)
            failures += check_letters_outside_ascii(demo, scratch)
            failures += check_folders_outside_ascii(demo, scratch)
            failures += check_full_disk(demo, scratch)
            failures += check_readme_program(demo, player, scratch)
    finally:
        if display:
            display.terminate()
            display.wait()
    if failures:
        print("\n".join(failures))
        sys.exit(1)
    print("unattended renders: every failing case ends with status 1 and says why; a cut-off file "
          "keeps a valid prefix of the render")


if __name__ == "__main__":
    main()
