#!/usr/bin/env python3
"""The README's ways to run a program on a machine without a display: scripts/demo-render ends
at once, with its own words and a non-zero status, when Xvfb is missing or does not start (Xvfb's
own output shown); a headless render of the demo, traced, by demo-render's own virtual display and
under the README's `xvfb-run -a`, starts no program that the packages of `scripts/deps --run`
(what ./scripts/run-demo installs) or every Debian system's own do not bring; every program in
scripts/deps' table of the programs those ways start comes from the package the table names,
which run-demo installs; and the README names the packages run-demo adds to the build's. The
package system (dpkg, apt-cache) is the oracle.

Usage: run_demo_test.py DEMO_PROGRAM"""
import functools
import os
import re
import shlex
import shutil
import subprocess
import sys
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
REPO = os.path.normpath(os.path.join(HERE, "..", ".."))
DEPS = os.path.join(REPO, "scripts", "deps")
RENDER = os.path.join(REPO, "scripts", "demo-render")
DEMO = None


def deps(*args):
    return subprocess.run([DEPS] + list(args), check=True, capture_output=True, text=True).stdout.split("\n")


def headless_environment(path=None):
    env = dict(os.environ)
    env.pop("DISPLAY", None)
    env.pop("WAYLAND_DISPLAY", None)
    if path is not None:
        env["PATH"] = path
    return env


def readme_commands(program):
    """The words of each of the README's commands, in backquotes, that start with the program."""
    with open(os.path.join(REPO, "README.md")) as f:
        commands = re.findall(r"`(%s [^`]+)`" % re.escape(program), f.read())
    if not commands:
        raise AssertionError("the README gives no command that starts %s" % program)
    return [shlex.split(command) for command in commands]


def packages_of(paths):
    """{path: the installed package that holds the file, or None}, asked of dpkg at once (each
    question costs it a read of its whole file list). A merged /usr names /bin/sh's file
    /usr/bin/sh, which the package may have installed under either name."""
    names = {}
    for path in paths:
        names[path] = path
        if path.startswith("/usr/"):
            names.setdefault(path[len("/usr"):], path)
    owners = dict.fromkeys(paths)
    # Each found file is a line "PACKAGE[:ARCH][, PACKAGE...]: FILE"; one not found only a line
    # on stderr.
    found = subprocess.run(["dpkg", "-S"] + list(names), capture_output=True, text=True).stdout
    for line in found.splitlines():
        if line.startswith("diversion "):
            continue
        packages, _, name = line.partition(": ")
        if name in names and owners[names[name]] is None:
            owners[names[name]] = packages.split(",")[0].split(":")[0].strip()
    return owners


@functools.lru_cache(maxsize=None)
def closure(packages):
    """Every package an installation of these brings (Depends and Pre-Depends, recursively)."""
    out = subprocess.run(
        ["apt-cache", "depends", "--recurse", "--no-recommends", "--no-suggests", "--no-conflicts",
         "--no-breaks", "--no-replaces", "--no-enhances"] + list(packages),
        check=True, capture_output=True, text=True).stdout
    found = set()
    for line in out.splitlines():
        if line and not line[0].isspace():
            found.add(line.strip().strip("<>").split(":")[0])
    return found


def on_every_system(package):
    """Whether a minimal Debian system (debootstrap's minbase) has the package: the essential and
    required ones."""
    out = subprocess.run(["dpkg-query", "-W", "-f=${Essential} ${Priority}", package],
                         capture_output=True, text=True).stdout.split()
    return "yes" in out or "required" in out


def path_without(program):
    """A folder that holds every program of PATH but the one named, as a machine without it."""
    folder = tempfile.mkdtemp(prefix="zv-path-")
    for entry in os.environ.get("PATH", "/usr/bin:/bin").split(":") + ["/usr/bin", "/bin"]:
        if not os.path.isdir(entry):
            continue
        for name in os.listdir(entry):
            target = os.path.join(folder, name)
            if name != program and not os.path.lexists(target):
                os.symlink(os.path.join(entry, name), target)
    return folder


class DemoRenderTest(unittest.TestCase):
    def setUp(self):
        self.folder = tempfile.mkdtemp(prefix="zv-demo-render-")

    def tearDown(self):
        shutil.rmtree(self.folder, ignore_errors=True)

    def render(self, env, timeout=300):
        return subprocess.run([RENDER, DEMO, os.path.join(self.folder, "settings"),
                               os.path.join(self.folder, "demo.wav")],
                              env=env, capture_output=True, text=True, timeout=timeout)

    def test_a_missing_or_failing_virtual_display_is_said_at_once(self):
        hidden = path_without("Xvfb")
        failing = tempfile.mkdtemp(prefix="zv-path-")
        try:
            # The real server, refusing an option: it prints why and ends before it takes
            # connections, as one that cannot start does.
            with open(os.path.join(failing, "Xvfb"), "w") as f:
                f.write("#!/bin/sh\nexec %s -no-such-option \"$@\"\n" % shutil.which("Xvfb"))
            os.chmod(os.path.join(failing, "Xvfb"), 0o755)
            cases = [
                ("Xvfb missing", hidden,
                 "demo-render: no display, and no virtual display to run the player on: Xvfb is not "
                 "installed (Debian's package xvfb; ./scripts/deps --run installs it)", None),
                ("Xvfb failing", failing + ":" + os.environ["PATH"],
                 "demo-render: the virtual display (Xvfb) did not start (status 1); its output ends:",
                 "Unrecognized option: -no-such-option"),
            ]
            for name, path, said, server_said in cases:
                with self.subTest(name):
                    # Well within the 30 s a display has to start: neither waits for one.
                    ran = self.render(headless_environment(path), timeout=25)
                    print("%s: status %d\n%s" % (name, ran.returncode, ran.stderr))
                    self.assertNotEqual(ran.returncode, 0)
                    self.assertIn(said, ran.stderr)
                    if server_said:
                        self.assertIn(server_said, ran.stderr)
                    self.assertNotIn("The player needs a display", ran.stderr)
                    self.assertFalse(os.path.exists(os.path.join(self.folder, "demo.wav")))
        finally:
            shutil.rmtree(hidden, ignore_errors=True)
            shutil.rmtree(failing, ignore_errors=True)

    def test_a_headless_render_starts_only_what_run_demo_installs(self):
        if not shutil.which("strace"):
            self.skipTest("strace is not installed")
        if not shutil.which("apt-cache"):
            self.skipTest("apt-cache is not installed")
        # The README's other way gives the program a display by xvfb-run, on which demo-render
        # runs it: demo-render starts no display where one is set.
        xvfb_run = next(c for c in readme_commands("xvfb-run") if c[-1] == "./myprogram")
        installed = closure(tuple(p for p in deps("--list", "--run") if p))
        table = {line.split()[0] for line in deps("--programs") if line}
        # Each way, and the programs it starts that a minimal system lacks.
        ways = [
            ("scripts/demo-render's own display", [], {"Xvfb"}),
            ("the README's " + " ".join(xvfb_run), xvfb_run[:-1], {"xvfb-run", "xauth", "Xvfb"}),
        ]
        for way, before, programs in ways:
            with self.subTest(way):
                started = self.traced_render(before)
                owners = packages_of({os.path.realpath(p) for p in started})
                for program, package in sorted(owners.items()):
                    if program.startswith(os.path.realpath(os.path.dirname(DEMO))) or program.startswith(REPO):
                        continue
                    with self.subTest(program):
                        print("  %s: %s" % (program, package))
                        self.assertIsNotNone(package, "%s comes from no package" % program)
                        if on_every_system(package):
                            continue
                        self.assertTrue(package in installed, "%s comes from %s, which run-demo does not install"
                                        % (program, package))
                for program in sorted(programs):
                    self.assertIn(program, {os.path.basename(p) for p in started})
                    self.assertIn(program, table, "run-demo's table of programs lacks %s" % program)

    def traced_render(self, before):
        """Renders the demo headless, after the command words BEFORE, under strace: the paths of
        the programs each process started."""
        # One file a process (-ff): no call of one is split by another's in the trace.
        trace = tempfile.mkdtemp(prefix="trace-", dir=self.folder)
        wav = os.path.join(self.folder, "demo.wav")
        env = headless_environment()
        # LeakSanitizer's check at the exit cannot run under a tracer (the AddressSanitizer
        # build's run of this test); the untraced renders of the other tests keep it.
        env["ASAN_OPTIONS"] = ":".join(filter(None, [env.get("ASAN_OPTIONS"), "detect_leaks=0"]))
        ran = subprocess.run(["strace", "-ff", "-qq", "-e", "trace=execve", "-e", "signal=none",
                              "-e", "status=successful", "-o", os.path.join(trace, "trace")] + before +
                             [RENDER, DEMO, os.path.join(self.folder, "settings"), wav],
                             env=env, capture_output=True, text=True, timeout=300)
        print(ran.stdout + ran.stderr)
        self.assertEqual(ran.returncode, 0)
        self.assertIn("Rendered 132300 frames to " + wav, ran.stdout)
        started = set()
        for name in os.listdir(trace):
            with open(os.path.join(trace, name)) as f:
                for line in f:
                    match = re.match(r'execve\("([^"]+)"', line)
                    if match:
                        started.add(match.group(1))
        return started


class DepsTableTest(unittest.TestCase):
    def test_each_program_of_run_demo_comes_from_a_package_run_demo_installs(self):
        if not shutil.which("apt-cache"):
            self.skipTest("apt-cache is not installed")
        installs = [p for p in deps("--list", "--run") if p]
        self.assertEqual(len(installs), len(set(installs)))
        rows = [line.split() for line in deps("--programs") if line]
        found = {program: shutil.which(program) for program, _ in rows}
        owners = packages_of({os.path.realpath(path) for path in found.values() if path})
        for program, package in rows:
            with self.subTest(program):
                self.assertIn(package, installs)
                self.assertIsNotNone(found[program], "%s is not on the PATH" % program)
                path = os.path.realpath(found[program])
                print("  %s -> %s: %s (table: %s)" % (program, path, owners[path], package))
                self.assertIn(owners[path], closure((package,)))

    def test_the_readme_names_the_packages_run_demo_adds_to_the_builds(self):
        with open(os.path.join(REPO, "README.md")) as f:
            readme = f.read()
        start = readme.index("Such a program needs, beside the libraries the player links")
        paragraph = readme[start:readme.index("\n\n", start)]
        named = {word for word in re.findall(r"`([^`]+)`", paragraph) if re.fullmatch(r"[a-z0-9.+-]+", word)}
        added = {p for p in deps("--list", "--run") if p} - {p for p in deps("--list", "--build") if p}
        self.assertEqual(named, added)


if __name__ == "__main__":
    DEMO = os.path.abspath(sys.argv.pop(1))
    unittest.main(verbosity=2)
