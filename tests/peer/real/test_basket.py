"""The drop basket on a real display: its position, moves and menu, and drops from another program."""

import os
import subprocess
import time
import unittest

import harness
from case import Case

SIDE = 32
WIDTH, HEIGHT = 1280, 1024
TOOLS = os.path.join(os.path.dirname(harness.PROGRAM), "tests/peer/tools")
SOURCE = os.path.join(TOOLS, "drag_source")
LINKS_SOURCE = os.path.join(TOOLS, "links_source")


class Basket(Case):
    settings = {"MaxSegments": 4}

    def setUp(self):
        super().setUp()
        self.session.start()

    def open(self):
        self.session.choose("alt+o", "b")
        self.basket = self.session.window("Form4")
        harness.wait_steady(self.place, "the basket at its place")

    def place(self):
        """(left, top, width, height) on the screen."""
        return self.x.place(self.basket)

    def expect_corner(self, left, top):
        harness.wait_until(lambda: self.place()[:2] == (left, top), 10, "the basket at %d, %d" % (left, top))

    def drag(self, *to, button=1):
        """Drags from the middle of the basket over the given points."""
        left, top, _, _ = self.place()
        self.x.move(left + 16, top + 16)
        self.x.button(button, True)
        for x, y in to:
            self.x.move(x, y)
            time.sleep(0.1)
        self.x.button(button, False)

    def test_is_a_frameless_topmost_square_above_the_screen_centre(self):
        self.open()
        left, top, width, height = self.place()
        self.assertEqual((left, width, height), (WIDTH // 2 - SIDE, SIDE, SIDE))
        self.assertAlmostEqual(top, HEIGHT / 2 - SIDE - 500 / 15, delta=1)
        self.assertIn(self.x.atom("_NET_WM_STATE_ABOVE"), self.x.property(self.basket, "_NET_WM_STATE"))
        self.session.save_screenshot("basket")

    def test_takes_no_focus(self):
        self.open()
        self.assertTrue(self.x.has_keyboard(self.session.window(harness.MAIN)))

    def test_follows_the_mouse_and_stops_at_the_edges(self):
        self.open()
        self.drag((700, 500), (300, 400))
        self.expect_corner(300 - 16, 400 - 16)
        self.drag((100, 100), (2, 3), (0, 0))
        self.expect_corner(0, 0)
        self.drag((600, 600), (WIDTH - 1, HEIGHT - 1))
        self.expect_corner(WIDTH - SIDE, HEIGHT - SIDE)
        before = self.place()
        self.drag((600, 600), button=2)
        time.sleep(0.5)
        self.assertEqual(self.place(), before)

    def test_is_hidden_by_the_menu_entry_and_returns_to_its_position(self):
        self.open()
        self.drag((300, 400))
        self.expect_corner(300 - 16, 400 - 16)
        before = self.place()
        self.session.choose("alt+o", "b")
        harness.wait_until(lambda: not self.session.titled("Form4"), 10, "the basket to go")
        self.open()
        self.assertEqual(self.place(), before)

    def test_offers_close_basket_on_right_click(self):
        self.open()
        left, top, _, _ = self.place()
        self.x.click(left + 10, top + 10, button=3)
        harness.wait_until(self.x.menus, 20, "the menu of the basket")
        self.session.save_screenshot("basket-menu")
        self.x.keys("c")
        harness.wait_until(lambda: not self.session.titled("Form4"), 10, "the basket to go")
        self.open()  # the entry was unchecked, so one click shows the basket again

    def drop(self, *text, until=None):
        """Drags from the source onto the basket. Returns the action that the source is told."""
        source = subprocess.Popen([SOURCE, *text], env=self.session.env, stdin=subprocess.DEVNULL,
                                  stdout=subprocess.PIPE, stderr=self.session.log)
        try:
            [window] = harness.wait_until(
                lambda: [each[0] for each in self.x.all() if each[1] == "drag source"], 10, "the source")
            self.x.activate(window)
            x, y, _, _ = self.x.place(window)
            left, top, _, _ = self.place()
            harness.wait_until(lambda: self.x.shows(window, x + 60, y + 60), 10, "the source in front")
            for _ in range(5):
                self.drag_over((x + 60, y + 60), (left + 16, top + 16))
                action = source.stdout.readline().decode().strip()  # at the end of the drag
                # If released before the basket has replied, nothing is dropped.
                if action != "0" or until is None:
                    break
            # The basket may request the text from the source after the drag's end.
            if until is None:
                time.sleep(0.5)
            else:
                harness.wait_until(until, 10, "the effect of the drop")
            return action
        finally:
            harness.end_process(source)
            source.stdout.close()

    def test_adds_a_drop_from_another_program_without_starting_it(self):
        url = self.serve("/dropped.bin")
        self.open()
        self.assertEqual(self.drop("  " + url, until=self.session.companion.downloads), "1")
        [download] = self.session.companion.downloads()
        time.sleep(2)
        self.assertEqual(self.origin.requests_for("/dropped.bin"), [])
        self.assertEqual(download.url.strip(), url)
        self.session.resume()
        self.saved(download.url)

    def drop_links(self, links):
        """Whether the basket accepts a drop that offers these links and no text."""
        left, top, _, _ = self.place()
        result = subprocess.run([LINKS_SOURCE, hex(self.basket), str(left + 16), str(top + 16), links], env=self.session.env,
                                stdin=subprocess.DEVNULL, capture_output=True, timeout=120, check=True)
        return result.stdout.strip() == b"1"

    def test_adds_a_link_of_a_drop_that_offers_nothing_but_links(self):
        url = "ftp://joe:secret@127.0.0.1:1/a%20b.bin"
        self.open()
        self.assertTrue(self.drop_links("# one link\r\n%s\r\nfile:///etc/passwd\r\n" % url))
        self.wait_state(url, "waiting")

    def test_offers_several_links_for_a_choice_and_starts_none(self):
        urls = ["ftp://joe:secret@127.0.0.1:1/a%20b.bin", self.origin.url("/b.bin")]
        self.open()
        self.assertTrue(self.drop_links("# two links\r\n%s\r\n%s\r\n" % tuple(urls)))
        window = self.session.window("Add several addresses")
        self.assertEqual(self.session.companion.downloads(), [])
        self.session.press_until(lambda: window not in self.x.clients(), window, "Return", what="the choice")
        self.assertEqual([(d.url, d.state) for d in self.session.companion.downloads()],
                         [(url, "waiting") for url in urls])

    def test_ignores_a_list_of_files(self):
        self.open()
        self.assertFalse(self.drop_links("file:///etc/passwd\r\n"))
        self.assertEqual(self.session.companion.downloads(), [])
        self.assertEqual(self.session.dialogs(), [])

    def test_ignores_drops_that_are_no_url(self):
        self.open()
        for text in ([self.origin.url("/a.bin")[len("http://"):]], ["gopher://127.0.0.1/a.bin"], []):
            self.drop(*text)
        self.assertEqual(self.session.companion.downloads(), [])
        self.assertEqual(self.session.dialogs(), [])


if __name__ == "__main__":
    unittest.main()
