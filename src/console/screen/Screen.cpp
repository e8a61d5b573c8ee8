// The 80x25 cell model behind the Console operations.
#include "console/screen/Screen.h"

#include <algorithm>
#include <array>

namespace {
struct Window {
    int left, top, right, bottom;  // screen coordinates, inclusive
};

using Rows = Cell[kScreenRows][kScreenColumns];
std::array<Cell*, kScreenRows> RowPlaces(Rows& rows) {
    std::array<Cell*, kScreenRows> places{};
    for (int row = 0; row < kScreenRows; ++row) places[row] = rows[row];
    return places;
}

// What the model shows and where it writes: the cells, the window, the cursor, the colours.
struct Model {
    Rows rowCells;
    // Each screen row's cells, in rowCells: a row move across the whole screen width moves these
    // places rather than the cells.
    std::array<Cell*, kScreenRows> cells = RowPlaces(rowCells);
    Window window{1, 1, kScreenColumns, kScreenRows};
    int cursorColumn = 1;  // relative to the window
    int cursorRow = 1;
    bool wrapHeld = false;  // a byte went into the right column; the wrap waits for the next byte
    Cell colours;           // current colours, as a blank cell
    bool cursorVisible = true;
    int bells = 0;  // bells rung since the presenter last took them
};

// What changed since the presenter last took it.
struct Changes {
    std::array<RowMove, kKeptRowMoves> rowMoves{};
    int rowMoveCount = 0;
    bool rowMovesLost = false;         // more moves than kept: the rows are compared instead
    std::uint32_t changedRows = ~0u;   // bit r - 1: row r changed
    // bit r - 1: row r's cells were set in place; the bits of rows moved across the whole width
    // move with them
    std::uint32_t writtenRows = ~0u;
};

Model model;
Changes changes;

std::uint32_t RowsMask(int top, int bottom) {
    return ((std::uint32_t{2} << (bottom - 1)) - 1) & ~((std::uint32_t{1} << (top - 1)) - 1);
}

void RowsChanged(int top, int bottom) { changes.changedRows |= RowsMask(top, bottom); }

void RowsWritten(int top, int bottom) {
    changes.changedRows |= RowsMask(top, bottom);
    changes.writtenRows |= RowsMask(top, bottom);
}

int WindowWidth() { return model.window.right - model.window.left + 1; }
int WindowHeight() { return model.window.bottom - model.window.top + 1; }
bool WholeWidth() { return model.window.left == 1 && model.window.right == kScreenColumns; }

Cell& At(int row, int column) { return model.cells[row - 1][column - 1]; }

void BlankRow(int row) {
    FillCells(&At(row, model.window.left), model.window.right - model.window.left + 1, model.colours);
    RowsWritten(row, row);
}

// The window's part of row `from` copied to row `to`.
void CopyRow(int from, int to) {
    std::copy(&At(from, model.window.left), &At(from, model.window.right) + 1, &At(to, model.window.left));
}

void NoteRowMove(int top, int bottom, int count) {
    // A terminal moves whole rows only; a narrower window is left to the cell comparison.
    if (changes.rowMovesLost || !WholeWidth()) return;
    if (changes.rowMoveCount == kKeptRowMoves) {
        changes.rowMovesLost = true;
        changes.rowMoveCount = 0;
        return;
    }
    changes.rowMoves[changes.rowMoveCount++] = RowMove{top, bottom, count, model.colours};
}

// Screen rows top..bottom of the window move up one; bottom becomes blank.
void MoveRowsUp(int top) {
    const std::uint32_t moved = RowsMask(top, model.window.bottom);
    if (WholeWidth()) {
        std::rotate(model.cells.begin() + top - 1, model.cells.begin() + top,
                    model.cells.begin() + model.window.bottom);
        changes.writtenRows = (changes.writtenRows & ~moved) | ((changes.writtenRows & moved) >> 1 & moved);
        RowsChanged(top, model.window.bottom);
    } else {
        for (int row = top; row < model.window.bottom; ++row) CopyRow(row + 1, row);
        RowsWritten(top, model.window.bottom);
    }
    BlankRow(model.window.bottom);
    if (top < model.window.bottom) NoteRowMove(top, model.window.bottom, -1);
}

void MoveRowsDown(int top) {
    const std::uint32_t moved = RowsMask(top, model.window.bottom);
    if (WholeWidth()) {
        std::rotate(model.cells.begin() + top - 1, model.cells.begin() + model.window.bottom - 1,
                    model.cells.begin() + model.window.bottom);
        changes.writtenRows = (changes.writtenRows & ~moved) | ((changes.writtenRows & moved) << 1 & moved);
        RowsChanged(top, model.window.bottom);
    } else {
        for (int row = model.window.bottom; row > top; --row) CopyRow(row - 1, row);
        RowsWritten(top, model.window.bottom);
    }
    BlankRow(top);
    if (top < model.window.bottom) NoteRowMove(top, model.window.bottom, 1);
}

void CursorDown() {
    if (model.cursorRow < WindowHeight())
        ++model.cursorRow;
    else
        MoveRowsUp(model.window.top);
}

void Draw(std::uint8_t byte) {
    if (model.wrapHeld) {
        model.wrapHeld = false;
        model.cursorColumn = 1;
        CursorDown();
    }
    Cell cell = model.colours;
    cell.glyph = byte;
    At(model.window.top + model.cursorRow - 1, model.window.left + model.cursorColumn - 1) = cell;
    RowsWritten(model.window.top + model.cursorRow - 1, model.window.top + model.cursorRow - 1);
    if (model.cursorColumn < WindowWidth())
        ++model.cursorColumn;
    else
        model.wrapHeld = true;
}
}  // namespace

void ScreenInit() {
    model = {};
    model.cells = RowPlaces(model.rowCells);  // the places of this record's rows, not the new one's
    changes = {};
}

void ConsoleWindow(int x1, int y1, int x2, int y2) {
    if (x1 < 1 || x1 > x2 || x2 > kScreenColumns || y1 < 1 || y1 > y2 || y2 > kScreenRows) return;
    model.window = Window{x1, y1, x2, y2};
    model.cursorColumn = model.cursorRow = 1;
    model.wrapHeld = false;
}

void ConsoleClear() {
    for (int row = model.window.top; row <= model.window.bottom; ++row) BlankRow(row);
    // Moves wholly inside a cleared full-width window would only be drawn over again.
    if (WholeWidth()) {
        int kept = 0;
        for (int i = 0; i < changes.rowMoveCount; ++i)
            if (changes.rowMoves[i].top < model.window.top || changes.rowMoves[i].bottom > model.window.bottom)
                changes.rowMoves[kept++] = changes.rowMoves[i];
        changes.rowMoveCount = kept;
    }
    model.cursorColumn = model.cursorRow = 1;
    model.wrapHeld = false;
}

void ConsoleGoto(int x, int y) {
    if (x < 1 || y < 1 || x > WindowWidth() || y > WindowHeight()) return;
    model.cursorColumn = x;
    model.cursorRow = y;
    model.wrapHeld = false;
}

void ConsoleInsertLine() {
    int row = model.window.top + model.cursorRow - 1;
    if (row == model.window.bottom)
        BlankRow(row);
    else
        MoveRowsDown(row);
}

void ConsoleDeleteLine() {
    int row = model.window.top + model.cursorRow - 1;
    if (row == model.window.bottom)
        BlankRow(row);
    else
        MoveRowsUp(row);
}

void ConsoleSetForeground(int c) {
    model.colours.foreground = static_cast<std::uint8_t>(c & 15);
    model.colours.blink = c > 15;
}

void ConsoleSetBackground(int c) { model.colours.background = static_cast<std::uint8_t>(c & 7); }

void ConsoleWrite(std::span<const std::uint8_t> bytes) {
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        const std::uint8_t byte = bytes[i];
        // A run of bytes drawn on the cursor's row, up to its right column, at once.
        if (byte > 13 && !model.wrapHeld) {
            const int row = model.window.top + model.cursorRow - 1;
            Cell* const at = &At(row, model.window.left + model.cursorColumn - 1);
            const int room = WindowWidth() - model.cursorColumn + 1;
            int n = 0;
            for (; n < room && i + n < bytes.size() && bytes[i + n] > 13; ++n) {
                at[n] = model.colours;
                at[n].glyph = bytes[i + n];
            }
            RowsWritten(row, row);
            i += n - 1;
            if (n < room) {
                model.cursorColumn += n;
            } else {
                model.cursorColumn = WindowWidth();
                model.wrapHeld = true;
            }
            continue;
        }
        switch (byte) {
        case 7: ++model.bells; break;
        case 8:
            if (model.cursorColumn > 1) --model.cursorColumn;
            model.wrapHeld = false;
            break;
        case 10:
            model.wrapHeld = false;
            CursorDown();
            break;
        case 13:
            model.cursorColumn = 1;
            model.wrapHeld = false;
            break;
        default: Draw(byte);
        }
    }
}

void ConsoleNewLine() {
    static constexpr std::uint8_t kNewLine[] = {13, 10};
    ConsoleWrite(kNewLine);
}

void ConsoleCursorShape(int first, int last) {
    // The video card hides the cursor when the start line has bit 5 set or lies below the end line.
    model.cursorVisible = (first & 0x20) == 0 && first <= last;
}

Cell ScreenCell(int row, int column) { return At(row, column); }
const Cell* ScreenRowCells(int row) { return model.cells[row - 1]; }
std::uint32_t ScreenTakeChangedRows() {
    const std::uint32_t changed = changes.changedRows;
    changes.changedRows = 0;
    return changed;
}
std::uint32_t ScreenTakeWrittenRows() {
    const std::uint32_t written = changes.writtenRows;
    changes.writtenRows = 0;
    return written;
}
int ScreenCursorRow() { return model.window.top + model.cursorRow - 1; }
int ScreenCursorColumn() { return model.window.left + model.cursorColumn - 1; }
bool ScreenWrapHeld() { return model.wrapHeld; }
bool ScreenCursorVisible() { return model.cursorVisible; }
Cell ScreenCurrentColours() { return model.colours; }
int ScreenWindowTop() { return model.window.top; }
int ScreenWindowBottom() { return model.window.bottom; }
int ScreenWindowLeft() { return model.window.left; }
int ScreenWindowRight() { return model.window.right; }

int ScreenTakeBells() {
    int rung = model.bells;
    model.bells = 0;
    return rung;
}

std::span<const RowMove> ScreenRowMoves() {
    return std::span<const RowMove>(changes.rowMoves.data(), static_cast<std::size_t>(changes.rowMoveCount));
}
bool ScreenRowMovesLost() { return changes.rowMovesLost; }
void ScreenForgetRowMoves() {
    changes.rowMoveCount = 0;
    changes.rowMovesLost = false;
}
