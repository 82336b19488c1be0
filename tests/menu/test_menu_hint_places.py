"""Where the hints and toasts rest, by the shipped screen descriptions' own numbers, in both areas:
the join hint's bubble keeps a clear gap off the game's start-screen title and holds each of its
two sentences on the lines it has (wrapped with the advances of the built font it names), and a
toast at rest covers none of the controls at the foot of the screen (the start screen's sound and
help buttons, the match chat's field and Send)."""
import os
import unittest
import xml.etree.ElementTree as ET

HERE = os.path.dirname(os.path.abspath(__file__))
SOURCE = os.environ.get("KOLVAR_SOURCE_DIR", os.path.join(HERE, "..", ".."))
BINARY = os.environ.get("KOLVAR_BINARY_DIR", os.path.join(SOURCE, "build"))
FONTS = os.path.join(BINARY, "assets", "fonts")
MENU = os.path.join(SOURCE, "assets", "menu", "menu_root.xml")
START = os.path.join(SOURCE, "assets", "minigame", "minigamestartscreen.xml")
TOASTS = os.path.join(SOURCE, "assets", "platform", "toast-root.xml")
ENGLISH = os.path.join(SOURCE, "assets", "lang", "en.txt")
SIZES = [(800, 480), (480, 800)]
# The join hint's texts: a guest's, a player's with an account.
JOIN_TEXTS = (78, 219)
# Least gap between the join bubble and the start screen's title picture.
TITLE_GAP = 12


def boxes(path, width, height):
    """{name: (x0, y0, x1, y1)} of every named element of that area: positions and sizes are
    fractions of the whole area, positions offsets from the parent's corner."""
    area = next(a for a in ET.parse(path).getroot().findall("area") if a.get("width") == str(width))
    found = {}

    def walk(element, ox, oy, prefix):
        for child in element.findall("element"):
            pos, size = child.find("position"), child.find("size")
            x = ox + (float(pos.get("x")) * width if pos is not None else 0.0)
            y = oy + (float(pos.get("y")) * height if pos is not None else 0.0)
            name = prefix + (child.get("name") or "")
            if size is not None:
                found.setdefault(name, (x, y, x + float(size.get("w")) * width, y + float(size.get("h")) * height))
            walk(child, x, y, name + "/")
    walk(area, 0.0, 0.0, "")
    return found


def find(table, name):
    """The box whose path ends in that name (the first in document order)."""
    for path, box in table.items():
        if path == name or path.endswith("/" + name):
            return box
    raise KeyError(name)


def overlap(a, b):
    return a[0] < b[2] and b[0] < a[2] and a[1] < b[3] and b[1] < a[3]


def gap(a, b):
    """The clear distance between two boxes that do not overlap (the larger of the two axes')."""
    return max(b[0] - a[2], a[0] - b[2], b[1] - a[3], a[1] - b[3])


def language_text(number):
    with open(ENGLISH, encoding="utf-8") as f:
        for line in f:
            key, _, value = line.rstrip("\n").partition("=")
            if key == str(number):
                return value
    raise KeyError(number)


def wrapped_lines(text, font, room):
    """The lines a multi-line text takes at that width, broken between words."""
    root = ET.parse(os.path.join(FONTS, font + ".fnt")).getroot()
    table = {int(c.get("id")): int(c.get("xadvance")) for c in root.iter("char")}
    fallback = table.get(ord("?"), max(table.values()))
    line_height = int(root.find("common").get("lineHeight"))
    lines, current = [], ""
    for word in text.split():
        candidate = (current + " " + word).strip()
        if not current or sum(table.get(ord(c), fallback) for c in candidate) <= room:
            current = candidate
        else:
            lines.append(current)
            current = word
    lines.append(current)
    return len(lines), line_height


class JoinBubblePlace(unittest.TestCase):
    def test_the_bubble_keeps_clear_of_the_start_screens_title(self):
        for width, height in SIZES:
            with self.subTest(size=(width, height)):
                bubble = find(boxes(MENU, width, height), "kivo_button_root/bubble_join")
                title = find(boxes(START, width, height), "start-title")
                self.assertFalse(overlap(bubble, title), (bubble, title))
                self.assertGreaterEqual(gap(bubble, title), TITLE_GAP if width > height else 4, (bubble, title))

    def test_the_bubble_stays_on_screen(self):
        for width, height in SIZES:
            with self.subTest(size=(width, height)):
                x0, y0, x1, y1 = find(boxes(MENU, width, height), "kivo_button_root/bubble_join")
                self.assertTrue(x0 >= 0 and y0 >= 0 and x1 <= width and y1 <= height, (x0, y0, x1, y1))

    @unittest.skipUnless(os.path.isdir(FONTS), "needs the built fonts")
    def test_both_sentences_fit_the_bubbles_lines(self):
        for width, height in SIZES:
            area = next(a for a in ET.parse(MENU).getroot().findall("area") if a.get("width") == str(width))
            bubble = next(e for e in area.iter("element") if e.get("name") == "bubble_join")
            label = next(e for e in bubble.iter("element") if e.get("name") == "bubble-text")
            size, text = label.find("size"), label.find("text")
            room_w, room_h = float(size.get("w")) * width, float(size.get("h")) * height
            for number in JOIN_TEXTS:
                with self.subTest(size=(width, height), text=number):
                    count, line_height = wrapped_lines(language_text(number), text.get("font"), room_w)
                    self.assertLessEqual(count * line_height, room_h + 1, (count, line_height, room_h))


class ToastPlace(unittest.TestCase):
    # The controls at the foot of the screen, by the file that places them.
    CONTROLS = [(START, ["speaker", "help-button", "quickplay-button", "tutorial-button"]),
                (MENU, ["chat_root/chat_textfield_bg", "chat_root/chat_send_button"])]

    def test_a_toast_at_rest_covers_no_control(self):
        for width, height in SIZES:
            toasts = boxes(TOASTS, width, height)
            x0, y0, x1, y1 = toasts["toast_bg"]
            # The overlay places the panel below the bottom edge; it rises by its own height.
            rest = (x0, y0 - (y1 - y0), x1, y0)
            self.assertEqual(height, int(round(y0)))
            for path, names in self.CONTROLS:
                table = boxes(path, width, height)
                for name in names:
                    with self.subTest(size=(width, height), control=name):
                        self.assertFalse(overlap(rest, find(table, name)), (rest, find(table, name)))

    def test_the_message_and_icons_lie_inside_the_panel(self):
        for width, height in SIZES:
            toasts = boxes(TOASTS, width, height)
            panel = toasts["toast_hitarea"]
            for name in ["toast_icon_message", "toast_icon_challenge", "toast_icon_achievement", "toast_message"]:
                with self.subTest(size=(width, height), part=name):
                    x0, y0, x1, y1 = toasts["toast_hitarea/" + name]
                    self.assertTrue(panel[0] <= x0 and x1 <= panel[2] + 0.5 and panel[1] <= y0 and y1 <= panel[3] + 0.5,
                                    ((x0, y0, x1, y1), panel))


if __name__ == "__main__":
    unittest.main()
