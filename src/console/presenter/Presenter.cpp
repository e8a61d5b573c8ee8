// ECMA-48 output of the screen model, with a copy of the terminal to send only what differs.
//
// How it works: `shown` is what the terminal shows as far as it is known (its cells, cursor,
// colours, scroll region, character set); each update (PresentScreen) compares the rows the
// model changed with it and makes one string of what differs, written in one TerminalWrite, and
// `shown` follows every byte made. Where something is not known (at the start, after a resize, a
// stop, or an answer that changed what the terminal does) it is marked so and made again.
//
// Where forms do the same, the choice between them is made in four places, each by the measure
// that fits what it chooses: the sequences that set colours or move the cursor (ColourSequence,
// AppendAcross, MoveCursor) by their length in bytes; whether a row's tail is erased rather than
// written (PresentRow) by the bytes of the erase against the cells it would make; whether rows
// are moved on the terminal (PresentRowMoves) by the rows that then show the model, since a move
// is worth it only where it saves writing rows; and the start's insert of the window's rows
// (EraseTerminal), which is always shorter than erasing them one by one where it applies.
#include "console/presenter/Presenter.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <cstddef>
#include <string>
#include <string_view>

#include "console/presenter/Colours.h"
#include "console/presenter/Glyphs.h"
#include "console/presenter/WayOut.h"
#include "console/presenter/Sequences.h"
#include "console/screen/Screen.h"
#include "console/terminal/Terminal.h"

namespace {
using Row = Cell[kScreenColumns];
constexpr std::uint8_t kUnknownColour = 0xFE;  // in no model cell: 0-15 or kStartupColour

constexpr int kColumnUnknown = 0;  // columns count from 1: 0 is none

using Rows = Row[kScreenRows];
std::array<Row*, kScreenRows> RowPlaces(Rows& rows) {
    std::array<Row*, kScreenRows> places{};
    for (int row = 0; row < kScreenRows; ++row) places[row] = &rows[row];
    return places;
}

// What the terminal shows, as far as it is known.
struct Shown {
    Rows rowCells;
    // Screen rows: each row's place in rowCells, moved with the terminal's rows.
    std::array<Row*, kScreenRows> rows = RowPlaces(rowCells);
    TerminalSize size{kScreenRows, kScreenColumns};
    bool started = false;      // the first update was made: the modes set, the terminal erased
    bool repaintAll = true;    // nothing of it is known: erased and drawn whole at the next update
    bool compareAll = false;   // some rows are not known: every row compared at the next update
    // The cursor, in terminal coordinates, when known; its column may be unknown alone.
    bool cursorKnown = false;
    int cursorRow = 1, cursorColumn = 1;
    bool coloursKnown = false;  // the current colours are `colours`
    Cell colours;
    bool visibilityKnown = false;  // the cursor is shown where cursorShownVisible
    bool cursorShownVisible = true;
    int regionTop = 0, regionBottom = 0;  // the scroll region; 0 when it is the whole terminal
    bool regionEverSet = false;
    bool alternateKnown = false;  // the alternate character set (line drawing) is in use where alternateOn
    bool alternateOn = false;
};

// What the presenter was told of the terminal and chose for it.
struct Choices {
    TerminalInfo info;  // what it can do
    // Each byte's glyph in what the terminal takes; glyphsUseAlternate: some is drawn in the
    // alternate set.
    TerminalGlyph glyphs[256];
    bool glyphsUseAlternate = false;
};

// The bytes of an update.
struct Made {
    std::string out;
};

Shown shown;
Choices choices;
Made made;

// A byte's glyph, entering or leaving the alternate set first where it must.
void PutGlyph(std::string& bytes, std::uint8_t byte) {
    const TerminalGlyph& glyph = choices.glyphs[byte];
    if (choices.glyphsUseAlternate && (!shown.alternateKnown || glyph.alternate != shown.alternateOn)) {
        bytes += glyph.alternate ? choices.info.enterAlternate : choices.info.exitAlternate;
        shown.alternateOn = glyph.alternate;
        shown.alternateKnown = true;
    }
    if (glyph.length == 1)
        bytes.push_back(glyph.bytes[0]);
    else
        bytes.append(glyph.bytes, glyph.length);
}

int VisibleColumns() { return std::min(shown.size.columns, kScreenColumns); }

// The terminal row a screen row stands on, or 0. On 24 rows the legend takes the place of row 24,
// which the program never uses.
int TerminalRowOf(int row) {
    if (shown.size.rows >= kScreenRows) return row;
    if (shown.size.rows == kScreenRows - 1)
        return row == kScreenRows ? shown.size.rows : row == kScreenRows - 1 ? 0 : row;
    return row <= shown.size.rows ? row : 0;
}

// The cells from column c on, up to `end`, that differ from the copy and stand in the current
// colours, where no glyph needs the alternate set: their glyphs' bytes made into one piece and
// appended once, rather than a glyph at a time (a page writes some 1,800). Returns the column
// after them.
int PutCellsInColours(const Cell* model, Row& copy, int c, int end) {
    char bytes[kScreenColumns * sizeof(TerminalGlyph::bytes) + 1];
    char* at = bytes;
    for (; c < end && copy[c - 1] != model[c - 1] && SameColours(model[c - 1], shown.colours); ++c) {
        const TerminalGlyph& glyph = choices.glyphs[model[c - 1].glyph];
        static_assert(offsetof(TerminalGlyph, length) == sizeof(TerminalGlyph::bytes));
        std::memcpy(at, glyph.bytes, sizeof glyph.bytes + 1);  // and a byte past them, which the next overwrites
        at += glyph.length;
        copy[c - 1] = model[c - 1];
    }
    made.out.append(bytes, static_cast<std::size_t>(at - bytes));
    return c;
}

void SetColours(const Cell& want) {
    if (shown.coloursKnown && SameColours(want, shown.colours)) return;
    made.out += ColourSequence(want, shown.coloursKnown ? &shown.colours : nullptr, choices.info.vgaColours);
    shown.colours = want;
    shown.colours.glyph = ' ';
    shown.coloursKnown = true;
}

// The blank an erase, an insert or delete of rows or a scroll makes while `current` are the
// terminal's colours: in those where the terminal erases so, else in its own.
Cell BlankMadeIn(const Cell& current) {
    Cell blank = choices.info.backColourErase ? current : Cell{};
    blank.glyph = ' ';
    return blank;
}

int RegionBottom() { return shown.regionBottom != 0 ? shown.regionBottom : shown.size.rows; }

// Decimal digits of a positive number.
std::size_t Digits(int n) {
    std::size_t digits = 1;
    for (; n >= 10; n /= 10) ++digits;
    return digits;
}

// The lengths of Csi(n, final) and of CursorPosition(row, column), known without making them:
// a key's update weighs a move for every run of changed cells.
std::size_t CsiLength(int n) { return 3 + (n != 1 ? Digits(n) : 0); }
std::size_t CursorPositionLength(int row, int column) {
    return 3 + (row != 1 || column != 1 ? Digits(row) : 0) + (column != 1 ? 1 + Digits(column) : 0);
}

// Appends to `out` the bytes that take the cursor along the row from column `from` to `to`: CUF,
// or the cells in between written again where they stand in the current colours and that is
// shorter. Made in place, with no string of their own: a key's update makes many of them.
void AppendAcross(int from, int to, const Row& cells) {
    if (to <= from) return;
    const std::size_t start = made.out.size();
    const std::size_t forward = CsiLength(to - from);
    bool rewritable = shown.coloursKnown && !shown.alternateOn;
    for (int c = from; c < to && rewritable && made.out.size() - start < forward; ++c) {
        const TerminalGlyph& glyph = choices.glyphs[cells[c - 1].glyph];
        rewritable = SameColours(cells[c - 1], shown.colours) && !glyph.alternate;
        made.out.append(glyph.bytes, glyph.length);
    }
    if (rewritable && made.out.size() - start < forward) return;
    made.out.resize(start);
    made.out += Csi(to - from, 'C');
}

// `cells` is what the terminal shows on that row, for the ways that write cells again.
void MoveCursor(int row, int column, const Row& cells) {
    if (shown.cursorKnown && shown.cursorRow == row && shown.cursorColumn == column) return;
    // A move from where the cursor is, where there is one and it is shorter than CUP; tried in
    // place and taken back where it is not.
    const std::size_t start = made.out.size();
    bool relative = false;
    if (shown.cursorKnown && shown.cursorRow == row) {
        const bool forward = shown.cursorColumn != kColumnUnknown && column > shown.cursorColumn;
        if (!forward) made.out += '\r';
        AppendAcross(forward ? shown.cursorColumn : 1, column, cells);
        relative = true;
    } else if (shown.cursorKnown && shown.cursorRow + 1 == row && shown.cursorRow != RegionBottom() &&
               shown.cursorRow < shown.size.rows) {
        // LF never scrolls here: the cursor is above the scroll region's bottom
        made.out += shown.cursorColumn != 1 ? "\r\n" : "\n";
        AppendAcross(1, column, cells);
        relative = true;
    }
    if (!relative || made.out.size() - start >= CursorPositionLength(row, column)) {
        made.out.resize(start);
        made.out += CursorPosition(row, column);
    }
    shown.cursorKnown = true;
    shown.cursorRow = row;
    shown.cursorColumn = column;
}

// The erase of a row's cells from the cursor to column 80, if the terminal has one that stops
// there: EL reaches to the terminal's right edge, which past column 80 must keep its colours.
std::string EraseToColumn80(int column) {
    if (shown.size.columns <= kScreenColumns) return "\x1b[K";
    if (choices.info.eraseCharacters) return Csi(VisibleColumns() - column + 1, 'X');
    return "";
}

// Whether an erase can make this cell.
bool ErasableTo(const Cell& cell) {
    if (cell.glyph != ' ' || cell.blink) return false;
    return choices.info.backColourErase || cell == Cell{};
}

void PresentRow(int screenRow, int row) {
    const Cell* const model = ScreenRowCells(screenRow);
    Row& copy = *shown.rows[screenRow - 1];
    const int width = VisibleColumns();
    if (SameCells(copy, model, width)) return;
    int first = 1;
    while (copy[first - 1] == model[first - 1]) ++first;

    // A run of blanks in one colour at the row's end is erased rather than written, where an
    // erase makes those cells and costs less than the blanks that differ.
    int eraseFrom = width + 1;
    if (ErasableTo(model[width - 1])) {
        int tail = width;
        while (tail > first && model[tail - 2] == model[width - 1]) --tail;
        int differing = 0;
        for (int c = tail; c <= width; ++c) differing += copy[c - 1] != model[c - 1];
        const std::string erase = EraseToColumn80(tail);
        if (!erase.empty() && static_cast<std::size_t>(differing) > erase.size()) eraseFrom = tail;
    }

    for (int c = first; c < eraseFrom; ++c) {
        if (copy[c - 1] == model[c - 1]) continue;
        MoveCursor(row, c, copy);
        // The run of changed cells from here, each after the one before: most in its colours.
        for (; c < eraseFrom && copy[c - 1] != model[c - 1]; ++c) {
            if (!shown.coloursKnown || !SameColours(model[c - 1], shown.colours)) SetColours(model[c - 1]);
            if (!choices.glyphsUseAlternate) {
                c = PutCellsInColours(model, copy, c, eraseFrom) - 1;
                continue;
            }
            PutGlyph(made.out, model[c - 1].glyph);
            copy[c - 1] = model[c - 1];
        }
        // Autowrap is off: in the terminal's last column the cursor stays put.
        shown.cursorColumn = std::min(c, shown.size.columns);
    }
    if (eraseFrom <= width) {
        MoveCursor(row, eraseFrom, copy);
        SetColours(model[width - 1]);  // without bce only blanks in the terminal's own colours are erased
        made.out += EraseToColumn80(eraseFrom);
        FillCells(copy + eraseFrom - 1, width - eraseFrom + 1, BlankMadeIn(shown.colours));
    }
}

void SetRegion(int top, int bottom) {
    if (top == 1 && bottom == shown.size.rows) top = bottom = 0;
    if (top == shown.regionTop && bottom == shown.regionBottom) return;
    if (top == 0) {
        made.out += kWholeRegion;
    } else {
        made.out += ScrollRegion(top, bottom);
        shown.regionEverSet = true;
    }
    shown.regionTop = top;
    shown.regionBottom = bottom;
    shown.cursorKnown = false;  // DECSTBM homes the cursor, but not on every terminal alike
}

// The whole terminal erased in its own colours, so that nothing of earlier output stands beside
// the screen; from here on only the 80x25 screen is drawn. The first time, the modes an earlier
// program may have left that would misplace what follows go too: insert mode, origin mode and
// a scroll region.
void EraseTerminal() {
    if (!shown.started) {
        // origin mode goes with autowrap, in the first bytes
        made.out += kInsertModeOff;
        if (choices.info.scrollRegion) made.out += kWholeRegion;
    } else if (shown.regionTop != 0) {
        SetRegion(1, shown.size.rows);
    }
    shown.regionTop = shown.regionBottom = 0;
    SetColours(Cell{});
    made.out += "\x1b[H\x1b[J";
    shown.cursorKnown = true;
    shown.cursorRow = shown.cursorColumn = 1;
    for (Row* row : shown.rows) FillCells(*row, kScreenColumns, Cell{});
    // The rows at the top that end in blanks of one colour (the text window) are brought in
    // blank in that colour at once, with one insert, rather than each erased on its own; only
    // where inserted rows take the colour and stop at column 80.
    const Cell blank = ScreenCell(1, kScreenColumns);
    if (!choices.info.backColourErase || shown.size.columns > kScreenColumns || !ErasableTo(blank) || blank == Cell{})
        return;
    int rows = 0;
    while (rows < kScreenRows && TerminalRowOf(rows + 1) == rows + 1 && ScreenCell(rows + 1, kScreenColumns) == blank)
        ++rows;
    if (rows < 2 || !choices.info.insertDeleteLines) return;
    SetColours(blank);
    made.out += Csi(rows, 'L');
    shown.cursorColumn = kColumnUnknown;
    for (int r = 1; r <= rows; ++r) FillCells(*shown.rows[r - 1], kScreenColumns, blank);
}

// The rows top..bottom of `rows` (places of rows) moved as `move` says, those pushed out coming
// in again at the other end: returns where they now begin, and in `n` how many they are.
// How many rows a move pushes out and brings in: its count, at most its block.
int RowsMoved(const RowMove& move) { return std::min(std::abs(move.count), move.bottom - move.top + 1); }

template <typename T>
T* ShiftRows(T* rows, const RowMove& move, int& n) {
    n = RowsMoved(move);
    T* const top = rows + move.top - 1;
    T* const bottom = rows + move.bottom;
    if (move.count < 0) return std::rotate(top, top + n, bottom);
    std::rotate(top, bottom - n, bottom);
    return top;
}

// The colours to insert or delete rows in: on a terminal wider than 80 the rows brought in also
// reach past column 80, where only the terminal's own colours may stand. A terminal without bce
// may still erase in the current colours (tmux does): its moves are made in its own colours.
Cell MoveColours(const RowMove& move) {
    return choices.info.backColourErase && shown.size.columns <= kScreenColumns ? move.blank : Cell{};
}

Cell BlankOfMove(const RowMove& move) { return BlankMadeIn(MoveColours(move)); }

bool RowsOnTerminal(int top, int bottom) {
    for (int r = top; r <= bottom; ++r)
        if (TerminalRowOf(r) != r) return false;
    return true;
}

// One row move on the terminal: rows deleted or inserted at the top of the moved block, in a scroll
// region around it. Never scrolled with LF where the terminal can do that, since a scroll at the
// top of the terminal would feed its scrollback; where it has no IL and DL (a VT100), LF at the
// region's foot and RI at its top move the rows.
void MoveRows(const RowMove& move, int n) {
    SetRegion(move.top, move.bottom);
    SetColours(MoveColours(move));
    if (choices.info.insertDeleteLines) {
        MoveCursor(move.top, 1, *shown.rows[move.top - 1]);
        made.out += Csi(std::abs(move.count), move.count < 0 ? 'M' : 'L');
    } else if (move.count < 0) {
        MoveCursor(move.bottom, 1, *shown.rows[move.bottom - 1]);
        made.out.append(static_cast<std::size_t>(n), '\n');
    } else {
        MoveCursor(move.top, 1, *shown.rows[move.top - 1]);
        for (int i = 0; i < n; ++i) made.out += "\x1bM";
    }
    shown.cursorColumn = kColumnUnknown;  // IL and DL keep the row; the column is the terminal's choice
}

// The model's row moves, merged where they repeat, done by the terminal where that leaves more
// rows showing the model than writing cells alone would, and where it can move rows at all (IL
// and DL, or a scroll region). `written`: the model's rows set in place since the last update.
// Returns the rows that show the model after the moves made.
std::uint32_t PresentRowMoves(std::uint32_t written) {
    std::span<const RowMove> moves = ScreenRowMoves();
    if (moves.empty() || !choices.info.scrollRegion) return 0;
    RowMove merged[kKeptRowMoves];
    int count = 0;
    for (const RowMove& move : moves) {
        if (!RowsOnTerminal(move.top, move.bottom)) return 0;
        if (count > 0 && merged[count - 1].top == move.top && merged[count - 1].bottom == move.bottom &&
            (merged[count - 1].count < 0) == (move.count < 0) && merged[count - 1].blank == move.blank)
            merged[count - 1].count += move.count;
        else
            merged[count++] = move;
    }
    // Only the rows the moves cover can show the model more or less for them. The trial moves
    // the places of the terminal's rows, not their cells, and notes where each row came from
    // (-1: a move's blank row, made once for each move). At the last update the terminal showed
    // the model, so a row that only moved along with the model's shows it still, uncompared.
    int top = kScreenRows, bottom = 1;
    for (int i = 0; i < count; ++i) {
        top = std::min(top, merged[i].top);
        bottom = std::max(bottom, merged[i].bottom);
    }
    const Cell* trial[kScreenRows];
    int cameFrom[kScreenRows];
    for (int r = 1; r <= kScreenRows; ++r) {
        trial[r - 1] = *shown.rows[r - 1];
        cameFrom[r - 1] = r;
    }
    static Row blanks[kKeptRowMoves];
    for (int i = 0; i < count; ++i) {
        FillCells(blanks[i], kScreenColumns, BlankOfMove(merged[i]));
        int n;
        const Cell** const in = ShiftRows(trial, merged[i], n);
        std::fill_n(in, n, blanks[i]);
        std::fill_n(ShiftRows(cameFrom, merged[i], n), n, -1);
    }
    // The row of the last update that the model's row r is, where it only moved since; 0 where
    // its cells were set or it came in blank.
    const auto rowAtLastUpdate = [&](int r) {
        return (written >> (r - 1) & 1) == 0 && cameFrom[r - 1] > 0 ? cameFrom[r - 1] : 0;
    };
    const int width = VisibleColumns();
    std::uint32_t showing = 0;
    int rows = 0;
    for (int r = top; r <= bottom; ++r) {
        if (TerminalRowOf(r) == 0) continue;
        ++rows;
        if (rowAtLastUpdate(r) != 0 || SameCells(trial[r - 1], ScreenRowCells(r), width))
            showing |= std::uint32_t{1} << (r - 1);
    }
    // The moves are worth it only where the rows as they stand show the model in fewer rows;
    // compared until that is known.
    const int gain = std::popcount(showing);
    if (gain == 0) return 0;
    int same = 0;
    for (int r = top; r <= bottom && same + rows >= gain; ++r) {
        if (TerminalRowOf(r) == 0) continue;
        --rows;
        if (rowAtLastUpdate(r) == r || SameCells(*shown.rows[r - 1], ScreenRowCells(r), width)) ++same;
        if (same >= gain) return 0;
    }
    for (int i = 0; i < count; ++i) {
        const RowMove& move = merged[i];
        MoveRows(move, RowsMoved(move));
        int n;
        Row** const in = ShiftRows(shown.rows.data(), move, n);
        for (int r = 0; r < n; ++r) std::copy_n(blanks[i], kScreenColumns, *in[r]);
    }
    return showing;
}

// Nothing of what the terminal shows is known (at the start, after a resize, after the user had
// it): its size read anew, everything drawn at the next update as at the start.
void ForgetTheTerminal() {
    shown = {};
    shown.rows = RowPlaces(shown.rowCells);  // this record's rows, not the new one's
    shown.size = TerminalGetSize();
}

// What the ways out need to know of the terminal, after every update: the way-out bytes follow.
void TellTheWayOut() {
    WayOutFacts facts;
    facts.regionEverSet = shown.regionEverSet;
    facts.exitAlternate = choices.glyphsUseAlternate ? choices.info.exitAlternate : nullptr;
    facts.rows = shown.size.rows;
    int screenRow = ScreenCursorRow();
    int column = ScreenCursorColumn();
    // After a byte in the right column the next one goes to the start of the next row: the
    // shell's prompt must not land on that byte.
    if (ScreenWrapHeld()) {
        ++screenRow;
        column = 1;
    }
    int row = screenRow <= kScreenRows ? TerminalRowOf(screenRow) : 0;
    if (row == 0) row = std::min(shown.size.rows, screenRow);
    facts.cursorRow = row;
    facts.cursorColumn = std::min(column, shown.size.columns);
    WayOutTakeFacts(facts);
}
}  // namespace

void PresenterInit() {
    ForgetTheTerminal();
    choices = {};
    choices.info = TerminalDescribe();
    for (int byte = 0; byte < 256; ++byte) {
        choices.glyphs[byte] = GlyphFor(static_cast<std::uint8_t>(byte), choices.info.charset,
                                        choices.info.hasAlternate ? choices.info.alternate : nullptr);
        choices.glyphsUseAlternate = choices.glyphsUseAlternate || choices.glyphs[byte].alternate;
    }
    made.out.clear();
    // Kept from the start, so that the last update and a report still show when memory runs out.
    made.out.reserve(1 << 16);
    WayOutInit();
    TellTheWayOut();
}

void PresenterRepaint() { ForgetTheTerminal(); }

void PresenterLearnTheTerminal() {
    const TerminalInfo before = choices.info;
    choices.info = TerminalDescribe();
    // A cell no model cell equals: compared, it is written again.
    Cell unknown;
    unknown.foreground = kUnknownColour;
    const bool coloursChanged = choices.info.vgaColours != before.vgaColours;
    for (Row* row : shown.rows)
        for (Cell& cell : *row)
            if (coloursChanged ||
                (before.backColourErase && !choices.info.backColourErase && cell.glyph == ' ' && cell != Cell{}))
                cell = unknown;
    if (coloursChanged) shown.coloursKnown = false;
    shown.compareAll = true;
}

void PresenterResume() { ForgetTheTerminal(); }

void PresentScreen() {
    made.out.clear();
    // The rows the terminal may not show as the model: those that changed since the last update,
    // or all of them after a repaint.
    std::uint32_t rows = ScreenTakeChangedRows();
    const std::uint32_t written = ScreenTakeWrittenRows();
    if (shown.repaintAll) {
        EraseTerminal();
        shown.repaintAll = false;
        rows = ~0u;
    } else if (!ScreenRowMovesLost()) {
        rows &= ~PresentRowMoves(written);
    }
    ScreenForgetRowMoves();
    if (shown.compareAll) rows = ~0u;
    shown.compareAll = false;
    for (int r = 1; r <= kScreenRows; ++r)
        if (int row = TerminalRowOf(r); row != 0 && (rows >> (r - 1) & 1) != 0) PresentRow(r, row);
    if (ScreenTakeBells() > 0) made.out += '\a';
    const bool drawn = !made.out.empty();

    const bool wasVisible = !shown.visibilityKnown || shown.cursorShownVisible;
    const int row = TerminalRowOf(ScreenCursorRow());
    const bool visible = ScreenCursorVisible() && row != 0 && ScreenCursorColumn() <= shown.size.columns;
    if (visible) {
        MoveCursor(row, ScreenCursorColumn(), *shown.rows[ScreenCursorRow() - 1]);
        if (drawn || !wasVisible) made.out += kCursorShown;
    }
    // Autowrap off at the start: column 80 of the last row must never scroll. A visible cursor
    // is hidden while the cells are drawn, so it does not race across the rows.
    const bool hide = wasVisible && (!visible || drawn);
    if (!shown.started)
        made.out.insert(0, hide ? "\x1b[?6;7;25l" : "\x1b[?6;7l");
    else if (hide)
        made.out.insert(0, "\x1b[?25l");
    shown.started = true;
    shown.visibilityKnown = true;
    shown.cursorShownVisible = visible;
    TellTheWayOut();
    if (!made.out.empty()) TerminalWrite(made.out);
}
