#!/usr/bin/env python3
"""The README's JACK server for a machine without a sound card, as written there (jackd with the
dummy driver), under a server name of the test's own: the demo program, run the README's way
without a desktop (xvfb-run) and with the player's own settings, finds the server, shows its ports
to jack_lsp, plays at the rate and in the blocks the README's line asks for (the callback times
that SIGUSR1 prints), and ends with status 0 at SIGTERM.

Usage: jack_dummy_server_test.py DEMO_PROGRAM"""
import os
import re
import shlex
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import unittest

from run_demo_test import headless_environment, readme_commands

DEMO = None


def wait_for(what, done, process, seconds):
    """Waits until done() is true, or fails when the process ends first or the seconds pass
    (a bound for a hang, far above what a loaded machine takes)."""
    end = time.monotonic() + seconds
    while not done():
        if process.poll() is not None:
            raise AssertionError("%s: it ended first, with status %d" % (what, process.returncode))
        if time.monotonic() > end:
            raise AssertionError("%s: not within %d s" % (what, seconds))
        time.sleep(0.2)


def children_running(parent, program):
    """The processes whose parent is the one given and whose program file is the one given."""
    found = []
    for pid in (int(p) for p in os.listdir("/proc") if p.isdigit()):
        try:
            with open("/proc/%d/stat" % pid) as f:
                ppid = int(f.read().rsplit(")", 1)[1].split()[1])
            if ppid == parent and os.path.realpath("/proc/%d/exe" % pid) == os.path.realpath(program):
                found.append(pid)
        except OSError:
            continue
    return found


def end(process):
    """Ends a process group started here that is still running."""
    if process.poll() is None:
        os.killpg(process.pid, signal.SIGTERM)
        try:
            process.wait(20)
        except subprocess.TimeoutExpired:
            os.killpg(process.pid, signal.SIGKILL)
            process.wait()


class JackDummyServerTest(unittest.TestCase):
    def setUp(self):
        self.folder = tempfile.mkdtemp(prefix="zv-jack-dummy-")

    def tearDown(self):
        shutil.rmtree(self.folder, ignore_errors=True)

    def output(self, name):
        with open(os.path.join(self.folder, name), errors="replace") as f:
            return f.read()

    def ports(self, env):
        # Bounded: a JACK client's close can wait for ever on a lock its cancelled notification
        # thread held (libjack's), and jack_lsp is a client.
        try:
            ran = subprocess.run(["jack_lsp"], env=env, capture_output=True, text=True, timeout=20)
        except subprocess.TimeoutExpired:
            return []
        return ran.stdout.split() if ran.returncode == 0 else []

    def test_the_demo_plays_through_the_readmes_server(self):
        for tool in ("jackd", "jack_lsp", "xvfb-run"):
            if not shutil.which(tool):
                self.skipTest("%s is not installed" % tool)
        server = readme_commands("jackd")[0]
        if server[-1] == "&":
            server.pop()
        self.assertEqual(server[:3], ["jackd", "-d", "dummy"])
        rate, block = int(server[server.index("-r") + 1]), int(server[server.index("-p") + 1])
        xvfb_run = next(c for c in readme_commands("xvfb-run") if c[-1] == "./myprogram")
        # The server is the default one of this environment, as the README's line starts it, and
        # the player's settings are its defaults (an empty folder of settings).
        env = headless_environment()
        env["JACK_DEFAULT_SERVER"] = "zv-readme-%d" % os.getpid()
        env["XDG_CONFIG_HOME"] = os.path.join(self.folder, "settings")
        env.pop("JACK_NO_AUDIO_RESERVATION", None)
        # GTK's accessibility bridge stays off, as for every player the tests start: the state of
        # its connection is left at the exit, and LeakSanitizer's quick unwinding stops in GLib
        # before the frame that names the bridge's library.
        env["NO_AT_BRIDGE"] = "1"
        with open(os.path.join(self.folder, "jackd.log"), "w") as log:
            jackd = subprocess.Popen(server, env=env, stdout=log, stderr=subprocess.STDOUT,
                                     start_new_session=True)
        try:
            wait_for("the JACK server answering", lambda: self.ports(env), jackd, 60)
            with open(os.path.join(self.folder, "player.log"), "w") as log:
                player = subprocess.Popen(xvfb_run[:-1] + [DEMO], env=env, stdout=log,
                                          stderr=subprocess.STDOUT, start_new_session=True)
            try:
                ours = ["Zarvotune:in_1", "Zarvotune:in_2", "Zarvotune:out_1", "Zarvotune:out_2"]
                wait_for("the player's ports", lambda: set(ours) <= set(self.ports(env)), player, 120)
                pids = children_running(player.pid, DEMO)
                self.assertEqual(len(pids), 1, "the player under xvfb-run: %s" % pids)
                # Each SIGUSR1 prints the callbacks since the one before: asked again until the
                # server has called the player (its ports come before its first callback).
                times = re.compile(r"^audio-times callbacks (\d+) period_frames (\d+) rate (\d+) ", re.M)
                reports = []
                while not reports or reports[-1][0] == 0:
                    self.assertLess(len(reports), 60, "no callbacks: %s" % reports)
                    if reports:
                        time.sleep(0.5)
                    os.kill(pids[0], signal.SIGUSR1)
                    asked = len(reports) + 1
                    wait_for("the callback times", lambda: len(times.findall(self.output("player.log"))) >= asked,
                             player, 60)
                    reports = [tuple(int(n) for n in r) for r in times.findall(self.output("player.log"))]
                self.assertEqual(reports[-1][1:], (block, rate))
                os.kill(pids[0], signal.SIGTERM)
                self.assertEqual(player.wait(60), 0)
            finally:
                end(player)
                print("The player under %s:\n%s" % (" ".join(xvfb_run[:-1]), self.output("player.log")))
            self.assertNotIn("Zarvotune:out_1", self.ports(env))
        finally:
            end(jackd)
            print("%s:\n%s" % (shlex.join(server), self.output("jackd.log")))


if __name__ == "__main__":
    DEMO = os.path.abspath(sys.argv.pop(1))
    unittest.main(verbosity=2)
