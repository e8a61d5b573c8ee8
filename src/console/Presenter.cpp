// ECMA-48 output of the screen model, with a copy of the terminal to send only what differs.
#include "console/Presenter.h"

#include <algorithm>
#include <cstdlib>
#include <string>

#include "console/Glyphs.h"
#include "console/Screen.h"
#include "console/Terminal.h"

namespace {
// PC colour numbers to ANSI ones: the PC has blue and red where ANSI has red and blue.
constexpr int kAnsiColour[8] = {0, 4, 2, 6, 1, 5, 3, 7};

using Row = Cell[kScreenColumns];

Row shown[kScreenRows];  // what the terminal shows, screen rows
TerminalSize size{kScreenRows, kScreenColumns};
bool repaintAll = true;
bool started = false;
// The terminal's cursor, in terminal coordinates, when known.
bool cursorKnown = false;
int cursorRow = 1, cursorColumn = 1;
// The terminal's colours, when known.
bool coloursKnown = false;
Cell colours;
bool cursorShownVisible = true;
bool visibilityKnown = false;
// The terminal's scroll region; 0 when it is the whole terminal.
int regionTop = 0, regionBottom = 0;
bool regionEverSet = false;
std::string out;
std::string restore;

int VisibleColumns() { return std::min(size.columns, kScreenColumns); }

// The terminal row a screen row stands on, or 0. On 24 rows the legend takes the place of row 24,
// which the program never uses.
int TerminalRowOf(int row) {
    if (size.rows >= kScreenRows) return row;
    if (size.rows == kScreenRows - 1) return row == kScreenRows ? size.rows : row == kScreenRows - 1 ? 0 : row;
    return row <= size.rows ? row : 0;
}

void AppendNumber(int n) { out += std::to_string(n); }

void AppendCsi(int n, char final) {
    out += "\x1b[";
    if (n != 1) AppendNumber(n);
    out += final;
}

void AppendColourParameter(std::string& params, int value) {
    if (!params.empty()) params += ';';
    params += std::to_string(value);
}

int ForegroundParameter(int fg) { return fg == kStartupColour ? 39 : fg < 8 ? 30 + kAnsiColour[fg] : 90 + kAnsiColour[fg - 8]; }
int BackgroundParameter(int bg) { return bg == kStartupColour ? 49 : 40 + kAnsiColour[bg & 7]; }

void SetColours(const Cell& want) {
    if (coloursKnown && want.foreground == colours.foreground && want.background == colours.background &&
        want.blink == colours.blink)
        return;
    // From scratch: SGR 0, then what differs from the terminal's own colours.
    std::string fresh;
    if (want.blink) AppendColourParameter(fresh, 5);
    if (want.foreground != kStartupColour) AppendColourParameter(fresh, ForegroundParameter(want.foreground));
    if (want.background != kStartupColour) AppendColourParameter(fresh, BackgroundParameter(want.background));
    std::string params = fresh.empty() ? "" : "0;" + fresh;
    if (coloursKnown) {
        std::string changes;
        if (want.blink != colours.blink) AppendColourParameter(changes, want.blink ? 5 : 25);
        if (want.foreground != colours.foreground) AppendColourParameter(changes, ForegroundParameter(want.foreground));
        if (want.background != colours.background) AppendColourParameter(changes, BackgroundParameter(want.background));
        if (fresh.empty() && changes.size() > 0) params.clear();  // CSI m resets all
        else if (changes.size() <= params.size()) params = changes;
    }
    out += "\x1b[";
    out += params;
    out += 'm';
    colours = want;
    colours.glyph = ' ';
    coloursKnown = true;
}

int RegionBottom() { return regionBottom != 0 ? regionBottom : size.rows; }

int Digits(int n) { return n >= 100 ? 3 : n >= 10 ? 2 : 1; }

// The bytes that take the cursor from column `from` to `to` along a row: the cells in between
// written again where they show the model already and that is shorter, else CUF.
std::string Advance(int from, int to, const Row& model) {
    std::string bytes;
    const int gap = to - from;
    if (gap <= 0) return bytes;
    const std::size_t skipCost = static_cast<std::size_t>(2 + (gap > 1 ? Digits(gap) : 0) + 1);
    bool rewrite = coloursKnown;
    for (int c = from; c < to && rewrite; ++c) {
        const Cell& cell = model[c - 1];
        rewrite = cell.foreground == colours.foreground && cell.background == colours.background &&
                  cell.blink == colours.blink;
        bytes += GlyphUtf8(cell.glyph);
        rewrite = rewrite && bytes.size() <= skipCost;
    }
    if (rewrite) return bytes;
    bytes = "\x1b[";
    if (gap > 1) bytes += std::to_string(gap);
    bytes += 'C';
    return bytes;
}

// CUP in its shortest form: row and column 1 are the defaults.
std::string CursorPosition(int row, int column) {
    std::string cup = "\x1b[";
    if (row != 1 || column != 1) cup += std::to_string(row);
    if (column != 1) cup += ';' + std::to_string(column);
    cup += 'H';
    return cup;
}

void MoveCursor(int row, int column, const Row& model) {
    std::string best = CursorPosition(row, column);
    auto consider = [&best](std::string candidate) {
        if (candidate.size() < best.size()) best = std::move(candidate);
    };
    if (cursorKnown && cursorRow == row) {
        if (cursorColumn == column) return;
        if (cursorColumn < column) consider(Advance(cursorColumn, column, model));
        else consider("\r" + Advance(1, column, model));
    } else if (cursorKnown && cursorRow + 1 == row && cursorRow != RegionBottom() && cursorRow < size.rows) {
        // LF never scrolls here: the cursor is above the scroll region's bottom
        consider((cursorColumn != 1 ? "\r\n" : "\n") + Advance(1, column, model));
    }
    out += best;
    cursorKnown = true;
    cursorRow = row;
    cursorColumn = column;
}

// Blank cells made by an erase take the terminal's current colours.
Cell ErasedCell() {
    Cell blank = colours;
    blank.glyph = ' ';
    return blank;
}

void EraseToEnd(int screenRow, int column) {
    const int cells = VisibleColumns() - column + 1;
    // EL reaches to the terminal's right edge; past column 80 it must not colour anything.
    if (size.columns <= kScreenColumns)
        out += "\x1b[K";
    else
        AppendCsi(cells, 'X');
    for (int c = column; c <= VisibleColumns(); ++c) shown[screenRow - 1][c - 1] = ErasedCell();
}

void PresentRow(int screenRow, int row) {
    Row model;
    for (int c = 1; c <= kScreenColumns; ++c) model[c - 1] = ScreenCell(screenRow, c);
    Row& copy = shown[screenRow - 1];
    const int width = VisibleColumns();
    int first = 1;
    while (first <= width && copy[first - 1] == model[first - 1]) ++first;
    if (first > width) return;

    // A run of blanks in one colour at the row's end is erased rather than written.
    int tail = width + 1;
    if (model[width - 1].glyph == ' ')
        while (tail > 1 && model[tail - 2] == model[width - 1]) --tail;
    int eraseFrom = std::max(tail, first);
    bool erase = false;
    for (int c = eraseFrom; c <= width && !erase; ++c) erase = copy[c - 1] != model[c - 1];
    const int limit = erase ? eraseFrom : width + 1;

    for (int c = first; c < limit; ++c) {
        if (copy[c - 1] == model[c - 1]) continue;
        MoveCursor(row, c, model);
        SetColours(model[c - 1]);
        out += GlyphUtf8(model[c - 1].glyph);
        copy[c - 1] = model[c - 1];
        // Autowrap is off: in the terminal's last column the cursor stays put.
        cursorColumn = std::min(c + 1, size.columns);
    }
    if (erase) {
        MoveCursor(row, eraseFrom, model);
        SetColours(model[width - 1]);
        EraseToEnd(screenRow, eraseFrom);
    }
}

// The start: the whole terminal erased in the colour most rows end in, where that colours
// nothing beyond column 80.
void EraseTerminal() {
    Cell clear{};
    if (size.columns <= kScreenColumns) {
        int best = 0;
        for (int r = 1; r <= kScreenRows; ++r) {
            if (TerminalRowOf(r) == 0) continue;
            Cell end = ScreenCell(r, VisibleColumns());
            if (end.glyph != ' ') continue;
            int same = 0;
            for (int other = 1; other <= kScreenRows; ++other)
                if (TerminalRowOf(other) != 0 && ScreenCell(other, VisibleColumns()) == end) ++same;
            if (same > best) {
                best = same;
                clear = end;
            }
        }
    }
    if (regionTop != 0) {
        out += "\x1b[r";
        regionTop = regionBottom = 0;
    }
    SetColours(clear);
    out += "\x1b[H\x1b[J";  // erase from the top-left corner down: everything
    cursorKnown = true;
    cursorRow = cursorColumn = 1;
    for (auto& row : shown)
        for (auto& cell : row) cell = ErasedCell();
}

void SetRegion(int top, int bottom) {
    if (top == 1 && bottom == size.rows) top = bottom = 0;
    if (top == regionTop && bottom == regionBottom) return;
    if (top == 0) {
        out += "\x1b[r";
    } else {
        out += "\x1b[";
        AppendNumber(top);
        out += ';';
        AppendNumber(bottom);
        out += 'r';
        regionEverSet = true;
    }
    regionTop = top;
    regionBottom = bottom;
    cursorKnown = false;  // DECSTBM homes the cursor, but not on every terminal alike
}

void ShiftRows(Row* rows, const RowMove& move, const Cell& blank) {
    const int n = std::min(std::abs(move.count), move.bottom - move.top + 1);
    if (move.count < 0) {
        for (int r = move.top; r <= move.bottom - n; ++r) std::copy(rows[r + n - 1], rows[r + n - 1] + kScreenColumns, rows[r - 1]);
        for (int r = move.bottom - n + 1; r <= move.bottom; ++r) std::fill(rows[r - 1], rows[r - 1] + kScreenColumns, blank);
    } else {
        for (int r = move.bottom; r >= move.top + n; --r) std::copy(rows[r - n - 1], rows[r - n - 1] + kScreenColumns, rows[r - 1]);
        for (int r = move.top; r < move.top + n; ++r) std::fill(rows[r - 1], rows[r - 1] + kScreenColumns, blank);
    }
}

int RowsShowingModel(Row* rows) {
    int same = 0;
    for (int r = 1; r <= kScreenRows; ++r) {
        if (TerminalRowOf(r) == 0) continue;
        bool equal = true;
        for (int c = 1; c <= VisibleColumns() && equal; ++c) equal = rows[r - 1][c - 1] == ScreenCell(r, c);
        same += equal;
    }
    return same;
}

// The colours an inserted or deleted row comes in with: on a terminal wider than 80 the rows
// brought in also reach past column 80, where only the terminal's own colours may stand.
Cell MoveBlank(const RowMove& move) {
    return size.columns <= kScreenColumns ? move.blank : Cell{};
}

bool RowsOnTerminal(int top, int bottom) {
    for (int r = top; r <= bottom; ++r)
        if (TerminalRowOf(r) != r) return false;
    return true;
}

// The model's row moves, merged where they repeat, done by the terminal where that leaves
// more rows showing the model than writing cells alone would.
void PresentRowMoves() {
    std::span<const RowMove> moves = ScreenRowMoves();
    if (moves.empty()) return;
    RowMove merged[kKeptRowMoves];
    int count = 0;
    for (const RowMove& move : moves) {
        if (!RowsOnTerminal(move.top, move.bottom)) return;
        if (count > 0 && merged[count - 1].top == move.top && merged[count - 1].bottom == move.bottom &&
            (merged[count - 1].count < 0) == (move.count < 0) && merged[count - 1].blank == move.blank)
            merged[count - 1].count += move.count;
        else
            merged[count++] = move;
    }
    static Row trial[kScreenRows];
    std::copy(&shown[0][0], &shown[0][0] + kScreenRows * kScreenColumns, &trial[0][0]);
    for (int i = 0; i < count; ++i) ShiftRows(trial, merged[i], MoveBlank(merged[i]));
    if (RowsShowingModel(trial) <= RowsShowingModel(shown)) return;
    for (int i = 0; i < count; ++i) {
        const RowMove& move = merged[i];
        const int n = std::abs(move.count);
        SetRegion(move.top, move.bottom);
        SetColours(MoveBlank(move));
        if (n <= 4) {
            // LF on the region's bottom row scrolls it up, RI on its top row down; the cursor
            // stays on that row, in its column.
            const int edge = move.count < 0 ? move.bottom : move.top;
            if (!cursorKnown || cursorRow != edge) MoveCursor(edge, 1, shown[edge - 1]);
            for (int k = 0; k < n; ++k) out += move.count < 0 ? "\n" : "\x1bM";
        } else {
            MoveCursor(move.top, 1, shown[move.top - 1]);
            AppendCsi(n, move.count < 0 ? 'M' : 'L');
            cursorKnown = false;  // IL and DL leave the column to the terminal
        }
        ShiftRows(shown, move, ErasedCell());
    }
}

void UpdateRestoreBytes() {
    restore.clear();
    if (regionEverSet) restore += "\x1b[r";
    int row = TerminalRowOf(ScreenCursorRow());
    if (row == 0) row = std::min(size.rows, ScreenCursorRow());
    const int column = std::min(ScreenCursorColumn(), size.columns);
    restore += CursorPosition(row, column);
    restore += "\x1b[0m\x1b[?7h\x1b[?25h";
    TerminalSetRestoreBytes(restore);
}
}  // namespace

void PresenterInit() {
    size = TerminalGetSize();
    repaintAll = true;
    started = false;
    cursorKnown = coloursKnown = visibilityKnown = false;
    regionTop = regionBottom = 0;
    regionEverSet = false;
    out.clear();
    // Kept from the start, so that the last update and a report still show when memory runs out.
    out.reserve(1 << 16);
    restore.reserve(64);
    UpdateRestoreBytes();
}

void PresenterRepaint() {
    size = TerminalGetSize();
    repaintAll = true;
    cursorKnown = false;
}

void PresentScreen() {
    out.clear();
    if (repaintAll) {
        EraseTerminal();
        repaintAll = false;
    } else if (!ScreenRowMovesLost()) {
        PresentRowMoves();
    }
    ScreenForgetRowMoves();
    for (int r = 1; r <= kScreenRows; ++r)
        if (int row = TerminalRowOf(r); row != 0) PresentRow(r, row);
    if (TakeBells() > 0) out += '\a';
    const bool drawn = !out.empty();

    const bool wasVisible = !visibilityKnown || cursorShownVisible;
    const int row = TerminalRowOf(ScreenCursorRow());
    const bool visible = ScreenCursorVisible() && row != 0 && ScreenCursorColumn() <= size.columns;
    if (visible) {
        MoveCursor(row, ScreenCursorColumn(), shown[ScreenCursorRow() - 1]);
        if (drawn || !wasVisible) out += "\x1b[?25h";
    }
    // Autowrap off at the start: column 80 of the last row must never scroll. A visible cursor
    // is hidden while the cells are drawn, so it does not race across the rows.
    const bool hide = wasVisible && (!visible || drawn);
    if (!started) out.insert(0, hide ? "\x1b[?7;25l" : "\x1b[?7l");
    else if (hide) out.insert(0, "\x1b[?25l");
    started = true;
    visibilityKnown = true;
    cursorShownVisible = visible;
    UpdateRestoreBytes();
    if (!out.empty()) TerminalWrite(out);
}

[[noreturn]] void ConsoleExit(int status) {
    PresentScreen();
    TerminalRestore();
    std::exit(status);
}
