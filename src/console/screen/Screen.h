#pragma once
// The 80x25 text screen the Console operations work on: cells, window, colours and cursor.
// Pure: nothing here touches the terminal; the presenter reads it through the Screen* calls.
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <type_traits>

constexpr int kScreenColumns = 80;
constexpr int kScreenRows = 25;
// A colour left as the terminal had it at start: the console cannot read those colours back.
constexpr std::uint8_t kStartupColour = 0xFF;

struct Cell {
    std::uint8_t glyph = ' ';
    std::uint8_t foreground = kStartupColour;  // 0-15 or kStartupColour
    std::uint8_t background = kStartupColour;  // 0-7 or kStartupColour
    bool blink = false;
    // One 4-byte comparison: a key's update compares a few thousand cells.
    bool operator==(const Cell& other) const { return std::memcmp(this, &other, sizeof(Cell)) == 0; }
};
static_assert(sizeof(Cell) == 4 && std::has_unique_object_representations_v<Cell>);

// `count` cells from `cells` on set to `cell`, four at a time: cell by cell the compiler stores
// their bytes one by one (a page fills some 1,800 cells).
inline void FillCells(Cell* cells, int count, const Cell& cell) {
    using Words = std::uint32_t __attribute__((vector_size(16)));
    std::uint32_t word;
    std::memcpy(&word, &cell, sizeof word);
    const Words words = {word, word, word, word};
    int i = 0;
    for (; i + 4 <= count; i += 4) std::memcpy(static_cast<void*>(cells + i), &words, sizeof words);
    for (; i < count; ++i) std::memcpy(static_cast<void*>(cells + i), &word, sizeof word);
}

// Whether two cells have the same colours and blink, whatever their glyphs: one masked compare.
inline bool SameColours(const Cell& a, const Cell& b) {
    static_assert(offsetof(Cell, glyph) == 0);
    constexpr std::uint32_t kGlyph = std::endian::native == std::endian::little ? 0xFFu : 0xFFu << 24;
    std::uint32_t x, y;
    std::memcpy(&x, &a, sizeof x);
    std::memcpy(&y, &b, sizeof y);
    return ((x ^ y) & ~kGlyph) == 0;
}

// Whether `count` cells from a and b are the same, compared as bytes.
inline bool SameCells(const Cell* a, const Cell* b, int count) {
    return std::memcmp(a, b, sizeof(Cell) * static_cast<std::size_t>(count)) == 0;
}

constexpr int kKeptRowMoves = 64;  // row moves kept between two updates

// A block of window rows that moved up (count < 0) or down (count > 0) by one row, rows top..bottom
// in screen coordinates; the row that came in is blank in the colours of `blank`.
struct RowMove {
    int top;
    int bottom;
    int count;
    Cell blank;
};

void ScreenInit();  // whole screen blank in the start-up colours, window the whole screen

void ConsoleWindow(int x1, int y1, int x2, int y2);  // screen coordinates; cursor to its top-left
void ConsoleClear();                                  // window blank in the current colours
void ConsoleGoto(int x, int y);                       // relative to the window
void ConsoleInsertLine();
void ConsoleDeleteLine();
void ConsoleSetForeground(int c);  // above 15: (c and 15) blinking
void ConsoleSetBackground(int c);  // (c and 7)
void ConsoleWrite(std::span<const std::uint8_t> bytes);
void ConsoleNewLine();
void ConsoleCursorShape(int first, int last);

Cell ScreenCell(int row, int column);  // screen coordinates, 1-based
const Cell* ScreenRowCells(int row);   // the row's 80 cells
// The rows whose cells may have changed since the last call, bit r - 1 for row r; all after
// ScreenInit.
std::uint32_t ScreenTakeChangedRows();
// Of those, the rows whose cells were set where they stand since the last call; a row moved across
// the whole width (a RowMove) and not set since is not among them. All after ScreenInit.
std::uint32_t ScreenTakeWrittenRows();
int ScreenCursorRow();                 // screen coordinates, 1-based
int ScreenCursorColumn();
bool ScreenWrapHeld();
bool ScreenCursorVisible();
Cell ScreenCurrentColours();  // the colours the next drawn byte gets, as a blank cell
int ScreenWindowTop();
int ScreenWindowBottom();
int ScreenWindowLeft();
int ScreenWindowRight();
int ScreenTakeBells();  // bells rung since the last call
// Row moves since ScreenForgetRowMoves, oldest first. When more happened than are kept, the
// list is empty and ScreenRowMovesLost() is true: the presenter then compares cells only.
std::span<const RowMove> ScreenRowMoves();
bool ScreenRowMovesLost();
void ScreenForgetRowMoves();
