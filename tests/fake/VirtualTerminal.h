#pragma once
// A small terminal for tests: interprets the sequences the presenter sends and keeps the cells.
#include <string>
#include <string_view>

struct TerminalCell {
    char32_t glyph = U' ';
    int foreground = -1;  // -1 the terminal's own, an ANSI colour 0-15, or (1 << 24) | 0xRRGGBB
    int background = -1;  // -1 the terminal's own, an ANSI colour 0-7, or (1 << 24) | 0xRRGGBB
    bool blink = false;
    bool operator==(const TerminalCell&) const = default;
};

// A terminal of that size showing junk everywhere; bce: erased cells take the current background;
// vga: VirtualTerminalDifferences looks for the model's colours as the VGA's 24-bit ones.
void VirtualTerminalReset(int rows = 25, int columns = 80, bool bce = true, bool vga = false);
// From now on a terminal without IL and DL (a VT100), or without a scroll region too: those
// sequences are errors.
void VirtualTerminalLacks(bool insertDeleteLines, bool scrollRegion);
// From now on an 8-bit terminal: bytes are ISO-8859-1, and the line drawing of the DEC special
// graphics set is had by designating it (ESC ( 0, ESC ) 0 with SO) as VT100s do. The model's
// cells are looked for as GlyphFor gives them for ISO-8859-1 with the alternate set acs.
void VirtualTerminalEightBit(const char* acs);
bool VirtualTerminalLineDrawing();  // the set in use (G0, or G1 after SO) is the line drawing one
// Interprets bytes; an unknown sequence is recorded in VirtualTerminalErrors.
void VirtualTerminalFeed(std::string_view bytes);
TerminalCell VirtualTerminalCell(int row, int column);  // 1-based
int VirtualTerminalCursorRow();
int VirtualTerminalCursorColumn();
bool VirtualTerminalCursorVisible();
bool VirtualTerminalAutowrap();
int VirtualTerminalBells();
int VirtualTerminalScrollback();  // rows scrolled off the terminal's top into its scrollback
int VirtualTerminalAnsiColour(int pcColour);  // the SGR colour number (0-15) a PC colour shows as
const std::string& VirtualTerminalErrors();
// Empty when the terminal shows the screen model cell for cell, colours included (rows placed
// as on a terminal of this size), and blanks in its own colours outside the 80x25 screen;
// otherwise the first differences.
std::string VirtualTerminalDifferences();
std::string VirtualTerminalRowText(int row);  // the row's glyphs as UTF-8
