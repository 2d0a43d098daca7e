"""The virtual displays (Xvfb) of the Python tests and of the test programs' wrappers."""
import os
import subprocess


def start_xvfb(size="1280x1024"):
    """Starts a virtual display of that size (WIDTHxHEIGHT) on a number the server finds free
    itself, and names it in DISPLAY once it takes connections; answers the Xvfb process, or None
    when it gave no number (it did not start). As the test command's own displays
    (scripts/test): no key repeats (-r), which would repeat a key a loaded machine holds down
    between the press and the release a test simulates, and no reset when the last client
    goes (-noreset), which would refuse a program that connects meanwhile."""
    read, write = os.pipe()
    xvfb = subprocess.Popen(["Xvfb", "-displayfd", str(write), "-r", "-noreset", "-screen", "0", size + "x24",
                             "-nolisten", "tcp"], pass_fds=(write,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    os.close(write)
    number = b""
    while not number.endswith(b"\n"):
        chunk = os.read(read, 1)
        if not chunk:
            break
        number += chunk
    os.close(read)
    if not number.strip():
        xvfb.wait()
        return None
    os.environ["DISPLAY"] = ":" + number.decode().strip()
    return xvfb
