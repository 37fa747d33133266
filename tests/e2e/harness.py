"""Drives the real launcher: a private X server, real key presses, screenshots read back,
fixture cards and recording fake programs."""

import os
import shlex
import shutil
import signal
import subprocess
import tempfile
import time
import unittest

BINARY_DIR = os.environ.get("CAROUSEL_TEST_BINARY_DIR", "build")
LAUNCHER = os.path.join(BINARY_DIR, "carousel")
RECORDER = os.path.join(BINARY_DIR, "tests", "carousel_recorder")
# A cross-built launcher runs through an emulator, e.g. "qemu-arm -L SYSROOT".
EMULATOR = shlex.split(os.environ.get("CAROUSEL_TEST_EMULATOR", ""))
DEADLINE = 30.0  # seconds to wait for any one state before failing


def launcher_command():
    return EMULATOR + [os.path.abspath(LAUNCHER)]


def wait_for(condition, what, deadline=DEADLINE, step=0.02):
    """Polls condition until it returns something true; fails the test after deadline."""
    end = time.monotonic() + deadline
    while True:
        value = condition()
        if value:
            return value
        if time.monotonic() > end:
            raise AssertionError("timed out waiting for " + what)
        time.sleep(step)


def shows_carousel(image):
    """The browser is up: the background's black double frame, with the pattern strip
    between its two lines, around a 320x240 picture."""
    return (image.size == (320, 240) and image.getpixel((1, 1)) == (0, 0, 0)
            and image.getpixel((6, 6)) == (0, 0, 0) and image.getpixel((4, 4)) != (0, 0, 0))


def settled_after(launcher, image, before, calm=0.3):
    """True once image differs from before and stays the same for calm seconds, longer than
    any step of the slide animation shows: the launcher has moved on and come to rest."""
    if not shows_carousel(image) or image.tobytes() == before.tobytes():
        return False
    end = time.monotonic() + calm
    while time.monotonic() < end:
        if launcher.screenshot().tobytes() != image.tobytes():
            return False
    return True


class XServer:
    """An Xvfb of our own, depth 24, kept alive across clients with -noreset."""

    def __init__(self):
        read_end, write_end = os.pipe()
        self.process = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write_end), "-noreset", "-nolisten", "tcp",
             "-screen", "0", "640x480x24"],
            pass_fds=(write_end,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(write_end)
        number = b""
        with os.fdopen(read_end, "rb") as pipe:
            while not number.endswith(b"\n"):
                chunk = pipe.read(1)
                if not chunk:
                    break
                number += chunk
        if not number.strip():
            self.process.kill()
            raise RuntimeError("Xvfb did not start")
        self.display = ":" + number.decode().strip()

    def stop(self):
        self.process.kill()
        self.process.wait()


class Card:
    """A fixture card: a temporary tree that stands for the storage root, plus the places
    of the battery device and the system menu."""

    def __init__(self):
        self.root = tempfile.mkdtemp(prefix="carousel-e2e-")
        self.storage = os.path.join(self.root, "mnt")
        os.makedirs(self.storage)
        self.battery = os.path.join(self.root, "batt")
        self.menu_dir = os.path.join(self.root, "usr", "gp2x")
        self.menu = os.path.join(self.menu_dir, "gp2xmenu")
        os.makedirs(self.menu_dir)
        install_recorder(self.menu)
        self.set_battery(800)

    def path(self, relative):
        return os.path.join(self.storage, relative)

    def program(self, relative, recording=True, icon=None, description=None):
        """Adds a program; a recording one logs its start beside itself."""
        path = self.path(relative)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        if recording:
            install_recorder(path)
        else:
            with open(path, "w") as out:
                out.write("#!/bin/sh\nexit 0\n")
            os.chmod(path, 0o644)
        base = path[:-3]
        if icon is not None:
            write_icon(base + "png", icon)
        if description is not None:
            with open(base + "des", "wb") as out:
                out.write(description.encode("latin-1") if isinstance(description, str)
                          else description)
        return path

    def set_battery(self, level):
        with open(self.battery, "wb") as out:
            out.write(level.to_bytes(2, "little"))

    def remove(self):
        shutil.rmtree(self.root, ignore_errors=True)


def install_recorder(path):
    shutil.copyfile(RECORDER, path)
    os.chmod(path, 0o755)


def record_of(path):
    """What the recording fake at path logged: a list of (argument 0, count, directory)."""
    try:
        with open(path + ".log") as log:
            lines = log.read().splitlines()
    except FileNotFoundError:
        return []
    return [(lines[i], int(lines[i + 1]), lines[i + 2]) for i in range(0, len(lines) - 2, 3)]


def write_icon(path, colour, size=(100, 100)):
    from PIL import Image
    Image.new("RGBA", size, colour + (255,) if len(colour) == 3 else colour).save(path)


class Launcher:
    """The real launcher in the X server, its output and its error lines collected in files."""

    def __init__(self, xserver, card, extra_env=None):
        self.output_path = os.path.join(card.root, "stdout.txt")
        self.errors_path = os.path.join(card.root, "stderr.txt")
        env = {k: v for k, v in os.environ.items() if not k.startswith("SDL_")}
        env.update({
            "DISPLAY": xserver.display,
            "CAROUSEL_STORAGE": card.storage,
            "CAROUSEL_BATTERY": card.battery,
            "CAROUSEL_SYSTEM_MENU": card.menu,
        })
        env.update(extra_env or {})
        self.display = xserver.display
        with open(self.output_path, "wb") as out, open(self.errors_path, "wb") as errors:
            self.process = subprocess.Popen(launcher_command(), cwd=card.root, env=env,
                                            stdin=subprocess.DEVNULL, stdout=out,
                                            stderr=errors)
        self.window = None

    def output(self):
        with open(self.output_path, "rb") as out:
            return out.read().decode("latin-1")

    def errors(self):
        with open(self.errors_path, "rb") as errors:
            return errors.read().decode("latin-1")

    def xdotool(self, *args):
        return subprocess.run(["xdotool"] + list(args), env=dict(os.environ, DISPLAY=self.display),
                              stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)

    def find_window(self):
        def search():
            if self.process.poll() is not None:
                raise AssertionError("launcher ended before its window appeared:\n" + self.output())
            found = self.xdotool("search", "--pid", str(self.process.pid)).stdout.split()
            return found[-1] if found else None
        self.window = wait_for(search, "the launcher's window")
        return self.window

    def key(self, *names):
        """Presses and releases each key in turn."""
        for name in names:
            self.xdotool("key", "--window", self.window, name)

    def key_down(self, name):
        self.xdotool("keydown", "--window", self.window, name)

    def key_up(self, name):
        self.xdotool("keyup", "--window", self.window, name)

    def request_close(self):
        """Asks the window to close, as a window manager's close button does."""
        send_close_request(self.display, int(self.window))

    def screenshot(self):
        """The window's pixels as a PIL image (RGB)."""
        from PIL import Image
        import io
        xwd = subprocess.run(["xwd", "-silent", "-id", self.window],
                             env=dict(os.environ, DISPLAY=self.display),
                             stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, check=True).stdout
        png = subprocess.run(["convert", "xwd:-", "png:-"], input=xwd, stdout=subprocess.PIPE,
                             stderr=subprocess.DEVNULL, check=True).stdout
        return Image.open(io.BytesIO(png)).convert("RGB")

    def wait_for_screen(self, predicate, what):
        """Polls screenshots until predicate(image) holds; returns that image."""
        def look():
            if self.process.poll() is not None:
                raise AssertionError("launcher ended while waiting for " + what)
            try:
                image = self.screenshot()
            except subprocess.CalledProcessError:
                return None
            return image if predicate(image) else None
        return wait_for(look, what)

    def wait_exit(self, deadline=DEADLINE):
        try:
            return self.process.wait(timeout=deadline)
        except subprocess.TimeoutExpired:
            raise AssertionError("launcher did not end:\n" + self.output())

    def running(self):
        return self.process.poll() is None

    def kill(self):
        # SIGTERM is only a quit request, which the launcher ignores.
        if self.process.poll() is None:
            self.process.send_signal(signal.SIGKILL)
            self.process.wait()


def send_close_request(display, window):
    """Sends WM_DELETE_WINDOW to window through Xlib, which is what closing a window means."""
    import ctypes
    xlib = ctypes.CDLL("libX11.so.6")
    xlib.XOpenDisplay.restype = ctypes.c_void_p
    xlib.XOpenDisplay.argtypes = [ctypes.c_char_p]
    xlib.XInternAtom.restype = ctypes.c_ulong
    xlib.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
    xlib.XSendEvent.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_long,
                                ctypes.c_void_p]
    xlib.XFlush.argtypes = [ctypes.c_void_p]
    xlib.XCloseDisplay.argtypes = [ctypes.c_void_p]

    class ClientMessage(ctypes.Structure):
        _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong),
                    ("send_event", ctypes.c_int), ("display", ctypes.c_void_p),
                    ("window", ctypes.c_ulong), ("message_type", ctypes.c_ulong),
                    ("format", ctypes.c_int), ("data", ctypes.c_long * 5),
                    ("pad", ctypes.c_long * 12)]

    connection = xlib.XOpenDisplay(display.encode())
    if not connection:
        raise RuntimeError("cannot open " + display)
    event = ClientMessage()
    event.type = 33  # ClientMessage
    event.window = window
    event.message_type = xlib.XInternAtom(connection, b"WM_PROTOCOLS", 0)
    event.format = 32
    event.data[0] = xlib.XInternAtom(connection, b"WM_DELETE_WINDOW", 0)
    event.data[1] = 0  # CurrentTime
    xlib.XSendEvent(connection, window, 0, 0, ctypes.byref(event))
    xlib.XFlush(connection)
    xlib.XCloseDisplay(connection)


class LauncherTestCase(unittest.TestCase):
    """One X server for the whole class; a fresh card and launcher per test."""

    @classmethod
    def setUpClass(cls):
        cls.xserver = XServer()

    @classmethod
    def tearDownClass(cls):
        cls.xserver.stop()

    def setUp(self):
        self.card = Card()
        self.addCleanup(self.card.remove)
        self.launchers = []

    def tearDown(self):
        for launcher in self.launchers:
            launcher.kill()

    def start(self, extra_env=None):
        launcher = Launcher(self.xserver, self.card, extra_env)
        self.launchers.append(launcher)
        launcher.find_window()
        return launcher
