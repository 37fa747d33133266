"""Start-up, leaving through Start/Escape only, and the hand-over to the system menu."""

import errno
import os
import signal
import unittest

from harness import LauncherTestCase, record_of, shows_carousel as shows_background

START_LINES = ("SDL init OK\n"
               "Video init OK: 320x240 32bpp Hardware surface, Double Buffer\n")


class StartUpAndLeaving(LauncherTestCase):

    def test_escape_hands_over_to_the_system_menu_in_its_directory(self):
        self.card.program("Game.gpe", icon=(200, 40, 40), description="A game")
        launcher = self.start()
        launcher.wait_for_screen(shows_background, "the first frame")
        self.assertEqual(launcher.output(), START_LINES, "no pad here, so no joystick line")
        launcher.key("Escape")
        self.assertEqual(launcher.wait_exit(), 0)
        self.assertEqual(launcher.errors(), "")
        self.assertEqual(record_of(self.card.menu), [(self.card.menu, 1, self.card.menu_dir)])

    def test_quit_requests_change_nothing_until_escape(self):
        self.card.program("A.gpe", icon=(200, 40, 40))
        self.card.program("B.gpe", icon=(40, 40, 200))
        launcher = self.start()
        launcher.wait_for_screen(lambda image: shows_background(image)
                                 and image.getpixel((140, 130))[0] > 150, "the first program")
        launcher.process.send_signal(signal.SIGTERM)
        launcher.process.send_signal(signal.SIGINT)
        launcher.request_close()
        # The launcher goes on taking input after the quit requests: a slide to the second
        # program shows that it has handled every event queued before.
        launcher.key("Right")
        launcher.wait_for_screen(lambda image: shows_background(image)
                                 and image.getpixel((140, 130))[2] > 150,
                                 "the second program after the quit requests")
        self.assertTrue(launcher.running())
        self.assertEqual(record_of(self.card.menu), [])
        launcher.key("Escape")
        self.assertEqual(launcher.wait_exit(), 0)
        self.assertEqual(len(record_of(self.card.menu)), 1)

    def test_a_missing_system_menu_is_named_on_standard_error_and_ends_with_status_one(self):
        os.remove(self.card.menu)
        launcher = self.start()
        launcher.wait_for_screen(shows_background, "the first frame")
        launcher.key("Escape")
        self.assertEqual(launcher.wait_exit(), 1)
        self.assertEqual(launcher.errors(), "Unable to start the system menu %s: %s\n"
                         % (self.card.menu, os.strerror(errno.ENOENT)))
        lines = launcher.output().splitlines(True)
        self.assertEqual("".join(lines[:2]), START_LINES)
        # An empty card has nothing to show in the centre, and says so once per frame.
        for line in lines[2:]:
            self.assertTrue(line.startswith("IMG_Load: cant load "), line)


if __name__ == "__main__":
    unittest.main()
