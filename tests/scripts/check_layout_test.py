#!/usr/bin/env python3
"""scripts/check-layout on small trees: the repository's own passes; an upward include, a
toolkit header outside platform/, and a folder the Layout does not list each fail."""
import os
import shutil
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
REPO = os.path.normpath(os.path.join(HERE, "..", ".."))
SCRIPT = os.path.join(REPO, "scripts", "check-layout")

README = """# A player

## Layout

- `platform/` uses nothing: the system.
- `code/` uses `platform/`: languages.
- `model/` uses `code/`, `engine/`: the model.
- `engine/` uses `model/`: the engine.
- `app/` uses `model/`: the program.

## Settings
"""

GOOD = {
    "platform/String.h": "#include <wx/string.h>\n",
    "code/Unit.h": '#include "platform/String.h"\n#include <vector>\n',
    "model/Inst.h": '#include "code/Unit.h"\n#include "engine/Synth.h"\n',
    "engine/Synth.h": '#include "model/Inst.h"\n',
    "app/main.cpp": '#include "model/Inst.h"\n#include "platform/String.h"\n',
}


def run(files):
    root = tempfile.mkdtemp()
    try:
        with open(os.path.join(root, "README.md"), "w") as f:
            f.write(README)
        for path, text in files.items():
            os.makedirs(os.path.join(root, os.path.dirname(path)), exist_ok=True)
            with open(os.path.join(root, path), "w") as f:
                f.write(text)
        done = subprocess.run([sys.executable, SCRIPT, root], capture_output=True, text=True)
        return done.returncode, done.stdout
    finally:
        shutil.rmtree(root)


def main():
    failures = []

    def expect(name, files, code, text=""):
        got, out = run(files)
        if got != code or text not in out:
            failures.append(f"{name}: exit {got}, wanted {code} with {text!r}; printed:\n{out}")

    expect("a tree that follows its Layout", GOOD, 0)
    expect("an upward include", dict(GOOD, **{"code/Unit.cpp": '#include "model/Inst.h"\n'}), 1,
           "code/Unit.cpp:1: `code/` may not use `model/`")
    expect("an include two floors up", dict(GOOD, **{"platform/File.cpp": '  # include "app/x.h"\n'}), 1,
           "`platform/` may not use `app/`")
    expect("a toolkit header outside platform/", dict(GOOD, **{"model/Draw.cpp": "#include <cairo.h>\n"}), 1,
           "<cairo.h> is the platform's to include")
    expect("a folder the Layout does not list", dict(GOOD, **{"extra/X.cpp": "int x;\n"}), 1,
           "extra/: holds sources but README's Layout does not list it")
    done = subprocess.run([sys.executable, SCRIPT, REPO], capture_output=True, text=True)
    if done.returncode != 0:
        failures.append("the repository breaks its own Layout:\n" + done.stdout)

    for f in failures:
        print(f)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
