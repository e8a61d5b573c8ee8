#pragma once
// Code page 437 glyphs: how every byte of the text shows on a terminal, as Unicode where it takes
// UTF-8, and in an 8-bit set (with the line drawing of its alternate set) where it does not.
#include <cstdint>
#include <string_view>

#include "console/terminal/Terminfo.h"

// A glyph as the terminal gets it: one byte of its set, or of its alternate character set.
struct TerminalGlyph {
    char bytes[3];
    std::uint8_t length;
    bool alternate;  // to be sent between the terminal's enter and exit of the alternate set
};
// The glyph of byte on a terminal taking charset (for kUtf8 the UTF-8 of CodePage437Utf8); never a byte
// in 0x80-0x9F, which an 8-bit terminal obeys as a control. acs: the terminal's alternate set
// (terminfo's acsc) by its VT100 letter, 0 where it has none; null for no alternate set at all.
TerminalGlyph GlyphFor(std::uint8_t byte, Charset charset, const char* acs);
