"""Start-up failures of the real launcher, reached by making one library call fail."""

import os
import subprocess
import tempfile
import unittest

from harness import BINARY_DIR, launcher_command

SHIM = os.path.join(BINARY_DIR, "tests", "libcarousel_failshim.so")
START_LINES = ["SDL init OK", "Video init OK: 320x240 32bpp Hardware surface, Double Buffer"]
VIDEO = ["SDL_Init", "SDL_SetVideoMode"]
FONTS = VIDEO + ["TTF_Init", "TTF_OpenFontRW", "TTF_OpenFontRW"]


@unittest.skipUnless(os.path.exists(SHIM), "failure shim not built (sanitizer build)")
class StartUpFailures(unittest.TestCase):

    def run_launcher(self, failing, extra_env=None):
        """Runs the launcher on an empty card with one call failing; returns its status,
        its output lines and the library calls it made, in order."""
        with tempfile.TemporaryDirectory() as card:
            log = os.path.join(card, "calls.log")
            env = {k: v for k, v in os.environ.items() if not k.startswith("SDL_")}
            env.update({"SDL_VIDEODRIVER": "dummy", "CAROUSEL_STORAGE": card,
                        "CAROUSEL_SYSTEM_MENU": os.path.join(card, "no-menu"),
                        "LD_PRELOAD": SHIM, "CAROUSEL_FAIL": failing, "CAROUSEL_SHIM_LOG": log})
            env.update(extra_env or {})
            done = subprocess.run(launcher_command(), env=env, stdin=subprocess.DEVNULL,
                                  stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, timeout=60)
            calls = []
            if os.path.exists(log):
                with open(log) as made:
                    calls = made.read().split()
            return done.returncode, done.stdout.decode("latin-1").splitlines(), calls

    def test_each_failure_prints_one_line_ends_with_its_status_and_tries_nothing_after(self):
        cases = [
            ("SDL_Init", 1, ["Unable to init SDL: shim: no video device"], ["SDL_Init"]),
            ("SDL_SetVideoMode", 1,
             START_LINES[:1] + ["Unable to set 320x240 video: shim: mode refused"], VIDEO),
            ("TTF_Init", 2, START_LINES + ["TTF_Init: shim: font engine refused"],
             VIDEO + ["TTF_Init"]),
            ("TTF_OpenFontRW:1", 1, START_LINES + ["TTF_OpenFontRW: shim: font 1 damaged"],
             VIDEO + ["TTF_Init", "TTF_OpenFontRW"]),
            ("TTF_OpenFontRW:2", 1, START_LINES + ["TTF_OpenFontRW: shim: font 2 damaged"],
             FONTS),
            ("IMG_Load_RW:1", 1, START_LINES + ["IMG_Load: shim: picture 1 damaged"],
             FONTS + ["IMG_Load_RW"]),
            ("IMG_Load_RW:2", 1, START_LINES + ["IMG_Load: shim: picture 2 damaged"],
             FONTS + ["IMG_Load_RW"] * 2),
            ("IMG_Load_RW:6", 1, START_LINES + ["IMG_Load: shim: picture 6 damaged"],
             FONTS + ["IMG_Load_RW"] * 6),
        ]
        for failing, status, printed, calls in cases:
            with self.subTest(failing=failing):
                code, lines, made = self.run_launcher(failing)
                self.assertEqual(code, status)
                self.assertEqual(lines, printed)
                self.assertEqual(made, calls)

    def test_an_override_that_cannot_be_used_ends_start_up_before_anything_else(self):
        too_long = "longer than 255 bytes as an absolute path"
        cases = [("CAROUSEL_STORAGE", "/" + "s" * 300, too_long),
                 ("CAROUSEL_SYSTEM_MENU", "m" * 300, too_long),
                 ("CAROUSEL_BATTERY", "/" + "b" * 255, too_long),
                 ("CAROUSEL_STORAGE", "", "set, but empty"),
                 ("CAROUSEL_BATTERY", "", "set, but empty"),
                 ("CAROUSEL_SYSTEM_MENU", "", "set, but empty")]
        for variable, value, problem in cases:
            with self.subTest(variable=variable, value=value[:8]):
                code, lines, made = self.run_launcher("", {variable: value})
                self.assertEqual(code, 1)
                self.assertEqual(lines, ["Unable to use %s: %s" % (variable, problem)])
                self.assertEqual(made, [])


if __name__ == "__main__":
    unittest.main()
