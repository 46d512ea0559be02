#!/usr/bin/env python3
"""Spell check in a chat box and the context menu, in the real window and engine: the marks
under misspelt words as drawn on screen, a suggestion picked from the menu, and what the menu
holds. The dictionaries are Debian's Hunspell ones (hunspell-en-us), which the program converts
for the engine."""

import collections
import json
import pathlib
import re
import subprocess
import tempfile

import harness
from harness import EndToEndTest, wait_until
from test_rendering_paths import window_picture

CONVERTER = "/usr/lib/qt6/libexec/qwebengine_convert_dict"
HUNSPELL = pathlib.Path("/usr/share/hunspell")

# A chat box with a correct word between two misspelt ones, a link and bare page around them.
# The box's text is in a fixed-width font on fixed lines, so the page can say where each word
# is drawn; it reports the box's value whenever that changes.
CHAT_PAGE = """<!doctype html><title>Chat</title>
<style>
body { margin: 0; background: #fff; }
textarea { position: absolute; left: 40px; top: 40px; width: 900px; height: 120px; margin: 0;
           padding: 0 10px; border: 0; outline: none; resize: none; color: #000;
           background: #fff; font: 24px/40px monospace; }
a { position: absolute; left: 40px; top: 300px; font: 24px sans-serif; }
</style>
<textarea id="chat" spellcheck="true">%(text)s</textarea>
<a id="link" href="/elsewhere">A link elsewhere</a>
<script>
%(report)s
var chat = document.getElementById("chat");
chat.addEventListener("input", function () { report("value", chat.value); });
addEventListener("mousemove", function (event) {
  report("pointer", event.clientX + "," + event.clientY);
});
var context = document.createElement("canvas").getContext("2d");
context.font = getComputedStyle(chat).font;
var words = {}, at = 0;
chat.value.split(" ").forEach(function (word) {
  var left = 40 + 10 + context.measureText(chat.value.slice(0, at)).width;
  words[word] = {left: left, right: left + context.measureText(word).width, top: 40,
                 bottom: 80};
  at += word.length + 1;
});
var link = document.getElementById("link").getBoundingClientRect();
words.link = {x: Math.round(link.left + 10), y: Math.round((link.top + link.bottom) / 2)};
chat.focus();
chat.setSelectionRange(chat.value.length, chat.value.length);
report("words", words);
</script>""" % {"text": "receive recieve speling", "report": harness.REPORT_JS}


def is_red(pixel):
    red, green, blue = pixel
    return red > 160 and green < 100 and blue < 100


def red_pixels(picture, box):
    """The red pixels in the lower half of a word's line: where the engine draws its mark."""
    width, height, pixel = picture
    count = 0
    for y in range(int(box["top"] + (box["bottom"] - box["top"]) / 2), int(box["bottom"])):
        for x in range(int(box["left"]), int(box["right"]) + 1):
            if is_red(pixel(x, y)):
                count += 1
    return count


def entry_rows(picture):
    """The entries of a menu, counted from its picture: bands of rows, at least 5 pixels high,
    that hold anything but the menu's background (text, or a highlighted entry). A separator is
    a line of one or two rows, and the frame one row at each edge, so neither counts."""
    width, height, pixel = picture
    background = collections.Counter(pixel(x, y) for y in range(0, height, 3)
                                     for x in range(0, width, 7)).most_common(1)[0][0]
    rows = []
    for y in range(height):
        inked = any(sum(abs(a - b) for a, b in zip(pixel(x, y), background)) > 60
                    for x in range(4, width - 4))
        rows.append(inked)
    bands, run = 0, 0
    for inked in rows + [False]:
        if inked:
            run += 1
        else:
            if run >= 5:
                bands += 1
            run = 0
    return bands


def highlighted(picture):
    """Whether an entry of a menu is highlighted: the entries' right margin, where no text
    is, shows anything but the menu's background."""
    width, height, pixel = picture
    background = pixel(width - 6, 3)
    return any(sum(abs(a - b) for a, b in zip(pixel(width - 6, y), background)) > 60
               for y in range(height))


class SpellingTest(EndToEndTest):
    def setUp(self):
        super().setUp()
        # The test command installs it (scripts/lib/packages.sh).
        self.assertTrue((HUNSPELL / "en_US.dic").exists(), "hunspell-en-us is not installed")
        self.service.set_page("/", CHAT_PAGE)

    def open_chat(self, extra_env=None):
        env = {"LANGUAGE": None, "LC_ALL": None, "LC_MESSAGES": None, "LANG": "en_US.UTF-8",
               "QTWEBENGINE_DICTIONARIES_PATH": None}
        env.update(extra_env or {})
        program, window = self.start_and_wait(extra_env=env)
        words = json.loads(self.service.wait_report("words"))
        return program, window, words

    def marks(self, window, words):
        picture = window_picture(self.desktop, window)
        return {word: red_pixels(picture, words[word]) > 2
                for word in ("receive", "recieve", "speling")}

    def wait_marked(self, window, words, word):
        """The engine's marks once `word` is marked: the barrier after which a word without a
        mark was checked and passed."""
        return wait_until(lambda: (lambda found: found if found[word] else None)(
            self.marks(window, words)), timeout=30, message=f"a mark under {word!r}")

    def screen_point(self, window, x, y):
        info = self.desktop.run("xwininfo", "-id", str(window)).stdout
        left = int(re.search(r"Absolute upper-left X:\s+(-?\d+)", info).group(1))
        top = int(re.search(r"Absolute upper-left Y:\s+(-?\d+)", info).group(1))
        return left + x, top + y

    def open_menu(self, program, window, x, y):
        """Right-clicks at (x, y) of the page and returns the menu's window once it shows."""
        x, y = int(x), int(y)
        screen_x, screen_y = self.screen_point(window, x, y)
        # The view drops a press that comes before the page has seen the pointer arrive.
        if self.windows.pointer() == (screen_x, screen_y):
            self.desktop.run("xdotool", "mousemove", "--sync", "0", "0")
        self.desktop.run("xdotool", "mousemove", "--sync", str(screen_x), str(screen_y))
        wait_until(lambda: f"{x},{y}" in self.service.reports("pointer"),
                   message=f"the page to see the pointer at {x},{y}")
        self.desktop.run("xdotool", "click", "3")
        return wait_until(lambda: [w for w in self.windows.find(".*", pid=program.pid)
                                   if w != window], timeout=20, message="the context menu")[0]

    def drawn(self, menu):
        """The menu's picture once it is drawn (it is mapped first, drawn a moment later, in
        one go)."""
        return wait_until(lambda: (lambda picture: picture if entry_rows(picture) else None)(
            window_picture(self.desktop, menu)), message="the menu drawn")

    def press_in_menu(self, menu, move, *keys):
        """Presses `move` (Up or Down) in the menu, and `keys` once the menu has handled it: a
        key that comes before the menu has the keyboard goes to the page."""
        self.drawn(menu)
        self.desktop.run("xdotool", "key", move)
        wait_until(lambda: highlighted(window_picture(self.desktop, menu)),
                   message="an entry highlighted")
        self.desktop.run("xdotool", "key", *keys)

    def test_misspelt_words_are_marked(self):
        # user folder: a folder of converted dictionaries the user set, whose en-US holds
        # "recieve" as a word of its own.
        own = pathlib.Path(tempfile.mkdtemp(prefix="dictionaries-", dir=self.home.path))
        empty = pathlib.Path(tempfile.mkdtemp(prefix="empty-", dir=self.home.path))
        rows = [
            ("installed dictionaries", {}, {"recieve", "speling"}, False),
            ("an empty folder set", {"QTWEBENGINE_DICTIONARIES_PATH": str(empty)},
             {"recieve", "speling"}, True),
            ("the user's folder", {"QTWEBENGINE_DICTIONARIES_PATH": str(own)}, {"speling"},
             False),
            ("languages from LANGUAGE", {"LANGUAGE": "xx:en_GB", "LANG": "de_DE.UTF-8"},
             {"recieve", "speling"}, False),
        ]
        self.make_user_folder(own, ["recieve"])
        for name, env, misspelt, noted in rows:
            with self.subTest(name):
                program, window, words = self.open_chat(env)
                try:
                    marks = self.wait_marked(window, words, "speling")
                    self.assertEqual({word for word, marked in marks.items() if marked},
                                     misspelt)
                    notes = [line for line in program.stderr().splitlines()
                             if line.startswith("[spelling]")]
                    self.assertEqual(len(notes), 1 if noted else 0, program.stderr())
                finally:
                    # The next row's program must not hand over to this one.
                    program.stop()

    def make_user_folder(self, folder, extra_words):
        work = pathlib.Path(tempfile.mkdtemp(dir=self.home.path))
        for suffix in (".dic", ".aff"):
            (work / f"en_US{suffix}").symlink_to(HUNSPELL / f"en_US{suffix}")
        (work / "en_US.dic_delta").write_text("".join(f"{word}\n" for word in extra_words))
        subprocess.run([CONVERTER, str(work / "en_US.dic"), str(folder / "en-US.bdic")],
                       check=True, capture_output=True)

    def test_a_suggestion_replaces_the_word(self):
        program, window, words = self.open_chat()
        self.wait_marked(window, words, "recieve")
        box = words["recieve"]
        menu = self.open_menu(program, window, (box["left"] + box["right"]) / 2,
                              box["top"] + 20)
        # The first entry is the first suggestion.
        self.press_in_menu(menu, "Down", "Return")
        self.assertEqual(self.service.wait_report("value"), "receive receive speling")

    def test_an_added_word_is_not_marked_after_a_restart(self):
        program, window, words = self.open_chat()
        self.wait_marked(window, words, "recieve")
        box = words["recieve"]
        menu = self.open_menu(program, window, (box["left"] + box["right"]) / 2,
                              box["top"] + 20)
        # A, the entry's shortcut letter.
        self.press_in_menu(menu, "Down", "a")
        added = self.home.path / ".local/share/solvarinde-meet/added-words.txt"
        wait_until(added.exists, message="the word list")
        program.stop()
        self.service.reset()
        self.service.set_page("/", CHAT_PAGE)
        program, window, words = self.open_chat()
        marks = self.wait_marked(window, words, "speling")
        self.assertFalse(marks["recieve"], marks)

    def test_the_menu_holds_only_what_works(self):
        program, window, words = self.open_chat()
        good = words["receive"]
        rows = [
            # back, forward, reload; inspect
            ("the page", (600, 500), 4),
            # copy link address; inspect
            ("a link", (words["link"]["x"], words["link"]["y"]), 2),
            # paste, select all; inspect
            ("a correct word in the chat box", ((good["left"] + good["right"]) / 2, 60), 3),
        ]
        for name, (x, y), entries in rows:
            with self.subTest(name):
                menu = self.open_menu(program, window, x, y)
                try:
                    self.assertEqual(entry_rows(self.drawn(menu)), entries)
                finally:
                    self.desktop.run("xdotool", "key", "Escape")
                    self.windows.wait_hidden(menu)
        # The last entry, "Inspect", opens the window's inspector.
        menu = self.open_menu(program, window, 600, 500)
        self.press_in_menu(menu, "Up", "Return")
        # Matched without its dash, which the window's legacy name encodes in several bytes.
        self.windows.wait_visible(title=harness.WINDOW_TITLE + ".*Inspector.*", pid=program.pid)


if __name__ == "__main__":
    harness.main()
