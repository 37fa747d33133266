"""Start-up failures of the real launcher, reached by making one library call fail."""

import os
import subprocess
import tempfile
import unittest

from harness import BINARY_DIR, EMULATOR, launcher_command

SHIM = os.path.join(BINARY_DIR, "tests", "libcarousel_failshim.so")
START_LINES = ["SDL init OK", "Video init OK: 320x240 32bpp Hardware surface, Double Buffer"]
VIDEO = ["SDL_Init", "SDL_SetVideoMode"]
FONTS = VIDEO + ["FT_Init_FreeType", "FT_Open_Face", "FT_Open_Face"]
# The texts the font and picture libraries have always left for these failures.
NO_FONT_ENGINE = "TTF_Init: Couldn't init FreeType engine"
NO_FONT = "TTF_OpenFontRW: Couldn't load font file"
NO_PICTURE = "IMG_Load: Couldn't allocate memory for PNG file or incompatible PNG dll"
PICTURE = "png_create_read_struct"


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
            ("FT_Init_FreeType", 2, START_LINES + [NO_FONT_ENGINE],
             VIDEO + ["FT_Init_FreeType"]),
            ("FT_Open_Face:1", 1, START_LINES + [NO_FONT],
             VIDEO + ["FT_Init_FreeType", "FT_Open_Face"]),
            ("FT_Open_Face:2", 1, START_LINES + [NO_FONT], FONTS),
            (PICTURE + ":1", 1, START_LINES + [NO_PICTURE], FONTS + [PICTURE]),
            (PICTURE + ":2", 1, START_LINES + [NO_PICTURE], FONTS + [PICTURE] * 2),
            (PICTURE + ":6", 1, START_LINES + [NO_PICTURE], FONTS + [PICTURE] * 6),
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


    def test_the_card_check_ends_with_its_own_status_when_the_font_engine_cannot_start(self):
        """Only the launcher ends with status 2 then: the check says it cannot draw, ends as
        when a picture could not be written, and leaves no scratch folder behind."""
        with tempfile.TemporaryDirectory() as work:
            card = os.path.join(work, "card")
            temporary = os.path.join(work, "tmp")
            os.mkdir(card)
            os.mkdir(temporary)
            with open(os.path.join(card, "Zap.gpe"), "wb") as program:
                program.write(b"\x7fELF")
            env = dict(os.environ, LD_PRELOAD=SHIM, CAROUSEL_FAIL="FT_Init_FreeType",
                       TMPDIR=temporary)
            check = EMULATOR + [os.path.abspath(os.path.join(BINARY_DIR, "carousel-check"))]
            done = subprocess.run(check + ["--preview", os.path.join(work, "shots"), card],
                                  env=env, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                                  stderr=subprocess.PIPE, timeout=60)
            self.assertEqual(done.returncode, 1, done.stderr)
            self.assertIn(b"carousel-check: cannot draw the screens", done.stderr)
            self.assertIn(b"Zap", done.stdout)
            self.assertEqual(os.listdir(temporary), [])


if __name__ == "__main__":
    unittest.main()
