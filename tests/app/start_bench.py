"""The start-up benchmark: the player, which opens the browser engine only for an HTML dialog,
beside the same player linked with the browser engine as it once was (zvplayer-webengine), in
one run.

Usage: start_bench.py PLAYER WEB_ENGINE_PLAYER MAKE_BENCH_MODULE MAKE_DEMO [--runs N] [WORK_DIR]

Both players are exported with the same modules by the same tools (zv-make-demo, and
zv-make-bench-module's load11 and load255: 12 and 255 components) and run through the WAV File
driver (float32, 48 kHz, one block of 512 frames, no inputs), alternately, N times each (9
unless given), on the display in DISPLAY or a virtual display of the script's own:
  - start to first audio block of the demo: from the program's start (the spawn) to the moment
    its output file first grows past the WAV header (the first block's write, seen through
    inotify): the dynamic loader, the toolkit's start, the module load and compile, the
    device start and the first block;
  - load + compile of the 12 and 255 component modules: the document load from its start to its
    return, under gdb (voice_bench.py's load_time: the module read, made, wired and compiled);
  - what the dynamic loader did before main (LD_DEBUG=statistics: its startup time in the
    processor's time-stamp cycles, and the relocations), and how many libraries ldd lists.
It prints medians, and fails only when a program does not run, never on a time. Wall times move
with whatever else the machine runs: run it on a quiet machine.
"""

import ctypes
import os
import re
import select
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import voice_bench  # noqa: E402  (the settings, the display and the timed load under gdb)

BLOCK = voice_bench.BLOCK
# The first block's data: 512 frames of two float32 channels, well past any header.
FIRST_BLOCK_BYTES = 1024

IN_MODIFY = 0x00000002
IN_CLOEXEC = 0o2000000
libc = ctypes.CDLL(None, use_errno=True)


def run_env(folder, extra=None):
    env = dict(os.environ, XDG_CONFIG_HOME=folder, JACK_DEFAULT_SERVER='zv-bench-no-server')
    env.update(extra or {})
    return env


def first_block_time(program, work, name):
    """Seconds from the spawn of the program to its first block in the output file."""
    folder = os.path.join(work, 'cfg-start-' + name)
    out = os.path.join(work, 'start-' + name)
    os.makedirs(out, exist_ok=True)
    wav = os.path.join(out, 'out.wav')
    if os.path.exists(wav):
        os.unlink(wav)
    voice_bench.settings(folder, wav, BLOCK, '')
    watch = libc.inotify_init1(IN_CLOEXEC)
    if watch < 0 or libc.inotify_add_watch(watch, out.encode(), IN_MODIFY) < 0:
        sys.exit('inotify: %s' % os.strerror(ctypes.get_errno()))
    try:
        start = time.perf_counter()
        player = subprocess.Popen([program], env=run_env(folder), stdout=subprocess.DEVNULL,
                                  stderr=subprocess.PIPE, text=True)
        seen = None
        while seen is None:
            ready, _, _ = select.select([watch], [], [], 0.5)
            if ready:
                os.read(watch, 65536)
                if os.path.exists(wav) and os.path.getsize(wav) > FIRST_BLOCK_BYTES:
                    seen = time.perf_counter() - start
            elif player.poll() is not None:
                break
        _, err = player.communicate(timeout=120)
        if seen is None or player.returncode != 0:
            sys.exit('%s rendered no block (status %s):\n%s' % (program, player.returncode, err[-2000:]))
        return seen
    finally:
        os.close(watch)


def loader_statistics(program, work, name):
    """The dynamic loader's figures of one start (LD_DEBUG=statistics): startup cycles, the
    share of relocation, and the number of relocations."""
    folder = os.path.join(work, 'cfg-ld-' + name)
    voice_bench.settings(folder, os.path.join(work, 'ld-' + name + '.wav'), BLOCK, '')
    run = subprocess.run([program], env=run_env(folder, {'LD_DEBUG': 'statistics'}), stdout=subprocess.DEVNULL,
                         stderr=subprocess.PIPE, text=True, timeout=120)
    figures = {}
    for key, pattern in (('cycles', r'total startup time in dynamic loader:\s*([\d,]+)'),
                         ('relocation cycles', r'time needed for relocation:\s*([\d,]+)'),
                         ('relocations', r'number of relocations:\s*([\d,]+)'),
                         ('relative relocations', r'number of relative relocations:\s*([\d,]+)')):
        found = re.search(pattern, run.stderr)
        if found:
            figures[key] = int(found.group(1).replace(',', ''))
    return figures


def library_count(program):
    run = subprocess.run(['ldd', program], stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
    return len(run.stdout.splitlines())


def median_ms(values):
    return statistics.median(values) * 1e3


def main():
    args = sys.argv[1:]
    runs = 9
    if '--runs' in args:
        at = args.index('--runs')
        runs = int(args[at + 1])
        del args[at:at + 2]
    if len(args) not in (4, 5):
        sys.exit(__doc__)
    players = {'player': args[0], 'web engine linked': args[1]}
    maker, demo_maker = args[2], args[3]
    for program in players.values():
        if not os.access(program, os.X_OK):
            print('%s is not built (build the target zv_benches)' % program)
            return 77
    work = args[4] if len(args) == 5 else tempfile.mkdtemp(prefix='zv-start-bench-')
    os.makedirs(work, exist_ok=True)
    display = voice_bench.own_display()
    try:
        voice_bench.print_machine()
        programs = voice_bench.export_programs(players, ('load11', 'load255'), maker, demo_maker, work)

        # Each measure alternates the two players, so that a change of the machine's load
        # meanwhile falls on both alike.
        starts = {w: [] for w in players}
        loads = {(k, w): [] for k in ('load11', 'load255') for w in players}
        for _ in range(runs):
            for which in players:
                starts[which].append(first_block_time(programs[('demo', which)], work, which.replace(' ', '-')))
        for kind in ('load11', 'load255'):
            for _ in range(runs):
                for which in players:
                    seconds = voice_bench.load_time(programs[(kind, which)], work, kind)
                    if seconds is not None:
                        loads[(kind, which)].append(seconds)
        ld = {w: [loader_statistics(programs[('demo', w)], work, w.replace(' ', '-')) for _ in range(min(runs, 3))]
              for w in players}

        names = list(players)
        print('\n%-46s %12s %20s' % ('', names[0], names[1]))
        print('%-46s %12d %20d' % ('Libraries the program maps at start (ldd)', library_count(players[names[0]]),
                                   library_count(players[names[1]])))
        print('%-46s %12.1f %20.1f' % ('Start to first audio block, demo (ms)', median_ms(starts[names[0]]),
                                       median_ms(starts[names[1]])))
        for kind, label in (('load11', 'Load + compile, 12 components (ms)'),
                            ('load255', 'Load + compile, 255 components (ms)')):
            if loads[(kind, names[0])] and loads[(kind, names[1])]:
                print('%-46s %12.1f %20.1f' % (label, median_ms(loads[(kind, names[0])]),
                                               median_ms(loads[(kind, names[1])])))
            else:
                print('%-46s %12s %20s' % (label, 'no gdb', 'no gdb'))
        for key, label in (('cycles', 'Dynamic loader before main (M cycles)'),
                           ('relocation cycles', 'of which relocation (M cycles)'),
                           ('relocations', 'Symbol relocations (thousands)'),
                           ('relative relocations', 'Relative relocations (thousands)')):
            values = [[f[key] for f in ld[w] if key in f] for w in names]
            if all(values):
                scale = 1e6 if 'cycles' in key else 1e3
                print('%-46s %12.1f %20.1f' % (label, statistics.median(values[0]) / scale,
                                               statistics.median(values[1]) / scale))
        print('\nMedians of %d runs each (the loader\'s figures: of %d; LD_DEBUG=statistics, time-stamp '
              'cycles); the load under gdb.' % (runs, min(runs, 3)))
    finally:
        if display:
            display.terminate()
        if len(args) == 4:
            shutil.rmtree(work, ignore_errors=True)
    return 0


if __name__ == '__main__':
    sys.exit(main())
