"""The carousel as a user drives it: browsing a multi-level card, starting a program, the
boxes and the gauge on screen, a held direction, failed starts and an empty card."""

import errno
import os
import unittest

from harness import LauncherTestCase, record_of, shows_carousel

RED, GREEN, BLUE, YELLOW, MAGENTA, CYAN = ((220, 30, 30), (30, 180, 60), (40, 60, 220),
                                           (240, 200, 20), (200, 40, 200), (20, 200, 210))
BLACK = (0, 0, 0)
CENTRE, LEFT, RIGHT = (140, 130), (40, 155), (240, 155)  # middles of the three boxes


def near(found, colour):
    """SDL 1.2's alpha blending is a shade off even for opaque pixels."""
    return all(abs(a - b) <= 3 for a, b in zip(found, colour))


def box_is(image, corner, side, colour):
    """Every pixel of the square box, and none of its ring just outside, has the colour."""
    x0, y0 = corner
    inside = [(x0, y0), (x0 + side - 1, y0), (x0, y0 + side - 1), (x0 + side - 1, y0 + side - 1),
              (x0 + side // 2, y0 + side // 2)]
    outside = [(x0 - 1, y0 + side // 2), (x0 + side, y0 + side // 2), (x0 + side // 2, y0 - 1),
               (x0 + side // 2, y0 + side)]
    return (all(near(image.getpixel(p), colour) for p in inside)
            and not any(near(image.getpixel(p), colour) for p in outside))


class Browsing(LauncherTestCase):

    def multi_level_card(self):
        """Five programs in scan order A, b, left/c, right/d, left/inner/e."""
        card = self.card
        card.program("b.gpe", icon=GREEN, description="second")
        card.program("A.gpe", icon=RED, description="first")
        card.program("left/c.gpe", icon=BLUE, description="third")
        card.program("right/d.gpu", icon=YELLOW, description="fourth")
        card.program("left/inner/e.GPE", icon=MAGENTA, description="fifth")
        card.program(".hidden/h.gpe", icon=CYAN)
        return [RED, GREEN, BLUE, YELLOW, MAGENTA]

    def wait_centre(self, launcher, colour, what):
        return launcher.wait_for_screen(
            lambda image: shows_carousel(image) and near(image.getpixel(CENTRE), colour), what)

    def test_browse_to_the_fourth_program_and_start_it(self):
        order = self.multi_level_card()
        launcher = self.start()
        self.wait_centre(launcher, order[0], "the first program in the centre")
        for k in range(1, 4):
            launcher.key("Right")
            self.wait_centre(launcher, order[k], "program %d in the centre" % k)
        launcher.key("Return")
        self.assertEqual(launcher.wait_exit(), 0)
        program = self.card.path("right/d.gpu")
        self.assertEqual(record_of(program), [("d.gpu", 1, self.card.path("right"))])
        self.assertEqual(record_of(self.card.menu), [])
        for other in ("A.gpe", "b.gpe", "left/c.gpe", "left/inner/e.GPE"):
            self.assertEqual(record_of(self.card.path(other)), [], other)

    def test_boxes_and_gauge_on_screen(self):
        order = self.multi_level_card()
        self.card.set_battery(950)
        launcher = self.start()
        self.wait_centre(launcher, order[0], "the first program")
        launcher.key("Right")
        # The slide passes through frames with the second program near the centre; the
        # carousel at rest has all three boxes exactly in place.
        image = launcher.wait_for_screen(
            lambda image: (box_is(image, (15, 130), 50, order[0])
                           and box_is(image, (90, 80), 100, order[1])
                           and box_is(image, (215, 130), 50, order[2])),
            "the three boxes of the second program's carousel")
        # The plug's cable runs along its row 5 from column 1; a battery outline has only
        # faint shading there.
        self.assertTrue(near(image.getpixel((23, 29)), BLACK), "mains plug")

        self.card.set_battery(600)
        image = launcher.wait_for_screen(lambda i: not near(i.getpixel((23, 29)), BLACK),
                                         "the gauge to follow the level")
        self.assertTrue(near(image.getpixel((22, 24)), BLACK), "battery outline")
        self.assertFalse(near(image.getpixel((32, 29)), BLACK), "an empty battery")
        self.card.set_battery(800)
        launcher.wait_for_screen(lambda i: near(i.getpixel((32, 29)), BLACK), "a full battery")

        launcher.key("Left", "Left")  # the second Left at the first program moves nothing
        image = launcher.wait_for_screen(
            lambda image: (box_is(image, (90, 80), 100, order[0])
                           and box_is(image, (215, 130), 50, order[1])),
            "back at the first program")
        self.assertFalse(near(image.getpixel(LEFT), order[-1]), "no wrap-around")

    def test_a_held_direction_keeps_sliding(self):
        order = self.multi_level_card()
        launcher = self.start()
        self.wait_centre(launcher, order[0], "the first program")
        launcher.key_down("Right")
        try:
            image = launcher.wait_for_screen(
                lambda image: (box_is(image, (15, 130), 50, order[3])
                               and box_is(image, (90, 80), 100, order[4])),
                "the held key to reach the last program")
        finally:
            launcher.key_up("Right")
        self.assertFalse(near(image.getpixel(RIGHT), order[0]), "stops at the last program")

    def test_a_program_that_cannot_start_is_named_and_falls_back_to_the_system_menu(self):
        broken = self.card.program("Broken.gpe", recording=False, icon=RED)
        cannot_start = "Unable to start %s: %s\n" % (broken, os.strerror(errno.EACCES))
        cannot_start_menu = "Unable to start the system menu %s: %s\n" % (
            self.card.menu, os.strerror(errno.ENOENT))
        # With the menu there, the program's line alone; without it, the menu's too, and the
        # launcher ends with status 1, since nothing could be started.
        for menu_there, status, errors in [(True, 0, cannot_start),
                                           (False, 1, cannot_start + cannot_start_menu)]:
            with self.subTest(menu_there=menu_there):
                if not menu_there:
                    os.remove(self.card.menu)
                    os.remove(self.card.menu + ".log")
                launcher = self.start()
                self.wait_centre(launcher, RED, "the program")
                launcher.key("Return")
                self.assertEqual(launcher.wait_exit(), status)
                self.assertEqual(launcher.errors(), errors)
                self.assertEqual(record_of(self.card.menu),
                                 [(self.card.menu, 1, self.card.menu_dir)] if menu_there else [])

    def test_an_empty_card_shows_the_background_and_leaves_on_start(self):
        os.makedirs(self.card.path(".hidden"))
        self.card.program(".hidden/x.gpe", icon=RED)
        launcher = self.start()
        image = launcher.wait_for_screen(shows_carousel, "the empty browser")
        background = image.getpixel(CENTRE)
        self.assertIn(background, [(230, 230, 230), (255, 255, 255)], "nothing in the centre")
        launcher.key("Right", "Return")
        self.assertEqual(launcher.wait_exit(), 0)
        self.assertEqual(record_of(self.card.menu), [(self.card.menu, 1, self.card.menu_dir)])
        self.assertIn("IMG_Load: cant load ", launcher.output())


if __name__ == "__main__":
    unittest.main()
