#!/usr/bin/env python3
"""The player on a desktop, as a user meets it: the real programs on a virtual display, driven
with xdotool (pointer and keys), looked at through screenshots (Pillow), with JACK dummy
servers of the test's own.

Usage: desktop_test.py PLAYER DEMO SHOTS [--window-manager] [unittest arguments]

PLAYER is the player without a module, DEMO the demo program, SHOTS a folder that receives the
screenshots the checks looked at (kept for a person to look at too). The environment's
ZV_MAKE_BENCH_MODULE names zv-make-bench-module, which exports the modules of the groups that
need programs of their own (a module without a front panel, an HTML dialog, plug-ins that cannot load). Without DISPLAY a virtual
display is started. With --window-manager the windows are managed by a window manager (openbox,
started on the display unless one runs there already) as on a desktop: framed, placed by it, and
minimised and restored through it. Nothing here waits for a time and then judges: every wait polls for what a
user would see and gives up only after a generous limit.
"""
import contextlib
import fcntl
import math
import mmap
import os
import re
import resource
import signal
import shutil
import struct
import subprocess
import sys
import tempfile
import threading
import time
import unittest
import wave

import numpy as np
from PIL import Image, ImageChops, ImageGrab

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
import virtual_display  # noqa: E402

PLAYER, DEMO, SHOTS = sys.argv[1:4]
WINDOW_MANAGER = "--window-manager" in sys.argv[4:5]
TEST_ARGUMENTS = sys.argv[5:] if WINDOW_MANAGER else sys.argv[4:]
LIMIT = 30.0  # seconds: the longest any wait for the screen or a process may take

# Colours of the demo's panel and of the splash picture.
KNOB = (235, 150, 40)
TRACK = (70, 70, 90)
SPLASH_AMBER = (245, 176, 40)

# The application's name, the caption of its message boxes.
APP = "Zarvotune"

# The demo's menu bar: MIDI In, Audio, Zoom, Help (it has no MIDI Out).
MIDI_IN_MENU = 0
AUDIO_MENU = 1


def start_display():
    """A virtual display when the environment has none; answers the Xvfb process or None."""
    if os.environ.get("DISPLAY"):
        return None
    return virtual_display.start_xvfb()


def managing_window():
    """The window a running window manager names on the root window, or None."""
    run = subprocess.run(["xprop", "-root", "_NET_SUPPORTING_WM_CHECK"], stdout=subprocess.PIPE,
                         stderr=subprocess.DEVNULL, text=True)
    words = run.stdout.split()
    if run.returncode != 0 or not words or not words[-1].startswith("0x"):
        return None
    # A window manager that ended may leave the property naming a window that is gone.
    alive = subprocess.run(["xwininfo", "-id", words[-1]], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    return words[-1] if alive.returncode == 0 else None


def start_window_manager():
    """openbox on the display, unless a window manager runs there already; answers its process
    or None, once it manages the display."""
    if managing_window():
        return None
    manager = subprocess.Popen(["openbox", "--sm-disable"], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    wait_until(lambda: managing_window() or manager.poll() is not None, "the window manager")
    if manager.poll() is not None:
        raise AssertionError("openbox ended at its start (exit %d)" % manager.returncode)
    return manager


def wait_until(predicate, what, limit=LIMIT):
    """Polls predicate until it answers something true, which is answered; fails after limit."""
    end = time.monotonic() + limit
    while True:
        value = predicate()
        if value:
            return value
        if time.monotonic() > end:
            raise AssertionError("waited %g s for %s" % (limit, what))
        time.sleep(0.05)


# xdotool's commands that only look: they make no box come.
LOOKS = {"search", "getmouselocation", "getactivewindow", "getwindowfocus", "getwindowname", "getwindowpid",
         "getwindowgeometry"}


def xdo(*args, check=True, to_box=False):
    """Runs xdotool. A command that acts (keys, the pointer, windows) first collects the looks
    for second boxes (BoxWatch): unless it acts on a box alone (to_box), which makes no other."""
    if not to_box and args[0] not in LOOKS:
        BoxWatch.check()
    run = subprocess.run(["xdotool"] + [str(a) for a in args], stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                         text=True)
    if check and run.returncode != 0:
        raise AssertionError("xdotool %s: %s" % (" ".join(map(str, args)), run.stderr))
    return run.stdout


def move_pointer(x, y):
    """Moves the pointer to (x, y) and waits until it is there. xdotool's --sync waits for the
    pointer to move, which it never does when it is there already (a title clicked twice): it
    then gives up only after 15 s, so a pointer in place is left where it is."""
    here = dict(line.split("=", 1) for line in xdo("getmouselocation", "--shell").split())
    if (int(here["X"]), int(here["Y"])) != (int(x), int(y)):
        xdo("mousemove", "--sync", x, y)


def windows(name):
    """The ids of the visible windows whose name matches the regular expression."""
    out = xdo("search", "--onlyvisible", "--name", name, check=False)
    return [int(w) for w in out.split()]


class BoxWatch:
    """The look for a second box: a second after a message box of a caption came (or went),
    the screen holds no box of that caption but the one known (or none). A second box of one
    failure, or the same box again, would be mapped within that second. The look is taken on a
    thread of its own, so the test goes on meanwhile with what makes no box (waits for the
    screen, looks at it, keys to the box itself); whatever else acts on the player (xdo's
    commands that act, a new player, a signal, a server stopped, settings written) first
    collects the looks, waiting out what is left of their second, and fails when one saw a box
    more."""

    pending = []

    def __init__(self, title, known, what, before=None):
        """before: the caption of a window that must not have come within that second either
        (the box comes before it)."""
        self.title = title
        self.known = set(known)
        self.what = what
        self.before = before
        self.due = time.monotonic() + 1.0
        self.said = None
        self.thread = threading.Thread(target=self.look, daemon=True)
        self.thread.start()
        BoxWatch.pending.append(self)

    def look(self):
        time.sleep(max(0.0, self.due - time.monotonic()))
        more = [w for w in windows("^%s$" % self.title) if w not in self.known]
        if more:
            self.said = "%s: windows %s" % (self.what, more)
        elif self.before and windows("^%s$" % self.before):
            self.said = "the window %s while the box %s is up" % (self.before, self.title)

    @classmethod
    def settle(cls, chosen=lambda watch: True):
        """Waits for the pending looks (those chosen); answers what the first that saw a window
        more says, or None."""
        watches = [w for w in cls.pending if chosen(w)]
        cls.pending = [w for w in cls.pending if not chosen(w)]
        for watch in watches:
            watch.thread.join()
        return next((w.said for w in watches if w.said), None)

    @classmethod
    def check(cls, chosen=lambda watch: True):
        said = cls.settle(chosen)
        if said:
            raise AssertionError(said)


def geometry(wid):
    """(x, y, width, height) of a window's own area on the screen (inside any frame a window
    manager put around it: xdotool's own answer counts that frame's offset twice)."""
    run = subprocess.run(["xwininfo", "-id", str(wid)], stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
    if run.returncode != 0:
        raise AssertionError("xwininfo -id %s: %s" % (wid, run.stderr))
    values = dict(line.strip().split(":", 1) for line in run.stdout.splitlines() if line.count(":") == 1)
    return tuple(int(values[k]) for k in ("Absolute upper-left X", "Absolute upper-left Y", "Width", "Height"))


def screen():
    return ImageGrab.grab().convert("RGB")


def save(image, name):
    os.makedirs(SHOTS, exist_ok=True)
    image.save(os.path.join(SHOTS, name + ".png"))


def pixels(image):
    """The RGB image's pixels as an array of rows (y, x, channel), in ints wide enough for sums."""
    return np.asarray(image.convert("RGB"), dtype=np.int32)


def box_of(image, colour, area=None):
    """The bounding box (x0, y0, x1, y1) of the pixels of exactly that colour, or None."""
    x0, y0, x1, y1 = area or (0, 0, image.width, image.height)
    ys, xs = np.nonzero(np.all(pixels(image)[y0:y1, x0:x1] == colour, axis=2))
    return (x0 + int(xs.min()), y0 + int(ys.min()), x0 + int(xs.max()), y0 + int(ys.max())) if len(xs) else None


def dark_rows(image):
    """Whether each pixel is dark (its channels add up to less than 300), as rows of booleans
    (row y, column x)."""
    return (pixels(image).sum(axis=2) < 300).tolist()


def changed_pixels(a, b):
    """How many pixels of two RGB images of one size differ in any channel."""
    r, g, bl = ImageChops.difference(a, b).split()
    largest = ImageChops.lighter(ImageChops.lighter(r, g), bl)
    return a.width * a.height - largest.histogram()[0]


def menu_titles(frame):
    """The x centres of the frame's menu bar titles, left to right (clusters of the text's
    pixels, darker than the bar's light face, in the top 24 pixels of the frame; the words of
    one title lie closer than the titles), and the y of their middle."""
    x, y, w, h = geometry(frame)
    shot = screen().crop((x, y, x + w, y + 24))
    px = shot.load()
    clusters = []
    for xx in range(w):
        if any(sum(px[xx, yy]) < 500 for yy in range(3, 21)):
            if clusters and xx - clusters[-1][1] <= 10:
                clusters[-1][1] = xx
            else:
                clusters.append([xx, xx])
    return [x + (a + b) // 2 for a, b in clusters], y + 12


def menu_ticks(image, area):
    """The check boxes of an open menu inside area, top to bottom, as (x, y, ticked): a box is
    a square drawn with a dark top and bottom edge of 10 to 16 pixels; a ticked one has a dark
    tick inside it."""
    x0, y0, x1, y1 = area
    rows = dark_rows(image)

    def edge(x, y, length):
        return all(rows[y][x + d] for d in range(length))

    boxes = []
    for y in range(max(y0, 1), y1 - 20):
        x = x0
        while x < x1:
            if not rows[y][x]:
                x += 1
                continue
            run = x
            while run < x1 and rows[y][run]:
                run += 1
            length = run - x
            if 10 <= length <= 16 and not any(rows[y - 1][x + d] for d in range(length)):
                bottom = next((yb for yb in range(y + 8, y + 21) if edge(x, yb, length)), None)
                if bottom is not None and not any(abs(b[0] - x) < 4 and abs(b[1] - y) < 20 for b in boxes):
                    inner = [(x + i, y + j) for i in range(2, length - 2) for j in range(2, bottom - y - 1)]
                    ticked = sum(1 for i, j in inner if rows[j][i]) > len(inner) // 8
                    boxes.append((x, y, ticked))
            x = run
    return boxes


class JackClientsLock:
    """The machine-wide turn of tests that make JACK clients (the C++ tests take the same
    file): libjack names a client's socket after the client alone, not after its server, so
    the player's clients ("Zarvotune", "PortAudio") of two tests at once, even on two servers,
    take each other's socket. Reentrant within this process."""

    holders = 0
    file = None

    @classmethod
    def take(cls):
        if cls.holders == 0:
            cls.file = open("/tmp/zv-test-jack-clients.lock", "a")
            fcntl.flock(cls.file, fcntl.LOCK_EX)
        cls.holders += 1

    @classmethod
    def give(cls):
        cls.holders -= 1
        if cls.holders == 0:
            cls.file.close()
            cls.file = None


class JackServer:
    """A JACK server with the dummy backend under a name of the test's own; stopped cleanly
    (so that it leaves the machine's table of servers) by stop(). Not real-time unless asked:
    a real-time server (jackd's own default) runs its clients' process threads at real-time
    priority, and the player then locks its memory."""

    def __init__(self, name, rate=48000, realtime=False):
        self.name = name
        env = dict(os.environ, JACK_NO_AUDIO_RESERVATION="1")
        self.process = subprocess.Popen(["jackd", "-R" if realtime else "--no-realtime", "-n", name, "-d", "dummy",
                                         "-r", str(rate), "-p", "256"], stdout=subprocess.DEVNULL,
                                        stderr=subprocess.DEVNULL, env=env)
        end = time.monotonic() + 10
        self.running = False
        while time.monotonic() < end and self.process.poll() is None:
            if self.ports() is not None:
                self.running = True
                break
            time.sleep(0.1)

    def ports(self):
        # Bounded: a JACK client's close can wait for ever on a lock its cancelled notification
        # thread held (libjack's), and jack_lsp is a client.
        try:
            run = subprocess.run(["jack_lsp"], stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True,
                                 env=dict(os.environ, JACK_DEFAULT_SERVER=self.name), timeout=20)
        except subprocess.TimeoutExpired:
            return None
        return run.stdout.split() if run.returncode == 0 else None

    def runs_realtime(self):
        """Whether a thread of the server runs at real-time priority (SCHED_FIFO or SCHED_RR,
        field 41 of its stat line): a server asked for real-time that may not have it runs
        without."""
        tasks = "/proc/%d/task" % self.process.pid
        for task in os.listdir(tasks):
            try:
                with open(os.path.join(tasks, task, "stat")) as f:
                    fields = f.read().rsplit(")", 1)[1].split()
            except OSError:
                continue
            if fields[41 - 3] in ("1", "2"):
                return True
        return False

    def stop(self):
        BoxWatch.check()
        if self.process.poll() is None:
            self.process.send_signal(signal.SIGTERM)
            try:
                self.process.wait(20)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()


class Player:
    """One run of a program with settings of its own (registry-form values under the
    program's key, and per driver; extra: lines as they are, after the values of the program's
    key), or without a settings file, or with what settings (a function of the file's path)
    makes in its place; in the folder cwd when given (the file chooser opens there). A variable
    the environment gives as None is left out of the program's. The program's output goes to a
    file that text() reads, unless streams names its standard files (subprocess's stdin, stdout
    and stderr); prefix comes before the program on the command line (setsid, say)."""

    def __init__(self, program, output_device, jack_server, drivers=None, values=None, extra="", settings=True,
                 environment=None, cwd=None, prefix=(), streams=None):
        self.folder = tempfile.mkdtemp(prefix="zv-desktop-")
        config = os.path.join(self.folder, "config", "zarvotune")
        os.makedirs(config)
        self.settings = os.path.join(config, "settings.reg")

        def lines(values):
            return "".join('"%s"=%s\n' % (key, ('dword:%08x' % value) if isinstance(value, int) else '"%s"' % value)
                           for key, value in values.items())

        text = "[HKEY_CURRENT_USER\\Software\\Pelliqor\\Zarvotune]\n\"Output Device\"=dword:%08x\n" % output_device
        text += lines(values or {})
        text += extra
        for driver, driver_values in (drivers or {}).items():
            text += "\n[HKEY_CURRENT_USER\\Software\\Pelliqor\\Zarvotune\\Drivers\\%s]\n" % driver
            text += lines(driver_values)
        if callable(settings):
            settings(self.settings)
        elif settings:
            self.write_settings(text)
        env = dict(os.environ, XDG_CONFIG_HOME=os.path.join(self.folder, "config"), JACK_DEFAULT_SERVER=jack_server,
                   JACK_NO_START_SERVER="1", NO_AT_BRIDGE="1", GSETTINGS_BACKEND="memory",
                   XDG_DATA_HOME=os.path.join(self.folder, "data"))
        env.update(environment or {})
        env = {key: value for key, value in env.items() if value is not None}
        # Opened for appending: the program writes through the same open file, whose offset
        # text() moves back to the start to read; without it a line the program writes then
        # would land over the first ones.
        self.output = open(os.path.join(self.folder, "output.txt"), "a+")
        files = dict(stdout=self.output, stderr=subprocess.STDOUT)
        files.update(streams or {})
        self.process = subprocess.Popen(list(prefix) + [program], env=env, cwd=cwd, **files)

    def write_settings(self, text):
        """The settings file, written anew (at once: a reader never sees half of it)."""
        BoxWatch.check()
        with open(self.settings + ".new", "w") as f:
            f.write(text)
        os.replace(self.settings + ".new", self.settings)

    def text(self):
        self.output.flush()
        self.output.seek(0)
        return self.output.read()

    def terminate(self):
        """One SIGTERM; answers the exit code and the seconds the program took to end."""
        BoxWatch.check()
        start = time.monotonic()
        self.process.send_signal(signal.SIGTERM)
        try:
            code = self.process.wait(LIMIT)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait()
            raise AssertionError("one SIGTERM did not end the player:\n" + self.text())
        return code, time.monotonic() - start

    def close(self):
        if self.process.poll() is None:
            self.process.kill()
            self.process.wait()
        if not self.output.closed:
            self.output.close()
        shutil.rmtree(self.folder, ignore_errors=True)


class DesktopTest(unittest.TestCase):
    def setUp(self):
        self.players = []
        self.servers = []
        # Nothing of an earlier test on the screen.
        wait_until(lambda: not windows("."), "an empty screen")

    def tearDown(self):
        more = BoxWatch.settle()
        for player in self.players:
            player.close()
        for server in self.servers:
            server.stop()
        # The turn ends once the players have gone: a client's close removes its socket.
        for server in self.servers:
            JackClientsLock.give()
        if more:
            raise AssertionError(more)

    @contextlib.contextmanager
    def subTest(self, *args, **kwargs):
        """A case's looks for second boxes are its own: collected at its end; those of a case
        that failed are dropped with it."""
        with super().subTest(*args, **kwargs):
            try:
                yield
            except BaseException:
                BoxWatch.settle()
                raise
            BoxWatch.check()

    def run_player(self, program, output_device=2, jack_server=None, drivers=None, values=None, extra="",
                   settings=True, environment=None, cwd=None, prefix=(), streams=None):
        """Starts the program; a player of an earlier case (a subtest that failed midway) is
        ended first, so that nothing of it stays on the screen."""
        BoxWatch.check()
        for earlier in self.players:
            earlier.close()
        wait_until(lambda: not windows("."), "an empty screen")
        player = Player(program, output_device, jack_server or "zv-desktop-no-server-%d" % os.getpid(), drivers,
                        values, extra, settings, environment, cwd, prefix, streams)
        self.players.append(player)
        return player

    def bench_player_on_jack(self, kind, file_name, server_tag, environment=None, realtime=False):
        """A program made by zv-make-bench-module (a module of that kind) in a folder of the
        test's own, playing through JACK on a server of the test's own (real-time when asked);
        answers (server, player)."""
        folder = tempfile.mkdtemp(prefix="zv-desktop-programs-")
        self.addCleanup(shutil.rmtree, folder, True)
        program = bench_program(folder, kind, file_name)
        name = "zv-desktop-%s-%d" % (server_tag, os.getpid())
        server = self.jack_server(name, realtime=realtime)
        return server, self.run_player(program, output_device=1, jack_server=name, environment=environment)

    def jack_server(self, name, rate=48000, realtime=False):
        """A server of the test's own (real-time when asked, skipped where the machine gives it
        no real-time priority); the test holds the JACK clients' turn from here to its end, its
        players' clients included."""
        BoxWatch.check()
        JackClientsLock.take()
        server = JackServer(name, rate, realtime)
        self.servers.append(server)
        if not server.running:
            self.skipTest("a JACK dummy server could not be started")
        if realtime and not server.runs_realtime():
            self.skipTest("the JACK server was given no real-time priority here (jackd -R needs root or "
                          "an rtprio limit)")
        return server

    def main_window(self, caption):
        """The main window of that caption, once its menu bar shows its titles (a slow
        player, a sanitizer's build, maps the window well before it paints the bar)."""
        frame = wait_until(lambda: windows("^%s$" % caption), "the window " + caption)[0]
        self.settled_titles(frame, 1)
        return frame

    def settled_titles(self, frame, count):
        """The menu bar's titles (menu_titles) once at least count show, alike in two looks
        (a slow player repaints its bar well after a switch of devices or a box)."""
        last = [None]

        def settled():
            titles, row = menu_titles(frame)
            same = len(titles) >= count and titles == last[0]
            last[0] = titles
            return (titles, row) if same else None

        return wait_until(settled, "the menu bar's titles")

    def one_box(self, title, player, before=None):
        """Waits for the message box of that caption and answers its window; checks it is the
        only one (a second box of the same failure would be mapped with it or within a second
        after it: BoxWatch), and, given before, that no window of that caption comes meanwhile."""
        try:
            boxes = wait_until(lambda: windows("^%s$" % title) or player.process.poll() is not None,
                               "a message box " + title)
        except AssertionError as e:
            raise AssertionError("%s; the player said:\n%s" % (e, player.text()))
        self.assertIsNone(player.process.poll(), player.text())
        BoxWatch(title, boxes[:1], "boxes captioned " + title, before)
        return boxes[0]

    def ends_at(self, player, signals, what):
        """Sends the signals and checks that the player ends within the bound, with status 0 and
        no window left; prints how long it took. Returns what the player said."""
        BoxWatch.check()
        start = time.monotonic()
        for number in signals:
            player.process.send_signal(number)
        try:
            code = player.process.wait(LIMIT)
        except subprocess.TimeoutExpired:
            raise AssertionError("%s did not end the player:\n%s" % (what, player.text()))
        print("  %s: ended %.2f s after the signal" % (what, time.monotonic() - start))
        said = player.text()
        self.assertEqual(code, 0, said)
        self.assertEqual(windows("."), [], "a window after the player ended")
        return said

    def box_text(self, box, title):
        """What a message box of that caption says: its caption, an empty line and its text, as
        the box copies them to the clipboard at Ctrl+C, read there by another program (xclip)
        while the player serves the clipboard, in UTF-8 whatever the test's locale (a byte that
        is no UTF-8 read as U+FFFD). A key the box took before it could take input is pressed
        again."""
        def copied():
            xdo("windowfocus", "--sync", box, "key", "ctrl+c", check=False, to_box=True)
            try:
                run = subprocess.run(["xclip", "-o", "-selection", "clipboard"], stdout=subprocess.PIPE,
                                     stderr=subprocess.DEVNULL, encoding="utf-8", errors="replace", timeout=10)
            except subprocess.TimeoutExpired:
                return None
            return run.stdout if run.returncode == 0 and run.stdout.startswith(title + "\n\n") else None

        return wait_until(copied, "the text of the box %s on the clipboard" % title)

    def box_shot(self, box, name):
        """The box's client area on the screen (saved as name)."""
        x, y, w, h = geometry(box)
        shot = screen().crop((x, y, x + w, y + h))
        save(shot, name)
        return shot

    def dismiss(self, box, title):
        """Answers the box with Return; checks that it closes and that no box of its caption
        comes again within a second (BoxWatch)."""
        # The window that comes after the box, once it is answered, is looked for first.
        BoxWatch.check(lambda watch: watch.before)
        xdo("windowfocus", "--sync", box, "key", "Return", to_box=True)
        wait_until(lambda: not windows("^%s$" % title), "the box %s to close" % title)
        BoxWatch(title, [], "a box %s came again" % title)

    def ended_cleanly(self, player):
        code, seconds = player.terminate()
        print("  ended %.2f s after SIGTERM" % seconds)
        self.assertEqual(code, 0, player.text())
        # Nothing of the toolkit's debug messages reaches the user's terminal.
        self.assertNotIn("Debug:", player.text())

    def click_menu(self, frame, title):
        """Clicks the menu bar's title (its index from the left, -1 the last)."""
        titles, row = self.settled_titles(frame, title + 1 if title >= 0 else -title)
        move_pointer(titles[title], row)
        xdo("click", "1")

    def open_menu(self, frame, title):
        """Opens a menu of the frame (its title's index from the left, -1 the last) with a
        click; answers the screen once the popup shows and has settled (two grabs alike), and
        the area below the menu bar where it is."""
        x, y, w, h = geometry(frame)
        area = (0, y + 24, 800, y + 400)
        before = screen().crop(area)
        self.click_menu(frame, title)
        last = [None]

        def settled():
            shot = screen()
            part = shot.crop(area)
            changed = changed_pixels(part, before) > 500
            same = last[0] is not None and part.tobytes() == last[0].tobytes()
            last[0] = part
            return shot if changed and same else None

        return wait_until(settled, "the menu %s open" % title), area

    def menu_rows(self, shot, area, rows):
        """The ticks of an open menu's rows: each row must show the place for one."""
        boxes = menu_ticks(shot, area)
        self.assertEqual(len(boxes), rows, "rows with a place for a tick: %s" % boxes)
        return [t for _, _, t in boxes]

    def open_about(self, frame):
        # The keys go to the Help menu once its popup shows.
        self.open_menu(frame, -1)
        xdo("key", "Down", "Return")
        return wait_until(lambda: windows("^About "), "the About box")[0]

    def close_menu(self):
        xdo("key", "Escape")
        time.sleep(0.3)


class KnobTest(DesktopTest):
    def knob(self):
        return box_of(screen(), KNOB, (0, 0, 800, 300))

    def test_a_real_drag_moves_the_knob_on_the_screen(self):
        player = self.run_player(DEMO)
        frame = self.main_window("zvplayer-demo")
        start = wait_until(self.knob, "the knob on the screen")
        track = box_of(screen(), TRACK, (0, 0, 800, 300))
        save(screen().crop((0, 0, 400, 200)), "knob-before")
        # Press on the knob over the track and move right in steps of 4 pixels: after each
        # step the screen shows the knob moved by as much (nothing asks for a redraw).
        x, y = (start[0] + start[2]) // 2, (track[1] + track[3]) // 2
        move_pointer(x, y)
        xdo("mousedown", "1")
        for dx in range(4, 61, 4):
            move_pointer(x + dx, y)
            moved = wait_until(lambda: (lambda k: k if k and k[0] == start[0] + dx else None)(self.knob()),
                               "the knob %d pixels further" % dx)
            self.assertEqual(moved[0] - start[0], dx)
        save(screen().crop((0, 0, 400, 200)), "knob-during-drag")
        xdo("mouseup", "1")
        released = wait_until(self.knob, "the knob after the release")
        self.assertEqual(released[0], start[0] + 60, "the knob after the release")
        save(screen().crop((0, 0, 400, 200)), "knob-after-release")
        # Minimised and restored (through the window manager; without one, the window
        # unmapped and mapped again, as a window manager does it), which repaints it from
        # scratch: the knob stays where the drag left it.
        if WINDOW_MANAGER:
            xdo("windowminimize", "--sync", frame)
            wait_until(lambda: self.knob() is None, "the knob to leave the screen with the minimised window")
            xdo("windowactivate", "--sync", frame)
        else:
            xdo("windowunmap", "--sync", frame)
            xdo("windowmap", "--sync", frame)
        shown = wait_until(self.knob, "the knob after the window came back")
        save(screen().crop((0, 0, 400, 200)), "knob-after-restore")
        self.assertEqual(shown[0], start[0] + 60, "the knob after the window came back")
        # Keys pressed over the panel (notes of the PC keyboard) leave it there too.
        x0, y0, w0, h0 = geometry(frame)
        move_pointer(x0 + 5, y0 + h0 - 5)
        xdo("key", "z", "x", "c")
        time.sleep(0.5)
        self.assertEqual(self.knob()[0], start[0] + 60, "the knob after key presses")
        self.ended_cleanly(player)


def program_with_archive(folder, name, change):
    """A copy of the demo program with its appended archive changed by change(bytes)."""
    with open(DEMO, "rb") as f:
        data = bytearray(f.read())
    path = os.path.join(folder, name)
    with open(path, "wb") as f:
        f.write(change(data))
    os.chmod(path, 0o755)
    return path


class RefusedArchiveTest(DesktopTest):
    def test_each_refused_archive_is_shown_once_then_the_splash(self):
        folder = tempfile.mkdtemp(prefix="zv-desktop-programs-")
        self.addCleanup(shutil.rmtree, folder, True)

        def count(value):
            return lambda d: d[:-8] + struct.pack("<i", value) + d[-4:]

        with open(PLAYER, "rb") as f:
            plain = f.read()
        cases = [
            ("no archive", lambda d: plain),
            ("damaged trailer", lambda d: d[:-1] + b"X"),
            ("entry count 100000", count(100000)),
            ("file cut short", lambda d: d[:len(d) - 4096]),
            ("entry count 0", count(0)),
        ]
        for what, change in cases:
            with self.subTest(what):
                program = program_with_archive(folder, "Refused.player", change)
                player = self.run_player(program)
                # The box comes before the main window.
                box = self.one_box(APP, player, before="Refused")
                self.assertEqual(windows("^Refused$"), [])
                save(screen().crop(geometry(box)[0:2] + tuple(a + b for a, b in zip(geometry(box)[0:2],
                                                                                   geometry(box)[2:4]))),
                     "refused-" + what.replace(" ", "-"))
                self.dismiss(box, APP)
                frame = self.main_window("Refused")
                x, y, w, h = geometry(frame)
                # The empty document shows the splash picture over the client area.
                def splash():
                    shot = screen().crop((x, y, x + w, y + h))
                    amber = np.count_nonzero(np.all(np.abs(pixels(shot) - SPLASH_AMBER) <= 12, axis=2))
                    return shot if amber > 100 else None
                save(wait_until(splash, "the splash picture"), "refused-splash-" + what.replace(" ", "-"))
                self.ended_cleanly(player)


class DiskNamesTest(DesktopTest):
    """Names on disk that are no UTF-8 (Latin-1 bytes, as an old archive or a mounted disk gives
    them; in Python's names such a byte is a lone surrogate, "\\udce9" for 0xE9)."""

    def test_a_program_in_a_folder_named_in_latin1_shows_its_panel(self):
        folder = tempfile.mkdtemp(prefix="zv-desktop-programs-")
        self.addCleanup(shutil.rmtree, folder, True)
        os.makedirs(os.path.join(folder, "caf\udce9"))
        program = os.path.join(folder, "caf\udce9", "demo")
        shutil.copy2(DEMO, program)
        player = self.run_player(program)
        frame = self.main_window("demo")
        x, y, w, h = geometry(frame)
        wait_until(lambda: box_of(screen(), KNOB, (x, y, x + w, y + h)), "the demo's panel (its knob)")
        save(screen().crop((x, y, x + w, y + h)), "latin1-folder-panel")
        # The main window alone: no box of the player's or of the toolkit's.
        self.assertEqual(windows("."), [frame], player.text())
        self.ended_cleanly(player)


def play_note(frame, seconds, record, port):
    """Holds the PC keyboard's Z (a note) over the frame while jack_rec records port."""
    x, y, w, h = geometry(frame)
    move_pointer(x + 5, y + h - 5)
    # Bounded as jack_lsp is (JackServer.ports).
    rec = subprocess.Popen(["timeout", str(LIMIT), "jack_rec", "-f", record, "-d", str(seconds + 1), port],
                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    time.sleep(0.3)
    xdo("keydown", "z")
    time.sleep(seconds)
    xdo("keyup", "z")
    rec.wait(LIMIT)


def peak(path):
    """The largest absolute sample of a recording, as a fraction of full scale."""
    with wave.open(path) as w:
        width, frames = w.getsampwidth(), w.readframes(w.getnframes())
    if width == 2:
        values = struct.unpack("<%dh" % (len(frames) // 2), frames)
        return max(map(abs, values), default=0) / 32768.0
    if width == 4:
        values = struct.unpack("<%di" % (len(frames) // 4), frames)
        return max(map(abs, values), default=0) / 2147483648.0
    raise AssertionError("sample width %d" % width)


def wav_file_settings(output_device, values):
    """A settings file's text: "Output Device" and the WAV File driver's values."""
    text = ("[HKEY_CURRENT_USER\\Software\\Pelliqor\\Zarvotune]\n\"Output Device\"=dword:%08x\n\n"
            "[HKEY_CURRENT_USER\\Software\\Pelliqor\\Zarvotune\\Drivers\\WAV File]\n" % output_device)
    return text + "".join('"%s"=%s\n' % (key, ('dword:%08x' % value) if isinstance(value, int) else '"%s"' % value)
                          for key, value in values.items())


def small_disk(test, size=65536):
    """A tmpfs of size bytes of the test's own, unmounted at its end: a disk a render fills up.
    The test is skipped where it cannot be mounted (mount needs root), with mount's own first
    line (CI allows the skip only where that line is the machine's refusal)."""
    folder = tempfile.mkdtemp(prefix="zv-desktop-disk-")
    test.addCleanup(shutil.rmtree, folder, True)
    run = subprocess.run(["mount", "-t", "tmpfs", "-o", "size=%d" % size, "zvtest-small-disk", folder],
                         stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
    if run.returncode != 0:
        said = next((line.strip() for line in run.stdout.splitlines() if line.strip()), "")
        test.skipTest("a small tmpfs could not be mounted (mount needs root): " + said)
    test.addCleanup(subprocess.run, ["umount", "-l", folder])
    return folder


class JackTest(DesktopTest):
    def test_each_jack_failure_is_shown_once_and_the_player_goes_on_silent(self):
        long_name = "Z" * 120
        cases = [
            ("no server", {}),
            ("no such server name", {"Server Name": "zv-desktop-no-such-server"}),
            ("client name too long", {"Client Name": long_name}),
        ]
        for what, values in cases:
            with self.subTest(what):
                player = self.run_player(DEMO, output_device=1, drivers={"JACK": values})
                box = self.one_box("JACK", player)
                save(screen().crop((0, 0, 700, 200)), "jack-" + what.replace(" ", "-"))
                self.dismiss(box, "JACK")
                frame = self.main_window("zvplayer-demo")
                shot, area = self.open_menu(frame, AUDIO_MENU)
                self.assertEqual(self.menu_rows(shot, area, 2), [False, False], "ticks in the Audio menu")
                self.close_menu()
                self.ended_cleanly(player)

    def test_choosing_jack_again_after_the_server_started_plays_until_it_stops(self):
        name = "zv-desktop-%d" % os.getpid()
        player = self.run_player(DEMO, output_device=1, jack_server=name)
        box = self.one_box("JACK", player)
        self.dismiss(box, "JACK")
        frame = self.main_window("zvplayer-demo")
        server = self.jack_server(name)
        os.environ["JACK_DEFAULT_SERVER"] = name
        # Audio menu: the JACK row (the driver list: JACK first, then the WAV-file driver).
        shot, area = self.open_menu(frame, AUDIO_MENU)
        save(shot.crop((0, 0, 400, 200)), "jack-menu-before")
        self.assertEqual(self.menu_rows(shot, area, 2), [False, False])
        jack_row = menu_ticks(shot, area)[0]
        move_pointer(jack_row[0] + 40, jack_row[1] + 7)
        xdo("click", "1")
        wait_until(lambda: "Zarvotune:out_1" in (server.ports() or []), "the player's JACK ports")
        self.assertEqual(windows("^JACK$"), [], "a box after choosing JACK with the server running")
        # It plays: a note of the PC keyboard sounds at the client's output.
        record = os.path.join(self.players[0].folder, "note.wav")
        play_note(frame, 1.0, record, "Zarvotune:out_1")
        self.assertGreater(peak(record), 0.01, "the note at Zarvotune:out_1")
        # The server stops while the player plays: said once, nothing left in use.
        server.stop()
        box = self.one_box("JACK", player)
        save(screen().crop((0, 0, 700, 200)), "jack-server-stopped")
        self.dismiss(box, "JACK")
        shot, area = self.open_menu(frame, AUDIO_MENU)
        save(shot.crop((0, 0, 400, 200)), "jack-menu-after-stop")
        self.assertEqual(self.menu_rows(shot, area, 2), [False, False], "ticks after the server stopped")
        self.close_menu()
        self.ended_cleanly(player)


def bench_program(folder, kind, name):
    """A copy of the player with zv-make-bench-module's module of that kind exported into it."""
    maker = os.environ.get("ZV_MAKE_BENCH_MODULE")
    if not maker:
        raise unittest.SkipTest("ZV_MAKE_BENCH_MODULE does not name zv-make-bench-module")
    path = os.path.join(folder, name)
    subprocess.run([maker, kind, PLAYER, path], check=True, timeout=LIMIT)
    return path


def may_lock_memory():
    """Whether a program started here may lock its memory without a limit, as the player asks
    before it locks: the capability CAP_IPC_LOCK (bit 14 of the effective set; root has it) or
    an unlimited RLIMIT_MEMLOCK."""
    with open("/proc/self/status") as f:
        effective = next((int(line.split()[1], 16) for line in f if line.startswith("CapEff:")), 0)
    return bool(effective & (1 << 14)) or resource.getrlimit(resource.RLIMIT_MEMLOCK)[0] == resource.RLIM_INFINITY


def sanitizer_build(program):
    """Whether the program is a sanitizer's build (AddressSanitizer or ThreadSanitizer), which
    never locks its memory: their shadow mappings are terabytes of address space."""
    with open(program, "rb") as f, mmap.mmap(f.fileno(), 0, access=mmap.ACCESS_READ) as data:
        return data.find(b"__asan_init") >= 0 or data.find(b"__tsan_init") >= 0


def locked_kb_of_own_mappings(pid):
    """The locked kilobytes of the process's heap and of its program's own code, from
    /proc/PID/smaps: memory only the process's own lock (mlockall) holds. libjack locks the
    server's shared memory in every client, so the process's VmLck is never 0 on a JACK server."""
    own = {"[heap]": 0, "code": 0}
    program = os.readlink("/proc/%d/exe" % pid)
    mapping = None
    with open("/proc/%d/smaps" % pid) as f:
        for line in f:
            fields = line.split()
            if re.match(r"^[0-9a-f]+-[0-9a-f]+$", fields[0]):
                mapping = None
                if fields[-1] == "[heap]":
                    mapping = "[heap]"
                elif fields[-1] == program and "x" in fields[1]:
                    mapping = "code"
            elif mapping and fields[0] == "Locked:":
                own[mapping] += int(fields[1])
    return own


class MemoryWatch:
    """Watches a process's memory (VmRSS, polled every 20 ms on a thread of its own) and ends it
    (SIGKILL) once it holds more than bound_mb, so that a process that grows without end never
    takes the machine's memory; peak_mb is the most it was seen holding (its VmHWM)."""

    def __init__(self, process, bound_mb):
        self.process = process
        self.bound_mb = bound_mb
        self.peak_mb = 0.0
        self.killed = False
        self.stopping = threading.Event()
        self.thread = threading.Thread(target=self.watch, daemon=True)
        self.thread.start()

    def status(self):
        try:
            with open("/proc/%d/status" % self.process.pid) as f:
                return {line.split(":")[0]: int(line.split()[1]) / 1024.0 for line in f if line.startswith("Vm")}
        except (OSError, ValueError, IndexError):
            return {}

    def watch(self):
        while not self.stopping.is_set() and self.process.poll() is None:
            vm = self.status()
            self.peak_mb = max(self.peak_mb, vm.get("VmHWM", 0.0), vm.get("VmRSS", 0.0))
            if vm.get("VmRSS", 0.0) > self.bound_mb:
                self.killed = True
                self.process.kill()
                return
            self.stopping.wait(0.02)

    def stop(self):
        self.stopping.set()
        self.thread.join()


class SignalTest(DesktopTest):
    def test_sigterm_while_the_about_box_is_open_ends_the_player(self):
        name = "zv-desktop-sig-%d" % os.getpid()
        server = self.jack_server(name)
        player = self.run_player(DEMO, output_device=1, jack_server=name)
        frame = self.main_window("zvplayer-demo")
        wait_until(lambda: "Zarvotune:out_1" in (server.ports() or []), "the player's JACK ports")
        self.open_about(frame)
        self.ended_cleanly(player)
        self.assertFalse([p for p in server.ports() if p.startswith("Zarvotune:")], "JACK ports left behind")

    def test_sigterm_while_a_message_box_is_open_ends_the_player(self):
        player = self.run_player(DEMO, drivers={"WAV File": {"Input File": "/nonexistent/input.wav"}})
        self.one_box("WAV File", player)
        self.ended_cleanly(player)

    def test_sigterm_while_the_box_before_the_main_window_is_open_ends_the_player(self):
        # A program without a module: its box comes during the start-up.
        player = self.run_player(PLAYER)
        self.one_box(APP, player)
        self.ended_cleanly(player)
        self.assertEqual(windows("."), [], "a window after the player ended")

    def test_sigusr1_after_an_html_dialog_prints_the_times_and_the_player_plays_on(self):
        # The HTML dialog's browser engine brings a JavaScript engine that would take SIGUSR1
        # for its garbage collector, and the next SIGUSR1 would end the player.
        # LeakSanitizer cannot walk the thread-local storage of a module opened with dlopen (the
        # web view's) and crashes at the exit: in a sanitizer's build this player's exit is not
        # checked for leaks (the HTML dialog's GUI test links the module's code instead).
        leaks_unchecked = {"ASAN_OPTIONS": os.environ.get("ASAN_OPTIONS", "") + ":detect_leaks=0"}
        server, player = self.bench_player_on_jack("html", "Html.player", "usr1", environment=leaks_unchecked)
        wait_until(lambda: windows("^DHtml Dialog$") or player.process.poll() is not None, "the HTML dialog")
        self.main_window("Html")
        wait_until(lambda: "Zarvotune:out_1" in (server.ports() or []), "the player's JACK ports")

        def callbacks():
            return [int(line.split()[2]) for line in player.text().splitlines()
                    if line.startswith("audio-times callbacks ")]

        for count in (1, 2):
            player.process.send_signal(signal.SIGUSR1)
            wait_until(lambda: len(callbacks()) >= count or player.process.poll() is not None,
                       "the callback times of SIGUSR1 number %d" % count)
            self.assertIsNone(player.process.poll(), "the player ended at SIGUSR1 number %d:\n%s" %
                              (count, player.text()))
        times = callbacks()
        self.assertEqual(len(times), 2, player.text())
        self.assertGreater(times[1], times[0], "callbacks between the two SIGUSR1s: it plays on")
        self.assertIn("audio-lock-waits callbacks", player.text())
        # The browser engine took no handler of the player's, and said nothing about a signal.
        self.assertNotIn("Overriding existing handler", player.text())
        self.assertNotIn("JSC_SIGNAL_FOR_GC", player.text())
        self.ended_cleanly(player)

    def test_an_html_dialog_on_a_real_time_server_shows_its_page_and_the_locked_player_stays_small(self):
        """On a real-time JACK server the player locks its memory (as root, or with the unlimited
        lock the usual JACK set-up gives the audio group). The HTML dialog's browser engine
        reserves address space 128 MiB at a time, which a lock that brought every mapping into
        memory made memory: the player grew by a gigabyte a second, showed no window and was
        ended by the kernel. Here the page shows, the player plays on and stays under 1 GiB
        (about 430 MB; the player is ended at the bound), and SIGTERM ends it while the dialog
        shows."""
        if not may_lock_memory():
            self.skipTest("the player may not lock its memory here (neither root nor an unlimited memlock limit)")
        # As in the SIGUSR1 test: no leak check at this player's exit in a sanitizer's build.
        leaks_unchecked = {"ASAN_OPTIONS": os.environ.get("ASAN_OPTIONS", "") + ":detect_leaks=0"}
        server, player = self.bench_player_on_jack("html", "Html.player", "locked", environment=leaks_unchecked,
                                                   realtime=True)
        bound_mb = 1024
        watch = MemoryWatch(player.process, bound_mb)
        self.addCleanup(watch.stop)

        def alive():
            if watch.killed:
                raise AssertionError("the player grew past %d MB and was ended:\n%s" % (bound_mb, player.text()))
            if player.process.poll() is not None:
                raise AssertionError("the player ended (status %d, %.0f MB at most):\n%s" % (
                    player.process.returncode, watch.peak_mb, player.text()))
            return True

        dialog = wait_until(lambda: alive() and windows("^DHtml Dialog$"), "the HTML dialog")[0]
        wait_until(lambda: alive() and "Zarvotune:out_1" in (server.ports() or []), "the player's JACK ports")
        # The page: its line of text drawn on the dialog's white face.
        x, y, w, h = geometry(dialog)

        def page_drawn():
            shot = screen().crop((x, y, x + w, y + h))
            return alive() and ink(shot) > 50 and shot

        save(wait_until(page_drawn, "the HTML dialog's page drawn"), "html-dialog-locked")
        with open("/proc/%d/status" % player.process.pid) as f:
            locked_kb = next(int(line.split()[1]) for line in f if line.startswith("VmLck:"))
        if not sanitizer_build(PLAYER):
            own = locked_kb_of_own_mappings(player.process.pid)
            self.assertTrue(own["[heap]"] > 0 and own["code"] > 0,
                            "the player on a real-time server did not lock its memory: locked kB %s" % own)

        # It plays on: more callbacks counted at the second SIGUSR1 than at the first.
        def callbacks():
            return [int(line.split()[2]) for line in player.text().splitlines()
                    if line.startswith("audio-times callbacks ")]

        for count in (1, 2):
            player.process.send_signal(signal.SIGUSR1)
            wait_until(lambda: alive() and len(callbacks()) >= count, "the callback times of SIGUSR1 number %d" % count)
        counts = callbacks()
        self.assertGreater(counts[1], counts[0], "callbacks between the two SIGUSR1s: it plays on")
        alive()
        watch.stop()
        print("  peak memory %.0f MB, %.0f MB of mappings locked" % (watch.peak_mb, locked_kb / 1024.0))
        self.assertLess(watch.peak_mb, bound_mb)
        self.ended_cleanly(player)

    def test_sigint_while_the_about_box_is_open_ends_the_player(self):
        player = self.run_player(DEMO)
        frame = self.main_window("zvplayer-demo")
        self.open_about(frame)
        start = time.monotonic()
        player.process.send_signal(signal.SIGINT)
        code = player.process.wait(LIMIT)
        print("  ended %.2f s after SIGINT" % (time.monotonic() - start))
        self.assertEqual(code, 0, player.text())


class SplashTest(DesktopTest):
    """The window of a program without a module, or of a module without a front panel: the
    splash picture, which takes the keys as a panel does."""

    def test_keys_and_alt_f4_on_the_splash_make_the_toolkit_complain_of_nothing(self):
        player = self.run_player(PLAYER)
        self.dismiss(self.one_box(APP, player), APP)
        frame = self.main_window("zvplayer")
        x, y, w, h = geometry(frame)
        move_pointer(x + w // 2, y + h - 10)
        if WINDOW_MANAGER:
            xdo("windowactivate", "--sync", frame)
        xdo("key", "z", "Escape", "shift+q")
        # Closed as a user closes it: Alt+F4 with a window manager (its close box is quiet),
        # a SIGTERM without one.
        if WINDOW_MANAGER:
            xdo("key", "alt+F4")
            self.assertEqual(player.process.wait(LIMIT), 0, player.text())
        else:
            self.ended_cleanly(player)
        self.assertNotIn("Gtk-CRITICAL", player.text())
        self.assertNotIn("Gtk-WARNING", player.text())

    def test_a_module_without_a_front_panel_plays_from_the_pc_keyboard(self):
        server, player = self.bench_player_on_jack("voices", "Voices.player", "splash")
        frame = self.main_window("Voices")
        x, y, w, h = geometry(frame)

        def splash():
            shot = screen().crop((x, y, x + w, y + h))
            return np.count_nonzero(np.all(np.abs(pixels(shot) - SPLASH_AMBER) <= 12, axis=2)) > 100

        wait_until(splash, "the splash picture")
        wait_until(lambda: "Zarvotune:out_1" in (server.ports() or []), "the player's JACK ports")
        if WINDOW_MANAGER:
            xdo("windowactivate", "--sync", frame)
        previous = os.environ.get("JACK_DEFAULT_SERVER")
        os.environ["JACK_DEFAULT_SERVER"] = server.name
        self.addCleanup(lambda: os.environ.pop("JACK_DEFAULT_SERVER") if previous is None
                        else os.environ.__setitem__("JACK_DEFAULT_SERVER", previous))
        record = os.path.join(player.folder, "note.wav")
        play_note(frame, 1.0, record, "Zarvotune:out_1")
        self.assertGreater(peak(record), 0.01, "the note at Zarvotune:out_1")
        self.assertNotIn("Gtk-CRITICAL", player.text())
        self.ended_cleanly(player)


class MenuTest(DesktopTest):
    def test_the_audio_and_midi_in_menus_tick_the_device_in_use(self):
        name = "zv-desktop-menu-%d" % os.getpid()
        server = self.jack_server(name)
        # The WAV-file driver is ticked (without an output file it plays nothing); PortAudio lists
        # JACK's "system" device.
        output = os.path.join(tempfile.mkdtemp(prefix="zv-desktop-menu-"), "out.wav")
        self.addCleanup(shutil.rmtree, os.path.dirname(output), True)
        player = self.run_player(DEMO, output_device=2, jack_server=name)
        frame = self.main_window("zvplayer-demo")
        shot, area = self.open_menu(frame, AUDIO_MENU)
        save(shot.crop((0, 0, 400, 200)), "menu-audio-wav")
        # Rows: the DirectSound devices ("system"), then the drivers: WAV File, JACK.
        self.assertEqual(self.menu_rows(shot, area, 3), [False, True, False])
        rows = menu_ticks(shot, area)
        move_pointer(rows[2][0] + 40, rows[2][1] + 7)
        xdo("click", "1")
        wait_until(lambda: "Zarvotune:out_1" in (server.ports() or []), "the player's JACK ports")
        shot, area = self.open_menu(frame, AUDIO_MENU)
        save(shot.crop((0, 0, 400, 200)), "menu-audio-jack")
        self.assertEqual(self.menu_rows(shot, area, 3), [False, False, True])
        # And back to the WAV-file driver, given an output file and frames to render so that the
        # Audio menu chooses it: the JACK client goes, the tick follows.
        player.write_settings(wav_file_settings(2, {"Output File": output, "Render Frames": 4410}))
        rows = menu_ticks(shot, area)
        move_pointer(rows[1][0] + 40, rows[1][1] + 7)
        xdo("click", "1")
        wait_until(lambda: not [p for p in server.ports() or [] if p.startswith("Zarvotune:")],
                   "the player's JACK ports to go")
        shot, area = self.open_menu(frame, AUDIO_MENU)
        self.assertEqual(self.menu_rows(shot, area, 3), [False, True, False])
        self.close_menu()
        shot, area = self.open_menu(frame, MIDI_IN_MENU)
        save(shot.crop((0, 0, 400, 200)), "menu-midi-in")
        ticks = [t for _, _, t in menu_ticks(shot, area)]
        self.assertGreaterEqual(len(ticks), 1, "rows with a place for a tick")
        # Row 0 is the PC keyboard, the MIDI In the start-up selects.
        self.assertEqual(ticks[0], True)
        self.assertEqual(ticks.count(True), 1)
        # Chosen again it is given up (nothing ticked), and chosen once more taken again.
        keyboard = menu_ticks(shot, area)[0]
        for expected in (False, True):
            move_pointer(keyboard[0] + 40, keyboard[1] + 7)
            xdo("click", "1")
            shot, area = self.open_menu(frame, MIDI_IN_MENU)
            save(shot.crop((0, 0, 400, 200)), "menu-midi-in-%s" % ("on" if expected else "off"))
            ticks = [t for _, _, t in menu_ticks(shot, area)]
            self.assertEqual(ticks[0], expected, "the PC keyboard's tick after choosing it")
            self.assertEqual(ticks.count(True), int(expected))
            keyboard = menu_ticks(shot, area)[0]
        self.close_menu()
        self.ended_cleanly(player)


class AboutTest(DesktopTest):
    def test_the_about_box_shows_its_whole_text(self):
        player = self.run_player(DEMO)
        frame = self.main_window("zvplayer-demo")
        about = self.open_about(frame)
        bx, by, bw, bh = geometry(about)

        def text_bands():
            # The lines of text: bands of rows holding dark pixels in the box's left half (the
            # OK button stands in its right half), gaps of up to two rows (the dot over an i)
            # inside a band. A line cut by the box's bottom is a band too, a short one.
            shot = screen().crop((bx, by, bx + bw, by + bh))
            px = shot.load()
            bands = []
            for yy in range(bh):
                if any(sum(px[xx, yy]) < 250 for xx in range(bw // 2)):
                    if bands and yy <= bands[-1][1] + 3:
                        bands[-1][1] = yy
                    else:
                        bands.append([yy, yy])
            return (shot, bands) if len(bands) >= 2 else None

        shot, text = wait_until(text_bands, "the About box's text")
        save(shot, "about")
        px = shot.load()
        # Two lines (the name and version, what it is), neither wrapped nor cut: both bands
        # of one height, the last line ending inside the box with room to spare.
        self.assertEqual(len(text), 2, text)
        heights = [b[1] - b[0] for b in text]
        self.assertLessEqual(max(heights) - min(heights), 3, text)
        last = text[-1]
        right = max(xx for xx in range(bw) for yy in range(last[0], last[1] + 1) if sum(px[xx, yy]) < 250)
        self.assertLess(right, bw - 6, "the last glyph of the text at %d in a box %d wide" % (right, bw))
        self.assertGreater(right, bw // 2, "the second line is the long one")
        self.ended_cleanly(player)


class WavFileErrorTest(DesktopTest):
    def test_each_wav_file_driver_error_appears_in_one_box(self):
        folder = tempfile.mkdtemp(prefix="zv-desktop-wav-")
        self.addCleanup(shutil.rmtree, folder, True)
        not_wav = os.path.join(folder, "not.wav")
        with open(not_wav, "wb") as f:
            f.write(b"RIFF\0\0\0\0AVI ")
        # An output file and no "Render Frames" (a desktop start never has them: they make the
        # run unattended) would render nothing and empty the file: it is said, and the file
        # stays as it was. An output file the driver cannot write is said where the driver
        # renders: chosen in the Audio menu (DeviceChoiceTest) or unattended.
        kept = os.path.join(folder, "kept.wav")
        with open(kept, "wb") as f:
            f.write(b"an earlier render")
        cases = [
            ("bad input file", {"Input File": not_wav}, 'The file "%s" is not a WAV file' % not_wav),
            ("output file and no render frames", {"Output File": kept},
             'renders nothing while its "Render Frames" is 0: it would leave "%s" empty' % kept),
            ("bad note script", {"Note Script": "0.1 on 60 100; 0.2 of 60"}, '"0.2 of 60"'),
        ]
        for what, values, words in cases:
            with self.subTest(what):
                player = self.run_player(DEMO, drivers={"WAV File": values})
                box = self.one_box("WAV File", player)
                self.assertIn(words, self.box_text(box, "WAV File"))
                save(screen().crop((0, 0, 700, 200)), "wav-" + what.replace(" ", "-"))
                self.dismiss(box, "WAV File")
                self.ended_cleanly(player)
                with open(kept, "rb") as f:
                    self.assertEqual(f.read(), b"an earlier render")


def settled(measure, what):
    """A measure of the screen once two looks in a row agree (a window manager draws a frame
    and its caption after it maps the window)."""
    last = [None]

    def same():
        value = measure()
        agreed = value is not None and value == last[0]
        last[0] = value
        return value if agreed else None

    return wait_until(same, what)


def red_pixels(image):
    """How many pixels of the image are of the error icon's red."""
    p = pixels(image)
    return int(np.count_nonzero((p[:, :, 0] > 170) & (p[:, :, 1] < 80) & (p[:, :, 2] < 80)))


def frame_extents(wid):
    """(left, right, top, bottom) of the frame a window manager put around the window, or
    None without one."""
    run = subprocess.run(["xprop", "-id", str(wid), "_NET_FRAME_EXTENTS"], stdout=subprocess.PIPE,
                         stderr=subprocess.DEVNULL, text=True)
    if run.returncode != 0 or "=" not in run.stdout:
        return None
    return tuple(int(v) for v in run.stdout.split("=", 1)[1].split(","))


def caption_width(wid):
    """The width in pixels of the caption drawn on a window's title bar: the cluster of text
    pixels (those far from their row's most common colour, letters at most four pixels apart)
    nearest the bar's middle, as the window manager centres it; the window's icon and buttons
    are clusters of their own at the ends. None without a title bar."""
    extents = frame_extents(wid)
    if not extents or extents[2] < 12:
        return None
    left, right, top, _ = extents
    x, y, w, h = geometry(wid)
    bar = pixels(screen().crop((x - left, y - top, x + w + right, y)))
    rows = bar[3:top - 3]
    background = np.array([np.median(row, axis=0) for row in rows])[:, None, :]
    text_columns = np.nonzero((np.abs(rows - background).sum(axis=2) > 120).any(axis=0))[0]
    clusters = []
    for column in text_columns:
        if clusters and column - clusters[-1][1] <= 4:
            clusters[-1][1] = column
        else:
            clusters.append([column, column])
    if not clusters:
        return None
    middle = bar.shape[1] / 2
    a, b = min(clusters, key=lambda c: abs((c[0] + c[1]) / 2 - middle))
    return b - a + 1


def ink_blocks(image, gap=10):
    """The blocks of a box's ink, top to bottom: runs of rows with dark pixels (channels adding
    up to less than 300) that lie within gap rows of one another (with 10: a text's lines; the
    texts an empty line parts; the buttons' labels, last; with 3, each line of a text on its
    own), each as (first column, last column, ink). The ink is the darkness of the block's rows
    (and two beyond each end) against the box's face, its most common colour: the same letters
    in one font give the same ink wherever they stand, whatever the hinting, within a few
    hundredths, and a text cut short gives less."""
    sums = pixels(image).sum(axis=2)
    face = np.bincount(sums.ravel()).argmax()
    dark = sums < 300
    rows = np.nonzero(dark.any(axis=1))[0]
    if len(rows) == 0:
        return []
    parts = np.nonzero(np.diff(rows) > gap)[0]
    blocks = []
    for first, last in zip([rows[0]] + list(rows[parts + 1]), list(rows[parts]) + [rows[-1]]):
        columns = np.nonzero(dark[first:last + 1].any(axis=0))[0]
        darkness = np.clip(face - sums[max(first - 2, 0):last + 3], 0, None)
        blocks.append((int(columns.min()), int(columns.max()), int(darkness.sum())))
    return blocks


class MessageBoxTest(DesktopTest):
    def boxes_program(self, boxes):
        """A program (zv-make-bench-module's "boxes", its window captioned Boxes) that opens a
        box for each (caption, text) once it has loaded, one after another."""
        folder = tempfile.mkdtemp(prefix="zv-desktop-boxes-")
        self.addCleanup(shutil.rmtree, folder, True)
        with open(os.path.join(folder, "boxes.txt"), "w", encoding="utf-8") as f:
            # A line that begins with a tab goes on the text before it.
            f.writelines("%s\t%s\n" % (caption, text.replace("\n", "\n\t")) for caption, text in boxes)
        return bench_program(folder, "boxes", "Boxes")

    def loaded_program(self, loaded, typed):
        """A program (zv-make-bench-module's "loaded", its window captioned LoadedText) that shows
        the file of the bytes loaded, as its "Text Load" gives it, in a box captioned Loaded, then
        the text typed (UTF-8) as a design's "String" holds it in a box captioned Typed."""
        folder = tempfile.mkdtemp(prefix="zv-desktop-loaded-")
        self.addCleanup(shutil.rmtree, folder, True)
        with open(os.path.join(folder, "loaded.txt"), "wb") as f:
            f.write(loaded)
        with open(os.path.join(folder, "typed.txt"), "w", encoding="utf-8", newline="") as f:
            f.write(typed)
        return bench_program(folder, "loaded", "LoadedText")

    def settled_shot(self, box, name):
        """The box's client area on the screen once two looks in a row agree."""
        shot = [None]

        def look():
            shot[0] = self.box_shot(box, name)
            return shot[0].tobytes()

        settled(look, "the box " + name)
        return shot[0]

    def test_a_loaded_file_shows_in_a_box_as_the_same_lines_typed(self):
        """A design's box of what its "Text Load" loaded (a file of lines ended by "\\r\\n", a
        lone "\\r", U+2028, U+2029 and "\\n" in turn: "Text Load" ends each line it reads with
        "\\r\\n" and passes the others through) looks on the screen exactly as a box of the same
        lines as a design holds them with "\\n", pixel for pixel: each ends one line, neither an
        empty line after it nor a line drawn over the next. So in a box the screen holds (8
        lines) and in one that scrolls (3,000 lines). Each box copies its text, its lines ended as
        the desktop ends them."""
        ends = ["\r\n", "\r", "\u2028", "\u2029", "\n"]
        for what, count in (("short", 8), ("tall", 3000)):
            with self.subTest(what):
                lines = ["%04d take %d of the evening's recording, %s" % (k, k % 7, "kept" if k % 3 else "dropped")
                         for k in range(1, count + 1)]
                # The file's last line ends as "Text Load" ends a last line (an end of another
                # kind there would come back with "\r\n" after it: an empty line more).
                loaded = "".join(line + ends[k % len(ends)] for k, line in enumerate(lines[:-1])) + lines[-1] + "\r\n"
                typed = "\n".join(lines) + "\n"
                player = self.run_player(self.loaded_program(loaded.encode("utf-8"), typed))
                seen = {}
                for caption in ("Loaded", "Typed"):
                    box = self.one_box(caption, player)
                    # Looked at before a key reaches it: a key makes the toolkit draw the focus
                    # ring of the button, at once or a while after.
                    shot = self.settled_shot(box, "loaded-%s-%s" % (what, caption.lower()))
                    seen[caption] = (self.box_text(box, caption), shot)
                    self.dismiss(box, caption)
                self.main_window("LoadedText")
                self.ended_cleanly(player)
                self.assertEqual(seen["Loaded"][0], "Loaded\n\n" + loaded.replace("\r\n", "\n").replace("\r", "\n"))
                self.assertEqual(seen["Typed"][0], "Typed\n\n" + typed)
                shot, reference = seen["Loaded"][1], seen["Typed"][1]
                self.assertEqual(shot.size, reference.size, "the box of the file, and of the lines typed")
                self.assertEqual(changed_pixels(shot, reference), 0,
                                 "pixels that differ between the box of the file and of the lines typed")

    def reference_caption_width(self, title):
        """The caption's width on the title bar of a window wide enough for it (xmessage's)."""
        reference = subprocess.Popen(["xmessage", "-title", title, "-geometry", "640x60+0+0", "reference"],
                                     stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        try:
            wid = wait_until(lambda: windows("^%s$" % title), "the reference window")[0]
            return settled(lambda: caption_width(wid), "the reference window's caption")
        finally:
            reference.terminate()
            reference.wait()
            wait_until(lambda: not windows("."), "an empty screen")

    def test_a_program_without_a_module_it_can_use_says_so_in_a_box_with_its_whole_caption_and_the_error_icon(self):
        folder = tempfile.mkdtemp(prefix="zv-desktop-programs-")
        self.addCleanup(shutil.rmtree, folder, True)
        with open(PLAYER, "rb") as f:
            plain = f.read()

        def plug_in_only(data):
            entry = b"plug-in stream"
            return (plain + entry + struct.pack("<ii", len(plain), len(entry)) + b"mod.vst" + struct.pack("<i", 7) +
                    struct.pack("<i", 1) + b"QRVZ")

        cases = [
            ("no archive", lambda d: plain,
             "Invalid signature\nThis program holds no module: a program that plays one is a copy of the player with "
             "a module appended to it, as ./scripts/run-demo makes the demo program and as the README's \"A program "
             "with a module of one's own\" shows."),
            ("a plug-in entry alone", plug_in_only,
             'The program holds no module the player can use: the archive appended to it holds one entry, '
             '"mod.vst", and a module is an entry whose name ends in ".zve".'),
        ]
        reference = self.reference_caption_width(APP) if WINDOW_MANAGER else None
        for k, (what, change, text) in enumerate(cases):
            with self.subTest(what):
                # A file of its own each: a player of a case that failed may still run it.
                program = program_with_archive(folder, "Unusable.%d.player" % k, change)
                player = self.run_player(program)
                box = self.one_box(APP, player)
                self.assertEqual(self.box_text(box, APP), APP + "\n\n" + text)
                wait_until(lambda: red_pixels(self.box_shot(box, "unusable-" + what.replace(" ", "-"))) > 100,
                           "the error icon's red in the box")
                if reference:
                    width = settled(lambda: caption_width(box), "the box's caption")
                    # A caption cut short ("Z... e") is much narrower than the whole one.
                    self.assertLessEqual(abs(width - reference), 2,
                                         "the caption %d pixels wide on the box, %d on a wide window" %
                                         (width, reference))
                self.dismiss(box, APP)
                self.main_window("Unusable")
                self.ended_cleanly(player)

    # The widest a line of a box's text runs: 560 pixels, and at most three fifths of the screen.
    TEXT_AIM = 560
    # Letters a line of the texts shown as they should look, narrower than any box's lines.
    REFERENCE_LINE = 20

    def test_long_texts_wrap_into_a_box_on_the_screen_that_shows_each_whole(self):
        """A design's boxes with long texts (tests/data/texts/long-messages.txt): a Japanese help
        text and a path, neither with a space, and a French sentence each come in a box no wider
        than its text's aim and its margins, wholly on the screen, whose text's ink ends inside
        the box as far from its right edge as it starts from its left, and which copies the whole
        text. Every letter is on the screen: the text's ink is the ink of the same text in short
        lines the design broke itself, which a last box shows one under the other."""
        data = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "data", "texts", "long-messages.txt")
        with open(data, encoding="utf-8") as f:
            texts = dict(line.rstrip("\n").split("\t", 1) for line in f if not line.startswith("#"))
        boxes = [("Help", texts["Japanese"]), ("Sample folder", texts["Path"]), ("Sample", texts["French"])]
        # The reference box's text: each text in lines of REFERENCE_LINE letters, an empty line
        # between two texts.
        n = self.REFERENCE_LINE
        reference = "\n\n".join("\n".join(text[i:i + n] for i in range(0, len(text), n)) for _, text in boxes)
        player = self.run_player(self.boxes_program(boxes + [("Reference", reference)]))
        seen = {}
        for caption, text in boxes + [("Reference", reference)]:
            # Looked at and answered before the checks: a failed check leaves no box that would
            # hold up the next.
            box = self.one_box(caption, player)
            copied = self.box_text(box, caption)
            name = "long-text-" + caption.lower().replace(" ", "-")
            blocks = settled(lambda: ink_blocks(self.box_shot(box, name)), "the text of the box " + caption)
            seen[caption] = (copied, geometry(box), blocks)
            self.dismiss(box, caption)
        self.main_window("Boxes")
        self.ended_cleanly(player)
        screen_width = screen().width
        aim = min(self.TEXT_AIM, screen_width * 3 // 5)
        # The reference's blocks: each text's, then the button's.
        references = seen["Reference"][2][:-1]
        self.assertEqual(len(references), len(boxes), "blocks of the reference box: %s" % (seen["Reference"][2],))
        for (caption, text), reference_ink in zip(boxes, references):
            with self.subTest(caption):
                copied, (x, y, w, h), blocks = seen[caption]
                self.assertEqual(copied, caption + "\n\n" + text)
                # The text's block, the button's.
                self.assertEqual(len(blocks), 2, "blocks of ink in the box: %s" % blocks)
                left, right, ink = blocks[0]
                self.assertTrue(x >= 0 and x + w <= screen_width, "the box at x %d, %d wide" % (x, w))
                # The ink lies within the lines' width, glyphs' overhangs aside.
                self.assertLessEqual(right - left + 1, aim + 2, "the text's ink from x %d to %d" % (left, right))
                self.assertGreaterEqual(w - 1 - right, left - 2,
                                        "the text's ink from x %d to %d in a box %d wide" % (left, right, w))
                self.assertLessEqual(w, aim + 2 * left + 4, "a box %d wide, its text's ink from x %d" % (w, left))
                self.assertLessEqual(abs(ink - reference_ink[2]), reference_ink[2] * 0.03,
                                     "the text's ink %d, in short lines %d" % (ink, reference_ink[2]))

    def test_a_text_taller_than_the_screen_scrolls_in_a_box_on_the_screen(self):
        """A box of 200 lines, more than the screen holds, is wholly on the screen (its frame
        too) with its button, and copies the whole text. Its text scrolls: the wheel over it
        moves its first line out of sight, and End brings its last line into sight, whole, at the
        bottom (the last and the first line are the same long line, among short ones: whole, it
        has the first line's ink); Return answers the box."""
        edge = "First and last: the players of the evening, in the order they play"
        text = "\n".join([edge] + ["Line %d" % k for k in range(2, 200)] + [edge])
        player = self.run_player(self.boxes_program([("Tall", text)]))
        box = self.one_box("Tall", player)
        copied = self.box_text(box, "Tall")
        x, y, w, h = geometry(box)
        left, right, top, bottom = frame_extents(box) or (0, 0, 0, 0)
        whole = screen()
        self.assertTrue(x - left >= 0 and y - top >= 0 and x + w + right <= whole.width and
                        y + h + bottom <= whole.height, "the box at %d,%d, %d by %d, in a frame of %s" %
                        (x, y, w, h, (left, right, top, bottom)))

        def lines(name, before=None):
            """The box's lines of ink once they show and have settled (other than before): its
            text's, top to bottom, then its button's label."""
            def look():
                blocks = ink_blocks(self.box_shot(box, name), gap=3)
                return blocks if blocks != before else None
            return settled(look, "the lines of the box Tall")

        at_first = lines("tall-text")
        move_pointer(x + w // 2, y + h // 3)
        xdo("click", "--repeat", "3", "5")
        wheeled = lines("tall-text-wheeled", at_first)
        xdo("windowfocus", "--sync", box, "key", "End")
        at_end = lines("tall-text-at-end", wheeled)
        self.dismiss(box, "Tall")
        self.main_window("Boxes")
        self.ended_cleanly(player)
        self.assertEqual(copied, "Tall\n\n" + text)
        # The first line, long; a short one at the bottom; the button's label below.
        long_line = at_first[0]
        self.assertGreater(len(at_first), 10, "lines of ink: %s" % at_first)
        self.assertLess(at_first[-2][2], long_line[2] / 2, "lines of ink: %s" % at_first)
        self.assertLess(wheeled[0][2], long_line[2] / 2, "lines of ink after the wheel: %s" % wheeled)
        for what, seen in (("the wheel", wheeled), ("End", at_end)):
            self.assertEqual(seen[-1], at_first[-1], "the button's label after %s" % what)
        last = at_end[-2]
        self.assertLessEqual(abs(last[2] - long_line[2]), long_line[2] * 0.03,
                             "the last line's ink %d, the first's %d" % (last[2], long_line[2]))
        self.assertEqual((last[0], last[1]), (long_line[0], long_line[1]), "lines of ink at the end: %s" % at_end)

    def test_a_log_of_a_megabyte_shows_in_a_box_whose_keys_reach_its_last_line(self):
        """A design's box of a log of a megabyte (22,000 lines) shows (while the toolkit made a
        label a line, such a box did not show within minutes) wholly on the screen with its
        frame, copies its whole text, and End brings its last line into sight, whole, at the
        bottom (the last line is the first again, among shorter ones: whole, it has the first
        line's ink); Return answers the box and the player goes on."""
        edge = "First and last: the players of the evening, in the order they play"
        text = "\n".join([edge] + ["%05d take %d of the evening's recording, %s" %
                                   (k, k % 7, "kept" if k % 3 else "dropped") for k in range(2, 22000)] + [edge])
        self.assertGreater(len(text), 1000000)
        player = self.run_player(self.boxes_program([("Log", text)]))
        box = self.one_box("Log", player)
        copied = self.box_text(box, "Log")
        x, y, w, h = geometry(box)
        left, right, top, bottom = frame_extents(box) or (0, 0, 0, 0)
        whole = screen()
        on_screen = (x - left >= 0 and y - top >= 0 and x + w + right <= whole.width and
                     y + h + bottom <= whole.height)
        at_first = settled(lambda: ink_blocks(self.box_shot(box, "log"), gap=3), "the lines of the box Log")
        xdo("windowfocus", "--sync", box, "key", "End")
        # Once the lines have moved (and settled there).
        at_end = settled(lambda: (lambda blocks: blocks if blocks != at_first else None)(
            ink_blocks(self.box_shot(box, "log-at-end"), gap=3)), "the lines of the box Log after End")
        self.dismiss(box, "Log")
        self.main_window("Boxes")
        self.ended_cleanly(player)
        self.assertTrue(on_screen, "the box at %d,%d, %d by %d, in a frame of %s" % (x, y, w, h, (left, right, top, bottom)))
        self.assertTrue(copied == "Log\n\n" + text, "copied %d letters of %d" % (len(copied), len(text) + 5))
        long_line = at_first[0]
        self.assertGreater(len(at_first), 10, "lines of ink: %s" % at_first)
        last = at_end[-2]
        self.assertLessEqual(abs(last[2] - long_line[2]), long_line[2] * 0.03,
                             "the last line's ink %d, the first's %d" % (last[2], long_line[2]))
        self.assertEqual((last[0], last[1]), (long_line[0], long_line[1]), "lines of ink at the end: %s" % at_end)
        self.assertEqual(at_end[-1], at_first[-1], "the button's label after End")


class SettingsTest(DesktopTest):
    def test_the_settings_refused_at_the_start_come_in_one_box_naming_each_and_the_file(self):
        too_long_for_the_record = "/plugins/" + "p" * 300
        too_long_for_the_store = "0.1 on 60 100;" * 5000
        player = self.run_player(DEMO, values={"Plugins Folder": too_long_for_the_record},
                                 drivers={"WAV File": {"Note Script": too_long_for_the_store}})
        box = self.one_box("Settings", player)
        text = self.box_text(box, "Settings")
        self.box_shot(box, "settings-refused")
        for part in ('"Plugins Folder"', '"Note Script"', "254 characters", "up to 65536 characters",
                     player.settings):
            self.assertIn(part, text)
        # One box for both, on the screen, not on the standard error.
        self.assertEqual(text.count(player.settings), 2, text)
        self.assertNotIn("Plugins Folder", player.text())
        self.dismiss(box, "Settings")
        self.main_window("zvplayer-demo")
        self.ended_cleanly(player)

    def test_an_unattended_render_writes_them_to_the_standard_error(self):
        output = os.path.join(tempfile.mkdtemp(prefix="zv-desktop-render-"), "out.wav")
        self.addCleanup(shutil.rmtree, os.path.dirname(output), True)
        player = self.run_player(DEMO, values={"Plugins Folder": "/plugins/" + "p" * 300},
                                 drivers={"WAV File": {"Note Script": "0.1 on 60 100;" * 5000, "Output File": output,
                                                       "Render Frames": 4410}})
        self.assertEqual(player.process.wait(LIMIT), 0, player.text())
        self.assertEqual(windows("^Settings$"), [])
        said = player.text()
        self.assertIn('Settings: The setting "Note Script"', said)
        self.assertIn('"Plugins Folder"', said)
        self.assertIn("Rendered 4410 frames", said)

    # Lines that are no settings and driver values the drivers do not take, as a user may write
    # them: each named with its file and what counts instead.
    BAD_LINES = '"Output Device"=dword:zz\nplay it loud\n'
    BAD_DRIVER_VALUES = {"WAV File": {"Sample Rate": 0, "Sample Format": "bogus", "Outputs": 33,
                                      "Buffer Size": 0x7fffffff},
                         "JACK": {"Outputs": 33}}
    BAD_SAID = ['is no setting: "Output Device"=dword:zz', "is no setting: play it loud",
                '"Sample Rate" under [HKEY_CURRENT_USER\\Software\\Pelliqor\\Zarvotune\\Drivers\\WAV File]',
                "is 0, but the WAV File driver takes 8000 to 384000 Hz, so it uses 44100, its default",
                'is "bogus", but the WAV File driver takes "int16", "int24", "int32" or "float32", so it uses "int16"',
                "is 33, but the WAV File driver takes 1 to 32 outputs, so it uses 2",
                "is 2147483647, but the WAV File driver takes blocks of 16 to 32768 frames, so it uses 512",
                "is 33, but the JACK driver takes 1 to 32 outputs, so it uses 2",
                # The line of letters follows the player's own "Output Device" line, which counts.
                'another line of the file sets "Output Device"']

    def test_lines_that_are_no_settings_and_values_no_driver_takes_come_in_the_start_up_box(self):
        player = self.run_player(DEMO, extra=self.BAD_LINES, drivers=self.BAD_DRIVER_VALUES)
        box = self.one_box("Settings", player)
        text = self.box_text(box, "Settings")
        self.box_shot(box, "settings-not-taken")
        for part in self.BAD_SAID + ["Line 3 of %s" % player.settings, "Line 4 of %s" % player.settings]:
            self.assertIn(part, text)
        # On the screen, not on the standard error.
        self.assertNotIn("Sample Rate", player.text())
        self.dismiss(box, "Settings")
        self.main_window("zvplayer-demo")
        self.ended_cleanly(player)

    def test_an_unattended_render_names_them_and_renders_with_the_defaults(self):
        folder = tempfile.mkdtemp(prefix="zv-desktop-render-")
        self.addCleanup(shutil.rmtree, folder, True)
        output = os.path.join(folder, "out.wav")
        drivers = {"WAV File": dict(self.BAD_DRIVER_VALUES["WAV File"], **{"Output File": output,
                                                                         "Render Frames": 4410}),
                   "JACK": self.BAD_DRIVER_VALUES["JACK"]}
        player = self.run_player(DEMO, extra=self.BAD_LINES, drivers=drivers)
        self.assertEqual(player.process.wait(LIMIT), 0, player.text())
        self.assertEqual(windows("^Settings$"), [])
        said = player.text()
        for part in self.BAD_SAID:
            self.assertIn(part, said)
        self.assertIn("Rendered 4410 frames", said)
        # The render took the defaults it names: 44100 Hz, 16 bits, the module's two outputs.
        with wave.open(output) as w:
            self.assertEqual((w.getframerate(), w.getsampwidth(), w.getnchannels(), w.getnframes()),
                             (44100, 2, 2, 4410))

    def test_a_settings_file_that_is_a_fifo_is_named_in_the_start_up_box_and_the_player_starts(self):
        # The open of a FIFO waits for a writer: the player hung before any window, and neither
        # SIGTERM nor SIGINT ended it.
        player = self.run_player(DEMO, output_device=0, settings=os.mkfifo)
        box = self.one_box("Settings", player)
        text = self.box_text(box, "Settings")
        self.box_shot(box, "settings-fifo")
        self.assertIn("The settings file %s is a FIFO (a named pipe), not a regular file, so the player reads no "
                      "settings from it." % player.settings, text)
        self.dismiss(box, "Settings")
        # The defaults count: the automatic device, which finds no JACK server here.
        self.dismiss(self.one_box("Audio", player), "Audio")
        self.main_window("zvplayer-demo")
        self.ended_cleanly(player)


class PluginTest(DesktopTest):
    """A design whose "VST plugin" components name plug-ins that cannot be loaded (zv-make-bench-
    module's "vst": "Gone.so" twice, not in the folder; "Broken.so", a file that is no library;
    one component whose plug-in was never chosen) plays on without them, and its load says so
    once, naming each plug-in once with where it was looked for and why."""

    def plugin_player(self, drivers=None):
        folder = tempfile.mkdtemp(prefix="zv-desktop-plugins-")
        self.addCleanup(shutil.rmtree, folder, True)
        with open(os.path.join(folder, "Broken.so"), "w") as f:
            f.write("not a library")
        program = bench_program(folder, "vst", "Plugins.player")
        return folder, self.run_player(program, values={"Plugins Folder": folder}, drivers=drivers)

    def check_names_each_plugin_once_with_where_and_why(self, text, folder):
        gone = os.path.join(folder, "Gone.so")
        broken = os.path.join(folder, "Broken.so")
        self.assertEqual(text.count("Failed to load the VST plugin:"), 2, text)
        self.assertEqual(text.count("Failed to load the VST plugin:\n %s\n\nThere is no such file. VST plugins are "
                                    "looked for in the \"Plugins Folder\" of the settings, %s.\n\nCopy Gone.so to the "
                                    "VST folder and restart ZV." % (gone, folder)), 1, text)
        self.assertEqual(text.count("Failed to load the VST plugin:\n %s\n\nThe library could not be loaded: %s: "
                                    % (broken, broken)), 1, text)

    def test_plugins_that_cannot_load_are_said_in_one_box_naming_each_with_where_and_why(self):
        folder, player = self.plugin_player()
        box = self.one_box("VST plugin", player)
        text = self.box_text(box, "VST plugin")
        self.box_shot(box, "vst-plugins-not-loaded")
        self.check_names_each_plugin_once_with_where_and_why(text, folder)
        # On the screen, not on the standard error.
        self.assertNotIn("VST plugin", player.text())
        self.dismiss(box, "VST plugin")
        self.main_window("Plugins")
        self.ended_cleanly(player)

    def test_an_unattended_render_writes_them_to_the_standard_error_once_and_renders(self):
        output = os.path.join(tempfile.mkdtemp(prefix="zv-desktop-render-"), "out.wav")
        self.addCleanup(shutil.rmtree, os.path.dirname(output), True)
        folder, player = self.plugin_player({"WAV File": {"Output File": output, "Render Frames": 4410}})
        self.assertEqual(player.process.wait(LIMIT), 0, player.text())
        self.assertEqual(windows("^VST plugin$"), [])
        said = player.text()
        self.assertEqual(said.count("VST plugin: Failed to load the VST plugin:"), 1, said)
        self.check_names_each_plugin_once_with_where_and_why(said, folder)
        self.assertIn("Rendered 4410 frames", said)


# The signals that close the player: SIGHUP comes when the terminal or the ssh session it was
# started from ends.
CLOSE_SIGNALS = (signal.SIGTERM, signal.SIGINT, signal.SIGHUP)


def signal_mask(pid, field):
    """The process's signal mask of that field of its status in /proc (SigCgt: those it has
    handlers of its own for; SigIgn: those it ignores); None once it has gone."""
    try:
        with open("/proc/%d/status" % pid) as f:
            for line in f:
                if line.startswith(field + ":"):
                    return int(line.split()[1], 16)
    except OSError:
        pass
    return None


def catches(pid, numbers):
    """Whether the process has handlers of its own for all those signals."""
    mask = signal_mask(pid, "SigCgt")
    return mask is not None and all(mask & (1 << (n - 1)) for n in numbers)


def ignores(pid, number):
    """Whether the process ignores that signal."""
    mask = signal_mask(pid, "SigIgn")
    return mask is not None and bool(mask & (1 << (number - 1)))


class EarlyQuitTest(DesktopTest):
    """A close asked for while the player starts (a session manager's SIGTERM, a script's timeout,
    Ctrl+C) ends it at once with status 0, and none of the start's messages is lost: a design
    naming plug-ins that cannot load (zv-make-bench-module's "vst"), started while no JACK server
    runs, says so in a "VST plugin" box and a "JACK" box that nobody answers. Each box's text
    reaches the standard error, once, whether the box was never shown (asked for once the player
    was ending) or was on the screen when the signal came. The signal comes once the player has
    its handlers (before them the system's default ends it: the first tens of milliseconds, while
    the dynamic loader works), at moments after that and when each box shows."""

    MOMENTS = [
        ("as it takes its signals", 0.0),
        ("0.05 s after it takes its signals", 0.05),
        ("0.1 s after it takes its signals", 0.1),
        ("0.15 s after it takes its signals", 0.15),
        ("when the VST plugin box shows", "VST plugin"),
        ("when the JACK box shows", "JACK"),
    ]

    def plugins_program(self, tag):
        """zv-make-bench-module's "vst" program in a folder of the test's own, which it names as
        its plug-ins' folder and which holds a plug-in that cannot load; answers (folder,
        program)."""
        folder = tempfile.mkdtemp(prefix=tag)
        self.addCleanup(shutil.rmtree, folder, True)
        with open(os.path.join(folder, "Broken.so"), "w") as f:
            f.write("not a library")
        return folder, bench_program(folder, "vst", "Plugins.player")

    def test_a_close_early_in_the_start_ends_the_player_and_writes_each_box_s_text(self):
        folder, program = self.plugins_program("zv-desktop-early-")
        for moment, when in self.MOMENTS:
            for number in CLOSE_SIGNALS:
                what = "%s %s" % (signal.Signals(number).name, moment)
                with self.subTest(what):
                    player = self.run_player(program, output_device=1, values={"Plugins Folder": folder})
                    pid = player.process.pid
                    wait_until(lambda: catches(pid, (signal.SIGTERM, signal.SIGINT, number)) or
                               player.process.poll() is not None, "the player's signal handlers")
                    if isinstance(when, str):
                        wait_until(lambda: windows("^%s$" % when) or player.process.poll() is not None,
                                   "the box " + when)
                    else:
                        time.sleep(when)
                    self.assertIsNone(player.process.poll(), player.text())
                    said = self.ends_at(player, [number], what)
                    self.assertEqual(said.count("VST plugin: Failed to load the VST plugin:"), 1, said)
                    self.assertEqual(said.count("JACK: The JACK server "), 1, said)

    def test_a_signal_the_player_was_started_with_ignored_stays_ignored_and_sigterm_still_closes(self):
        """A player started with a terminal's signal ignored is meant to be out of the terminal's
        reach: SIGHUP under nohup, SIGINT as a background job of a script (a shell without job
        control starts `player &` so, and `trap "" INT` before an exec does the same). It keeps
        ignoring that signal, which then ends nothing: the start goes on to its JACK box. SIGTERM,
        a supervisor's way to end it, closes it in order whatever it was started with; both texts
        of the start's boxes reach the standard error."""
        folder, program = self.plugins_program("zv-desktop-ignored-")

        def ignoring(name):
            return ("sh", "-c", 'trap "" %s; exec "$0"' % name)

        cases = [
            # what, the prefix that starts it, the close signals it was started with ignored
            ("a background job of a script, SIGINT", ignoring("INT"), (signal.SIGINT,)),
            ("nohup, SIGHUP", ("nohup",), (signal.SIGHUP,)),
            ("a background job under nohup, SIGINT and SIGHUP", ("nohup",) + ignoring("INT"),
             (signal.SIGINT, signal.SIGHUP)),
            ("SIGTERM ignored at the start", ignoring("TERM"), (signal.SIGTERM,)),
        ]
        for what, prefix, ignored in cases:
            with self.subTest(what):
                player = self.run_player(program, output_device=1, values={"Plugins Folder": folder},
                                         prefix=prefix)
                pid = player.process.pid
                kept = [n for n in ignored if n != signal.SIGTERM]
                taken = [n for n in CLOSE_SIGNALS if n not in kept]
                wait_until(lambda: catches(pid, taken) or player.process.poll() is not None,
                           "the player's signal handlers")
                for number in kept:
                    player.process.send_signal(number)
                wait_until(lambda: windows("^JACK$") or player.process.poll() is not None, "the box JACK")
                self.assertIsNone(player.process.poll(), "%s ended the player:\n%s" % (what, player.text()))
                for number in kept:
                    self.assertTrue(ignores(pid, number) and not catches(pid, [number]), number.name)
                said = self.ends_at(player, [signal.SIGTERM], what + ", then SIGTERM")
                self.assertEqual(said.count("VST plugin: Failed to load the VST plugin:"), 1, said)
                self.assertEqual(said.count("JACK: The JACK server "), 1, said)

    def test_a_terminal_that_hangs_up_or_an_output_nobody_reads_ends_the_player_in_order(self):
        """A player started from a terminal (its controlling terminal, a pseudo-terminal here) that
        hangs up, as a terminal window closed or an ssh session that ended does: the kernel sends
        it SIGHUP, and it ends as at SIGTERM, writing the boxes' texts to its standard error where
        that is a file; where it is the terminal that went, the texts are lost and the close goes
        on. So too with its output a pipe whose reader has ended (piped into a program that ended
        with the terminal), at SIGHUP or SIGTERM: a write there fails instead of ending the
        player."""
        folder, program = self.plugins_program("zv-desktop-hangup-")
        cases = [
            ("the terminal hangs up, the output in a file", "terminal input", None),
            ("the terminal hangs up, the output on it", "terminal", None),
            ("SIGHUP, the output a pipe nobody reads", "pipe", signal.SIGHUP),
            ("SIGTERM, the output a pipe nobody reads", "pipe", signal.SIGTERM),
        ]
        for what, where, number in cases:
            with self.subTest(what):
                opened = []
                if where == "pipe":
                    reader, writer = os.pipe()
                    opened.append(reader)
                    streams = dict(stdout=writer, stderr=writer)
                    prefix = ()
                else:
                    master, slave = os.openpty()
                    opened.append(master)
                    streams = dict(stdin=slave) if where == "terminal input" else \
                        dict(stdin=slave, stdout=slave, stderr=slave)
                    # The terminal becomes the player's controlling terminal, in a session it leads.
                    prefix = ("setsid", "--ctty")
                try:
                    player = self.run_player(program, output_device=1, values={"Plugins Folder": folder},
                                             prefix=prefix, streams=streams)
                finally:
                    os.close(streams["stdout"] if where == "pipe" else slave)
                if where == "pipe":
                    os.close(opened.pop())
                try:
                    wait_until(lambda: windows("^JACK$") or player.process.poll() is not None, "the box JACK")
                    self.assertIsNone(player.process.poll(), player.text())
                    if number is None:
                        os.close(opened.pop())
                    said = self.ends_at(player, [number] if number else [], what)
                finally:
                    for fd in opened:
                        os.close(fd)
                if where == "terminal input":
                    self.assertEqual(said.count("VST plugin: Failed to load the VST plugin:"), 1, said)
                    self.assertEqual(said.count("JACK: The JACK server "), 1, said)


class DeviceChoiceTest(DesktopTest):
    def test_a_device_that_cannot_open_is_said_once_with_why_and_jack_plays_on(self):
        name = "zv-desktop-switch-%d" % os.getpid()
        server = self.jack_server(name, 48000)
        player = self.run_player(DEMO, output_device=1, jack_server=name)
        frame = self.main_window("zvplayer-demo")
        wait_until(lambda: "Zarvotune:out_1" in (server.ports() or []), "the player's JACK ports")
        # Rows: the DirectSound devices ("system", PortAudio's JACK host), then the drivers.
        shot, area = self.open_menu(frame, AUDIO_MENU)
        self.assertEqual(self.menu_rows(shot, area, 3), [False, True, False])
        system = menu_ticks(shot, area)[0]
        move_pointer(system[0] + 40, system[1] + 7)
        xdo("click", "1")
        box = self.one_box("DirectSound", player)
        self.assertEqual(self.box_text(box, "DirectSound"),
                         "DirectSound\n\nCDirectSound::Error> CDXLMain::InitDirectSound> Invalid Sample Rate\n"
                         "The device plays only at 44100 Hz; the JACK server runs at 48000 Hz.")
        self.box_shot(box, "switch-refused")
        self.dismiss(box, "DirectSound")
        shot, area = self.open_menu(frame, AUDIO_MENU)
        save(shot.crop((0, 0, 400, 200)), "switch-menu-after")
        self.assertEqual(self.menu_rows(shot, area, 3), [False, True, False], "ticks after the refused device")
        self.close_menu()
        # JACK plays on: a note of the PC keyboard sounds at the client's output (jack_rec a
        # client of the same server).
        previous = os.environ.get("JACK_DEFAULT_SERVER")
        os.environ["JACK_DEFAULT_SERVER"] = name
        self.addCleanup(lambda: os.environ.pop("JACK_DEFAULT_SERVER") if previous is None
                        else os.environ.__setitem__("JACK_DEFAULT_SERVER", previous))
        record = os.path.join(player.folder, "note.wav")
        play_note(frame, 1.0, record, "Zarvotune:out_1")
        self.assertGreater(peak(record), 0.01, "the note at Zarvotune:out_1")
        self.ended_cleanly(player)

    def choose_audio_row(self, frame, row):
        """Clicks row `row` of the Audio menu (0 the first DirectSound device)."""
        shot, area = self.open_menu(frame, AUDIO_MENU)
        target = menu_ticks(shot, area)[row]
        move_pointer(target[0] + 40, target[1] + 7)
        xdo("click", "1")

    def jack_plays(self, name, player, frame, what):
        """A note of the PC keyboard sounds at the player's JACK output (jack_rec, a client of
        the same server)."""
        previous = os.environ.get("JACK_DEFAULT_SERVER")
        os.environ["JACK_DEFAULT_SERVER"] = name
        try:
            record = os.path.join(player.folder, "note-%s.wav" % what.replace(" ", "-"))
            play_note(frame, 1.0, record, "Zarvotune:out_1")
            self.assertGreater(peak(record), 0.01, "the note at Zarvotune:out_1 " + what)
        finally:
            if previous is None:
                os.environ.pop("JACK_DEFAULT_SERVER")
            else:
                os.environ["JACK_DEFAULT_SERVER"] = previous

    def test_the_wav_file_driver_without_an_output_file_is_refused_and_jack_plays_on(self):
        name = "zv-desktop-wav-choice-%d" % os.getpid()
        server = self.jack_server(name, 48000)
        player = self.run_player(DEMO, output_device=1, jack_server=name)
        frame = self.main_window("zvplayer-demo")
        wait_until(lambda: "Zarvotune:out_1" in (server.ports() or []), "the player's JACK ports")
        key = "[HKEY_CURRENT_USER\\Software\\Pelliqor\\Zarvotune\\Drivers\\WAV File] in " + player.settings
        # Then with an output file and no "Render Frames": it would render nothing and empty
        # the file, which stays as it was.
        kept = os.path.join(player.folder, "kept.wav")
        with open(kept, "wb") as f:
            f.write(b"an earlier render")
        cases = [
            ("without an output file", None,
             ["keeps nothing without an output file", '"Output File" under ' + key]),
            ("with an output file and no render frames", {"Output File": kept},
             ['renders nothing while its "Render Frames" is 0: it would leave "%s" empty' % kept,
              '"Render Frames" under ' + key + " to the number of frames to render"]),
        ]
        for what, values, parts in cases:
            with self.subTest(what):
                if values:
                    player.write_settings(wav_file_settings(1, values))
                # Rows: "system" (PortAudio's JACK host), then the drivers: JACK, WAV File.
                self.choose_audio_row(frame, 2)
                box = self.one_box("WAV File", player)
                text = self.box_text(box, "WAV File")
                self.box_shot(box, "wav-file-" + what.replace(" ", "-"))
                for part in parts + ["the device that plays goes on"]:
                    self.assertIn(part, text)
                self.dismiss(box, "WAV File")
                shot, area = self.open_menu(frame, AUDIO_MENU)
                save(shot.crop((0, 0, 400, 200)), "wav-file-refused-menu-" + what.replace(" ", "-"))
                self.assertEqual(self.menu_rows(shot, area, 3), [False, True, False], "ticks after the refused driver")
                self.close_menu()
                self.assertIn("Zarvotune:out_1", server.ports() or [])
                self.jack_plays(name, player, frame, "after the refused driver " + what)
        with open(kept, "rb") as f:
            self.assertEqual(f.read(), b"an earlier render")
        self.ended_cleanly(player)

    def test_a_full_disk_during_a_render_is_said_once_and_jack_plays_again(self):
        disk = small_disk(self)
        name = "zv-desktop-wav-full-%d" % os.getpid()
        server = self.jack_server(name, 48000)
        player = self.run_player(DEMO, output_device=1, jack_server=name)
        frame = self.main_window("zvplayer-demo")
        wait_until(lambda: "Zarvotune:out_1" in (server.ports() or []), "the player's JACK ports")
        # Ten seconds of audio on a disk of 64 KiB (a third of a second of it).
        output = os.path.join(disk, "out.wav")
        player.write_settings(wav_file_settings(1, {"Output File": output, "Render Frames": 441000}))
        self.choose_audio_row(frame, 2)
        box = self.one_box("WAV File", player)
        text = self.box_text(box, "WAV File")
        self.box_shot(box, "wav-file-full-disk")
        self.assertIn('The file "%s" could not be written completely: No space left on device' % output, text)
        # JACK plays again while the box is open: its client is back.
        self.assertIn("Zarvotune:out_1", server.ports() or [])
        self.dismiss(box, "WAV File")
        shot, area = self.open_menu(frame, AUDIO_MENU)
        save(shot.crop((0, 0, 400, 200)), "wav-file-full-disk-menu")
        self.assertEqual(self.menu_rows(shot, area, 3), [False, True, False], "ticks after the full disk")
        self.close_menu()
        self.jack_plays(name, player, frame, "after the full disk")
        with wave.open(output) as w:
            self.assertGreater(w.getnframes(), 0)
        self.ended_cleanly(player)

    def test_the_wav_file_driver_takes_the_settings_as_they_are_when_it_is_chosen(self):
        name = "zv-desktop-wav-settings-%d" % os.getpid()
        server = self.jack_server(name, 48000)
        folder = tempfile.mkdtemp(prefix="zv-desktop-wav-settings-")
        self.addCleanup(shutil.rmtree, folder, True)

        def driver_settings(output):
            return wav_file_settings(1, {"Output File": output, "Render Frames": 4410})

        def chosen_and_writes(player, frame, output):
            self.choose_audio_row(frame, 2)
            wait_until(lambda: not [p for p in server.ports() or [] if p.startswith("Zarvotune:")],
                       "the player's JACK ports to go")
            with wave.open(wait_until(lambda: os.path.exists(output) and output, "the file " + output)) as w:
                self.assertEqual(w.getnchannels(), 2)
            self.assertEqual(windows("^WAV File$"), [], "a box after choosing the WAV File driver")
            shot, area = self.open_menu(frame, AUDIO_MENU)
            self.assertEqual(self.menu_rows(shot, area, 3), [False, False, True], "ticks after the choice")
            self.close_menu()

        # The output path changed while the player runs, from one that cannot be written to one
        # that can: the box names the first, the driver writes the second.
        unwritable = os.path.join(folder, "no", "folder", "out.wav")
        writable = os.path.join(folder, "changed.wav")
        player = self.run_player(DEMO, output_device=1, jack_server=name)
        frame = self.main_window("zvplayer-demo")
        wait_until(lambda: "Zarvotune:out_1" in (server.ports() or []), "the player's JACK ports")
        player.write_settings(driver_settings(unwritable))
        self.choose_audio_row(frame, 2)
        box = self.one_box("WAV File", player)
        self.assertIn('The file "%s" cannot be written: No such file or directory' % unwritable,
                      self.box_text(box, "WAV File"))
        self.dismiss(box, "WAV File")
        self.jack_plays(name, player, frame, "after the unwritable file")
        player.write_settings(driver_settings(writable))
        chosen_and_writes(player, frame, writable)
        self.ended_cleanly(player)

        # A settings file made after the start: the player started without one (JACK first,
        # as a server runs), and the driver writes the file it names.
        made = os.path.join(folder, "made.wav")
        player = self.run_player(DEMO, jack_server=name, settings=False)
        frame = self.main_window("zvplayer-demo")
        wait_until(lambda: "Zarvotune:out_1" in (server.ports() or []), "the player's JACK ports")
        player.write_settings(driver_settings(made))
        chosen_and_writes(player, frame, made)
        self.ended_cleanly(player)

    def test_a_start_without_jack_or_a_sound_card_says_how_to_get_a_device(self):
        player = self.run_player(DEMO, output_device=0)
        box = self.one_box("Audio", player)
        text = self.box_text(box, "Audio")
        self.box_shot(box, "no-audio-device")
        # Its long lines wrap: the box stays well inside the screen (the 1280 pixels of ours).
        self.assertLess(geometry(box)[2], 900, "the box's width")
        for part in ("No audio device could be opened", "no JACK server is running", "no sound card was found",
                     "keeps nothing without an output file", "start a JACK server", "choose JACK in the Audio menu"):
            self.assertIn(part, text)
        self.dismiss(box, "Audio")
        frame = self.main_window("zvplayer-demo")
        # The WAV-file driver is ticked, JACK is there to choose.
        shot, area = self.open_menu(frame, AUDIO_MENU)
        self.assertEqual(self.menu_rows(shot, area, 2), [True, False])
        self.close_menu()
        self.ended_cleanly(player)


class FileDialogTest(DesktopTest):
    """A player program whose "After Load" opens a Save "File Dialog" while the module loads,
    before the main window shows, and whose "Text Save" (a fixed text, the dialog's path) saves
    at the dialog's OK (zv-make-bench-module's "filedialog" kind)."""

    # What the program's "Text Save" writes.
    TEXT = b"saved where the File Dialog chose\n"

    def test_the_name_typed_into_the_chooser_is_where_the_text_save_writes(self):
        folder = tempfile.mkdtemp(prefix="zv-desktop-programs-")
        self.addCleanup(shutil.rmtree, folder, True)
        program = bench_program(folder, "filedialog", "Chooser.player")
        for shot, name in (("ascii", "chosen.txt"), ("letters", "caf\u00e9-\u65e5.txt")):
            with self.subTest(name=name):
                # Each name in a folder of its own: it is looked for alone, whatever became of
                # the one before.
                where = os.path.join(folder, shot)
                os.mkdir(where)
                target = os.path.join(where, name)
                # The chooser shows the folder the player was started in.
                player = self.run_player(program, cwd=where)
                chooser = wait_until(lambda: windows("^Choose File$") or player.process.poll() is not None,
                                     "the chooser")
                self.assertIsNone(player.process.poll(), player.text())
                # The name typed over the suggested one, as a person would type it. Only the name:
                # GTK's chooser completes each folder of a typed path from the names beside it,
                # and its completion of a prefix that several names share (other runs' folders
                # in /tmp) loses the strings it made, which the sanitizer's run reports.
                wait_until(lambda: typed_over(name, lambda: xdo("windowfocus", "--sync", chooser[0])),
                           "the chooser's name to be " + name)
                save(screen(), "file-dialog-typed-" + shot)
                xdo("key", "Return")
                try:
                    wait_until(lambda: os.path.isfile(target) and os.path.getsize(target) >= len(self.TEXT),
                               "the file " + target)
                except AssertionError as e:
                    raise AssertionError("%s; the folder holds %s; the player said:\n%s" %
                                         (e, os.listdir(where.encode()), player.text()))
                with open(target, "rb") as f:
                    self.assertEqual(f.read(), self.TEXT)
                # The name on disk is the typed one in UTF-8, and nothing else was written.
                self.assertEqual(os.listdir(where.encode()), [name.encode("utf-8")])
                self.assertEqual([n for n in os.listdir(folder) if not os.path.isdir(os.path.join(folder, n))],
                                 ["Chooser.player"])
                self.main_window("Chooser")
                self.ended_cleanly(player)


class PageQuitTest(DesktopTest):
    """A player whose "DHtml Dialog" shows its page once the module has loaded and then every
    1.5 s, and whose page's own script clicks Cancel (or OK) 0.3 to 0.8 s after each show, twelve
    times 10 ms apart from a half second of the clock on, the first click hiding the dialog
    (zv-make-bench-module's "htmlclicks" kind), ended by SIGTERM again and again, each time at
    another moment round a burst of clicks. The exit deletes the design with the dialog and its
    view, while the toolkit destroys the dialog's window only at a later turn of the loop: a
    click the page made after the main loop's last turn was delivered by the exit's last pass
    over the pending events to the deleted view, and the player ended by SIGSEGV instead of
    status 0 (at most of these quits)."""

    # Seconds from a burst's first click to the SIGTERM, one quit each: the quit begins at the
    # player's next look for a close request (every 100 ms) and reaches its last pass over the
    # pending events some 20-40 ms later.
    OFFSETS = (-0.06, -0.04, -0.02, 0.0, 0.04)

    def wait_for_dialog(self, player, shown, what):
        """Polls every 10 ms (the moment is the point) until the dialog is shown or hidden;
        answers the clock's time when that was seen."""
        end = time.monotonic() + LIMIT
        while bool(windows("^DHtml Dialog$")) != shown:
            if player.process.poll() is not None:
                raise AssertionError("the player ended (status %d) waiting for %s:\n%s" %
                                     (player.process.returncode, what, player.text()))
            if time.monotonic() > end:
                raise AssertionError("waited %g s for %s:\n%s" % (LIMIT, what, player.text()))
            time.sleep(0.01)
        return time.time()

    def test_sigterm_round_a_page_s_clicks_ends_the_player_each_time(self):
        folder = tempfile.mkdtemp(prefix="zv-desktop-programs-")
        self.addCleanup(shutil.rmtree, folder, True)
        program = bench_program(folder, "htmlclicks", "Clicks.player")
        # As in SignalTest's HTML dialog tests: no leak check at this player's exit in a
        # sanitizer's build.
        leaks_unchecked = {"ASAN_OPTIONS": os.environ.get("ASAN_OPTIONS", "") + ":detect_leaks=0"}
        endings = []
        for offset in self.OFFSETS:
            # Without a settings file, as a new user's: the default device.
            player = self.run_player(program, settings=False, environment=leaks_unchecked)
            # The show at the load and the first clicks (the browser's start delays the first
            # page's), then a show at a tick of the Timer and its page's clicks, seen as the
            # dialog hides a little after the half second they began at. The Timer's next page
            # clicks 1.5 s after that one.
            self.wait_for_dialog(player, True, "the dialog's show at the load")
            self.wait_for_dialog(player, False, "the page's first click")
            self.wait_for_dialog(player, True, "the dialog's show at a tick of the Timer")
            hidden = self.wait_for_dialog(player, False, "the page's clicks after that show")
            self.wait_for_dialog(player, True, "the dialog's show at the next tick")
            time.sleep(max(0.0, math.floor(2 * hidden) / 2 + 1.5 + offset - time.time()))
            player.process.send_signal(signal.SIGTERM)
            try:
                code = player.process.wait(LIMIT)
            except subprocess.TimeoutExpired:
                raise AssertionError("SIGTERM %+.2f s from the clicks did not end the player:\n%s" %
                                     (offset, player.text()))
            endings.append((offset, code))
            if code != 0:
                print("  SIGTERM %+.2f s from the clicks: status %d\n%s" % (offset, code, player.text()))
        print("  statuses by the SIGTERM's offset from the clicks: " +
              ", ".join("%+.2f s: %d" % ending for ending in endings))
        self.assertEqual([code for _, code in endings], [0] * len(endings))


class NestedModalQuitTest(DesktopTest):
    """A quit while two or three modal runs are nested on the screen (boxes over boxes, boxes over
    the file chooser) ends the player, as one box's does: the time each took is printed; what is
    checked is only that it ended, cleanly, within the generous bound."""

    def test_a_jack_box_over_a_wav_file_box_ends_at_sigterm(self):
        # The WAV File driver chosen without an output file is refused in a box; the JACK server
        # stops while that box waits, and JACK's box comes over it.
        name = "zv-desktop-nested-%d" % os.getpid()
        server = self.jack_server(name, 48000)
        player = self.run_player(DEMO, output_device=1, jack_server=name)
        frame = self.main_window("zvplayer-demo")
        wait_until(lambda: "Zarvotune:out_1" in (server.ports() or []), "the player's JACK ports")
        # Audio menu rows: "system" (PortAudio's JACK host), JACK, WAV File.
        DeviceChoiceTest.choose_audio_row(self, frame, 2)
        self.one_box("WAV File", player)
        server.stop()
        self.one_box("JACK", player)
        self.assertEqual(len(windows("^WAV File$")), 1, "the WAV File box under the JACK box")
        self.ends_at(player, [signal.SIGTERM], "SIGTERM under a JACK box over a WAV File box")

    def test_a_jack_box_over_the_start_s_vst_box_ends_at_sigint(self):
        # A design naming plug-ins that cannot load, started while no JACK server runs.
        folder = tempfile.mkdtemp(prefix="zv-desktop-nested-")
        self.addCleanup(shutil.rmtree, folder, True)
        player = self.run_player(bench_program(folder, "vst", "Plugins.player"), output_device=1)
        self.one_box("VST plugin", player)
        self.one_box("JACK", player)
        self.ends_at(player, [signal.SIGINT], "SIGINT under a JACK box over a VST plugin box")

    def test_two_boxes_over_the_file_chooser_end_at_each_signal(self):
        folder = tempfile.mkdtemp(prefix="zv-desktop-nested-")
        self.addCleanup(shutil.rmtree, folder, True)
        program = bench_program(folder, "modal", "Modal.player")
        # The chooser keeps the desktop's list of recent files: the test's own, not the user's.
        data = os.path.join(folder, "data")
        cases = [
            ("SIGTERM", [signal.SIGTERM]),
            ("SIGINT", [signal.SIGINT]),
            ("SIGHUP", [signal.SIGHUP]),
            ("a second SIGTERM", [signal.SIGTERM, signal.SIGTERM]),
        ]
        for what, signals in cases:
            with self.subTest(what):
                player = self.run_player(program, environment={"XDG_DATA_HOME": data})
                for title in ("Choose File", "Over the chooser", "Over the box"):
                    wait_until(lambda: windows("^%s$" % title) or player.process.poll() is not None,
                               "the run " + title)
                    self.assertIsNone(player.process.poll(), player.text())
                save(screen(), "nested-runs-" + what.replace(" ", "-"))
                # Each opens once: the timer that opened it ticks no more.
                for title in ("Choose File", "Over the chooser", "Over the box"):
                    self.assertEqual(len(windows("^%s$" % title)), 1, title)
                self.ends_at(player, signals, what + " under two boxes over the file chooser")

    def test_the_file_chooser_s_own_question_and_error_box_end_at_each_signal_changing_nothing(self):
        """The Save chooser of zv-make-bench-module's "filedialog" program opens in the player's
        folder with the name "filename". Return asks GTK's own question whether to replace the
        file of that name that is there; a name typed in a folder that does not exist brings
        GTK's own box that the folder's contents could not be displayed. GTK runs each in a loop
        of its own inside the chooser's. A signal ends the player all the same, with the answer
        that changes nothing: the file is not replaced, and nothing is written."""
        folder = tempfile.mkdtemp(prefix="zv-desktop-nested-")
        self.addCleanup(shutil.rmtree, folder, True)
        program = bench_program(folder, "filedialog", "Chooser.player")
        data = os.path.join(folder, "data")
        kept = b"kept as it was\n"
        cases = [
            ("replace question, SIGTERM", "replace", [signal.SIGTERM]),
            ("replace question, SIGINT", "replace", [signal.SIGINT]),
            ("replace question, SIGHUP", "replace", [signal.SIGHUP]),
            ("replace question, two SIGTERMs", "replace", [signal.SIGTERM, signal.SIGTERM]),
            ("folder error, SIGTERM", "folder", [signal.SIGTERM]),
            ("folder error, SIGINT", "folder", [signal.SIGINT]),
            ("folder error, SIGHUP", "folder", [signal.SIGHUP]),
        ]
        for number, (what, box, signals) in enumerate(cases):
            with self.subTest(what):
                where = os.path.join(folder, "case-%d" % number)
                os.mkdir(where)
                existing = os.path.join(where, "filename")
                with open(existing, "wb") as f:
                    f.write(kept)
                player = self.run_player(program, environment={"XDG_DATA_HOME": data}, cwd=where)
                chooser = wait_until(lambda: windows("^Choose File$") or player.process.poll() is not None,
                                     "the chooser")
                self.assertIsNone(player.process.poll(), player.text())
                if box == "replace":
                    xdo("windowfocus", "--sync", chooser[0], "key", "Return")
                else:
                    # A name in a folder that does not exist, in the folder shown (not a whole
                    # path: see FileDialogTest).
                    xdo("windowfocus", "--sync", chooser[0], "key", "ctrl+a")
                    xdo("type", "--delay", 30, os.path.join("no-such-folder", "filename"))
                    xdo("key", "Return")
                wait_until(lambda: untitled_windows() or player.process.poll() is not None, "GTK's own box")
                self.assertIsNone(player.process.poll(), player.text())
                save(screen(), "chooser-own-box-" + what.replace(" ", "-").replace(",", ""))
                self.ends_at(player, signals, what + " in the file chooser")
                with open(existing, "rb") as f:
                    self.assertEqual(f.read(), kept, "the file the question was about")
                self.assertEqual(os.listdir(where), ["filename"])


def untitled_windows():
    """The visible windows without a caption: GTK's own boxes (the file chooser's question whether
    to replace a file, its error boxes) have none."""
    out = xdo("search", "--onlyvisible", "--class", ".", check=False)
    return [int(w) for w in out.split() if not xdo("getwindowname", w, check=False).strip()]


def windows_of_class(name):
    """The ids of the visible windows of that class (WM_CLASS), found whatever their captions:
    xdotool's search by name misses a caption of letters outside ASCII."""
    out = xdo("search", "--onlyvisible", "--class", "^%s$" % name, check=False)
    return [int(w) for w in out.split()]


def file_letters(data):
    """The letters of a file as "Text Load" reads it and "Text Save" writes it: UTF-8 after the
    byte order mark or where the whole file is UTF-8, else Windows-1252 (the five bytes it
    leaves undefined as their C1 controls)."""
    if data.startswith(b"\xef\xbb\xbf"):
        return data[3:].decode("utf-8", errors="surrogateescape")
    try:
        return data.decode("utf-8")
    except UnicodeDecodeError:
        return "".join(bytes([b]).decode("cp1252", errors="ignore") or chr(b) for b in data)


def utf8_caption(wid):
    """The caption a window gives the window manager (_NET_WM_NAME, UTF-8), or None."""
    run = subprocess.run(["xprop", "-id", str(wid), "-notype", "_NET_WM_NAME"], stdout=subprocess.PIPE,
                         stderr=subprocess.DEVNULL, env=dict(os.environ, LC_ALL="C.UTF-8"))
    words = run.stdout.decode("utf-8").strip().split(" = ", 1)
    return words[1][1:-1] if run.returncode == 0 and len(words) == 2 and words[1].startswith('"') else None


class LettersTest(DesktopTest):
    """Letters Windows-1252 lacks at the desktop's edge: names typed into a player's panel reach
    the files of those letters, and the names the system gives (the program's, the settings
    folder's, a plug-in folder's, a WAV file's) are shown with their own letters in the caption,
    in the boxes and on the standard error."""

    # zv-make-bench-module's "letters" panel: under MAGENTA the Edit Control whose text a "Text
    # Save" writes into the file of that name beside the program; under CYAN the one whose text
    # names a file there that a "Text Load" loads and copies into "loaded.txt".
    MAGENTA = (200, 40, 200)
    CYAN = (40, 200, 200)

    def type_into(self, colour, text):
        """Clicks the Edit Control under colour, types text and leaves it with Return. Before the
        Return the box's text is copied (Ctrl+C) and read from the clipboard: a letter xdotool
        lost (a key remapped for a letter the keyboard lacks, taken before the player saw the
        new map) is typed again, whole text over the old."""
        x0, y0, x1, y1 = wait_until(lambda: box_of(screen(), colour), "the Edit Control's place")

        def click():
            move_pointer((x0 + x1) // 2, (y0 + y1) // 2)
            xdo("click", "1")

        wait_until(lambda: typed_over(text, click), "the box to hold " + text)
        xdo("key", "Return")

    def test_typed_names_reach_the_files_of_their_letters_and_the_caption_shows_the_programs_name(self):
        folder = tempfile.mkdtemp(prefix="zv-desktop-letters-")
        self.addCleanup(shutil.rmtree, folder, True)
        program = bench_program(folder, "letters", "d\u00e9mo-\u97f3")
        diary = "\u0141\u00f3d\u017a, \u65e5\u8a18 \U0001F3B9\n".encode("utf-8") + b"caf\xe9\n"
        with open(os.path.join(folder, "\u65e5\u8a18.txt"), "wb") as f:
            f.write(diary)
        player = self.run_player(program)
        frame = wait_until(lambda: [w for w in windows_of_class("Zarvotune") if utf8_caption(w)], "the main window")[0]
        self.assertEqual(utf8_caption(frame), "d\u00e9mo-\u97f3")
        self.assertEqual(xdo("getwindowname", frame).strip(), "d\u00e9mo-\u97f3")

        # An existing file named with letters Windows-1252 lacks, typed into the "Text Load".
        loaded = os.path.join(folder, "loaded.txt")
        self.type_into(self.CYAN, "\u65e5\u8a18.txt")
        wait_until(lambda: os.path.exists(loaded), "loaded.txt")
        with open(loaded, "rb") as f:
            self.assertEqual(f.read(), diary.replace(b"\n", b"\r\n"))
        # Names typed into the "Text Save": each reaches the file of its own letters and is its
        # text, in single bytes where Windows-1252 holds it whole, else in UTF-8.
        names = ["\u65e5\u8a18.txt", "\u97f3\u697d.txt", "caf\u00e9 \u20ac.txt", "\u0141\u00f3d\u017a \u97f3 \U0001F3B9"]
        def holds(path, text):
            if not os.path.exists(path):
                return False
            with open(path, "rb") as f:
                return file_letters(f.read()) == text

        for name in names:
            self.type_into(self.MAGENTA, name)
            wait_until(lambda: holds(os.path.join(folder, name), name), "the file %s holding its name" % name)
        with open(os.path.join(folder, "caf\u00e9 \u20ac.txt"), "rb") as f:
            self.assertEqual(f.read(), b"caf\xe9 \x80.txt")
        self.assertEqual(sorted(os.listdir(folder)), sorted(names + ["loaded.txt", "d\u00e9mo-\u97f3"]))
        self.ended_cleanly(player)

    def named_folders(self):
        """A settings folder ($XDG_CONFIG_HOME) of 日本-josé, a "Plugins Folder" of Musík/日本/VST-é
        holding a Broken.so that is no library, and a WAV file that is none in 日: answers them, the
        settings file (which also holds a line that is no setting) and the vst program."""
        root = tempfile.mkdtemp(prefix="zv-desktop-letters-")
        self.addCleanup(shutil.rmtree, root, True)
        config = os.path.join(root, "\u65e5\u672c-jos\u00e9")
        plugins = os.path.join(root, "Mus\u00edk", "\u65e5\u672c", "VST-\u00e9")
        not_wav = os.path.join(root, "\u65e5", "not.wav")
        for made in (os.path.join(config, "zarvotune"), plugins, os.path.dirname(not_wav)):
            os.makedirs(made)
        with open(os.path.join(plugins, "Broken.so"), "w") as f:
            f.write("not a library")
        with open(not_wav, "wb") as f:
            f.write(b"RIFF\0\0\0\0AVI ")
        settings = os.path.join(config, "zarvotune", "settings.reg")
        program = bench_program(root, "vst", "Plugins.player")
        return config, plugins, not_wav, settings, program

    def write_settings(self, settings, plugins, wav_values):
        text = ("[HKEY_CURRENT_USER\\Software\\Pelliqor\\Zarvotune]\n\"Output Device\"=dword:00000002\n"
                "\"Plugins Folder\"=\"%s\"\nplay it loud\n\n"
                "[HKEY_CURRENT_USER\\Software\\Pelliqor\\Zarvotune\\Drivers\\WAV File]\n" % plugins)
        text += "".join('"%s"=%s\n' % (k, 'dword:%08x' % v if isinstance(v, int) else '"%s"' % v)
                        for k, v in wav_values.items())
        with open(settings, "w", encoding="utf-8") as f:
            f.write(text)

    def test_boxes_show_the_names_the_system_gives_with_their_own_letters(self):
        config, plugins, not_wav, settings, program = self.named_folders()
        self.write_settings(settings, plugins, {"Input File": not_wav})
        player = self.run_player(program, settings=False, environment={"XDG_CONFIG_HOME": config})
        said = {"Settings": ["Line 4 of %s" % settings],
                "VST plugin": ["Failed to load the VST plugin:\n %s\n" % os.path.join(plugins, "Broken.so"),
                               '"Plugins Folder" of the settings, %s.' % plugins],
                "WAV File": ['The file "%s" is not a WAV file' % not_wav]}
        left = dict(said)

        def answering():
            """The box that takes the keys (of boxes over boxes, the innermost): its title, window
            and text, as it copies them at Ctrl+C (box_text)."""
            for title in left:
                for box in windows("^%s$" % title):
                    xdo("windowfocus", "--sync", box, "key", "ctrl+c", check=False)
                    try:
                        run = subprocess.run(["xclip", "-o", "-selection", "clipboard"], stdout=subprocess.PIPE,
                                             stderr=subprocess.DEVNULL, timeout=10)
                    except subprocess.TimeoutExpired:
                        continue
                    text = run.stdout.decode("utf-8", errors="replace")
                    if run.returncode == 0 and text.startswith(title + "\n\n"):
                        return title, box, text
            return None

        # The boxes come in the start-up's order, some over others; each is read and answered.
        while left:
            title, box, text = wait_until(answering, "a box of " + ", ".join(left))
            self.box_shot(box, "letters-" + title.replace(" ", "-"))
            for words in left.pop(title):
                self.assertIn(words, text)
            self.dismiss(box, title)
        self.ended_cleanly(player)

    def test_an_unattended_render_writes_the_names_in_utf8_to_the_standard_error(self):
        config, plugins, not_wav, settings, program = self.named_folders()
        output = os.path.join(os.path.dirname(not_wav), "out.wav")
        self.write_settings(settings, plugins, {"Output File": output, "Render Frames": 4410})
        player = self.run_player(program, settings=False, environment={"XDG_CONFIG_HOME": config})
        self.assertEqual(player.process.wait(LIMIT), 0, player.text())
        with open(player.output.name, "rb") as f:
            said = f.read().decode("utf-8")
        for words in ["Settings: Line 4 of %s" % settings, os.path.join(plugins, "Broken.so"),
                      "Rendered 4410 frames to %s" % output]:
            self.assertIn(words, said)


def saved_bytes(text):
    """The bytes "Text Save" writes for a text of Windows-1252 letters: their Windows-1252 bytes
    (Python's cp1252), unless those bytes would read back as other letters, that is as UTF-8
    throughout that holds a letter a real text holds ("Ã©" is the UTF-8 of "é"), whatever else
    it holds: then the letters in UTF-8. Letters a Windows-1252 text makes by accident ("CAFÉ…"
    is C9 85, "Ʌ") are no such letters."""
    data = text.encode("cp1252")
    try:
        letters = data.decode("utf-8")
    except UnicodeDecodeError:
        return data
    real = any(c > "\x7f" and not (0x80 <= ord(c) <= 0x9F or 0x240 <= ord(c) <= 0x2AF or 0x700 <= ord(c) <= 0x7FF)
               for c in letters)
    return text.encode("utf-8") if real else data


def colour_areas(image, colour):
    """The areas (x0, y0, x1, y1) of exactly that colour, left to right: the bounding box of
    the colour split where whole columns lack it (rectangles side by side on one row)."""
    whole = box_of(image, colour)
    if not whole:
        return []
    x0, y0, x1, y1 = whole
    columns = np.any(np.all(pixels(image)[y0:y1 + 1, x0:x1 + 1] == colour, axis=2), axis=0)
    areas, start = [], None
    for dx, present in enumerate(list(columns) + [False]):
        if present and start is None:
            start = dx
        elif not present and start is not None:
            areas.append(box_of(image, colour, (x0 + start, y0, x0 + dx, y1 + 1)))
            start = None
    return areas


def ink(image):
    """How many pixels of the image are dark (text drawn on a light face)."""
    return int(np.count_nonzero(pixels(image).sum(axis=2) < 300))


class Clipboard:
    """The desktop's clipboard holding a text (UTF-8) as another program that copied it: xclip
    serves it while the object lives, until another program takes the clipboard."""

    def __init__(self, text):
        self.text = text.encode("utf-8")
        self.process = subprocess.Popen(["xclip", "-i", "-selection", "clipboard", "-quiet"], stdin=subprocess.PIPE,
                                        stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.process.stdin.write(self.text)
        self.process.stdin.close()
        wait_until(lambda: clipboard_bytes() == self.text, "xclip to serve the clipboard")

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        if self.process.poll() is None:
            self.process.terminate()
        self.process.wait()


def typed_over(text, focus):
    """Types the text over what the entry that focus() gives the keys holds, and answers whether
    it then holds that text, as its Ctrl+C copies it. xdotool types a letter the keymap lacks by
    binding a spare key to it for a moment: a program slow to read the keymap again (a loaded
    machine, a sanitizer's build) may take another letter or none, and the text is typed again."""
    focus()
    xdo("key", "ctrl+a")
    xdo("type", "--delay", "40", text)
    xdo("key", "ctrl+a", "ctrl+c")
    copied = clipboard_bytes()
    return copied is not None and copied.decode("utf-8", errors="replace") == text


def clipboard_bytes():
    """The clipboard's text as another program reads it (xclip), or None."""
    try:
        run = subprocess.run(["xclip", "-o", "-selection", "clipboard"], stdout=subprocess.PIPE,
                             stderr=subprocess.DEVNULL, timeout=10)
    except subprocess.TimeoutExpired:
        return None
    return run.stdout if run.returncode == 0 else None


class Windows1252Test(DesktopTest):
    """A design's French and German texts, held as Windows-1252 bytes, several of which happen
    to form UTF-8 ("ß“" is DF 93, the UTF-8 of U+07D3): the player shows them, names files by
    them, searches with them and takes them typed as their own Windows-1252 letters, never as
    the letters their bytes would be in UTF-8 (zv-make-bench-module's "windows1252" kind)."""

    # The design's texts, as Python's cp1252 reads its bytes: the box's text, the lists'
    # items, and the names of the file a "Text Save" writes and of the one a "Text Load" loads
    # (the "Find Files" pattern is "Fuß»*").
    BOX = "\u00ab\u00a0caf\u00e9\u00a0\u00bb | \u201eGru\u00df\u201c | CAF\u00c9\u2026 | Fu\u00df\u00bb | \u00c3\u00a9"
    ITEMS = ["\u201eGru\u00df\u201c", "Stra\u00df\u2026", "CAF\u00c9\u00ae", "\u00c9T\u00c9\u00a0!"]
    SAVED_NAME = "Stra\u00df\u2026-\u201eGru\u00df\u201c.txt"
    LOADED_NAME = "Fu\u00df\u00bb.txt"
    # What that file holds: Windows-1252 bytes, which are no UTF-8.
    LOADED = "\u00ab Fu\u00df \u00bb \u201eGru\u00df\u201c\n"
    # Under MAGENTA the Edit Control whose text the "Text Save" writes; under CYAN the one whose
    # text is the right-hand lists' items; under YELLOW the two Popup Lists side by side.
    MAGENTA = (200, 40, 200)
    CYAN = (40, 200, 200)
    YELLOW = (240, 220, 40)

    def program(self):
        """The program in a folder of its own that also holds the file its "Text Load" loads;
        answers the folder and the program."""
        folder = tempfile.mkdtemp(prefix="zv-desktop-windows1252-")
        self.addCleanup(shutil.rmtree, folder, True)
        with open(os.path.join(folder, self.LOADED_NAME), "wb") as f:
            f.write(self.LOADED.encode("cp1252"))
        return folder, bench_program(folder, "windows1252", "W1252")

    def holds(self, path, expected):
        """Waits until the file holds the bytes; fails saying what it holds."""
        def read():
            try:
                with open(path, "rb") as f:
                    return f.read()
            except OSError:
                return None

        try:
            wait_until(lambda: read() == expected, "%s to hold %r" % (path, expected))
        except AssertionError as e:
            raise AssertionError("%s; it holds %r; the folder holds %s" %
                                 (e, read(), os.listdir(os.path.dirname(path))))

    def check_loaded_and_found(self, folder):
        """What the "After Load" did: "Fuß».txt" loaded and copied into "loaded.txt" (its
        Windows-1252 bytes as they were, each line ending in CR LF), and "Fuß»*" found it."""
        self.holds(os.path.join(folder, "loaded.txt"), saved_bytes(self.LOADED.replace("\n", "\r\n")))
        self.holds(os.path.join(folder, "found.txt"), saved_bytes(self.LOADED_NAME + "\r\n"))

    def test_the_box_at_load_shows_the_designs_letters_and_its_names_reach_their_files(self):
        folder, program = self.program()
        player = self.run_player(program)
        box = self.one_box("Windows-1252", player)
        self.assertEqual(self.box_text(box, "Windows-1252"), "Windows-1252\n\n" + self.BOX)
        self.box_shot(box, "windows1252-box")
        self.dismiss(box, "Windows-1252")
        self.check_loaded_and_found(folder)
        self.assertEqual(sorted(os.listdir(folder)), sorted(["W1252", self.LOADED_NAME, "loaded.txt", "found.txt"]))
        self.main_window("W1252")
        self.ended_cleanly(player)

    def test_an_unattended_run_writes_the_box_in_utf8_to_the_standard_error(self):
        folder, program = self.program()
        output = os.path.join(folder, "out.wav")
        player = self.run_player(program, drivers={"WAV File": {"Output File": output, "Render Frames": 4410}})
        self.assertEqual(player.process.wait(LIMIT), 0, player.text())
        self.assertEqual(windows("^Windows-1252$"), [])
        self.check_loaded_and_found(folder)
        with open(player.output.name, "rb") as f:
            said = f.read()
        self.assertIn(("Windows-1252: " + self.BOX + "\n").encode("utf-8"), said)

    def paste_into(self, colour, text):
        """Another program copies text; the Edit Control under colour is clicked, its text
        replaced by a paste (Ctrl+V) and left with Return. Before the Return the box's text is
        copied (Ctrl+C) and read from the clipboard: a paste the box took before it could take
        input is made again."""
        x0, y0, x1, y1 = wait_until(lambda: box_of(screen(), colour), "the Edit Control's place")

        def pasted():
            with Clipboard(text) as copied:
                move_pointer((x0 + x1) // 2, (y0 + y1) // 2)
                xdo("click", "1")
                xdo("key", "ctrl+a", "ctrl+v")
                xdo("key", "ctrl+a", "ctrl+c")
                # The player's copy takes the clipboard from xclip, which then ends; until it
                # does, what is read there is still xclip's.
                try:
                    wait_until(lambda: copied.process.poll() is not None, "the box's copy", LIMIT / 3)
                except AssertionError:
                    return False
            return clipboard_bytes() == text.encode("utf-8")

        wait_until(pasted, "the box to hold " + text)
        xdo("key", "Return")

    def test_pasted_letters_reach_the_text_save_as_their_bytes_and_its_path_names_their_file(self):
        folder, program = self.program()
        player = self.run_player(program)
        self.dismiss(self.one_box("Windows-1252", player), "Windows-1252")
        self.main_window("W1252")
        before = set(os.listdir(folder.encode()))
        # Each alone, and all in one text: each written as its Windows-1252 bytes.
        texts = ["\u201eGru\u00df\u201c", "\u00ab\u00a0caf\u00e9\u00a0\u00bb", "wei\u00df\u2026", "CAF\u00c9\u2026"]
        for text in texts + [" ".join(texts)]:
            self.assertEqual(saved_bytes(text), text.encode("cp1252"))
        made = None
        for text in texts + [" ".join(texts)]:
            with self.subTest(text=text):
                self.paste_into(self.MAGENTA, text)
                # The file the "Text Save" made, whatever its name (checked below).
                made = made or wait_until(lambda: set(os.listdir(folder.encode())) - before, "the Text Save's file")
                self.holds(os.path.join(folder.encode(), sorted(made)[0]).decode("utf-8", "surrogateescape"),
                           saved_bytes(text))
        # The design's path names the file of its letters, in UTF-8, and no other.
        self.assertEqual(made, {self.SAVED_NAME.encode("utf-8")})
        self.ended_cleanly(player)

    def new_window(self, shown, what):
        """Waits for a window on the screen (not off it, as a menu's own helper window is)
        other than those shown; answers it once its picture settled (two looks alike), and
        that picture."""
        def appeared():
            for w in windows("."):
                if w not in shown:
                    x, y, width, height = geometry(w)
                    if x >= 0 and y >= 0 and width > 10 and height > 10:
                        return w
            return None

        window = wait_until(appeared, what)
        x, y, width, height = geometry(window)
        picture = settled(lambda: screen().crop((x, y, x + width, y + height)).tobytes(), what + " drawn")
        return window, Image.frombytes("RGB", (width, height), picture)

    def assertSamePixels(self, a, b, what):
        self.assertEqual(a.size, b.size, what + ": sizes")
        self.assertEqual(changed_pixels(a, b), 0, what + ": pixels that differ")
        self.assertGreater(ink(a), 20, what + ": no text drawn")

    def test_the_designs_lists_are_drawn_as_the_same_letters_typed(self):
        folder, program = self.program()
        player = self.run_player(program)
        self.dismiss(self.one_box("Windows-1252", player), "Windows-1252")
        frame = self.main_window("W1252")
        # The items pasted as a person gives them: the right-hand Popup List's and the second
        # Drop List's. Then the first Drop List's menu opens (the design's items), and once it
        # is dismissed the second's, at the same place.
        self.paste_into(self.CYAN, ",".join(self.ITEMS))
        menus = []
        for which in ("design", "typed"):
            menu, picture = self.new_window([frame] + [m for m, _ in menus], "the %s Drop List's menu" % which)
            save(picture, "windows1252-menu-" + which)
            menus.append((menu, picture))
            xdo("key", "Escape")
            wait_until(lambda: menu not in windows("."), "the %s menu to close" % which)
        self.assertSamePixels(menus[0][1], menus[1][1], "the Drop Lists' menus")

        # The Popup Lists side by side: their current items (the first) drawn on the panel, once
        # both show text and two looks agree.
        def both():
            shot = screen()
            areas = colour_areas(shot, self.YELLOW)
            if len(areas) != 2:
                return None
            crops = [shot.crop((x0, y0, x1 + 1, y1 + 1)) for x0, y0, x1, y1 in areas]
            return (areas, [c.tobytes() for c in crops]) if all(ink(c) > 20 for c in crops) else None

        areas, shown = settled(both, "both Popup Lists drawn")
        crops = [Image.frombytes("RGB", (x1 + 1 - x0, y1 + 1 - y0), b) for (x0, y0, x1, y1), b in zip(areas, shown)]
        save(crops[0], "windows1252-popup-design")
        save(crops[1], "windows1252-popup-typed")
        self.assertSamePixels(crops[0], crops[1], "the Popup Lists' items on the panel")
        # And their lists, open while the button is held over each.
        lists = []
        for which, (x0, y0, x1, y1) in zip(("design", "typed"), areas):
            move_pointer(x0 + 10, (y0 + y1) // 2)
            xdo("mousedown", "1")
            try:
                window, picture = self.new_window([frame], "the %s Popup List's list" % which)
            finally:
                xdo("mouseup", "1")
            save(picture, "windows1252-list-" + which)
            wait_until(lambda: window not in windows("."), "the %s list to close" % which)
            lists.append(picture)
        self.assertSamePixels(lists[0], lists[1], "the Popup Lists' lists")
        self.ended_cleanly(player)


def realtime_thread(pid):
    """The player's JACK process thread: the thread of process pid that runs at real-time
    priority (SCHED_FIFO or SCHED_RR, field 41 of its stat line), the busiest (utime and stime,
    fields 14 and 15) where there are several. Answers (thread id, its minor page faults (field
    10), its voluntary context switches), or None."""
    found = None
    tasks = "/proc/%d/task" % pid
    for task in os.listdir(tasks):
        try:
            with open(os.path.join(tasks, task, "stat")) as f:
                fields = f.read().rsplit(")", 1)[1].split()
            with open(os.path.join(tasks, task, "status")) as f:
                switches = next(int(line.split()[1]) for line in f if line.startswith("voluntary_ctxt_switches:"))
        except (OSError, StopIteration):
            continue
        if fields[41 - 3] not in ("1", "2"):
            continue
        busy = int(fields[14 - 3]) + int(fields[15 - 3])
        if found is None or busy > found[0]:
            found = (busy, (int(task), int(fields[10 - 3]), switches))
    return found[1] if found else None


class NoSessionBusTest(DesktopTest):
    """A player started where no D-Bus session bus is (from a console, over ssh, by a service,
    under xvfb-run), in the environment a user gives it there: no bus address, a runtime folder
    without a bus, the toolkit's accessibility bridge and the desktop's settings store as they
    come. The toolkit looks for the session bus when a page or a file chooser opens and when the
    chooser stores its settings, and each look ran `dbus-launch --autolaunch` in a child made by
    fork(): every private page of the player became copy-on-write, and the JACK process thread
    took a page fault at each page it wrote next (16 a fork), breaking the output."""

    # The panel's colour (zv-make-bench-module's "dialogs" kind): a left press there shows the
    # page, a right press opens the chooser.
    PANEL = (60, 180, 90)
    # The audio thread is watched from the player's third second on (a second at least once it
    # is up), this long.
    WATCHED_SECONDS = 30

    def test_a_page_and_a_file_chooser_opened_while_it_plays_take_its_jack_thread_no_page_fault(self):
        if not may_lock_memory():
            self.skipTest("the player may not lock its memory here (neither root nor an unlimited memlock limit)")
        if sanitizer_build(PLAYER):
            self.skipTest("a sanitizer's build locks no memory: its audio thread's pages are the system's to move")
        runtime = tempfile.mkdtemp(prefix="zv-desktop-runtime-")
        self.addCleanup(shutil.rmtree, runtime, True)
        no_bus = {"DBUS_SESSION_BUS_ADDRESS": None, "XDG_RUNTIME_DIR": runtime, "NO_AT_BRIDGE": None,
                  "GSETTINGS_BACKEND": None}
        server, player = self.bench_player_on_jack("dialogs", "Dialogs.player", "nobus", environment=no_bus,
                                                   realtime=True)
        started = time.monotonic()

        def alive():
            if player.process.poll() is not None:
                raise AssertionError("the player ended (status %d):\n%s" % (player.process.returncode, player.text()))
            return True

        self.main_window("Dialogs")
        wait_until(lambda: alive() and "Zarvotune:out_1" in (server.ports() or []), "the player's JACK ports")
        wait_until(lambda: alive() and realtime_thread(player.process.pid), "the player's real-time thread")
        # Its first three seconds are the start-up's (and a second at least once it is up), as
        # the README counts: the first touches of the audio thread are made by then.
        time.sleep(max(started + 3 - time.monotonic(), 1.0))
        first = time.monotonic()
        before = realtime_thread(player.process.pid)
        panel = wait_until(lambda: alive() and box_of(screen(), self.PANEL), "the panel")
        middle = ((panel[0] + panel[2]) // 2, (panel[1] + panel[3]) // 2)

        # The chooser first (its run holds the panel's presses until it ends), then the page.
        move_pointer(*middle)
        xdo("click", "3")
        chooser = wait_until(lambda: alive() and windows("^Choose File$"), "the file chooser")[0]
        last = [None]

        def chooser_settled():
            x, y, w, h = geometry(chooser)
            shot = screen().crop((x, y, x + w, y + h))
            same = last[0] is not None and shot.tobytes() == last[0].tobytes()
            last[0] = shot
            return alive() and same and shot

        save(wait_until(chooser_settled, "the file chooser drawn"), "no-bus-chooser")
        xdo("windowfocus", "--sync", chooser, "key", "Escape")
        wait_until(lambda: alive() and not windows("^Choose File$"), "the file chooser to close")

        move_pointer(*middle)
        xdo("click", "1")
        dialog = wait_until(lambda: alive() and windows("^DHtml Dialog$"), "the HTML dialog")[0]
        x, y, w, h = geometry(dialog)

        def page_drawn():
            shot = screen().crop((x, y, x + w, y + h))
            return alive() and ink(shot) > 50 and shot

        save(wait_until(page_drawn, "the HTML dialog's page drawn"), "no-bus-page")

        time.sleep(max(0.0, first + self.WATCHED_SECONDS - time.monotonic()))
        alive()
        after = realtime_thread(player.process.pid)
        print("  the JACK thread: %d minor page faults in %.0f s from the player's third second on, with a file "
              "chooser and a page opened meanwhile" % (after[1] - before[1], time.monotonic() - first))
        self.assertEqual(after[0], before[0], "the real-time thread changed")
        self.assertGreater(after[2], before[2], "the JACK thread never waited for its next period: it did not play")
        self.assertEqual(after[1], before[1], "the JACK thread took page faults while it played:\n" + player.text())
        # Without the bus nothing in the toolkit complains (a settings store that cannot write, a
        # bridge that finds no bus).
        said = player.text()
        self.assertNotIn("WARNING", said)
        self.assertNotIn("CRITICAL", said)
        self.ended_cleanly(player)

    def test_the_player_writes_its_environment_only_while_no_other_thread_runs(self):
        """The player gives itself a bus address where none is given, and the toolkit's start
        writes the environment too (the file-name encoding it sets, a launcher's start-up id it
        takes away): glibc's setenv moves the variables to a larger array and frees the old one,
        so a thread that reads the environment meanwhile (the audio libraries' settings, read as
        the devices are listed) read freed memory, and the player crashed at its start now and
        then. Every write must come while the player has no other thread."""
        watch = os.environ.get("ZV_ENV_WRITE_WATCH")
        if not watch:
            self.skipTest("ZV_ENV_WRITE_WATCH does not name zv-env-write-watch")
        # The loader leaves out a library it cannot find with a warning, and nothing is watched.
        self.assertTrue(os.path.isfile(watch), "zv-env-write-watch is not built: " + watch)
        runtime = tempfile.mkdtemp(prefix="zv-desktop-runtime-")
        self.addCleanup(shutil.rmtree, runtime, True)
        preload = " ".join(p for p in (watch, os.environ.get("LD_PRELOAD")) if p)
        cases = [
            ("no session bus, started by a launcher", {"DBUS_SESSION_BUS_ADDRESS": None, "XDG_RUNTIME_DIR": runtime,
                                                        "DESKTOP_STARTUP_ID": "zv-launcher-%d_TIME0" % os.getpid()},
             "setenv DBUS_SESSION_BUS_ADDRESS"),
            ("a session bus given", {"DBUS_SESSION_BUS_ADDRESS": "unix:path=%s/bus-of-nobody" % runtime}, None),
        ]
        name = "zv-desktop-env-%d" % os.getpid()
        server = self.jack_server(name)
        for case, environment, ours in cases:
            with self.subTest(case):
                player = self.run_player(DEMO, output_device=1, jack_server=name,
                                         environment=dict(environment, LD_PRELOAD=preload))
                self.main_window("zvplayer-demo")
                wait_until(lambda: "Zarvotune:out_1" in (server.ports() or []), "the player's JACK ports")
                self.ended_cleanly(player)
                writes = [line for line in player.text().splitlines() if line.startswith("zv-env-write-watch: ")]
                self.assertIn("zv-env-write-watch: watching the environment, 1 thread", writes)
                if ours:
                    self.assertTrue([w for w in writes if w.startswith("zv-env-write-watch: " + ours + ",")], writes)
                self.assertEqual([w for w in writes if not w.endswith(", 1 thread")], [],
                                 "the environment was written while other threads ran")


if __name__ == "__main__":
    xvfb = start_display()
    manager = None
    try:
        if WINDOW_MANAGER:
            manager = start_window_manager()
        unittest.main(argv=[sys.argv[0]] + TEST_ARGUMENTS, verbosity=2)
    finally:
        if manager:
            manager.terminate()
            manager.wait()
        if xvfb:
            xvfb.terminate()
            xvfb.wait()
