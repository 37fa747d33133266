#!/usr/bin/python3
"""Shows the demo without a display: runs the launcher on the demo card in a private X
server, saves the carousel before and after a slide to the right, and leaves with Escape."""

import os
import sys
import types

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "tests", "e2e"))

import harness  # noqa: E402


def main():
    launcher_path, out_dir = sys.argv[1], sys.argv[2]
    os.makedirs(out_dir, exist_ok=True)
    harness.LAUNCHER = launcher_path
    card = types.SimpleNamespace(root=out_dir, storage=os.environ["CAROUSEL_STORAGE"],
                                 battery=os.environ["CAROUSEL_BATTERY"],
                                 menu=os.environ["CAROUSEL_SYSTEM_MENU"])
    xserver = harness.XServer()
    launcher = None
    try:
        launcher = harness.Launcher(xserver, card)
        launcher.find_window()
        before = launcher.wait_for_screen(harness.shows_carousel, "the first carousel")
        before_path = os.path.join(out_dir, "carousel.png")
        before.save(before_path)

        launcher.key("Right")
        after = launcher.wait_for_screen(
            lambda image: harness.settled_after(launcher, image, before), "the slide to end")
        after_path = os.path.join(out_dir, "carousel-after-slide.png")
        after.save(after_path)

        launcher.key("Escape")
        launcher.wait_exit()
        print(launcher.output(), end="")
        print("Screenshots of the carousel:")
        print("  before the slide: " + before_path)
        print("  after the slide:  " + after_path)
    finally:
        if launcher is not None:
            launcher.kill()
        xserver.stop()
    return 0


if __name__ == "__main__":
    sys.exit(main())
