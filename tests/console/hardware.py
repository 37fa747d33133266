#!/usr/bin/python3
"""The console build on emulated console hardware, under qemu-arm -cpu ti925t.

    hardware.py LAUNCHER PAD-EVENTS WALK OUTPUT

LAUNCHER and PAD-EVENTS are console builds linked with tests/console/hardware_wraps.cpp (the
launcher and tests/console/pad_events.cpp); WALK is the prefix of the console build's smoke walk
under SDL's dummy driver (WALK.txt, WALK.frames), whose frames at rest are the pictures to
expect; OUTPUT is a folder for the runs' files. The frame buffer and the register file are
made here; the launcher gets no SDL variable in its environment. Prints one line per check,
"console hardware: ok" or "console hardware: FAILED", and exits 1 on any failure.
"""
import os
import re
import select
import shutil
import signal
import subprocess
import sys
import time

# qemu-arm reports the release of the console's kernel, under which alone the pad is read.
EMULATE = ["qemu-arm", "-cpu", "ti925t", "-r", "2.4.25"]
OTHER_KERNEL = ["qemu-arm", "-cpu", "ti925t"]
WIDTH, HEIGHT = 320, 240
PAGE = WIDTH * HEIGHT * 2
FRAME = WIDTH * HEIGHT * 4
REGISTER_FILE = 0x2000
WAIT = 120  # seconds, only a bound for a program that hangs

# The pad as the console wires it (a pressed button reads 0), by SDL button number.
BUTTONS = [
    ("Up", 0x1198, 0), ("Up-Left", 0x1198, 1), ("Left", 0x1198, 2), ("Down-Left", 0x1198, 3),
    ("Down", 0x1198, 4), ("Down-Right", 0x1198, 5), ("Right", 0x1198, 6),
    ("Up-Right", 0x1198, 7), ("Start", 0x1184, 8), ("Select", 0x1184, 9), ("L", 0x1184, 10),
    ("R", 0x1184, 11), ("A", 0x1184, 12), ("B", 0x1184, 13), ("X", 0x1184, 14),
    ("Y", 0x1184, 15), ("volume up", 0x1186, 7), ("volume down", 0x1186, 6),
    ("stick press", 0x1186, 11),
]
NUMBER = {name: number for number, (name, _, _) in enumerate(BUTTONS)}
CONTROLS = ("Left", "Right", "Start", "B")

# The demo card's programs in the launcher's order, with their folders.
PROGRAMS = [("Zap", ""), ("atlas", ""), ("Calc", "apps"), ("Notes", "apps"), ("Chess", "games"),
            ("Race", "games"), ("Race2", "games"), ("Arcade", "apps/emulators"),
            ("Pocket", "apps/emulators")]

failures = []


def check(ok, text):
    print(("console hardware: ok      " if ok else "console hardware: FAILED  ") + text,
          flush=True)
    if not ok:
        failures.append(text)
    return ok


def reduced(frame):
    """SDL's 32-bit pixels (0xRRGGBB, little-endian) as the 16-bit RGB565 page shows them."""
    page = bytearray(PAGE)
    blue, green, red = frame[0::4], frame[1::4], frame[2::4]
    values = [((r >> 3) << 11) | ((g >> 2) << 5) | (b >> 3) for r, g, b in zip(red, green, blue)]
    page[0::2] = bytes(v & 0xFF for v in values)
    page[1::2] = bytes(v >> 8 for v in values)
    return bytes(page)


def frames_at_rest(walk):
    """The walk's frames presented in its passes with nothing: each program at rest, in order."""
    with open(walk + ".frames", "rb") as file:
        frames = file.read()
    rest, step = [], None
    with open(walk + ".txt", encoding="latin-1") as file:
        for line in file:
            match = re.match(r"smoke: pass \d+, (.*)$", line)
            if match:
                step = match.group(1)
            match = re.match(r"smoke: frame (\d+)$", line)
            if match and step == "nothing":
                number = int(match.group(1)) - 1
                rest.append(reduced(frames[number * FRAME:(number + 1) * FRAME]))
    return rest


class Registers:
    """The file standing in for /dev/mem's page at 0xC0000000: all buttons released."""

    def __init__(self, path):
        self.path = path
        with open(path, "wb") as file:
            file.write(b"\xff" * REGISTER_FILE)

    def set_bit(self, offset, bit, level):
        with open(self.path, "r+b") as file:
            file.seek(offset)
            value = int.from_bytes(file.read(2), "little")
            value = value | (1 << bit) if level else value & ~(1 << bit)
            file.seek(offset)
            file.write(value.to_bytes(2, "little"))

    def press(self, *names):
        for name in names:
            self.set_bit(BUTTONS[NUMBER[name]][1], BUTTONS[NUMBER[name]][2], 0)

    def release(self, *names):
        for name in names:
            self.set_bit(BUTTONS[NUMBER[name]][1], BUTTONS[NUMBER[name]][2], 1)


class Console:
    """One run of the launcher on the emulated console: on the demo card, or on CARD."""

    def __init__(self, launcher, folder, screen="two-pages", steps=True, terminal=False,
                 card=None, blank=None):
        shutil.rmtree(folder, ignore_errors=True)
        os.makedirs(folder)
        self.folder = folder
        self.screen = os.path.join(folder, "fb0")
        with open(self.screen, "wb") as file:
            file.write(bytes((1 if screen in ("one-page", "one-page-memory") else 2) * PAGE))
        self.pad = Registers(os.path.join(folder, "mem"))
        self.log = os.path.join(folder, "log")
        self.output = os.path.join(folder, "output")
        demo = os.path.join(ROOT, "demo")
        shutil.copyfile(os.path.join(demo, "battery"), os.path.join(folder, "batt"))
        environment = {
            "PATH": os.environ.get("PATH", "/usr/bin:/bin"),
            "CAROUSEL_STORAGE": (card or os.path.join(demo, "card")) + "/",
            "CAROUSEL_BATTERY": "/dev/batt",
            "CAROUSEL_SYSTEM_MENU": os.path.join(demo, "system-menu"),
            "CAROUSEL_CONSOLE_DEVICES": folder,
            "CAROUSEL_CONSOLE_SCREEN": screen,
            "CAROUSEL_CONSOLE_LOG": self.log,
        }
        if blank:
            environment["CAROUSEL_CONSOLE_BLANK"] = blank
        if terminal:
            environment["CAROUSEL_CONSOLE_TERMINAL"] = "yes"
            for number in range(5):
                open(os.path.join(folder, f"tty{number}"), "wb").close()
        self.shown = self.go = None
        if steps:
            environment["CAROUSEL_CONSOLE_STEPS"] = folder
            for fifo in ("shown", "go"):
                os.mkfifo(os.path.join(folder, fifo))
            # Opened before the launcher starts, neither end waits for the other.
            self.shown = os.open(os.path.join(folder, "shown"), os.O_RDONLY | os.O_NONBLOCK)
            self.go = os.open(os.path.join(folder, "go"), os.O_RDWR)
        self.pending = b""
        self.offsets = []
        with open(self.output, "wb") as output:
            self.process = subprocess.Popen(EMULATE + [launcher], cwd=demo, env=environment,
                                             stdin=subprocess.DEVNULL, stdout=output,
                                             stderr=subprocess.STDOUT, start_new_session=True)

    def next_frame(self):
        """The y offset of the next page presented, or None once the launcher replaced itself
        or ended; the frames drawn on the way that present nothing are let go on."""
        event = self.next_event()
        while event == "pass":
            self.proceed()
            event = self.next_event()
        return event

    def next_event(self):
        """The y offset of the next page presented, "pass" for a frame drawn (its battery
        read), or None once the launcher replaced itself or ended."""
        deadline = time.monotonic() + WAIT
        while b"\n" not in self.pending:
            readable, _, _ = select.select([self.shown], [], [], 1)
            if readable:
                data = os.read(self.shown, 256)
                if not data:
                    return None
                self.pending += data
            elif self.process.poll() is not None or time.monotonic() > deadline:
                return None
        line, self.pending = self.pending.split(b"\n", 1)
        if line == b"pass":
            return "pass"
        offset = int(line.split()[1])
        self.offsets.append(offset)
        return offset

    def first_frame(self):
        """Lets the mode be set (SDL clears both pages, black, presenting each); the launcher's
        first page presented, and how many black ones came before it."""
        black = bytes(PAGE)
        cleared = 0
        offset = self.next_frame()
        while offset is not None and self.page(offset) == black and cleared < 4:
            cleared += 1
            self.proceed()
            offset = self.next_frame()
        return offset, cleared

    def proceed(self):
        os.write(self.go, b"g")

    def page(self, offset=0):
        with open(self.screen, "rb") as file:
            file.seek(offset * WIDTH * 2)
            return file.read(PAGE)

    def step(self):
        """Lets the launcher go on to its next frame, presented or not; the index at rest of the
        page then shown, or None."""
        self.proceed()
        event = self.next_event()
        if event is None:
            return "gone"
        page = self.page(self.offsets[-1] if self.offsets else 0)
        return REST.index(page) if page in REST else None

    def until_rest(self, limit=40):
        """Steps until a pan shows a program at rest; that program's index, or None."""
        for _ in range(limit):
            self.proceed()
            event = self.next_event()
            if event is None:
                return None
            if event != "pass" and self.page(event) in REST:
                return REST.index(self.page(event))
        return None

    def page_until(self, expected, offset=0):
        """Without steps: waits until the page shows what is expected."""
        deadline = time.monotonic() + WAIT
        while time.monotonic() < deadline and self.process.poll() is None:
            if self.page(offset) == expected:
                return True
            time.sleep(0.2)
        return self.page(offset) == expected

    def finish(self):
        """Waits for the launcher, or what replaced it, to end; its status and output."""
        try:
            status = self.process.wait(WAIT)
        except subprocess.TimeoutExpired:
            status = "killed"
        self.stop()
        with open(self.output, encoding="latin-1") as file:
            return status, file.read()

    def stop(self):
        if self.process.poll() is None:
            os.killpg(self.process.pid, signal.SIGKILL)
            self.process.wait()
        for fd in (self.shown, self.go):
            if fd is not None:
                os.close(fd)
        self.shown = self.go = None

    def lines(self):
        with open(self.log, encoding="latin-1") as file:
            return file.read().splitlines()

    def hand_overs(self):
        """Each hand-over the emulation saw: the y offset shown, the terminal's state as a line,
        and the first page."""
        seen = []
        for line in self.lines():
            match = re.match(r"hand-over (\d+): display at yoffset (\d+); terminal (.*)$", line)
            if match:
                with open(os.path.join(self.folder, f"handover-{match.group(1)}"), "rb") as file:
                    seen.append((int(match.group(2)), match.group(3), file.read()))
        return seen


def check_hand_overs(run, expected, what):
    """At each hand-over the display is on the first page, and it shows the frame presented
    last; EXPECTED lists those frames, one per hand-over."""
    seen = run.hand_overs()
    wrong = []
    for number, ((offset, _, page), frame) in enumerate(zip(seen, expected), 1):
        if offset != 0 or page != frame:
            differ = sum(1 for i in range(0, PAGE, 2) if page[i:i + 2] != frame[i:i + 2])
            wrong.append(f"hand-over {number}: display at yoffset {offset}, first page "
                         f"{differ} pixels off the frame")
    check(len(seen) == len(expected) and not wrong,
          f"{what}: at each of {len(expected)} hand-overs the display is on the first page and "
          f"it shows the frame presented last ({len(seen)} seen"
          + ("; " + "; ".join(wrong) if wrong else "") + ")")


def check_pages_not_written_while_shown(run, what):
    """No page was written while the display showed it, or was about to."""
    written = [line for line in run.lines() if "written while shown" in line]
    pans = [line for line in run.lines() if line.startswith("FBIOPAN_DISPLAY")]
    check(not written, f"{what}: no page is written while it is shown, each pan taken at the "
          f"display's next blank ({len(pans)} pans" + ("; " + written[0] if written else "")
          + ")")


def check_nothing_passed_on(run, count, what):
    """At each of COUNT hand-overs the started program inherits no descriptor but 0, 1 and 2:
    nothing of SDL's, the pad's or the launcher's own."""
    passed = [match.group(1) for match in
              (re.match(r"hand-over \d+: passed on (.*)$", line) for line in run.lines()) if match]
    check(len(passed) == count and all(what_is == "nothing" for what_is in passed),
          f"{what}: the program started at each of {count} hand-overs inherits no descriptor "
          f"but 0, 1 and 2 ({'; '.join(passed) or 'no hand-over seen'})")


def check_one_mode(lines, what):
    """SDL sets the console's one mode and asks the driver about no other."""
    tried = [line for line in lines if line.startswith("FBIOPUT_VSCREENINFO")
             and "(test)" in line]
    applied = [line for line in lines if line.startswith("FBIOPUT_VSCREENINFO")
               and (line.endswith(": applied") or line.endswith("(now): accepted"))]
    other = [line for line in applied if not re.match(
        r"FBIOPUT_VSCREENINFO 320x240 virtual 320x(240|480) 16 bits", line)]
    check(not tried and applied and not other,
          f"{what}: SDL asks the driver only for the mode it sets, 320x240 at 16 bits "
          f"({len(tried)} modes tried with the test flag, {len(applied)} applied"
          + (", among them " + "; ".join(other[:3]) if other else "") + ")")


def report_block(output):
    """The start-up report's lines, without their "carousel: " word, as a dict by what each
    names (the card's mounts as a list), or None when the block is missing."""
    lines = output.splitlines()
    if "carousel: start-up report" not in lines:
        return None
    start = lines.index("carousel: start-up report")
    found = {"card": []}
    for line in lines[start + 1:]:
        if not line.startswith("carousel: "):
            break
        name, _, value = line[len("carousel: "):].partition(": ")
        if name == "card":
            found["card"].append(value)
        else:
            found[name] = value
    return found


def mount_holding(path):
    """The mount this machine's /proc/mounts lists for path, as the report writes it: the
    longest mount point above it, the latest of equals."""
    best = None
    with open("/proc/mounts", encoding="latin-1") as file:
        for line in file:
            fields = line.split()
            if len(fields) < 4:
                continue
            point = re.sub(r"\\([0-7]{3})", lambda m: chr(int(m.group(1), 8)), fields[1])
            inside = point == "/" or path == point or path.startswith(point + "/")
            if inside and (best is None or len(point) >= len(best[0])):
                best = (point, fields[2], fields[3])
    return " ".join(best) if best else None


def walked_folders(card):
    """The folders the walk lists: the card's root and every folder below it not hidden."""
    count = 0
    for _, folders, _ in os.walk(card):
        folders[:] = [name for name in folders if not name.startswith(".")]
        count += 1
    return count


def check_report(output, what, refresh=None, blank=None, card=None):
    """The start-up block on standard error is there, once, and true to the emulated console:
    its kernel, its two-page 16-bit screen, the blank measured within a tenth of the display's
    (when REFRESH is given; otherwise why it is not used), the pad on the registers, the
    battery's raw level, this machine's mount of the card, and the walk's count."""
    found = report_block(output)
    if not check(found is not None and output.count("carousel: start-up report") == 1,
                 f"{what}: one start-up report on standard error"):
        return None
    card = card or os.path.join(ROOT, "demo", "card")
    with open(os.path.join(ROOT, "demo", "battery"), "rb") as file:
        level = int.from_bytes(file.read(2), "little")
    wrong = []
    expected = {
        "kernel": "2.4.25",
        "pad": 'joystick 0, "GP2X pad", read from the registers at 0xC0001184 through /dev/mem',
        "battery": f"{level} (raw)",
    }
    for name, value in expected.items():
        if found.get(name) != value:
            wrong.append(f"{name}: {found.get(name)!r}")
    if not re.match(r"320x240 at 16 bits, virtual height 480, 2 pages; (\d+) of (\d+) pans "
                    r"followed by a blank$", found.get("frame buffer", "")):
        wrong.append(f"frame buffer: {found.get('frame buffer')!r}")
    measured = re.match(r"every (\d+) us \([\d.]+ Hz\), (\d+) us long, measured in (\d+) ms$",
                        found.get("blank", ""))
    if refresh is not None:
        if not measured or abs(int(measured.group(1)) - refresh) > refresh / 10 \
                or int(measured.group(2)) > blank + refresh / 10 \
                or int(measured.group(3)) > 100:
            wrong.append(f"blank: {found.get('blank')!r}, the display's every {refresh} us, "
                         f"{blank} us long")
    elif not found.get("blank", "").startswith("not used: "):
        wrong.append(f"blank: {found.get('blank')!r}")
    holder = mount_holding(os.path.realpath(card))
    if found["card"] != [holder]:
        wrong.append(f"card: {found['card']}, /proc/mounts: {holder}")
    folders = walked_folders(card)
    walk = re.match(r"(\d+) folders, (\d+) programs, \d+ ms$", found.get("walk", ""))
    if not walk or int(walk.group(1)) != folders or int(walk.group(2)) != len(PROGRAMS):
        wrong.append(f"walk: {found.get('walk')!r}, the card's {folders} folders and "
                     f"{len(PROGRAMS)} programs")
    if not re.match(r"\d+ ms after start$", found.get("first frame", "")):
        wrong.append(f"first frame: {found.get('first frame')!r}")
    check(not wrong, f"{what}: the report is true to the machine: "
          + ("; ".join(wrong) if wrong else "; ".join(
              f"{name} {found.get(name)}" for name in ("blank", "walk", "first frame"))))
    return found


def pad_driver(pad_events, folder):
    """SDL's joystick 0 on the register file: one event per change, each button by its bit."""
    shutil.rmtree(folder, ignore_errors=True)
    os.makedirs(folder)
    with open(os.path.join(folder, "fb0"), "wb") as file:
        file.write(bytes(2 * PAGE))
    registers = Registers(os.path.join(folder, "mem"))
    log = os.path.join(folder, "log")
    environment = {"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "SDL_VIDEODRIVER": "dummy",
                   "CAROUSEL_CONSOLE_DEVICES": folder, "CAROUSEL_CONSOLE_LOG": log}

    # Under another kernel the registers are not this console's: /dev/mem stays closed.
    other = subprocess.run(OTHER_KERNEL + [pad_events], env=environment, input="poll\n",
                           capture_output=True, text=True, timeout=WAIT)
    opened = []
    if os.path.exists(log):
        with open(log, encoding="latin-1") as file:
            opened = [line for line in file if "/dev/mem" in line]
        os.remove(log)
    check(other.stdout.startswith("joysticks 0\n") and not opened,
          "under a kernel other than Linux 2.4 the pad driver leaves /dev/mem alone "
          f"(no joystick, {len(opened)} lines of /dev/mem in the log)")

    process = subprocess.Popen(EMULATE + [pad_events], env=environment, stdin=subprocess.PIPE,
                               stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)

    def poll():
        process.stdin.write("poll\n")
        process.stdin.flush()
        events = []
        for line in process.stdout:
            if line == "end\n":
                return events
            events.append(line.strip())
        return events + ["(pad events ended)"]

    head = [process.stdout.readline().strip() for _ in range(3)]
    check(head == ["joysticks 1", "name GP2X pad", "buttons 19 axes 0 hats 0 balls 0"],
          f"joystick 0 is the pad: 19 buttons, no axes ({'; '.join(head)})")
    with open(log, encoding="latin-1") as file:
        lines = file.read().splitlines()
    check("open /dev/mem read-only: the registers" in lines and
          "mmap /dev/mem offset 0xc0000000 length 8192 PROT_READ MAP_SHARED: mapped" in lines,
          "the pad's registers are mapped read-only from /dev/mem at 0xC0000000")

    check(poll() == [], "nothing pressed: no event")
    wrong = []
    for number, (name, offset, bit) in enumerate(BUTTONS):
        registers.press(name)
        pressed, held = poll(), poll()
        registers.release(name)
        released = poll()
        if (pressed, held, released) != ([f"down {number}"], [], [f"up {number}"]):
            wrong.append(f"{name} (0x{offset:x} bit {bit}): {pressed} {held} {released}")
    check(not wrong, "each of the 19 buttons, pressed, held over a poll and released, is one "
          "button-down and one button-up of its number"
          + (": " + "; ".join(wrong) if wrong else ""))

    registers.press("Up", "Up-Right")
    both = poll()
    registers.release("Up", "Up-Right")
    check((both, poll()) == (["down 0", "down 7"], ["up 0", "up 7"]),
          f"the stick's two neighbours at once (Up and Up-Right): two events each way ({both})")

    # Every other bit of the three registers, and the register beside them.
    others = [(0x1184, bit) for bit in range(8)] + [(0x1198, bit) for bit in range(8, 16)] + \
        [(0x1186, bit) for bit in range(16) if bit not in (6, 7, 11)] + \
        [(0x1180, bit) for bit in range(16)]
    for offset, bit in others:
        registers.set_bit(offset, bit, 0)
    cleared = poll()
    for offset, bit in others:
        registers.set_bit(offset, bit, 1)
    check(cleared == [] and poll() == [],
          f"the registers' other bits ({len(others)}) change nothing ({cleared})")
    process.stdin.close()
    process.wait(WAIT)


def launcher_walk(launcher, folder):
    """Right, the other buttons, a held Right, Left, then B on the two-page screen."""
    run = Console(launcher, folder)
    try:
        offset, cleared = run.first_frame()
        page = run.page(offset) if offset is not None else b""
        wrong = WIDTH * HEIGHT
        if page:
            wrong = sum(1 for i in range(0, PAGE, 2) if page[i:i + 2] != REST[0][i:i + 2])
            with open(os.path.join(folder, "first-page"), "wb") as file:
                file.write(page)
        check(cleared == 2, f"setting the mode presents both pages cleared ({cleared} black "
              "pages before the first frame)")
        check(page == REST[0], "the first frame's 16-bit page equals the 32-bit frame reduced "
              f"to RGB565 ({wrong} pixels differ)")

        lines = run.lines()
        check("FBIOPUT_VSCREENINFO 320x240 virtual 320x480 16 bits, own timings (now): accepted"
              in lines, "SDL asks for a 480-line virtual screen at 16 bits, keeping the LCD's "
              "timings, and gets it")
        check_one_mode(lines, "two pages")
        absent = [path for path in ("/dev/tty0", "/dev/tty", "/dev/input/mice", "/dev/psaux",
                                    "/dev/mouse") if f"open {path}: absent" in lines]
        with open(run.output, encoding="latin-1") as file:
            status_lines = file.read().splitlines()[:3]
        check(len(absent) == 5 and status_lines == [
            "SDL init OK", "Joystick open OK",
            "Video init OK: 320x240 32bpp Hardware surface, Double Buffer"],
            "without a keyboard terminal or a mouse (" + ", ".join(absent) + " absent) and "
            "with no SDL variable, the launcher starts on the frame buffer with the pad open")

        run.pad.press("Right")
        run.step()
        run.pad.release("Right")
        shown = run.until_rest()
        check(shown == 1, f"Right on the pad slides to the next program and the page shows it "
              f"({PROGRAMS[shown][0] if shown is not None else 'no program at rest'})")

        changed = []
        presses = [(name,) for name, _, _ in BUTTONS if name not in CONTROLS] + \
            [("Down", "Down-Right"), ("Up", "Up-Left")]
        for names in presses:
            run.pad.press(*names)
            pressed = run.step()
            run.pad.release(*names)
            released = run.step()
            if (pressed, released) != (1, 1):
                changed.append(f"{'+'.join(names)}: {pressed}, {released}")
        check(not changed, f"the {len(presses) - 2} buttons other than Left, Right, Start and B, "
              "and two stick neighbours at once, change nothing" +
              (": " + "; ".join(changed) if changed else ""))

        held = 30
        run.pad.press("Right")
        for _ in range(held):
            run.step()
        run.pad.release("Right")
        reached = run.until_rest()
        check(reached is not None and reached >= 3,
              f"a held Right repeats: {held} frames held slide from {PROGRAMS[1][0]} to "
              f"{PROGRAMS[reached][0] if reached is not None else 'nowhere'}")

        run.pad.press("Left")
        run.step()
        run.pad.release("Left")
        back = run.until_rest()
        check(reached is not None and back == reached - 1,
              f"Left slides back one program ({PROGRAMS[back][0] if back is not None else None})")

        pairs = list(zip(run.offsets, run.offsets[1:]))
        check(all(a != b for a, b in pairs),
              f"every pan shows the page not shown before ({len(run.offsets)} pans)")

        run.pad.press("B")
        run.proceed()
        # No frame after B; a pan back to the first page at the hand-over is none.
        after = run.next_frame()
        if after == 0:
            run.proceed()
            after = run.next_frame()
        status, output = run.finish()
        name, subfolder = PROGRAMS[back] if back is not None else ("?", "")
        where = os.path.realpath(os.path.join(ROOT, "demo", "card", subfolder))
        directories = [os.path.realpath(line[len("working directory: "):])
                       for line in output.splitlines() if line.startswith("working directory: ")]
        check(after is None and f"{name}: a sample program on Carousel's demo card." in output
              and directories == [where],
              f"B starts the selected program ({name}) in its folder (status {status})")
        check_report(output, "two pages, the walk", 16000, 4000)
        check_hand_overs(run, [REST[back] if back is not None else b""], "B")
        check_pages_not_written_while_shown(run, "two pages, the walk")
        check_nothing_passed_on(run, 1, "B")
    finally:
        run.stop()


def launcher_start(launcher, folder):
    run = Console(launcher, folder)
    try:
        offset, _ = run.first_frame()
        shown = REST.index(run.page(offset)) if offset is not None and run.page(offset) in REST \
            else None
        run.pad.press("Start")
        frames = 0
        run.proceed()
        while run.next_frame() is not None and frames < 5:
            frames += 1
            run.proceed()
        status, output = run.finish()
        check(shown == 0 and status == 0 and "Carousel was left: this is where the console's "
              "system menu would start." in output,
              f"Start starts the system menu ({frames} more frame presented, status {status})")
        check_hand_overs(run, [REST[0]], "Start")
        check_pages_not_written_while_shown(run, "Start")
        check_nothing_passed_on(run, 1, "Start")
    finally:
        run.stop()


def launcher_one_page(launcher, folder, screen, expected_log, what):
    run = Console(launcher, folder, screen=screen, steps=False)
    try:
        drawn = run.page_until(REST[0])
        run.pad.press("Start")
        status, output = run.finish()
        lines = run.lines()
        pans = [line for line in lines if line.startswith("FBIOPAN_DISPLAY")]
        check(drawn and all(line in lines for line in expected_log[0])
              and (expected_log[1] is None or pans == expected_log[1])
              and "Carousel was left: this is where the console's system menu would start."
              in output, f"{what}: the first frame appears on the page shown, Start leaves "
              f"({len(pans)} pans: {'; '.join(pans[:3])}{' ...' if len(pans) > 3 else ''}; "
              f"status {status})")
        check_one_mode(lines, what)
        check_hand_overs(run, [REST[0]], what)
        check_pages_not_written_while_shown(run, what)
    finally:
        run.stop()


def launcher_stuck_blank(launcher, folder):
    """A display whose blank bit never changes: measured once, within its bound, not used, and
    said once on standard error."""
    run = Console(launcher, folder, steps=False, blank="stuck")
    try:
        drawn = run.page_until(REST[0])
        run.pad.press("Right")
        time.sleep(1)
        run.pad.release("Right")
        deadline = time.monotonic() + WAIT
        slid = False
        while not slid and time.monotonic() < deadline and run.process.poll() is None:
            slid = REST[1] in (run.page(0), run.page(HEIGHT))
            time.sleep(0.2)
        run.pad.press("Start")
        status, output = run.finish()
        said = [line for line in output.splitlines() if "vertical blank" in line]
        check(drawn and slid and said == [
            "fbcon: the vertical blank is not used: the bit changed 0 times in 100 ms"]
            and "Carousel was left: this is where the console's system menu would start."
            in output, f"a blank bit that never changes: the first frame, a slide, and one line "
            f"on standard error ({said}; status {status})")
    finally:
        run.stop()


def shown_offset(run):
    """The y offset of the page the display shows, by the last pan the log holds."""
    offset = 0
    for line in run.lines():
        match = re.match(r"FBIOPAN_DISPLAY yoffset (\d+): accepted$", line)
        if match:
            offset = int(match.group(1))
    return offset


# Displays whose blank differs: (name, refresh and blank in us as the start-up report measures
# them, or None where it finds no blank; whether pages are checked; the line standard error
# gets when the bit is given up). The bits that stop do so after the report.
DISPLAYS = [
    ("50hz", 20000, 5000, True, None),
    ("75hz", 13333, 3333, True, None),
    ("one-line", 16000, 61, False, None),
    ("inverted", None, None, False, "fbcon: the vertical blank is not used: the bit is set "),
    ("stops-low", 16000, 4000, False, "fbcon: the vertical blank bit did not change in "),
    ("stops-high", 16000, 4000, False, "fbcon: the vertical blank bit did not change in "),
]


def launcher_display(launcher, folder, blank, refresh, length, pages_checked, given_up):
    """On that display the first frame appears, a slide settles and B starts the program, each
    within WAIT; standard error gets the line that gives the bit up when it is no blank, and
    nothing else about the blank."""
    run = Console(launcher, folder, steps=False, blank=blank)
    try:
        started = time.monotonic()
        drawn = run.page_until(REST[0]) or run.page_until(REST[0], HEIGHT)
        first = time.monotonic() - started
        run.pad.press("Right")
        time.sleep(0.5)
        run.pad.release("Right")
        # Held, Right may repeat: the program the slide settles on is the one B starts.
        deadline = time.monotonic() + WAIT
        at, still = None, 0
        while still < 5 and time.monotonic() < deadline and run.process.poll() is None:
            page = run.page(shown_offset(run))
            index = REST.index(page) if page in REST[1:len(PROGRAMS)] else None
            still = still + 1 if index is not None and index == at else 0
            at = index
            time.sleep(0.2)
        slid = at is not None
        settled = time.monotonic() - started - first
        run.pad.press("B")
        status, output = run.finish()
        name, subfolder = PROGRAMS[at if slid else 1]
        said = [line for line in output.splitlines() if "vertical blank" in line]
        expected = [given_up] if given_up else []
        check(drawn and slid and f"{name}: a sample program on Carousel's demo card." in output
              and len(said) == len(expected)
              and all(line.startswith(start) for line, start in zip(said, expected)),
              f"{blank} display: the first frame ({first:.0f} s), a slide ({settled:.0f} s) and "
              f"B starting {name}, each within {WAIT} s; on standard error {said or 'nothing'} "
              f"about the blank (status {status})")
        check_report(output, f"{blank} display", refresh, length)
        if pages_checked:
            check_pages_not_written_while_shown(run, f"{blank} display")
    finally:
        run.stop()


def launcher_terminal(launcher, folder):
    """With the kernel's terminals: B on a program that cannot start, so the launcher hands over
    twice, to it and then to the system menu; each time the terminal it took is as found."""
    card = os.path.join(folder, "card")
    os.makedirs(card)
    with open(os.path.join(card, "Broken.gpe"), "w") as file:
        file.write("not a program\n")
    os.chmod(os.path.join(card, "Broken.gpe"), 0o644)
    run = Console(launcher, os.path.join(folder, "run"), terminal=True, card=card)
    try:
        offset, _ = run.first_frame()
        shown = run.page(offset) if offset is not None else b""
        run.pad.press("B")
        run.proceed()
        frames = 0
        while run.next_frame() is not None and frames < 10:
            frames += 1
            run.proceed()
        status, output = run.finish()
        lines = run.lines()
        took = ["open /dev/tty2: a terminal", "VT_ACTIVATE 2", "KDSETMODE on 2: graphics",
                "VT_LOCKSWITCH"]
        check(all(line in lines for line in took) and "Carousel was left: this is where the "
              "console's system menu would start." in output,
              f"with the kernel's terminals SDL takes terminal 2 in graphics mode and locks "
              f"switching; B on a program that cannot start leads to the system menu "
              f"({frames} frames after B, status {status})")
        check_hand_overs(run, [shown, shown], "a launch that fails, then the system menu")
        check_nothing_passed_on(run, 2, "with the kernel's terminals")
        found = ("2 active (started on 1, took 2), switching unlocked, keyboard mode 3 (found 3), "
                 "display mode 0 (found 0), settings as found")
        states = [state for _, state, _ in run.hand_overs()]
        check(len(states) == 2 and all(state == found for state in states),
              "at each hand-over the terminal is as SDL found it: switching unlocked, keyboard "
              "and display modes and settings as they were, its terminal still in front ("
              + "; ".join(states) + ")")
        check_pages_not_written_while_shown(run, "with the kernel's terminals")
    finally:
        run.stop()


def main():
    if len(sys.argv) != 5:
        print(__doc__.strip(), file=sys.stderr)
        return 2
    launcher, pad_events, walk, output = sys.argv[1:]
    global REST
    REST = frames_at_rest(walk)
    check(len(REST) == len(PROGRAMS) + 1 and REST[-1] == REST[-3],
          f"the dummy driver's walk shows each of the {len(PROGRAMS)} programs at rest")
    pad_driver(pad_events, os.path.join(output, "pad"))
    launcher_walk(launcher, os.path.join(output, "walk"))
    launcher_start(launcher, os.path.join(output, "start"))
    launcher_one_page(launcher, os.path.join(output, "one-page"), "one-page", (
        ["FBIOPUT_VSCREENINFO 320x240 virtual 320x480 16 bits, own timings (now): refused",
         "FBIOPUT_VSCREENINFO 320x240 virtual 320x240 16 bits, own timings (now): accepted"],
        ["FBIOPAN_DISPLAY yoffset 0: accepted"]), "a driver refusing the second page")
    launcher_one_page(launcher, os.path.join(output, "no-panning"), "no-panning", (
        ["FBIOPUT_VSCREENINFO 320x240 virtual 320x480 16 bits, own timings (now): accepted"],
        ["FBIOPAN_DISPLAY yoffset 0: refused"] * 2), "a driver refusing to pan")
    launcher_one_page(launcher, os.path.join(output, "first-page-only"), "first-page-only", (
        ["FBIOPUT_VSCREENINFO 320x240 virtual 320x480 16 bits, own timings (now): accepted"],
        ["FBIOPAN_DISPLAY yoffset 0: accepted", "FBIOPAN_DISPLAY yoffset 240: refused",
         "FBIOPAN_DISPLAY yoffset 0: accepted"]), "a driver panning only to the first page")
    launcher_one_page(launcher, os.path.join(output, "one-page-memory"), "one-page-memory", (
        ["FBIOPUT_VSCREENINFO 320x240 virtual 320x480 16 bits, own timings (now): accepted",
         "FBIOPUT_VSCREENINFO 320x240 virtual 320x240 16 bits, own timings (now): accepted"],
        ["FBIOPAN_DISPLAY yoffset 0: accepted"]), "a driver granting two pages with memory for one")
    launcher_one_page(launcher, os.path.join(output, "every-mode"), "every-mode", (
        ["FBIOPUT_VSCREENINFO 320x240 virtual 320x480 16 bits, own timings (now): applied"],
        None), "a driver applying every mode, test flag or not")
    launcher_terminal(launcher, os.path.join(output, "terminal"))
    launcher_stuck_blank(launcher, os.path.join(output, "stuck-blank"))
    for blank, refresh, length, pages_checked, given_up in DISPLAYS:
        launcher_display(launcher, os.path.join(output, blank), blank, refresh, length,
                         pages_checked, given_up)
    print(f"console hardware: done, {len(failures)} failed")
    return 1 if failures else 0


ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
REST = []
sys.exit(main())
