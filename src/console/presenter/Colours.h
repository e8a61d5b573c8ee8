#pragma once
// A cell's colours as SGR: the PC's colour numbers as the terminal's palette slots, or as the VGA
// text mode's own 24-bit colours where the terminal keeps them.
#include <string>

#include "console/screen/Screen.h"

// The shortest SGR sequence that takes the terminal from `current` (null: unknown) to the colours
// and blink of `want`: from scratch (SGR 0, then what differs from the terminal's own colours) or
// the changes alone. vga: 24-bit colours (38;2 / 48;2), else the palette (30-37, 90-97, 40-47).
std::string ColourSequence(const Cell& want, const Cell* current, bool vga);
