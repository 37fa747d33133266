#!/usr/bin/python3
"""The console build on a real Linux kernel, under qemu-system-arm -M versatilepb.

    run.py KERNEL-FOLDER INITRAMFS PREVIEWS OUTPUT [CARD [NAMES-INITRAMFS]]

KERNEL-FOLDER holds zImage and versatile-pb.dtb (tools/build-kernel.sh); INITRAMFS is the
machine's whole file system (tools/console-kernel.sh makes it: busybox, tests/kernel/init, the
console zip unpacked at /mnt/sd beside the card's programs, the system menu and the battery);
PREVIEWS is carousel-check's --preview folder for the same card, whose pictures are the screens
to expect; OUTPUT is a folder for each boot's files; CARD, the folder the machine sees at /mnt,
gives the walk's count of folders that the launcher's start-up report must give. Each boot is driven by keys through QEMU's
monitor and watched through its screen dumps and the programs' reports on the second serial
port. Prints one line per check, "console kernel: ok" or "console kernel: FAILED", and exits 1
on any failure. NAMES-INITRAMFS is a second machine whose card is tests/kernel/names_card.py's:
each of its entries is started, and the mark of the program that starts is checked.
"""
import os
import re
import socket
import subprocess
import sys
import time

from PIL import Image

WIDTH, HEIGHT = 320, 240
FRAME_WAIT = 120     # seconds from a key (or the boot) to the screen expected: only a bound
REPORT_WAIT = 120    # seconds from a key to a program's report
RELAUNCH_WAIT = 60   # seconds for a launcher started again to show its first frame
DUMP_WAIT = 15       # seconds for QEMU to write a screen dump
POLL = 0.2
COMMAND_LINE = "console=ttyAMA0 video=320x240M@60 rdinit=/init"
MENU = ("/usr/gp2x/gp2xmenu", "/usr/gp2x")
PROBE = ("Probe.gpe", "/mnt/sd/games")
AGAIN = ("Again.gpe", "/mnt/sd/utils")

failures = []
passed = 0


class ScreenUnread(RuntimeError):
    """QEMU's screen dump did not answer (seen with Debian's QEMU 7.2 while every process of
    the machine sleeps); asking again would stop QEMU on an assertion, so the boot ends."""


def check(ok, text):
    global passed
    print(("console kernel: ok      " if ok else "console kernel: FAILED  ") + text, flush=True)
    if ok:
        passed += 1
    else:
        failures.append(text)
    return ok


def rgb565(pixels):
    """24-bit RGB pixels as the 16-bit page holds them: RGB565, little-endian."""
    page = bytearray(WIDTH * HEIGHT * 2)
    for i in range(WIDTH * HEIGHT):
        r, g, b = pixels[3 * i], pixels[3 * i + 1], pixels[3 * i + 2]
        value = ((r >> 3) << 11) | ((g >> 2) << 5) | (b >> 3)
        page[2 * i] = value & 0xFF
        page[2 * i + 1] = value >> 8
    return bytes(page)


def fnv(data):
    """The probe's page sum: FNV-1a, 32 bits."""
    value = 2166136261
    for byte in data:
        value = ((value ^ byte) * 16777619) & 0xFFFFFFFF
    return f"{value:08x}"


def differing(a, b):
    if len(a) != len(b):
        return WIDTH * HEIGHT
    return sum(1 for i in range(0, len(a), 2) if a[i:i + 2] != b[i:i + 2])


def previews(folder):
    """The card's programs in the launcher's order: (name, expected RGB565 page)."""
    shown = []
    for name in sorted(os.listdir(folder)):
        match = re.match(r"(\d{3})-(.*)\.png$", name)
        if match:
            with Image.open(os.path.join(folder, name)) as picture:
                shown.append((match.group(2), rgb565(picture.convert("RGB").tobytes())))
    return shown


class Machine:
    """One boot of the test machine, from power on to its end."""

    def __init__(self, kernel, initramfs, folder):
        os.makedirs(folder, exist_ok=True)
        for name in os.listdir(folder):
            os.remove(os.path.join(folder, name))
        self.folder = folder
        self.monitor_path = os.path.join(folder, "monitor")
        self.report_path = os.path.join(folder, "reports")
        self.console = os.path.join(folder, "console.log")
        self.reports_log = open(os.path.join(folder, "reports.log"), "w")
        self.dumps = 0
        self.pending = b""
        self.watch = None
        self.started = time.monotonic()
        command = [
            "qemu-system-arm", "-M", "versatilepb", "-m", "128", "-no-reboot",
            "-display", "none", "-audiodev", "none,id=silent",
            "-kernel", os.path.join(kernel, "zImage"),
            "-dtb", os.path.join(kernel, "versatile-pb.dtb"), "-initrd", initramfs,
            "-append", COMMAND_LINE,
            "-chardev", f"socket,id=monitor,path={self.monitor_path},server=on,wait=off",
            "-mon", "chardev=monitor,mode=readline",
            "-chardev", f"socket,id=reports,path={self.report_path},server=on,wait=on",
            "-serial", f"file:{self.console}", "-serial", "chardev:reports",
        ]
        self.process = subprocess.Popen(command, stdin=subprocess.DEVNULL,
                                        stdout=open(os.path.join(folder, "qemu.log"), "w"),
                                        stderr=subprocess.STDOUT)
        # The machine starts once the report port is connected: nothing it says is lost.
        self.reports = self.connect(self.report_path)
        self.monitor = self.connect(self.monitor_path)
        self.monitor_reply()

    def connect(self, path):
        deadline = time.monotonic() + 30
        while True:
            try:
                connection = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
                connection.connect(path)
                return connection
            except OSError:
                connection.close()
                if self.process.poll() is not None or time.monotonic() > deadline:
                    raise RuntimeError(f"QEMU did not open {path}; see {self.folder}/qemu.log")
                time.sleep(0.05)

    def monitor_reply(self, wait=60):
        reply = b""
        self.monitor.settimeout(wait)
        while not reply.endswith(b"(qemu) "):
            data = self.monitor.recv(4096)
            if not data:
                raise RuntimeError("QEMU's monitor closed")
            reply += data
        return reply

    def command(self, text, wait=60):
        self.monitor.sendall(text.encode() + b"\n")
        return self.monitor_reply(wait)

    def key(self, name):
        self.command(f"sendkey {name}")

    def screen(self):
        """What the display shows now, as an RGB565 page."""
        self.dumps += 1
        path = os.path.join(self.folder, f"screen-{self.dumps:03d}.ppm")
        try:
            self.command(f"screendump {path}", DUMP_WAIT)
        except TimeoutError:
            raise ScreenUnread(f"QEMU's screen dump did not answer within {DUMP_WAIT} s")
        try:
            with Image.open(path) as picture:
                # Before the kernel sets the mode the display has another size.
                if picture.size != (WIDTH, HEIGHT):
                    return b""
                return rgb565(picture.convert("RGB").tobytes())
        finally:
            os.remove(path)

    def keep(self, page, name):
        """Saves a screen as a PNG picture in the boot's folder, for a reader."""
        if len(page) != WIDTH * HEIGHT * 2:
            return
        pixels = bytearray()
        for i in range(0, len(page), 2):
            value = page[i] | page[i + 1] << 8
            pixels += bytes(((value >> 11) << 3, ((value >> 5) & 63) << 2, (value & 31) << 3))
        Image.frombytes("RGB", (WIDTH, HEIGHT), bytes(pixels)).save(
            os.path.join(self.folder, name + ".png"))

    def wait_screen(self, expected, wait=FRAME_WAIT):
        """Waits until the display shows the expected page; whether it did, and the last
        screen seen."""
        deadline = time.monotonic() + wait
        while True:
            page = self.screen()
            if page == expected:
                return True, page
            if time.monotonic() > deadline or self.process.poll() is not None:
                return False, page
            self.read_reports(0)
            time.sleep(POLL)

    def read_reports(self, wait):
        """Takes in whatever the machine has said within wait seconds; its report lines."""
        lines = []
        self.reports.settimeout(wait if wait > 0 else 0.001)
        try:
            data = self.reports.recv(65536)
            if data:
                self.reports_log.write(data.decode("latin-1"))
                self.reports_log.flush()
                self.pending += data
        except (socket.timeout, BlockingIOError):
            pass
        while b"\n" in self.pending:
            line, self.pending = self.pending.split(b"\n", 1)
            text = line.decode("latin-1").rstrip("\r")
            if text.startswith("report: watch"):
                self.watch = fields(text)
            elif text.startswith("report: "):
                lines.append(text)
        return lines

    def report(self, kind="started", wait=REPORT_WAIT):
        """The next report of that kind, as a dict of its fields, or None."""
        deadline = time.monotonic() + wait
        while time.monotonic() < deadline and self.process.poll() is None:
            for line in self.read_reports(0.5):
                if line.startswith(f"report: {kind}"):
                    return fields(line)
        return None

    def answer(self, text):
        self.reports.sendall(text.encode() + b"\n")

    def stop(self):
        """Ends the boot, by the machine's own restart or by force."""
        try:
            self.process.wait(60)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait()
        for connection in (self.reports, self.monitor):
            connection.close()
        self.reports_log.close()
        return time.monotonic() - self.started

    def kill(self):
        if self.process.poll() is None:
            self.process.kill()
        return self.stop()


def fields(line):
    parts = line.split("\t")
    found = {"kind": parts[0][len("report: "):]}
    for part in parts[1:]:
        name, _, value = part.partition("=")
        found[name] = value
    return found


class Walk:
    """Steps on one boot, each waiting for the screen it should bring; the first that does not
    come stops the rest."""

    def __init__(self, machine, programs):
        self.machine = machine
        self.programs = programs
        self.names = [name for name, _ in programs]
        self.at = 0
        self.broken = None
        self.last = None
        self.steps = 0

    def expect(self, index, what, wait=FRAME_WAIT):
        """Waits for program index at rest; a check's text for it, and whether it came."""
        if self.broken:
            return False, f"{what}: not reached ({self.broken})"
        name, expected = self.programs[index]
        self.steps += 1
        try:
            ok, page = self.machine.wait_screen(expected, wait)
        except ScreenUnread as error:
            self.broken = f"{what}: {error}"
            return False, f"{what}: the display should show {name} at rest, but {error}"
        if ok:
            self.at, self.last = index, expected
            return True, f"{what}: the display shows {name} at rest, as the preview draws it"
        self.machine.keep(page, f"seen-{self.steps:02d}")
        self.machine.keep(expected, f"expected-{self.steps:02d}")
        if page in [picture for _, picture in self.programs]:
            seen = f"it shows {self.names[[p for _, p in self.programs].index(page)]} at rest"
        else:
            seen = f"{differing(page, expected)} of {WIDTH * HEIGHT} pixels differ"
        self.broken = f"{what} did not come within {wait} s"
        return False, (f"{what}: the display should show {name} at rest, but {seen} "
                       f"(seen-{self.steps:02d}.png, expected-{self.steps:02d}.png in "
                       f"{self.machine.folder})")

    def slide(self, key, index, what):
        if not self.broken:
            self.machine.key(key)
        return self.expect(index, what)

    def go_to(self, index):
        """Right until program index is at rest, waiting for each program on the way."""
        while not self.broken and self.at != index:
            following = (self.at + 1) % len(self.programs)
            self.slide("right", following, f"Right to {self.names[following]}")
        return not self.broken

    def start(self, key, what):
        """Presses the key that hands the console over; the report of what started."""
        if self.broken:
            return None
        self.machine.key(key)
        report = self.machine.report()
        if report is None:
            self.broken = f"nothing reported within {REPORT_WAIT} s of {what}"
        return report


def started(report, arguments, folder, walk, what):
    """The check that a hand-over started a program with those arguments in that folder."""
    text = f"{what} starts {arguments[0]} in {folder} with arguments {arguments}"
    if report is None:
        return check(False, f"{text}: {walk.broken}")
    found = [report.get(f"argv{i}") for i in range(int(report.get("argc", "0")))]
    ok = found == arguments and report.get("cwd") == folder
    return check(ok, text if ok else f"{text}, but it got {found} in {report.get('cwd')}")


def handed_over(report, walk, screen, what):
    """The check that, at the hand-over, the display was panned to the page with Carousel's
    last frame: the page the program finds at its y offset, and the screen itself."""
    text = f"at the hand-over to {what} the display shows Carousel's last frame"
    if report is None or walk.last is None:
        return check(False, f"{text}: not reached ({walk.broken})")
    expected = fnv(walk.last)
    pages = [name[-1] for name in ("page0", "page1") if report.get(name) == expected]
    where = "on page " + " and ".join(pages) if pages else "on neither page"
    offset = report.get("yoffset")
    if report.get("shown") != expected:
        detail = f"it is panned to y {offset}, whose page is not that frame; the frame is {where}"
    elif screen != walk.last:
        detail = (f"the page at y {offset} holds it, but the screen differs in "
                  f"{differing(screen, walk.last)} pixels")
    else:
        detail = f"panned to y {offset}, and the screen shows it"
    detail += (f"; {report.get('fb')} frame buffer, terminal {report.get('vt')} in "
               f"{report.get('kd')} mode, keyboard {report.get('kb')}")
    ok = report.get("shown") == expected and screen == walk.last
    if not ok:
        walk.machine.keep(screen, "hand-over-" + re.sub(r"\W+", "-", what))
    return check(ok, f"{text} ({detail})")


def nothing_passed_on(report, walk, what):
    """The check that the started program holds only descriptors 0, 1 and 2: nothing of
    Carousel's or SDL's (frame buffer, terminal, pad registers, battery) reached it."""
    text = f"{what}: the program started inherits only descriptors 0, 1 and 2"
    if report is None:
        return check(False, f"{text}: not reached ({walk.broken})")
    fds = report.get("fds")
    return check(fds == "0,1,2", text if fds == "0,1,2" else f"{text}, but it holds {fds}")


def hand_over(walk, key, what, arguments, folder, answer):
    """Presses the key that starts a program, checks how it started, what it inherited and
    what the display showed, and answers it."""
    report = walk.start(key, what)
    screen = walk.machine.screen() if report else b""
    started(report, arguments, folder, walk, what)
    nothing_passed_on(report, walk, what)
    handed_over(report, walk, screen, arguments[0])
    if report:
        walk.machine.answer(answer)


def boot_walk(walk, programs):
    """The first frame, Right, Left, then Return on the probe."""
    check(*walk.expect(0, "the first frame"))
    check(*walk.slide("right", 1, "after Right"))
    check(*walk.slide("left", 0, "after Left"))
    walk.go_to(walk.names.index(PROBE[0][:-4]))
    hand_over(walk, "ret", "Return on Probe", [PROBE[0]], PROBE[1], "end")


def boot_menu(walk, programs):
    """Escape: the system menu."""
    walk.expect(0, "the first frame")
    hand_over(walk, "esc", "Escape", [MENU[0]], MENU[1], "end")


def boot_relaunch(walk, programs):
    """A program that starts Carousel again, then the second launcher's walk."""
    walk.expect(0, "the first frame")
    walk.go_to(walk.names.index(AGAIN[0][:-4]))
    hand_over(walk, "ret", "Return on Again", [AGAIN[0]], AGAIN[1], "relaunch")
    ok, text = walk.expect(0, "its first frame", RELAUNCH_WAIT)
    deadline = time.monotonic() + 30
    while not ok and walk.machine.watch is None and time.monotonic() < deadline:
        walk.machine.read_reports(1)
    watch = walk.machine.watch
    if not ok and watch:
        # The probe's watcher saw where the process that became the launcher was.
        state = (watch.get("stat", "").split() + ["?"] * 3)[2]
        text += (f"; {watch.get('after')} s after it was started, it was in state {state} in "
                 f"{watch.get('wchan') or '?'}")
    check(ok, "a program that starts Carousel again gets a working launcher: " + text)
    check(*walk.slide("right", 1, "the launcher started again slides: after Right"))
    walk.go_to(walk.names.index(PROBE[0][:-4]))
    hand_over(walk, "ret", "the launcher started again: Return on Probe", [PROBE[0]], PROBE[1],
              "end")


def startup_reports(machine):
    """The launcher's start-up report blocks on the boot's first serial port, each as a dict by
    what its lines name, and the init script's own lines: its kernel line and its card line."""
    with open(machine.console, encoding="latin-1") as file:
        lines = [line.rstrip("\r\n") for line in file]
    blocks, init = [], {}
    for number, line in enumerate(lines):
        if line.startswith("init: card "):
            init["card"] = line[len("init: card "):]
        elif line.startswith("init: ") and line.endswith(" frame buffer"):
            kernel, _, size = line[len("init: "):-len(" frame buffer")].partition(", ")
            init["kernel"], init["frame buffer"] = kernel, size
        if line != "carousel: start-up report":
            continue
        block = {}
        for item in lines[number + 1:]:
            if not item.startswith("carousel: "):
                break
            key, _, value = item[len("carousel: "):].partition(": ")
            block[key] = value
        blocks.append(block)
    return blocks, init


def check_startup_report(machine, programs, card, launchers):
    """Each launcher started wrote its start-up report once, true to this machine: the kernel
    and the frame buffer the init script saw, the blank not read outside Linux 2.4, no pad, the
    battery's 800, the card's own line of /proc/mounts, and the walk's folders and programs."""
    blocks, init = startup_reports(machine)
    if not check(len(blocks) == launchers, f"{machine.folder}: each of the {launchers} launchers "
                 f"started wrote one start-up report on standard error ({len(blocks)} found)"):
        return
    block = blocks[0]
    mount = init.get("card", "").split()
    size = init.get("frame buffer", "").replace(",", "x")
    pages = "2 pages" if size == "320x480" else "1 page"
    expected = {
        "kernel": init.get("kernel"),
        "blank": "not used: not read outside the console's Linux 2.4",
        "pad": "none, the keys only",
        "battery": "800 (raw)",
        "card": " ".join(mount[1:4]) if len(mount) >= 4 else None,
    }
    wrong = [f"{key}: {block.get(key)!r}, expected {value!r}" for key, value in expected.items()
             if block.get(key) != value]
    if not re.match(rf"320x240 at 16 bits, virtual height {size.split('x')[-1]}, {pages}; "
                    r"0 of \d+ pans followed by a blank$", block.get("frame buffer", "")):
        wrong.append(f"frame buffer: {block.get('frame buffer')!r}, the machine's {size}")
    folders = None
    if card:
        folders = 0
        for _, names, _ in os.walk(card):
            names[:] = [name for name in names if not name.startswith(".")]
            folders += 1
    walk = re.match(r"(\d+) folders, (\d+) programs, \d+ ms$", block.get("walk", ""))
    if not walk or int(walk.group(2)) != len(programs) or \
            (folders is not None and int(walk.group(1)) != folders):
        wrong.append(f"walk: {block.get('walk')!r}, the card's {folders} folders and "
                     f"{len(programs)} programs")
    if not re.match(r"\d+ ms after start$", block.get("first frame", "")):
        wrong.append(f"first frame: {block.get('first frame')!r}")
    check(not wrong, f"{machine.folder}: the start-up report is true to the machine ("
          + ("; ".join(wrong) if wrong else f"card {block['card']}; walk {block['walk']}; "
             f"first frame {block['first frame']}") + ")")


def boot(name, steps, kernel, initramfs, programs, output):
    """One boot from power on to its end; how long it took."""
    try:
        machine = Machine(kernel, initramfs, os.path.join(output, name))
    except (OSError, RuntimeError) as error:
        check(False, f"the {name} boot started ({error})")
        return 0
    walk = Walk(machine, programs)
    try:
        steps(walk, programs)
    except (OSError, RuntimeError) as error:
        check(False, f"the {name} boot ran to its end ({error})")
        walk.broken = str(error)
    if walk.broken:
        took = machine.kill()
    else:
        took = machine.stop()
    if REPORTS.get(name):
        check_startup_report(machine, programs, CARD, REPORTS[name])
    return took


# The names card's machine (tests/kernel/names_card.py): no preview draws what the console's
# FAT driver makes of its names, so each screen is taken once it has stopped changing, and
# the icon and description it shows are told by their pixels.
ICON_POINT = (140, 130)          # the middle of the selected icon at rest
DESCRIPTION_BAND = (205, 236, 250)   # rows from, to, and columns up to: the description only
SETTLE = 1.0
LEFT_OUT_LINE = "Left out {}: its name opens another entry of the folder, and it has no other"


def settled(machine, wait=FRAME_WAIT, before=None, until=None):
    """The screen once three dumps in a row agree, other than before and, if until is given,
    one it holds true of; or None."""
    deadline = time.monotonic() + wait
    time.sleep(SETTLE)
    last, same = None, 0
    while time.monotonic() < deadline and machine.process.poll() is None:
        page = machine.screen()
        same = same + 1 if page and page == last else 0
        last = page
        if same >= 2 and page != before and (until is None or until(page)):
            return page
        time.sleep(0.3)
    return None


def pixel(page, x, y):
    value = page[2 * (y * WIDTH + x)] | page[2 * (y * WIDTH + x) + 1] << 8
    return ((value >> 11) << 3, ((value >> 5) & 63) << 2, (value & 31) << 3)


def icon_owner(page, card):
    """Whose icon the selected one is, by its colour, or the built-in one."""
    colour = pixel(page, *ICON_POINT)
    for _, mark, own, _ in card.PROGRAMS:
        if own and all(abs(a - b) <= 8 for a, b in zip(colour, own)):
            return mark
    return card.BUILT_IN


def description_band(page):
    top, bottom, right = DESCRIPTION_BAND
    return b"".join(page[2 * (y * WIDTH):2 * (y * WIDTH + right)] for y in range(top, bottom))


def names_entry(machine, page, at, index):
    """Brings entry index to rest from entry at, at rest on page, by Right or Left: the carousel
    stops at its first and last entries."""
    for _ in range(abs(index - at)):
        machine.key("right" if index > at else "left")
        page = settled(machine, before=page)
        if page is None:
            return None
    return page


def boot_names(kernel, initramfs, output):
    """Each entry of the names card at rest, then started; what each showed and started. Each
    start ends its boot and the next entry has a boot of its own: a damaged entry's start leaves
    the card other than it was, and on this machine a launcher started again by a program
    twice or more in one boot has left QEMU's screen dump unanswered."""
    sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
    import names_card as card
    bands = {}
    said = ""
    took = 0
    begin = 0
    while begin < len(card.EXPECTED):
        folder = os.path.join(output, "names" if begin == 0 else f"names-from-{begin:02d}")
        try:
            machine = Machine(kernel, initramfs, folder)
        except (OSError, RuntimeError) as error:
            check(False, f"the names boot from entry {begin} started ({error})")
            break
        begin, ended = names_boot(machine, card, begin, bands)
        with open(machine.console, encoding="latin-1") as log:
            said += log.read()
        took += machine.stop() if ended else machine.kill()
    names_descriptions(card, bands)
    for path in card.LEFT_OUT:
        check(LEFT_OUT_LINE.format(path) in said, f"names card: {path} is left out with a line "
              "on standard error")
    return took


def names_boot(machine, card, begin, bands):
    """From entry begin on one boot until an entry is started or a step does not come; the entry
    the next boot begins at, and whether this one was ended by its own restart."""
    count = len(card.EXPECTED)
    index = begin
    broken = None
    try:
        # The first frame shows the first entry's icon; the kernel's text comes before it.
        first = settled(machine, until=lambda page: icon_owner(page, card) == card.EXPECTED[0][2])
        page, at = first, 0
        for index in range(begin, count):
            name, mark, icon, description = card.EXPECTED[index]
            what = f"names card: entry {index} ({name})"
            seen = page
            page = names_entry(machine, page, at, index) if first else None
            at = index
            if page is None:
                machine.keep(machine.screen(), f"names-{index:02d}-seen")
                broken = (f"{what} did not come to rest (names-{index:02d}-seen.png; the machine "
                          f"{'runs' if machine.process.poll() is None else 'ended'}, the screen "
                          f"{'is' if machine.screen() == seen else 'is not'} the one before)")
                break
            machine.keep(page, f"names-{index:02d}")
            owner = icon_owner(page, card)
            bands[index] = description_band(page)
            if mark is None:
                print(f"console kernel: {what} shows the {owner} icon; not started", flush=True)
                continue
            machine.key("ret")
            report = machine.report()
            if report is None:
                broken = f"nothing reported within {REPORT_WAIT} s of starting {what}"
                break
            menu = report.get("argv0") == MENU[0]
            started = card.MENU if menu else report.get("mark") or "?"
            print(f"console kernel: {what} shows the {owner} icon, starts {started} "
                  f"({report.get('argv0')} in {report.get('cwd')})", flush=True)
            if mark == card.RECORDED:
                check(True, f"{what}, damaged: starting it ends in a program or the system "
                      f"menu, not in a crash or a hang ({started})")
            else:
                check(started == mark, f"{what} starts {mark}" +
                      ("" if started == mark else f", but {started} started"))
            check(owner == icon, f"{what} shows the {icon} icon" +
                  ("" if owner == icon else f", but the {owner} one"))
            machine.answer("end")
            return index + 1, True
        else:
            return count, False
    except (OSError, RuntimeError, ScreenUnread) as error:
        broken = f"the names boot ran to its end at entry {index} ({error})"
    check(False, broken)
    return index + 1, False


def names_descriptions(card, bands):
    """Entries without a description of their own show the same empty band; each of the others
    shows its own."""
    empty = [bands[i] for i, entry in enumerate(card.EXPECTED) if i in bands and entry[3] is None]
    for index, (name, _, _, description) in enumerate(card.EXPECTED):
        if index not in bands:
            continue
        what = f"names card: entry {index} ({name})"
        if description is None:
            check(bands[index] == empty[0], f"{what} shows no description")
        else:
            check(bands[index] not in empty and
                  sum(1 for band in bands.values() if band == bands[index]) == 1,
                  f"{what} shows its own description")


def main():
    if len(sys.argv) not in (5, 6, 7):
        print(__doc__.strip(), file=sys.stderr)
        return 2
    kernel, initramfs, preview_folder, output = sys.argv[1:5]
    global CARD
    CARD = sys.argv[5] if len(sys.argv) >= 6 else None
    programs = previews(preview_folder)
    names = [name for name, _ in programs]
    if not check(len(programs) >= 3 and PROBE[0][:-4] in names and AGAIN[0][:-4] in names
                 and programs[0][0] != AGAIN[0][:-4] and len(set(p for _, p in programs)) ==
                 len(programs), f"the preview draws the card's programs, each its own screen "
                 f"({', '.join(names)})"):
        return 1
    times = [boot(name, steps, kernel, initramfs, programs, output) for name, steps in
             (("walk", boot_walk), ("menu", boot_menu), ("relaunch", boot_relaunch))]
    if len(sys.argv) == 7:
        times.append(boot_names(kernel, sys.argv[6], output))
    print(f"console kernel: boots took {', '.join(f'{t:.0f}' for t in times)} s", flush=True)
    print(f"console kernel: done, {passed} passed, {len(failures)} failed", flush=True)
    return 1 if failures else 0


# The launchers each boot starts, each of which writes a start-up report.
REPORTS = {"walk": 1, "menu": 1, "relaunch": 2}
CARD = None
sys.exit(main())
