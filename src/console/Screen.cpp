// The 80x25 cell model behind the Console operations.
#include "console/Screen.h"

#include <algorithm>
#include <array>

namespace {
struct Window {
    int left, top, right, bottom;  // screen coordinates, inclusive
};

Cell rowCells[kScreenRows][kScreenColumns];
// Each screen row's cells, in rowCells: a row move across the whole screen width moves these
// places rather than the cells.
std::array<Cell*, kScreenRows> cells = [] {
    std::array<Cell*, kScreenRows> places{};
    for (int row = 0; row < kScreenRows; ++row) places[row] = rowCells[row];
    return places;
}();
Window window{1, 1, kScreenColumns, kScreenRows};
int cursorColumn = 1;  // relative to the window
int cursorRow = 1;
bool wrapHeld = false;  // a byte went into the right column; the wrap waits for the next byte
Cell colours;           // current colours, as a blank cell
bool cursorVisible = true;
int bells = 0;
std::array<RowMove, kKeptRowMoves> rowMoves;
int rowMoveCount = 0;
bool rowMovesLost = false;
std::uint32_t changedRows = ~0u;  // bit r - 1: row r changed since the presenter last took them
// bit r - 1: row r's cells were set in place since the presenter last took them; the bits of rows
// moved across the whole width move with them
std::uint32_t writtenRows = ~0u;

std::uint32_t RowsMask(int top, int bottom) {
    return ((std::uint32_t{2} << (bottom - 1)) - 1) & ~((std::uint32_t{1} << (top - 1)) - 1);
}

void RowsChanged(int top, int bottom) { changedRows |= RowsMask(top, bottom); }

void RowsWritten(int top, int bottom) {
    changedRows |= RowsMask(top, bottom);
    writtenRows |= RowsMask(top, bottom);
}

int WindowWidth() { return window.right - window.left + 1; }
int WindowHeight() { return window.bottom - window.top + 1; }
bool WholeWidth() { return window.left == 1 && window.right == kScreenColumns; }

Cell& At(int row, int column) { return cells[row - 1][column - 1]; }

void BlankRow(int row) {
    std::fill(&At(row, window.left), &At(row, window.right) + 1, colours);
    RowsWritten(row, row);
}

// The window's part of row `from` copied to row `to`.
void CopyRow(int from, int to) { std::copy(&At(from, window.left), &At(from, window.right) + 1, &At(to, window.left)); }

void NoteRowMove(int top, int bottom, int count) {
    // A terminal moves whole rows only; a narrower window is left to the cell comparison.
    if (rowMovesLost || !WholeWidth()) return;
    if (rowMoveCount == kKeptRowMoves) {
        rowMovesLost = true;
        rowMoveCount = 0;
        return;
    }
    rowMoves[rowMoveCount++] = RowMove{top, bottom, count, colours};
}

// Screen rows top..bottom of the window move up one; bottom becomes blank.
void MoveRowsUp(int top) {
    const std::uint32_t moved = RowsMask(top, window.bottom);
    if (WholeWidth()) {
        std::rotate(cells.begin() + top - 1, cells.begin() + top, cells.begin() + window.bottom);
        writtenRows = (writtenRows & ~moved) | ((writtenRows & moved) >> 1 & moved);
        RowsChanged(top, window.bottom);
    } else {
        for (int row = top; row < window.bottom; ++row) CopyRow(row + 1, row);
        RowsWritten(top, window.bottom);
    }
    BlankRow(window.bottom);
    if (top < window.bottom) NoteRowMove(top, window.bottom, -1);
}

void MoveRowsDown(int top) {
    const std::uint32_t moved = RowsMask(top, window.bottom);
    if (WholeWidth()) {
        std::rotate(cells.begin() + top - 1, cells.begin() + window.bottom - 1, cells.begin() + window.bottom);
        writtenRows = (writtenRows & ~moved) | ((writtenRows & moved) << 1 & moved);
        RowsChanged(top, window.bottom);
    } else {
        for (int row = window.bottom; row > top; --row) CopyRow(row - 1, row);
        RowsWritten(top, window.bottom);
    }
    BlankRow(top);
    if (top < window.bottom) NoteRowMove(top, window.bottom, 1);
}

void CursorDown() {
    if (cursorRow < WindowHeight())
        ++cursorRow;
    else
        MoveRowsUp(window.top);
}

void Draw(std::uint8_t byte) {
    if (wrapHeld) {
        wrapHeld = false;
        cursorColumn = 1;
        CursorDown();
    }
    Cell cell = colours;
    cell.glyph = byte;
    At(window.top + cursorRow - 1, window.left + cursorColumn - 1) = cell;
    RowsWritten(window.top + cursorRow - 1, window.top + cursorRow - 1);
    if (cursorColumn < WindowWidth())
        ++cursorColumn;
    else
        wrapHeld = true;
}
}  // namespace

void ScreenInit() {
    window = Window{1, 1, kScreenColumns, kScreenRows};
    colours = Cell{};
    for (int row = 0; row < kScreenRows; ++row) {
        cells[row] = rowCells[row];
        std::fill_n(cells[row], kScreenColumns, colours);
    }
    cursorColumn = cursorRow = 1;
    wrapHeld = false;
    cursorVisible = true;
    bells = 0;
    rowMoveCount = 0;
    rowMovesLost = false;
    changedRows = writtenRows = ~0u;
}

void ConsoleWindow(int x1, int y1, int x2, int y2) {
    if (x1 < 1 || x1 > x2 || x2 > kScreenColumns || y1 < 1 || y1 > y2 || y2 > kScreenRows) return;
    window = Window{x1, y1, x2, y2};
    cursorColumn = cursorRow = 1;
    wrapHeld = false;
}

void ConsoleClear() {
    for (int row = window.top; row <= window.bottom; ++row) BlankRow(row);
    // Moves wholly inside a cleared full-width window would only be drawn over again.
    if (WholeWidth()) {
        int kept = 0;
        for (int i = 0; i < rowMoveCount; ++i)
            if (rowMoves[i].top < window.top || rowMoves[i].bottom > window.bottom)
                rowMoves[kept++] = rowMoves[i];
        rowMoveCount = kept;
    }
    cursorColumn = cursorRow = 1;
    wrapHeld = false;
}

void ConsoleGoto(int x, int y) {
    if (x < 1 || y < 1 || x > WindowWidth() || y > WindowHeight()) return;
    cursorColumn = x;
    cursorRow = y;
    wrapHeld = false;
}

void ConsoleInsertLine() {
    int row = window.top + cursorRow - 1;
    if (row == window.bottom)
        BlankRow(row);
    else
        MoveRowsDown(row);
}

void ConsoleDeleteLine() {
    int row = window.top + cursorRow - 1;
    if (row == window.bottom)
        BlankRow(row);
    else
        MoveRowsUp(row);
}

void ConsoleSetForeground(int c) {
    colours.foreground = static_cast<std::uint8_t>(c & 15);
    colours.blink = c > 15;
}

void ConsoleSetBackground(int c) { colours.background = static_cast<std::uint8_t>(c & 7); }

void ConsoleWrite(std::span<const std::uint8_t> bytes) {
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        const std::uint8_t byte = bytes[i];
        // A run of bytes drawn on the cursor's row, up to its right column, at once.
        if (byte > 13 && !wrapHeld) {
            const int row = window.top + cursorRow - 1;
            Cell* const at = &At(row, window.left + cursorColumn - 1);
            const int room = WindowWidth() - cursorColumn + 1;
            int n = 0;
            for (; n < room && i + n < bytes.size() && bytes[i + n] > 13; ++n) {
                at[n] = colours;
                at[n].glyph = bytes[i + n];
            }
            RowsWritten(row, row);
            i += n - 1;
            if (n < room) {
                cursorColumn += n;
            } else {
                cursorColumn = WindowWidth();
                wrapHeld = true;
            }
            continue;
        }
        switch (byte) {
        case 7:
            ++bells;
            break;
        case 8:
            if (cursorColumn > 1) --cursorColumn;
            wrapHeld = false;
            break;
        case 10:
            wrapHeld = false;
            CursorDown();
            break;
        case 13:
            cursorColumn = 1;
            wrapHeld = false;
            break;
        default:
            Draw(byte);
        }
    }
}

void ConsoleNewLine() {
    static constexpr std::uint8_t kNewLine[] = {13, 10};
    ConsoleWrite(kNewLine);
}

void ConsoleCursorShape(int first, int last) {
    // The video card hides the cursor when the start line has bit 5 set or lies below the end line.
    cursorVisible = (first & 0x20) == 0 && first <= last;
}

Cell ScreenCell(int row, int column) { return At(row, column); }
const Cell* ScreenRowCells(int row) { return cells[row - 1]; }
std::uint32_t ScreenTakeChangedRows() {
    const std::uint32_t changed = changedRows;
    changedRows = 0;
    return changed;
}
std::uint32_t ScreenTakeWrittenRows() {
    const std::uint32_t written = writtenRows;
    writtenRows = 0;
    return written;
}
int ScreenCursorRow() { return window.top + cursorRow - 1; }
int ScreenCursorColumn() { return window.left + cursorColumn - 1; }
bool ScreenWrapHeld() { return wrapHeld; }
bool ScreenCursorVisible() { return cursorVisible; }
Cell ScreenCurrentColours() { return colours; }
int ScreenWindowTop() { return window.top; }
int ScreenWindowBottom() { return window.bottom; }
int ScreenWindowLeft() { return window.left; }
int ScreenWindowRight() { return window.right; }

int ScreenTakeBells() {
    int rung = bells;
    bells = 0;
    return rung;
}

std::span<const RowMove> ScreenRowMoves() {
    return std::span<const RowMove>(rowMoves.data(), static_cast<std::size_t>(rowMoveCount));
}
bool ScreenRowMovesLost() { return rowMovesLost; }
void ScreenForgetRowMoves() {
    rowMoveCount = 0;
    rowMovesLost = false;
}
