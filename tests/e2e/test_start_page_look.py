#!/usr/bin/env python3
"""The start page's look in the real web engine: its colour fields, drawn without a filter, match
a reference drawn in the same engine in the same run with a blur filter over a hard-edged disc,
frozen at the same moments of the animations."""

import operator
import os
import pathlib
import shutil
import subprocess
import tempfile
import unittest

import harness

HELPER = os.environ.get("START_PAGE_LOOK_BIN", "")
# Mean difference per channel, in levels of 255, over the window and over any 64x64 block.
MEAN_LIMIT = 2.0
BLOCK_LIMIT = 6.0
BLOCK = 64
# The page's background, #06070f.
BACKGROUND = (6, 7, 15)


def read_ppm(path):
    """(width, height, bytes) of a binary PPM with 8-bit channels."""
    data = path.read_bytes()
    fields, position = [], 0
    while len(fields) < 4:
        while data[position:position + 1].isspace():
            position += 1
        if data[position:position + 1] == b"#":
            position = data.index(b"\n", position)
            continue
        end = position
        while not data[end:end + 1].isspace():
            end += 1
        fields.append(data[position:end])
        position = end
    if fields[0] != b"P6" or fields[3] != b"255":
        raise ValueError(f"{path}: not an 8-bit binary PPM")
    width, height = int(fields[1]), int(fields[2])
    return width, height, data[position + 1:position + 1 + width * height * 3]


def block_means(width, height, first, second):
    """Per 64x64 block and channel, the mean absolute difference of two pictures; and the mean
    over the whole picture per channel."""
    # The differences, a byte each, as the pictures are laid out; then a block's channel is a
    # strided slice of each of its rows, summed at once.
    difference = bytes(map(abs, map(operator.sub, first, second)))
    totals = [sum(difference[channel::3]) for channel in range(3)]
    per_block = {}
    for top in range(0, height, BLOCK):
        rows = range(top, min(top + BLOCK, height))
        for left in range(0, width, BLOCK):
            right = min(left + BLOCK, width)
            sums = [0, 0, 0]
            for y in rows:
                row = y * width * 3
                for channel in range(3):
                    sums[channel] += sum(difference[row + left * 3 + channel:row + right * 3:3])
            count = len(rows) * (right - left)
            per_block[(left // BLOCK, top // BLOCK)] = [total / count for total in sums]
    return [t / (width * height) for t in totals], per_block


class StartPageLook(unittest.TestCase):
    # The rendering path the helper is asked for, as the program is (None: the machine's own).
    rendering = None

    @classmethod
    def setUpClass(cls):
        if not HELPER or not os.access(HELPER, os.X_OK):
            raise unittest.SkipTest("START_PAGE_LOOK_BIN does not name the helper")
        cls.desktop = harness.Desktop(window_manager=False)

    @classmethod
    def tearDownClass(cls):
        cls.desktop.close()

    def render(self, at_ms):
        folder = pathlib.Path(tempfile.mkdtemp(prefix="start-page-look-"))
        self.addCleanup(shutil.rmtree, folder, True)
        env = dict(os.environ, **self.desktop.env)
        if self.rendering is not None:
            env["SOLVARINDE_MEET_RENDERING"] = self.rendering
        result = subprocess.run([HELPER, str(folder), str(at_ms)], env=env, capture_output=True,
                                text=True, timeout=300)
        self.assertEqual(result.returncode, 0, result.stderr)
        if self.rendering is not None:
            self.assertIn(f"[rendering] {self.rendering} ", result.stderr)
        page = read_ppm(folder / "page.ppm")
        reference = read_ppm(folder / "reference.ppm")
        self.assertEqual(page[:2], (1280, 800))
        self.assertEqual(reference[:2], (1280, 800))
        return page, reference

    def test_fields_match_the_blurred_reference(self):
        # Moments of the animations: the pop's start, the pop and the fade-in under way, the
        # fields drifting, the first field at its turn (9 s), the second near its turn (11 s).
        for at_ms in (0, 350, 4500, 9000, 11000):
            with self.subTest(at_ms=at_ms):
                (width, height, page), (_, _, reference) = self.render(at_ms)
                mean, blocks = block_means(width, height, page, reference)
                worst = max(max(values) for values in blocks.values())
                self.assertLessEqual(max(mean), MEAN_LIMIT, f"mean per channel {mean}")
                self.assertLessEqual(worst, BLOCK_LIMIT, f"worst block {worst:.2f}")

                # The comparison has something to compare: in the reference the fields lift
                # large parts of the window well above the plain background.
                plain = bytes(BACKGROUND) * (width * height)
                _, lifted = block_means(width, height, reference, plain)
                bright = [key for key, values in lifted.items() if max(values) > 3 * BLOCK_LIMIT]
                self.assertGreater(len(bright), len(lifted) // 5, "the reference shows no fields")


if __name__ == "__main__":
    unittest.main(verbosity=2)
