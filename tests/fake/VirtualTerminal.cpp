// The cells of a terminal that takes CUP, SGR, DECSTBM, IL, DL, EL, ECH, ED, CUF, CR, LF, RI, insert
// and origin mode and UTF-8, or ISO-8859-1 with the DEC line drawing set; with or without
// background colour erase, and with a scrollback.
#include "fake/VirtualTerminal.h"

#include <algorithm>
#include <vector>

#include "console/presenter/Glyphs.h"
#include "text/CodePage437.h"
#include "console/screen/Screen.h"

namespace {
// SGR colour numbers, and the PC's colours by name in its own order.
enum Ansi { kBlack = 0, kRed = 1, kGreen = 2, kYellow = 3, kBlue = 4, kMagenta = 5, kCyan = 6, kWhite = 7 };
// The PC's colour number has blue in bit 0 and red in bit 2, ANSI the other way round. So blue 1
// becomes 4, red 4 becomes 1, cyan 3 becomes 6 and brown 6 becomes 3, while black, green, magenta
// and white keep their numbers.
constexpr int kPcColourAsAnsi[8] = {kBlack, kBlue, kGreen, kCyan, kRed, kMagenta, kYellow /* brown */, kWhite};
// The VGA text mode's colours by PC number, as published for it; a 24-bit colour is kRgb | 0xRRGGBB.
constexpr int kRgb = 1 << 24;
// The kRgb bit keeps a 24-bit colour apart from the small ANSI numbers: VGA black is stored as 1
// << 24, which never equals ANSI black, 0.
constexpr int kVga[16] = {0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA, 0xAA5500, 0xAAAAAA,
                          0x555555, 0x5555FF, 0x55FF55, 0x55FFFF, 0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF};

int rows = 25, columns = 80;
// Indexed from 0 as cells[row - 1][column - 1], while the cursor and the region count from 1.
// Empty until VirtualTerminalReset fills it, so that call has to come before any bytes are fed.
std::vector<std::vector<TerminalCell>> cells;
int cursorRow = 1, cursorColumn = 1;
// Set when a glyph has filled the last column: the cursor stays there, and only the next glyph
// moves on to a new row.
bool wrapPending = false;
TerminalCell pen;
// The scroll region, both rows included. LF, RI, IL and DL scroll only within it.
int top = 1, bottom = 25;
bool autowrap = true, cursorVisible = true;
bool backColourErase = true;
bool vgaExpected = false;  // the model's colours are looked for as 24-bit VGA ones
bool originMode = false, insertMode = false;
bool lacksInsertDelete = false, lacksRegion = false;  // VirtualTerminalLacks
int scrollback = 0;
int bells = 0;
std::string errors;
// Parser state
std::string sequence;
// The bytes after an ESC gather in the sequence string, without the ESC itself, until one of them
// completes it.
bool inEscape = false;
// The code point put together so far; utf8Left counts the continuation bytes still to come.
char32_t utf8 = 0;
int utf8Left = 0;
// An 8-bit terminal: its G0 and G1 sets ('B' ASCII, '0' line drawing) and which is in use.
bool eightBit = false;
// The alternate set's table, which Expected hands to GlyphFor; read only while eightBit is set.
char acsLetters[128] = {};
char designated[2] = {'B', 'B'};
int shifted = 0;  // 1 after SO, 0 after SI

// The DEC special graphics set over 0x60-0x7E.
// clang-format off
constexpr char32_t kLineDrawing[31] = {
    U'\u25C6', U'\u2592', U'\u2409', U'\u240C', U'\u240D', U'\u240A', U'\u00B0', U'\u00B1',
    U'\u2424', U'\u240B', U'\u2518', U'\u2510', U'\u250C', U'\u2514', U'\u253C', U'\u23BA',
    U'\u23BB', U'\u2500', U'\u23BC', U'\u23BD', U'\u251C', U'\u2524', U'\u2534', U'\u252C',
    U'\u2502', U'\u2264', U'\u2265', U'\u03C0', U'\u2260', U'\u00A3', U'\u00B7'};
// clang-format on

char32_t InSet(char set, unsigned char byte) {
    return set == '0' && byte >= 0x60 && byte <= 0x7E ? kLineDrawing[byte - 0x60] : byte;
}

// With background colour erase the whole pen is taken over, foreground and blink too. The
// comparison with the model looks at those as well, so an erase matches only if the pen was right
// in full.
TerminalCell Blank() {
    TerminalCell blank = backColourErase ? pen : TerminalCell{};
    blank.glyph = U' ';
    return blank;
}

// Each step removes the region's first row and then puts a blank one at its end. With rows A B C D
// E and the region 2 to 4, erasing B leaves A C D E, and inserting at index 3 gives A C D blank E,
// so E below the region stays in place.
void ScrollUp(int from, int to, int n) {
    for (int i = 0; i < n; ++i) {
        cells.erase(cells.begin() + (from - 1));
        cells.insert(cells.begin() + (to - 1), std::vector<TerminalCell>(static_cast<std::size_t>(columns), Blank()));
    }
}

// The reverse of ScrollUp: the region's last row goes first, then a blank one comes in at its
// start, so rows outside the region keep their places.
void ScrollDown(int from, int to, int n) {
    for (int i = 0; i < n; ++i) {
        cells.erase(cells.begin() + (to - 1));
        cells.insert(cells.begin() + (from - 1), std::vector<TerminalCell>(static_cast<std::size_t>(columns), Blank()));
    }
}

// Scrolls only when the cursor is on the region's last row. On the terminal's last row below the
// region it does nothing, and the column is kept in every case.
void LineFeed() {
    wrapPending = false;
    if (cursorRow == bottom) {
        // A line feed that scrolls rows off the terminal's top keeps them in the scrollback.
        if (top == 1) ++scrollback;
        ScrollUp(top, bottom, 1);
    } else if (cursorRow < rows)
        ++cursorRow;
}

// Writes a glyph with the pen's colours. A wrap held from the last column is carried out first, so
// a row filled to its end scrolls nothing until one more glyph comes.
void Put(char32_t glyph) {
    if (wrapPending && autowrap) {
        cursorColumn = 1;
        LineFeed();
    }
    wrapPending = false;
    TerminalCell cell = pen;
    cell.glyph = glyph;
    auto& row = cells[cursorRow - 1];
    // The row's last cell is dropped before the new one goes in, so the row keeps its length while
    // the cells from the cursor on move right by one.
    if (insertMode) {
        row.pop_back();
        row.insert(row.begin() + (cursorColumn - 1), cell);
    }
    row[cursorColumn - 1] = cell;
    if (cursorColumn < columns)
        ++cursorColumn;
    else
        wrapPending = autowrap;
}

// Splits at semicolons, with -1 for a number left out: "1;;5" gives 1, -1, 5 and an empty body
// gives a single -1. Other characters are skipped, so "?25" gives 25.
std::vector<int> Parameters(const std::string& body) {
    std::vector<int> values;
    int value = -1;
    for (char c : body) {
        if (c >= '0' && c <= '9') {
            value = (value < 0 ? 0 : value * 10) + (c - '0');
        } else if (c == ';') {
            values.push_back(value);
            value = -1;
        }
    }
    values.push_back(value);
    return values;
}

// The default stands in for a number left out or past the end of the list; a 0 that was written
// out stays 0.
int Param(const std::vector<int>& values, std::size_t i, int otherwise) {
    return i < values.size() && values[i] >= 0 ? values[i] : otherwise;
}

// Works through the list from left to right, so a reset followed by colours in one sequence leaves
// just those colours. An unknown number is recorded and the rest still applies.
void Sgr(const std::vector<int>& values) {
    // clang-format off
    for (std::size_t i = 0; i < values.size(); ++i) {
        const int v = values[i];
        // The colour takes five values, as in 38;2;170;85;0, which gives kRgb | 0xAA5500. Skipping
        // the four after the first keeps them from being read as attributes of their own.
        if ((v == 38 || v == 48) && i + 4 < values.size() && values[i + 1] == 2) {  // 24-bit colour
            const int rgb = kRgb | values[i + 2] << 16 | values[i + 3] << 8 | values[i + 4];
            (v == 38 ? pen.foreground : pen.background) = rgb;
            i += 4;
        } else if (v <= 0) pen = TerminalCell{};
        else if (v == 5) pen.blink = true;
        else if (v == 25) pen.blink = false;
        else if (v >= 30 && v <= 37) pen.foreground = v - 30;
        else if (v == 39) pen.foreground = -1;
        else if (v >= 40 && v <= 47) pen.background = v - 40;
        else if (v == 49) pen.background = -1;
        else if (v >= 90 && v <= 97) pen.foreground = v - 90 + 8;
        else errors += "SGR " + std::to_string(v) + "; ";
    }
    // clang-format on
}

// The body is what stands between the bracket and the final byte. Private modes and insert mode
// are dealt with first and return, so they leave a held wrap as it is.
void ControlSequence(const std::string& body, char final) {
    std::vector<int> p = Parameters(body);
    if (!body.empty() && body[0] == '?') {
        const bool set = final == 'h';
        for (int mode : p) {
            if (mode == 7) {
                autowrap = set;
            } else if (mode == 25) {
                cursorVisible = set;
            } else if (mode == 6) {
                // Switching origin mode either way homes the cursor, to the region's top when set
                // and to row 1 when reset.
                originMode = set;
                cursorRow = originMode ? top : 1;
                cursorColumn = 1;
            } else {
                errors += "mode " + std::to_string(mode) + "; ";
            }
        }
        return;
    }
    if (final == 'h' || final == 'l') {
        if (Param(p, 0, 0) == 4)
            insertMode = final == 'h';
        else
            errors += "mode " + body + "; ";
        return;
    }
    // Every sequence that gets this far drops a held wrap, SGR included: a glyph sent next
    // overwrites the last column instead of starting a new row.
    wrapPending = false;
    switch (final) {
    case 'H':
        // In origin mode rows count from the region's top and cannot leave the region: with top 3,
        // row 2 is terminal row 3 - 1 + 2 = 4.
        if (originMode)
            cursorRow = std::clamp(top - 1 + Param(p, 0, 1), top, bottom);
        else
            cursorRow = std::clamp(Param(p, 0, 1), 1, rows);
        cursorColumn = std::clamp(Param(p, 1, 1), 1, columns);
        break;
    case 'C': cursorColumn = std::min(columns, cursorColumn + Param(p, 0, 1)); break;
    case 'm': Sgr(p); break;
    case 'r':
        if (lacksRegion) errors += "DECSTBM on a terminal without it; ";
        // Without parameters the region is the whole terminal again. The cursor goes home too, so
        // a sender has to place it anew afterwards.
        top = Param(p, 0, 1);
        bottom = Param(p, 1, rows);
        cursorRow = originMode ? top : 1;
        cursorColumn = 1;
        break;
    case 'L':
        if (lacksInsertDelete) errors += "IL on a terminal without it; ";
        // Rows move only if the cursor is inside the region. The count is cut to the rows from the
        // cursor to the region's end: from row 23 with bottom 25 at most 3.
        if (cursorRow >= top && cursorRow <= bottom)
            ScrollDown(cursorRow, bottom, std::min(Param(p, 0, 1), bottom - cursorRow + 1));
        cursorColumn = 1;
        break;
    case 'M':
        if (lacksInsertDelete) errors += "DL on a terminal without it; ";
        if (cursorRow >= top && cursorRow <= bottom)
            ScrollUp(cursorRow, bottom, std::min(Param(p, 0, 1), bottom - cursorRow + 1));
        cursorColumn = 1;
        break;
    case 'K':
        for (int c = cursorColumn; c <= columns; ++c) cells[cursorRow - 1][c - 1] = Blank();
        break;
    case 'X':
        // Stops at the right edge and leaves the cursor where it was.
        for (int c = cursorColumn; c < cursorColumn + Param(p, 0, 1) && c <= columns; ++c)
            cells[cursorRow - 1][c - 1] = Blank();
        break;
    case 'J':
        // Only an erase of the whole screen is accepted: parameter 2, or 0 with the cursor at
        // home, which covers the same cells. Any other is recorded as an error.
        if (Param(p, 0, 0) == 2 || (Param(p, 0, 0) == 0 && cursorRow == 1 && cursorColumn == 1)) {
            for (auto& row : cells) std::fill(row.begin(), row.end(), Blank());
        } else {
            errors += "ED " + body + "; ";
        }
        break;
    default: errors += std::string("CSI ") + body + final + "; ";
    }
}

// Takes one byte through the parser. An open escape sequence has first claim on it, then an
// unfinished UTF-8 character, and only then is it looked at as a control or a glyph.
void Byte(unsigned char byte) {
    if (inEscape) {
        sequence += static_cast<char>(byte);
        if (sequence.size() == 1 && (byte == '(' || byte == ')')) return;  // a set designated next
        // The comparison with ')' serves as the index: ESC ( sets designated[0], G0, and ESC )
        // sets designated[1], G1.
        if (sequence.size() == 2 && (sequence[0] == '(' || sequence[0] == ')')) {
            inEscape = false;
            if (byte == '0' || byte == 'B')
                designated[sequence[0] == ')'] = static_cast<char>(byte);
            else
                errors += "ESC " + sequence + "; ";
            return;
        }
        if (sequence.size() == 1) {
            // The bracket has to be passed over here, as its code 0x5B lies in the range of final
            // bytes tested below and would end the sequence at once.
            if (byte == '[') return;
            inEscape = false;
            if (byte == 'M') {
                // RI mirrors the line feed: on the region's first row it scrolls down, elsewhere
                // it moves up, but not above row 1. Nothing is taken back from the scrollback.
                if (cursorRow == top)
                    ScrollDown(top, bottom, 1);
                else if (cursorRow > 1)
                    --cursorRow;
            } else {
                errors += "ESC " + sequence + "; ";
            }
            return;
        }
        // Digits, ';' and '?' lie below 0x40 and are gathered; the first byte from 0x40 on is the
        // final one. For "[2;5H" the body cut out is "2;5".
        if (byte >= 0x40 && byte <= 0x7E) {
            inEscape = false;
            ControlSequence(sequence.substr(1, sequence.size() - 2), static_cast<char>(byte));
        }
        return;
    }
    if (utf8Left > 0) {
        // Each continuation byte adds six bits: E2 94 80 starts as 0x02, becomes 0x94 and then
        // 0x2500, which is put once the last byte is in.
        utf8 = (utf8 << 6) | (byte & 0x3F);
        if (--utf8Left == 0) Put(utf8);
        return;
    }
    // clang-format off
    switch (byte) {
    case 0x1B: inEscape = true; sequence.clear(); return;
    case '\r': cursorColumn = 1; wrapPending = false; return;
    case '\n': LineFeed(); return;
    case '\a': ++bells; return;
    case '\b': if (cursorColumn > 1) --cursorColumn; wrapPending = false; return;
    // On a UTF-8 terminal SO and SI leave the switch and are recorded as control errors below.
    case 0x0E: if (eightBit) { shifted = 1; return; } break;
    case 0x0F: if (eightBit) { shifted = 0; return; } break;
    default: break;
    }
    // clang-format on
    if (eightBit) {
        // DEL and 0x80-0x9F are errors here like the unhandled controls. Only bytes below 0x80 go
        // through the designated set; from 0xA0 on a byte is its own code point, as ISO-8859-1 has
        // it.
        if (byte < 0x20 || (byte >= 0x7F && byte < 0xA0))
            errors += "control " + std::to_string(byte) + "; ";
        else
            Put(byte < 0x80 ? InSet(designated[shifted], byte) : byte);
        return;
    }
    if (byte < 0x20 || byte == 0x7F) {
        errors += "control " + std::to_string(byte) + "; ";
    } else if (byte < 0x80) {
        Put(byte);
    } else if ((byte & 0xE0) == 0xC0) {
        utf8 = byte & 0x1F;
        utf8Left = 1;
    } else if ((byte & 0xF0) == 0xE0) {
        utf8 = byte & 0x0F;
        utf8Left = 2;
    } else {
        errors += "byte " + std::to_string(byte) + "; ";
    }
}

// Turns a cell of the screen model into what the terminal should hold for it, in the same colour
// numbers that Sgr stores, so that the two can be compared directly.
TerminalCell Expected(const Cell& cell) {
    TerminalCell want;
    want.glyph = CodePage437CodePoint(cell.glyph);
    if (eightBit) {
        const TerminalGlyph glyph = GlyphFor(cell.glyph, Charset::kLatin1, acsLetters);
        want.glyph = InSet(glyph.alternate ? '0' : 'B', static_cast<unsigned char>(glyph.bytes[0]));
    }
    // The intensity bit is kept apart from the colour: light blue 9 is 8 + 4 = 12, which is what
    // SGR 94 stores. Backgrounds use the low three bits alone.
    want.foreground = cell.foreground == kStartupColour ? -1
                      : vgaExpected                     ? kRgb | kVga[cell.foreground & 15]
                                                        : (cell.foreground & 8) + kPcColourAsAnsi[cell.foreground & 7];
    want.background = cell.background == kStartupColour ? -1
                      : vgaExpected                     ? kRgb | kVga[cell.background & 7]
                                                        : kPcColourAsAnsi[cell.background & 7];
    want.blink = cell.blink;
    return want;
}

// Three bytes are enough, since Byte accepts no longer sequence and so no cell holds a code point
// above 0xFFFF.
void AppendUtf8(std::string& s, char32_t c) {
    if (c < 0x80) {
        s += static_cast<char>(c);
    } else if (c < 0x800) {
        s += static_cast<char>(0xC0 | (c >> 6));
        s += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        s += static_cast<char>(0xE0 | (c >> 12));
        s += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        s += static_cast<char>(0x80 | (c & 0x3F));
    }
}
}  // namespace

// Has to follow VirtualTerminalReset, which gives both abilities back. A sequence the terminal
// lacks is still carried out after the error is recorded.
void VirtualTerminalLacks(bool insertDeleteLines, bool scrollRegion) {
    lacksInsertDelete = !insertDeleteLines;
    lacksRegion = !scrollRegion;
}

// Puts the terminal, the parser and the error record back to the start. It also returns to UTF-8,
// so VirtualTerminalEightBit has to come after it.
void VirtualTerminalReset(int r, int c, bool bce, bool vga) {
    rows = r;
    columns = c;
    backColourErase = bce;
    vgaExpected = vga;
    originMode = insertMode = false;
    lacksInsertDelete = lacksRegion = false;
    scrollback = 0;
    pen = TerminalCell{};
    // Whatever the shell left: the program must draw over every cell.
    TerminalCell junk{U'#', 2, 5, false};
    cells.assign(static_cast<std::size_t>(rows), std::vector<TerminalCell>(static_cast<std::size_t>(columns), junk));
    cursorRow = cursorColumn = 1;
    wrapPending = false;
    top = 1;
    bottom = rows;
    autowrap = cursorVisible = true;
    bells = 0;
    errors.clear();
    inEscape = false;
    utf8Left = 0;
    eightBit = false;
    designated[0] = designated[1] = 'B';
    shifted = 0;
}

// Copies 128 entries, so acs must point to a full table indexed by character code, and it need not
// outlive the call.
void VirtualTerminalEightBit(const char* acs) {
    eightBit = true;
    for (int letter = 0; letter < 128; ++letter) acsLetters[letter] = acs[letter];
}

bool VirtualTerminalLineDrawing() { return designated[shifted] == '0'; }

// The parser's state lasts from one call to the next, so a sequence or a character may be cut
// anywhere between two feeds.
void VirtualTerminalFeed(std::string_view bytes) {
    for (char c : bytes) Byte(static_cast<unsigned char>(c));
}

// Row and column must lie within the terminal's size, as the index is not checked.
TerminalCell VirtualTerminalCell(int row, int column) { return cells[row - 1][column - 1]; }
int VirtualTerminalCursorRow() { return cursorRow; }
int VirtualTerminalCursorColumn() { return cursorColumn; }
bool VirtualTerminalCursorVisible() { return cursorVisible; }
bool VirtualTerminalAutowrap() { return autowrap; }
int VirtualTerminalBells() { return bells; }
int VirtualTerminalScrollback() { return scrollback; }
int VirtualTerminalAnsiColour(int pcColour) { return (pcColour & 8) + kPcColourAsAnsi[pcColour & 7]; }
const std::string& VirtualTerminalErrors() { return errors; }

namespace {
void Difference(std::string& differences, int& found, int row, int column, const TerminalCell& want,
                const TerminalCell& got) {
    // The count goes up only on a mismatch, and the first five are written out. Both loops of
    // VirtualTerminalDifferences share it, so five is the limit for the whole comparison. Glyphs
    // are given in decimal: U+2500 shows as 9472.
    if (want == got || found++ >= 5) return;
    differences += "row " + std::to_string(row) + " column " + std::to_string(column) + ": want U+" +
                   std::to_string(want.glyph) + " fg " + std::to_string(want.foreground) + " bg " +
                   std::to_string(want.background) + ", got U+" + std::to_string(got.glyph) + " fg " +
                   std::to_string(got.foreground) + " bg " + std::to_string(got.background) + "\n";
}
}  // namespace

std::string VirtualTerminalDifferences() {
    std::string differences;
    int found = 0;
    for (int row = 1; row <= kScreenRows; ++row) {
        int terminalRow = row;
        // On a 24-row terminal the model's row 25 is looked for on row 24, and the model's row 24
        // is not shown at all. On other short terminals the rows that do not fit are left out:
        // with 20 rows, 21 to 25. A terminalRow of 0 marks a row to skip.
        if (rows == kScreenRows - 1)
            terminalRow = row == kScreenRows ? rows : row == kScreenRows - 1 ? 0 : row;
        else if (row > rows)
            terminalRow = 0;
        if (terminalRow == 0) continue;
        // A narrower terminal is compared in its own columns only, the screen's leftmost.
        for (int column = 1; column <= std::min(columns, kScreenColumns); ++column) {
            TerminalCell want = Expected(ScreenCell(row, column));
            TerminalCell got = cells[terminalRow - 1][column - 1];
            Difference(differences, found, terminalRow, column, want, got);
        }
    }
    // Outside the 80x25 screen only the start-up erase in the terminal's own colours.
    for (int row = 1; row <= rows; ++row)
        for (int column = 1; column <= columns; ++column)
            if (row > kScreenRows || column > kScreenColumns)
                Difference(differences, found, row, column, TerminalCell{}, cells[row - 1][column - 1]);
    return differences;
}

std::string VirtualTerminalRowText(int row) {
    std::string text;
    for (const TerminalCell& cell : cells[row - 1]) AppendUtf8(text, cell.glyph);
    return text;
}
