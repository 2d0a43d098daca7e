#!/usr/bin/env python3
"""scripts/check-layout on small trees: the repository's own passes; an upward include, a
system library's header or link name outside platform/, a header of the operating system (POSIX,
Linux, signals, the dynamic loader, zlib and minizip) or a call that reaches the environment
outside platform/ (tests/ may), a folder the Layout does not list, a
folder line without its folder, a project header included relative to its file or in angle
brackets, an include path through "." or "..", a Layout cycle of folders that are not one
library, rooms that use each other, a link line against the Layout, a sub-folder that is no
room, a room line without its sub-folder, an include across rooms that the room's line does not
allow and a test folder that mirrors nothing each fail."""
import contextlib
import io
import os
import runpy
import shutil
import sys
import tempfile
import traceback

HERE = os.path.dirname(os.path.abspath(__file__))
REPO = os.path.normpath(os.path.join(HERE, "..", ".."))
SCRIPT = os.path.join(REPO, "scripts", "check-layout")

README = """# A player

## Layout

- `platform/` uses nothing: the system.
- `code/` uses `platform/`: languages.
- `model/` uses `code/`, `engine/`: the model. Rooms:
  - `links/` uses nothing: links.
  - `module/` uses `links/`: the module.
  - `wire/` uses `module/`: the wireless
    links, whose line goes on here.
  - `faces/`: what the model sees of others.
- `engine/` uses `model/`: the engine.
- `app/` uses `model/`: the program, whose line
  goes on here.

## Settings
"""

# model/ and engine/ use each other and are one library (engine/ adds its sources to zv_core).
GOOD = {
    "platform/String.h": "#include <wx/string.h>\n#include <gif_lib.h>\n#include <wx/webview.h>\n",
    "platform/CMakeLists.txt": "add_library(zv_platform STATIC String.cpp)\n"
                               "target_link_libraries(zv_platform PRIVATE ${wxWidgets_LIBRARIES} PkgConfig::ZV_CAIRO\n"
                               "  GIF::GIF asound PkgConfig::MINIZIP ${CMAKE_DL_LIBS})\n",
    # The platform talks to the operating system.
    "platform/Files.cpp": "#include <unistd.h>\n#include <sys/stat.h>\n#include <csignal>\n#include <unzip.h>\n"
                          'const char* home = std::getenv("HOME");\nint made = mkdtemp(pattern) != nullptr;\n',
    # Everyone has the C and C++ libraries, the compiler's headers and Boost; a comment may name
    # what only the platform calls.
    "model/Maths.cpp": "#include <cstdlib>\n#include <thread>\n#include <filesystem>\n#include <x86intrin.h>\n"
                       "#include <boost/spirit/include/classic_core.hpp>\n"
                       "// not getenv(\"HOME\"): the platform's HomeFolder()\n/* nor setenv(\n   system() */\n"
                       "int Subsystem(int x) { return my.system(x) + other->getenv(x); }\n",
    "code/Unit.h": '#include "platform/String.h"\n#include <vector>\n',
    "code/CMakeLists.txt": "add_library(zv_code STATIC Unit.cpp)\ntarget_link_libraries(zv_code PUBLIC zv_platform)\n",
    "model/Inst.h": '#include "code/Unit.h"\n#include "engine/Synth.h"\n',
    "model/CMakeLists.txt": "# the model and the engine\nadd_library(zv_core STATIC Inst.cpp)\n"
                            "target_link_libraries(zv_core\n  PUBLIC zv_code\n  PRIVATE zv_platform)\n",
    "engine/Synth.h": '#include "model/Inst.h"\n',
    "engine/CMakeLists.txt": "target_sources(zv_core PRIVATE Synth.cpp)\n",
    "app/main.cpp": '#include "model/Inst.h"\n#include "platform/String.h"\n',
    "app/CMakeLists.txt": "add_executable(player main.cpp)\ntarget_link_libraries(player PRIVATE zv_core zv_platform)\n",
    "tests/model/InstTest.cpp": '#include <gtest/gtest.h>\n#include <unistd.h>\n#include "app/main.h"\n'
                                'int x = setenv("XDG_CONFIG_HOME", "/tmp", 1);\n',
    # Rooms: the top is every room's; wire/ reaches links/ through module/; faces/ is unbounded.
    "model/links/Link.h": '#include "model/Inst.h"\n',
    "model/module/Module.h": '#include "model/links/Link.h"\n',
    "model/wire/Wire.cpp": '#include "model/module/Module.h"\n#include "model/links/Link.h"\n',
    "model/faces/Face.h": '#include "model/wire/Wire.h"\n#include "model/links/Link.h"\n',
    "tests/model/module/ModuleTest.cpp": '#include "model/module/Module.h"\n',
    "tests/app/fuzz/Fuzz.cpp": '#include "app/main.h"\n',
}


def run(files, readme=README):
    root = tempfile.mkdtemp()
    try:
        with open(os.path.join(root, "README.md"), "w") as f:
            f.write(readme)
        for path, text in files.items():
            os.makedirs(os.path.join(root, os.path.dirname(path)), exist_ok=True)
            with open(os.path.join(root, path), "w") as f:
                f.write(text)
        return check(root)
    finally:
        shutil.rmtree(root)


def check(root):
    """The script's exit status and what it printed, run on root as `check-layout root` runs it,
    in this interpreter: a new interpreter for each of the trees cost more than the checks."""
    out = io.StringIO()
    argv = sys.argv
    sys.argv = [SCRIPT, root]
    try:
        with contextlib.redirect_stdout(out):
            runpy.run_path(SCRIPT, run_name="__main__")
        code = 0
    except SystemExit as e:
        if e.code is None or isinstance(e.code, int):
            code = e.code or 0
        else:
            print(e.code, file=sys.stderr)  # sys.exit("message") prints it on stderr, status 1
            code = 1
    except Exception:
        out.write(traceback.format_exc())
        code = 1
    finally:
        sys.argv = argv
    return code, out.getvalue()


def main():
    failures = []

    def expect(name, files, code, text="", readme=README):
        got, out = run(files, readme)
        if got != code or text not in out:
            failures.append(f"{name}: exit {got}, wanted {code} with {text!r}; printed:\n{out}")

    expect("a tree that follows its Layout", GOOD, 0)

    # Includes against the direction of the Layout.
    expect("an upward include", dict(GOOD, **{"code/Unit.cpp": '#include "model/Inst.h"\n'}), 1,
           "code/Unit.cpp:1: `code/` may not use `model/`")
    expect("an include two floors up", dict(GOOD, **{"platform/File.cpp": '  # include "app/x.h"\n'}), 1,
           "`platform/` may not use `app/`")
    # The system's libraries, headers of every one that platform/ includes: the toolkit, drawing,
    # the GIF codec, the web engine, audio, MIDI, databases.
    for header in ("cairo.h", "gif_lib.h", "wx/webview.h", "webkit2/webkit2.h", "JavaScriptCore/JavaScript.h",
                   "jsc/jsc.h", "gobject/gobject.h", "sys/asoundlib.h", "sqlext.h"):
        expect(f"<{header}> outside platform/", dict(GOOD, **{"model/Draw.cpp": f"#include <{header}>\n"}), 1,
               f"model/Draw.cpp:1: <{header}> is the platform's to include")

    # The operating system's own headers, of every kind: POSIX and Linux, signals (<csignal> of
    # the C++ library too), the dynamic loader, threads below the C++ library, zlib and minizip.
    for header in ("unistd.h", "fcntl.h", "dirent.h", "sys/stat.h", "sys/mman.h", "linux/limits.h", "strings.h",
                   "signal.h", "csignal", "dlfcn.h", "pthread.h", "zlib.h", "zip.h", "unzip.h", "minizip/unzip.h"):
        expect(f"<{header}> outside platform/", dict(GOOD, **{"engine/Stream.cpp": f"#include <{header}>\n"}), 1,
               f"engine/Stream.cpp:1: <{header}> is the platform's to include")
    # What <cstdlib> declares but reaches the system: the environment, scratch files, the shell.
    for call in ('std::getenv("HOME")', 'getenv("HOME")', 'setenv("XDG_DATA_HOME", folder, 1)',
                 'unsetenv("X")', "::mkdtemp(pattern)", 'std::system("ls")', "putenv (text)"):
        name = call.replace("std::", "").replace("::", "").split("(")[0].strip()
        expect(f"{call} outside platform/",
               dict(GOOD, **{"app/main.cpp": f'#include <cstdlib>\nint main() {{\n  return {call} != 0;\n}}\n'}),
               1, f"app/main.cpp:3: {name}() is the platform's to call")

    # Folder lines against the tree.
    expect("a folder the Layout does not list", dict(GOOD, **{"extra/X.cpp": "int x;\n"}), 1,
           "extra/: holds sources but README's Layout does not list it")
    with_gone = README.replace("- `app/` uses", "- `gone/` uses `model/`: nothing.\n- `app/` uses")
    expect("a folder line without its folder", GOOD, 1, "README.md: folder `gone/` does not exist",
           readme=with_gone)
    expect("a folder line whose folder holds no sources", dict(GOOD, **{"gone/README.txt": "notes\n"}), 1,
           "README.md: folder `gone/` holds no sources", readme=with_gone)

    # Project headers written relative to the including file or in angle brackets, in the tree
    # and in tests/.
    relative = "is written relative to its file"
    expect("an include up and across", dict(GOOD, **{"app/main.cpp": '#include "../model/Inst.h"\n'}), 1,
           'app/main.cpp:1: "../model/Inst.h" ' + relative)
    expect("an include from the file's own folder", dict(GOOD, **{"code/Unit.cpp": '#include "./Unit.h"\n'}), 1,
           'code/Unit.cpp:1: "./Unit.h" ' + relative)
    expect("a bare include of a neighbour", dict(GOOD, **{"code/Unit.cpp": '#include "Unit.h"\n'}), 1,
           'code/Unit.cpp:1: "Unit.h" ' + relative)
    expect("a relative include in tests/",
           dict(GOOD, **{"tests/model/InstTest.cpp": '#include "../../model/Inst.h"\n'}), 1,
           'tests/model/InstTest.cpp:1: "../../model/Inst.h" ' + relative)
    # A "." or ".." inside a path hides the folder it reaches: "model/../app/x.h" is app/'s.
    for bracket, header in (('"', "model/../app/main.h"), ('"', "model/./Inst.h"), ('"', "model/links/../Inst.h"),
                            ("<", "wx/../gif_lib.h"), ("<", "../model/Inst.h")):
        line = f"#include {bracket}{header}{'>' if bracket == '<' else bracket}"
        expect(f"an include through {header}", dict(GOOD, **{"model/Inst.cpp": line + "\n"}), 1,
               f"model/Inst.cpp:1: {line[9:]} has a \".\" or \"..\" in its path")
    expect("a test's include through ..",
           dict(GOOD, **{"tests/model/InstTest.cpp": '#include "tests/../app/main.h"\n'}), 1,
           'tests/model/InstTest.cpp:1: "tests/../app/main.h" has a "." or ".." in its path')
    expect("a project header in angle brackets", dict(GOOD, **{"app/main.cpp": "#include <model/Inst.h>\n"}), 1,
           "app/main.cpp:1: <model/Inst.h> is a project header")
    expect("a test's project header in angle brackets",
           dict(GOOD, **{"tests/model/InstTest.cpp": "#include <tests/support/TestSupport.h>\n"}), 1,
           "tests/model/InstTest.cpp:1: <tests/support/TestSupport.h> is a project header")

    # Cycles in the Layout: only folders built as one library may use each other.
    expect("a cycle through three folders",
           GOOD, 1, "README.md: `app/`, `code/`, `engine/`, `model/` use each other, but are not one library",
           readme=README.replace("- `code/` uses `platform/`:", "- `code/` uses `platform/`, `app/`:"))
    expect("rooms that use each other", GOOD, 1,
           "README.md: rooms `links/`, `module/`, `wire/` of `model/` use each other",
           readme=README.replace("`links/` uses nothing", "`links/` uses `wire/`"))
    expect("model/ and engine/ built as two libraries",
           dict(GOOD, **{"engine/CMakeLists.txt": "add_library(zv_engine STATIC Synth.cpp)\n"}), 1,
           "README.md: `engine/`, `model/` use each other, but are not one library")

    # Link lines against the Layout.
    expect("a library linking a library above it",
           dict(GOOD, **{"code/CMakeLists.txt": "add_library(zv_code STATIC Unit.cpp)\n"
                                                "target_link_libraries(zv_code PUBLIC zv_core zv_platform)\n"}), 1,
           "code/CMakeLists.txt:2: zv_code links zv_core, but `code/` may not use `engine/`")
    expect("a program linking a library beside it",
           dict(GOOD, **{"engine/CMakeLists.txt": "target_sources(zv_core PRIVATE Synth.cpp)\n"
                                                  "target_link_libraries(zv_core PRIVATE player)\n"}), 1,
           "engine/CMakeLists.txt:2: zv_core links player, but `engine/`, `model/` may not use `app/`")
    # The system's libraries by every name a link line may give them.
    for library in ("PkgConfig::ZV_JACK", "GIF::GIF", "${GIF_LIBRARIES}", "asound", "-lasound", "-ljack",
                    "/usr/lib/x86_64-linux-gnu/libgif.so", "PkgConfig::ZV_WEBKIT", "javascriptcoregtk-4.1",
                    "${wxWidgets_LIBRARIES}", "PkgConfig::ZV_ODBC", "PkgConfig::MINIZIP", "ZLIB::ZLIB", "z", "-lz",
                    "${CMAKE_DL_LIBS}", "dl"):
        expect(f"{library} linked outside platform/",
               dict(GOOD, **{"app/CMakeLists.txt": "add_executable(player main.cpp)\n"
                                                   f"target_link_libraries(player PRIVATE zv_core {library})\n"}), 1,
               f"app/CMakeLists.txt:2: player links {library}, the platform's to link")

    # Rooms against their lines.
    expect("a sub-folder that is no room", dict(GOOD, **{"model/extra/X.cpp": "int x;\n"}), 1,
           "model/extra/: holds sources but README's Layout names no such room of `model/`")
    without_faces = {k: v for k, v in GOOD.items() if not k.startswith("model/faces/")}
    expect("a room line without its sub-folder", without_faces, 1,
           "README.md: room `faces/` of `model/` holds no sources")
    expect("a room using a room its line does not name",
           dict(GOOD, **{"model/links/Link.cpp": '#include "model/module/Module.h"\n'}), 1,
           'model/links/Link.cpp:1: room `model/links/` may not use `model/module/` ("model/module/Module.h")')
    expect("a room using a room above the one it names",
           dict(GOOD, **{"model/module/Module.cpp": '#include "model/wire/Wire.h"\n'}), 1,
           "room `model/module/` may not use `model/wire/`")
    expect("a room line naming no room of its folder", GOOD, 1,
           "README.md: room `module/` of `model/` uses `link/`, no room of it",
           readme=README.replace("`module/` uses `links/`", "`module/` uses `link/`"))
    expect("a room line that names no room", GOOD, 1,
           'README.md: a room line names no room of a folder: "- what the model sees of others."', readme=README.replace("  - `faces/`: what", "  - what"))
    expect("a test folder that mirrors nothing",
           dict(GOOD, **{"tests/model/gone/GoneTest.cpp": "int x;\n"}), 1,
           "tests/model/gone/: holds tests but mirrors no folder or room of README's Layout")

    code, out = check(REPO)
    if code != 0:
        failures.append("the repository breaks its own Layout:\n" + out)

    for f in failures:
        print(f)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
