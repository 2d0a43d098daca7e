"""The voice benchmark: one build of the player against another (before and after a change).

Usage: voice_bench.py BEFORE_PLAYER AFTER_PLAYER MAKE_BENCH_MODULE MAKE_DEMO [WORK_DIR]

Both players render the same modules through the WAV File driver (float32, 48 kHz, no inputs,
notes from the driver's note script), as an exported program made by the same tools:
  - the voice module ("MIDI to Poly" -> "Sine" with Phase 0.25 -> "Low Pass Filter" with
    coefficient inputs -> "Poly to Mono" -> Mono out) with 4 and with 64 notes held, and the
    demo with its own note script: the renders of both players must be byte-identical;
  - instructions per voice-sample of the render (valgrind's callgrind, counting inside the
    driver's block routine only), and wall time per voice-sample (the time of a long render
    less that of a short one, the least of several runs, so the start-up drops out);
  - the load of a module of 255 components of which 122 are that filter against the same path
    with one filter (11 components): instructions of the document load (callgrind) and its wall
    time (between a breakpoint at its start and its return, under gdb; the least of several),
    per component more.
It prints figures only; it fails (status 1) when a render differs, never on a time.
"""

import hashlib
import os
import shutil
import subprocess
import sys
import tempfile
import time

RATE = 48000
BLOCK = 512


def settings(folder, wav, frames, script, inputs=0):
    os.makedirs(os.path.join(folder, 'zarvotune'), exist_ok=True)
    with open(os.path.join(folder, 'zarvotune', 'settings.reg'), 'w') as f:
        f.write('[HKEY_CURRENT_USER\\Software\\Pelliqor\\Zarvotune]\n'
                '"Output Device"=dword:00000002\n\n'
                '[HKEY_CURRENT_USER\\Software\\Pelliqor\\Zarvotune\\Drivers\\WAV File]\n'
                '"Output File"="%s"\n'
                '"Sample Rate"=dword:%08x\n'
                '"Inputs"=dword:%08x\n'
                '"Sample Format"="float32"\n'
                '"Render Frames"=dword:%08x\n'
                '"Note Script"="%s"\n' % (wav, RATE, inputs, frames, script))


def notes(count):
    return '; '.join('0 on %d 100' % (30 + k) for k in range(count))


def run(program, folder, prefix=()):
    env = dict(os.environ, XDG_CONFIG_HOME=folder, JACK_DEFAULT_SERVER='zv-bench-no-server')
    start = time.perf_counter()
    result = subprocess.run(list(prefix) + [program], env=env, stdout=subprocess.PIPE,
                            stderr=subprocess.STDOUT, text=True)
    elapsed = time.perf_counter() - start
    if result.returncode != 0:
        sys.exit('%s failed:\n%s' % (program, result.stdout[-2000:]))
    return elapsed, result.stdout


def render(program, work, name, frames, script):
    folder = os.path.join(work, 'cfg-' + name)
    wav = os.path.join(work, name + '.wav')
    settings(folder, wav, frames, script)
    elapsed, _ = run(program, folder)
    return wav, elapsed


def callgrind(program, work, name, frames, script, function):
    folder = os.path.join(work, 'cfg-cg-' + name)
    wav = os.path.join(work, 'cg-' + name + '.wav')
    out = os.path.join(work, 'cg-' + name + '.out')
    settings(folder, wav, frames, script)
    run(program, folder, ['valgrind', '--tool=callgrind', '--smc-check=all-non-file',
                          '--toggle-collect=' + function, '--callgrind-out-file=' + out])
    with open(out) as f:
        for line in f:
            if line.startswith('summary:') or line.startswith('totals:'):
                return int(line.split()[1])
    sys.exit('no totals in ' + out)


def own_display():
    """A virtual display of this process's own when there is no DISPLAY (its process, or None)."""
    if os.environ.get('DISPLAY'):
        return None
    number = 300 + os.getpid() % 300
    display = subprocess.Popen(['Xvfb', ':%d' % number, '-r', '-noreset', '-screen', '0', '1280x1024x24', '-nolisten', 'tcp'],
                               stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    for _ in range(50):
        if os.path.exists('/tmp/.X11-unix/X%d' % number):
            break
        time.sleep(0.1)
    os.environ['DISPLAY'] = ':%d' % number
    return display


def load_time(program, work, name):
    """Wall time of the document load (the module read, made, wired and compiled) in one run,
    between a breakpoint at its start and its return (gdb); None without gdb."""
    if not shutil.which('gdb'):
        return None
    folder = os.path.join(work, 'cfg-gdb-' + name)
    settings(folder, os.path.join(work, 'gdb-' + name + '.wav'), BLOCK, '')
    env = dict(os.environ, XDG_CONFIG_HOME=folder, JACK_DEFAULT_SERVER='zv-bench-no-server')
    result = subprocess.run(
        ['gdb', '-batch', '-nx', '-ex', 'set pagination off', '-ex', 'break CEXEDoc::LoadDocument', '-ex', 'run',
         '-ex', 'python import time; t0 = time.perf_counter()', '-ex', 'finish',
         '-ex', 'python print("LOAD %.6f" % (time.perf_counter() - t0))', '-ex', 'kill', '--args', program],
        env=env, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
    for line in result.stdout.splitlines():
        if line.startswith('LOAD '):
            return float(line.split()[1])
    sys.exit('no load time from gdb:\n' + result.stdout[-2000:])


def print_machine():
    model = open('/proc/cpuinfo').read().split('model name')[1].split('\n')[0].strip(': \t')
    print('Machine: %s, %d processors, load average %.2f at the start (other work on the machine moves wall '
          'times)' % (model, os.cpu_count(), os.getloadavg()[0]))


def export_programs(players, kinds, maker, demo_maker, work):
    """Each player ({name: program}) exported with zv-make-bench-module's kinds and with the
    demo, into work: {(kind or 'demo', name): program}."""
    programs = {}
    for name, player in players.items():
        tag = name.replace(' ', '-')
        for kind in kinds:
            target = os.path.join(work, '%s-%s' % (kind, tag))
            subprocess.run([maker, kind, player, target], check=True)
            programs[(kind, name)] = target
        target = os.path.join(work, 'demo-%s' % tag)
        subprocess.run([demo_maker, player, target], check=True)
        programs[('demo', name)] = target
    return programs


def digest(path):
    with open(path, 'rb') as f:
        return hashlib.sha256(f.read()).hexdigest()


def main():
    if len(sys.argv) not in (5, 6):
        sys.exit(__doc__)
    players = {'before': sys.argv[1], 'after': sys.argv[2]}
    maker, demo_maker = sys.argv[3], sys.argv[4]
    work = sys.argv[5] if len(sys.argv) == 6 else tempfile.mkdtemp(prefix='zv-voice-bench-')
    os.makedirs(work, exist_ok=True)
    print_machine()
    programs = export_programs(players, ('voices', 'load255', 'load11'), maker, demo_maker, work)

    # ----- the renders are the same -----
    differ = 0
    renders = [('voices', 4, RATE // 2, notes(4)), ('voices', 64, RATE // 2, notes(64)),
               ('demo', 0, 3 * RATE, '0.1 on 69 100; 1.1 off 69; 1.5 on 57 100; 2.0 off 57'),
               ('demo', 8, 3 * RATE, '; '.join('0 on %d 100' % n for n in range(60, 68)))]
    print('\nRenders (float32, %d Hz), before and after:' % RATE)
    for kind, voices, frames, script in renders:
        wavs = {w: render(programs[(kind, w)], work, '%s%d-%s' % (kind, voices, w), frames, script)[0]
                for w in players}
        same = open(wavs['before'], 'rb').read() == open(wavs['after'], 'rb').read()
        differ += not same
        print('  %-6s %2d notes, %6d frames: %s (sha256 %s)'
              % (kind, voices, frames, 'byte-identical' if same else 'DIFFERENT', digest(wavs['after'])[:16]))

    # ----- instructions per voice-sample -----
    print('\nInstructions per voice-sample of the render (callgrind, inside the driver\'s block routine):')
    frames = RATE
    instructions = {}
    for voices in (4, 64):
        for when in players:
            ir = callgrind(programs[('voices', when)], work, 'v%d-%s' % (voices, when), frames, notes(voices),
                           '*WavFileDriver::RenderBlock*')
            instructions[(voices, when)] = ir / (frames * voices)
        print('  %2d voices: before %6.2f, after %6.2f (x%.2f)'
              % (voices, instructions[(voices, 'before')], instructions[(voices, 'after')],
                 instructions[(voices, 'after')] / instructions[(voices, 'before')]))

    # ----- wall time per voice-sample -----
    print('\nWall time per voice-sample (long render less short render, least of 5 runs each):')
    for voices, seconds in ((4, 1200), (64, 300)):
        short, long_ = RATE, RATE * (1 + seconds)
        best = {}
        for when in players:
            times = {short: [], long_: []}
            for _ in range(5):
                for n in (short, long_):
                    times[n].append(render(programs[('voices', when)], work, 'wall', n, notes(voices))[1])
            best[when] = (min(times[long_]) - min(times[short])) / ((long_ - short) * voices)
        print('  %2d voices: before %6.3f ns, after %6.3f ns (x%.2f)'
              % (voices, best['before'] * 1e9, best['after'] * 1e9, best['after'] / best['before']))

    # ----- load -----
    print('\nLoad of 255 components (122 filters) against 11 (one filter), and what each component more costs:')
    for when in players:
        ir = {kind: callgrind(programs[(kind, when)], work, '%s-%s' % (kind, when), BLOCK, '',
                              '*CEXEDoc::LoadDocument*') for kind in ('load255', 'load11')}
        line = '  %-6s %10d vs %9d instructions, %6.0f per component' % (
            when, ir['load255'], ir['load11'], (ir['load255'] - ir['load11']) / 244.0)
        walls = {kind: [load_time(programs[(kind, when)], work, kind) for _ in range(9)] for kind in ('load255', 'load11')}
        if walls['load255'][0] is not None:
            best = {kind: min(times) for kind, times in walls.items()}
            line += '; %6.1f ms vs %5.1f ms, %.3f ms per component (least of 9 loads under gdb)' % (
                best['load255'] * 1e3, best['load11'] * 1e3, (best['load255'] - best['load11']) * 1e3 / 244.0)
        print(line)

    if len(sys.argv) == 5:
        shutil.rmtree(work, ignore_errors=True)
    if differ:
        print('\n%d render(s) differ' % differ)
        return 1
    return 0


if __name__ == '__main__':
    sys.exit(main())
