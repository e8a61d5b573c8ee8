"""Texts that try to talk to the terminal: every byte shows as a glyph, no sequence gets through."""
import socket
import unittest

from harness import ViewerTestCase

PICTURES = " ☺☻♥♦♣♠•◘○◙♂♀♪♫☼►◄↕‼¶§▬↨↑↓→←∟↔▲▼"


def glyph(byte):
    if byte < 0x20:
        return PICTURES[byte]
    if byte == 0x7F:
        return "⌂"
    return bytes([byte]).decode("cp437")


def shown(line):
    """A line as the screen shows it: 7 rings, 8 steps back (from a held wrap to column 79)."""
    cells = [" "] * 80
    column, held = 1, False
    for byte in line:
        if byte == 7:
            continue
        if byte == 8:
            column, held = max(1, column - 1), False
            continue
        cells[column - 1] = glyph(byte)
        if column < 80:
            column += 1
        else:
            held = True
    return "".join(cells).rstrip(" ")


class Hostile(ViewerTestCase):
    def test_every_byte_value_is_a_glyph(self):
        values = [b for b in range(256) if b not in (0x0A, 0x0D, 0x1A)]
        lines = [bytes(values[i:i + 64]) for i in range(0, len(values), 64)]
        lines.append(bytes(range(0x80, 0x80 + 80)))  # a full row of high bytes
        v = self.viewer(b"".join(l + b"\r\n" for l in lines))
        v.wait_started()
        for n, line in enumerate(lines, start=1):
            self.assertEqual(v.row(n), shown(line), "row %d" % n)
        self.assertEqual(v.row(len(lines) + 1), "")

    def test_escape_sequences_in_the_text_stay_glyphs(self):
        lines = [
            b"\x1b[2J\x1b[H clear",
            b"\x1b]52;c;SGVsbG8gd29ybGQ=\x07 clipboard",
            b"\x1b]0;evil title\x07\x1b]2;evil title\x1b\\ title",
            b"\x1b[?1049h\x1b[?25h\x1b[?7h\x1b[3;1r modes",
            b"\x1bP+q544e\x1b\\ query \x9b2J \x1b[6n",
        ]
        v = self.viewer(b"".join(l + b"\r\n" for l in lines) + b"after\r\n",
                        tmux_options=["set-option -s set-clipboard on"])
        self.assertEqual(v.tmux("show-options", "-s", "-v", "set-clipboard").strip(), "on")
        title = v.tmux("display-message", "-p", "#{pane_title}").strip()
        v.wait_row(6, "after")
        for n, line in enumerate(lines, start=1):
            self.assertEqual(v.row(n), shown(line), "row %d" % n)
        self.assertEqual(v.tmux("list-buffers"), "")
        self.assertEqual(v.tmux("display-message", "-p", "#{pane_title}").strip(), title)
        self.assertNotIn("evil", title)
        self.assertEqual(v.tmux("display-message", "-p", "#{alternate_on}").strip(), "0")
        v.send("Escape")
        self.assertEqual(v.status(), 0)
        self.assertEqual(v.row(1), shown(lines[0]))


if __name__ == "__main__":
    unittest.main()
