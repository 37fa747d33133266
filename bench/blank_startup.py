#!/usr/bin/python3
"""The blank's measurement at start-up, on the emulated console's displays.

    blank_startup.py LAUNCHER CARD BATTERY [RUNS]

LAUNCHER is the console build linked with tests/console/hardware_wraps.cpp (carousel_hardware),
run under qemu-arm -cpu ti925t -r 2.4.25 on a two-page frame buffer and register file made here.
The emulated display keeps real time, so the measurement waits as long as on a console: its
time is the refreshes it watches, not the emulation's speed. For each display, prints the
median over RUNS (default 5) of the measurement's time and of the launcher's time from start to
first frame, as its start-up report gives them.
"""
import os
import re
import shutil
import signal
import statistics
import subprocess
import sys
import tempfile
import time

DISPLAYS = [("62.5 Hz", None), ("50 Hz", "50hz"), ("75 Hz", "75hz"), ("one-line blank", "one-line")]
PAGE = 320 * 240 * 2
WAIT = 120


def one_run(launcher, card, battery, blank, folder):
    """The start-up report's blank and first-frame lines of one run."""
    shutil.rmtree(folder, ignore_errors=True)
    os.makedirs(folder)
    with open(os.path.join(folder, "fb0"), "wb") as file:
        file.write(bytes(2 * PAGE))
    with open(os.path.join(folder, "mem"), "wb") as file:
        file.write(b"\xff" * 0x2000)
    shutil.copyfile(battery, os.path.join(folder, "batt"))
    environment = {"PATH": os.environ.get("PATH", "/usr/bin:/bin"),
                   "CAROUSEL_STORAGE": card + "/", "CAROUSEL_BATTERY": "/dev/batt",
                   "CAROUSEL_SYSTEM_MENU": "/bin/true", "CAROUSEL_CONSOLE_DEVICES": folder,
                   "CAROUSEL_CONSOLE_LOG": os.path.join(folder, "log")}
    if blank:
        environment["CAROUSEL_CONSOLE_BLANK"] = blank
    output = os.path.join(folder, "output")
    with open(output, "wb") as file:
        process = subprocess.Popen(["qemu-arm", "-cpu", "ti925t", "-r", "2.4.25", launcher],
                                   env=environment, stdin=subprocess.DEVNULL, stdout=file,
                                   stderr=subprocess.STDOUT, start_new_session=True)
    deadline = time.monotonic() + WAIT
    text = ""
    try:
        while time.monotonic() < deadline and process.poll() is None:
            with open(output, encoding="latin-1") as file:
                text = file.read()
            if "carousel: first frame: " in text:
                break
            time.sleep(0.2)
    finally:
        if process.poll() is None:
            os.killpg(process.pid, signal.SIGKILL)
        process.wait()
    measured = re.search(r"^carousel: blank: .*measured in (\d+) ms$", text, re.M)
    first = re.search(r"^carousel: first frame: (\d+) ms after start$", text, re.M)
    return (int(measured.group(1)) if measured else None, int(first.group(1)) if first else None)


def main():
    if len(sys.argv) not in (4, 5):
        print(__doc__.strip(), file=sys.stderr)
        return 2
    launcher, card, battery = (os.path.abspath(path) for path in sys.argv[1:4])
    runs = int(sys.argv[4]) if len(sys.argv) == 5 else 5
    work = tempfile.mkdtemp(prefix="blank-startup-")
    print("the blank's measurement at start-up (emulated console, median of "
          f"{runs}): display, measurement, start to first frame")
    try:
        for name, blank in DISPLAYS:
            results = [one_run(launcher, card, battery, blank, os.path.join(work, "run"))
                       for _ in range(runs)]
            measured = [m for m, _ in results if m is not None]
            first = [f for _, f in results if f is not None]
            if len(measured) < runs or len(first) < runs:
                print(f"  {name:16s} no measurement in {runs - len(measured)} of {runs} runs")
                continue
            print(f"  {name:16s} {statistics.median(measured):5.0f} ms    "
                  f"{statistics.median(first):7.0f} ms")
    finally:
        shutil.rmtree(work, ignore_errors=True)
    return 0


sys.exit(main())
