#!/usr/bin/env python3
"""scripts/deps takes its options in any order, with package names among them: a table of argument
lists, each with what it lists, what it installs or why it is refused. An unknown option, or two
that do not go together, prints the usage and installs nothing. apt-get, sudo and dpkg-query are
planted recorders at the head of the PATH, so that nothing is installed whatever the script does,
and the record shows what it would have run: dpkg-query answers "installed" for the packages a
case says are there, and apt-get records its arguments."""
import os
import shutil
import subprocess
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
DEPS = os.path.normpath(os.path.join(HERE, "..", "..", "scripts", "deps"))

RECORDER = """#!/bin/sh
printf '%s\\n' "$(basename "$0") $*" >>"$ZV_RECORD"
"""
PLANTED = {
    "apt-get": RECORDER,
    # Run as a user, the script asks sudo for apt-get: it goes on to the planted one.
    "sudo": '#!/bin/sh\nexec "$@"\n',
    # The status the script reads, for the packages listed in $ZV_INSTALLED.
    "dpkg-query": RECORDER + """for last; do :; done
if grep -qx -- "$last" "$ZV_INSTALLED"; then printf 'install ok installed'; exit 0; fi
echo "dpkg-query: no packages found matching $last" >&2
exit 1
""",
}


class DepsTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.folder = tempfile.mkdtemp(prefix="zv-deps-")
        cls.bin = os.path.join(cls.folder, "bin")
        os.mkdir(cls.bin)
        for name, text in PLANTED.items():
            path = os.path.join(cls.bin, name)
            with open(path, "w") as f:
                f.write(text)
            os.chmod(path, 0o755)
        cls.lists = {}
        for name, args in (("build", ["--list", "--build"]), ("run", ["--list", "--run"]),
                           ("all", ["--list"])):
            ran = cls.deps(args, installed=[])
            assert ran["status"] == 0 and not ran["record"], ran
            cls.lists[name] = [p for p in ran["stdout"].split("\n") if p]

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.folder, ignore_errors=True)

    @classmethod
    def deps(cls, args, installed):
        record = os.path.join(cls.folder, "record")
        there = os.path.join(cls.folder, "installed")
        with open(record, "w"):
            pass
        with open(there, "w") as f:
            f.write("".join(p + "\n" for p in installed))
        env = dict(os.environ, ZV_RECORD=record, ZV_INSTALLED=there,
                   PATH=cls.bin + ":" + os.environ.get("PATH", "/usr/bin:/bin"))
        ran = subprocess.run([DEPS] + list(args), env=env, capture_output=True, text=True, timeout=60)
        with open(record) as f:
            lines = f.read().splitlines()
        return {"status": ran.returncode, "stdout": ran.stdout, "stderr": ran.stderr, "record": lines}

    def expand(self, names):
        """A case's packages: the names of the lists (build, run, all) expanded, others as they are."""
        out = []
        for name in names:
            out += self.lists.get(name, [name])
        return out

    def test_the_lists_nest_and_name_each_package_once(self):
        build, run, every = (self.lists[n] for n in ("build", "run", "all"))
        self.assertEqual(run[:len(build)], build)
        self.assertEqual(every[:len(run)], run)
        # The headless way's packages (xvfb-run refuses to start without xauth) come with --run,
        # the tests' tools only with the whole list.
        for package in ("cmake", "libwxgtk3.2-dev"):
            self.assertIn(package, build)
        for package in ("jackd2", "xvfb", "xauth"):
            self.assertIn(package, run)
            self.assertNotIn(package, build)
        self.assertIn("xdotool", every)
        self.assertNotIn("xdotool", run)
        for name, packages in self.lists.items():
            with self.subTest(name):
                self.assertEqual(len(packages), len(set(packages)))

    def test_list_takes_its_options_in_any_order(self):
        cases = [
            (["--list"], ["all"]),
            (["--list", "--run"], ["run"]),
            (["--run", "--list"], ["run"]),
            (["--build", "--list"], ["build"]),
            (["--build", "--list", "--build"], ["build"]),
            (["--run", "--list", "valgrind"], ["run", "valgrind"]),
            (["valgrind", "--list", "--run"], ["run", "valgrind"]),
            (["--list", "valgrind", "gdb"], ["all", "valgrind", "gdb"]),
        ]
        for args, listed in cases:
            with self.subTest(" ".join(args)):
                ran = self.deps(args, installed=[])
                self.assertEqual(ran["status"], 0, ran["stderr"])
                self.assertEqual(ran["stdout"].split("\n")[:-1], self.expand(listed))
                self.assertEqual(ran["record"], [])

    def test_an_installation_asks_for_what_is_missing_and_nothing_else(self):
        install = "apt-get -o DPkg::Lock::Timeout=600 install -y -qq --no-install-recommends "
        update = "apt-get -o DPkg::Lock::Timeout=600 update -qq"
        # Arguments, the packages whose status it reads, those already there, those it installs.
        cases = [
            (["--run"], ["run"], [], ["run"]),
            (["--build"], ["build"], ["build"], []),
            (["--run", "valgrind"], ["run", "valgrind"], ["run"], ["valgrind"]),
            (["valgrind", "--run"], ["run", "valgrind"], ["run"], ["valgrind"]),
            (["gdb", "--build", "valgrind"], ["build", "gdb", "valgrind"], ["build", "valgrind"], ["gdb"]),
        ]
        for args, asked, installed, missing in cases:
            with self.subTest(" ".join(args)):
                ran = self.deps(args, installed=self.expand(installed))
                self.assertEqual(ran["status"], 0, ran["stderr"])
                self.assertEqual([line.split()[-1] for line in ran["record"] if line.startswith("dpkg-query ")],
                                 self.expand(asked))
                apt = [line for line in ran["record"] if not line.startswith("dpkg-query ")]
                self.assertEqual(apt, [update, install + " ".join(self.expand(missing))] if missing else [])

    def test_help_prints_the_usage_and_installs_nothing(self):
        for args in (["--help"], ["-h"], ["--run", "--help"], ["valgrind", "--help", "--list"]):
            with self.subTest(" ".join(args)):
                ran = self.deps(args, installed=[])
                self.assertEqual(ran["status"], 0)
                self.assertTrue(ran["stdout"].startswith("usage: deps "), ran["stdout"])
                for option in ("--build", "--run", "--list", "--programs", "--help"):
                    self.assertIn("\n  " + option + " ", ran["stdout"])
                self.assertEqual(ran["record"], [])

    def test_a_word_that_is_no_option_is_refused_before_anything_is_installed(self):
        cases = [
            (["--lst"], "unknown option --lst"),
            (["--run", "--lst"], "unknown option --lst"),
            (["--list", "--bogus"], "unknown option --bogus"),
            (["-l", "--run"], "unknown option -l"),
            (["valgrind", "--installs"], "unknown option --installs"),
            (["--help", "--bogus"], "unknown option --bogus"),
            (["--build", "--run"], "--build and --run choose two lists; give one"),
            (["--run", "--list", "--build"], "--run and --build choose two lists; give one"),
            (["--programs", "--run"], "--programs goes alone"),
            (["valgrind", "--programs"], "--programs goes alone"),
            (["--run", ""], "an empty word names no package"),
        ]
        for args, why in cases:
            with self.subTest(" ".join(args)):
                ran = self.deps(args, installed=[])
                self.assertEqual(ran["status"], 2)
                self.assertEqual(ran["stdout"], "")
                self.assertTrue(ran["stderr"].startswith("deps: %s\nusage: deps " % why), ran["stderr"])
                self.assertEqual(ran["record"], [])

    def test_programs_prints_the_table_of_programs_and_packages(self):
        ran = self.deps(["--programs"], installed=[])
        self.assertEqual(ran["status"], 0)
        rows = [line.split() for line in ran["stdout"].split("\n")[:-1]]
        self.assertTrue(rows and all(len(row) == 2 for row in rows), rows)
        self.assertEqual(ran["record"], [])


if __name__ == "__main__":
    unittest.main(verbosity=2)
