// The screen model: window, clear, goto, line insert and delete, colours, wrap and scroll.
#include <gtest/gtest.h>

#include <string>

#include "console/screen/Screen.h"
#include "support/Fixtures.h"

namespace {
// Drives the console calls that change the screen and reads the result back from a model of it:
// cells, rows, the cursor and the window's edges. The calls share one screen, so the fixture
// resets it before each test, and the two tests with case tables reset it again for each case.
// Text goes in as raw bytes, control bytes included, and lands at the cursor. Window takes screen
// coordinates while goto counts from the window's corner; both take x before y, whereas a cell is
// read by row and then column.
void Write(std::string_view text) {
    ConsoleWrite(std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
}

class ScreenTest : public ::testing::Test {
protected:
    void SetUp() override { ScreenInit(); }
};

TEST_F(ScreenTest, StartsBlankInTheStartupColoursWithTheWholeScreenAsWindow) {
    EXPECT_EQ(ScreenCell(25, 80), Cell{});
    EXPECT_EQ(ScreenWindowTop(), 1);
    EXPECT_EQ(ScreenWindowBottom(), 25);
    EXPECT_TRUE(ScreenCursorVisible());
}

TEST_F(ScreenTest, WindowIgnoresBadCoordinatesAndHomesTheCursor) {
    struct Case {
        int x1, y1, x2, y2;
        bool taken;
    };
    // Each refused case breaks one rule: a column below 1 or past 80, a left edge beyond the right
    // one, a top below the bottom, a row past 25. The last is a window of one cell, still valid.
    const Case cases[] = {{1, 1, 80, 23, true},   {0, 1, 80, 23, false},  {1, 1, 81, 23, false}, {5, 3, 4, 23, false},
                          {1, 24, 80, 23, false}, {1, 25, 80, 26, false}, {10, 25, 10, 25, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.x1) + "," + std::to_string(c.y1) + "," + std::to_string(c.x2) + "," +
                     std::to_string(c.y2));
        ScreenInit();
        // Takes the cursor off the corner, so that a refused window, which leaves it at 3,3, can
        // be told from a taken one. For 1,1,80,23 the top and right edge equal those after
        // ScreenInit, and only the cursor shows the difference.
        ConsoleGoto(3, 3);
        ConsoleWindow(c.x1, c.y1, c.x2, c.y2);
        EXPECT_EQ(ScreenWindowTop(), c.taken ? c.y1 : 1);
        EXPECT_EQ(ScreenWindowRight(), c.taken ? c.x2 : 80);
        EXPECT_EQ(ScreenCursorRow(), c.taken ? c.y1 : 3);
        EXPECT_EQ(ScreenCursorColumn(), c.taken ? c.x1 : 3);
    }
}

TEST_F(ScreenTest, ClearBlanksOnlyTheWindowInTheCurrentColours) {
    Write("outside");
    ConsoleWindow(1, 2, 80, 3);
    ConsoleSetBackground(3);
    ConsoleSetForeground(0);
    Write("xyz");
    ConsoleClear();
    EXPECT_EQ(ModelRow(1), "outside");
    EXPECT_EQ(ScreenCell(2, 1), (Cell{' ', 0, 3, false}));
    EXPECT_EQ(ScreenCell(3, 80), (Cell{' ', 0, 3, false}));
    EXPECT_EQ(ScreenCell(4, 1), Cell{});
    EXPECT_EQ(ScreenCursorRow(), 2);
    EXPECT_EQ(ScreenCursorColumn(), 1);
}

TEST_F(ScreenTest, GotoIsRelativeToTheWindowAndIgnoredOutsideIt) {
    ConsoleWindow(11, 5, 20, 9);
    // Column 11 + 2 - 1 = 12 and row 5 + 3 - 1 = 7.
    ConsoleGoto(2, 3);
    EXPECT_EQ(ScreenCursorRow(), 7);
    EXPECT_EQ(ScreenCursorColumn(), 12);
    // The window is 10 columns by 5 rows: 11 and 6 lie one past its edges, 0 one before them.
    for (auto [x, y] : {std::pair{0, 1}, {11, 1}, {1, 6}, {1, 0}}) {
        ConsoleGoto(x, y);
        EXPECT_EQ(ScreenCursorRow(), 7);
        EXPECT_EQ(ScreenCursorColumn(), 12);
    }
}

TEST_F(ScreenTest, ColoursKeepTheirBitsAndForegroundAbove15Blinks) {
    ConsoleSetForeground(4);
    // Only the low three bits of a background stay: 15 becomes 7.
    ConsoleSetBackground(15);
    EXPECT_EQ(ScreenCurrentColours(), (Cell{' ', 4, 7, false}));
    // 20 is 16 + 4: colour 4 with the blink on. The 14 after it turns the blink off again.
    ConsoleSetForeground(20);
    EXPECT_EQ(ScreenCurrentColours(), (Cell{' ', 4, 7, true}));
    ConsoleSetForeground(14);
    EXPECT_EQ(ScreenCurrentColours(), (Cell{' ', 14, 7, false}));
}

TEST_F(ScreenTest, InsertAndDeleteLineMoveTheRowsBelowTheCursorWithinTheWindow) {
    ConsoleWindow(1, 1, 80, 4);
    Write("A\r\nB\r\nC\r\nD");
    // Changed after the text is written, so that background 3 marks the rows that insert and
    // delete open.
    ConsoleSetBackground(3);
    ConsoleGoto(5, 2);
    // A, B, C, D becomes A, blank, B, C: D is pushed out at the window's bottom and does not reach
    // row 5.
    ConsoleInsertLine();
    EXPECT_EQ(ModelRow(1), "A");
    EXPECT_EQ(ModelRow(2), "");
    EXPECT_EQ(ScreenCell(2, 1).background, 3);
    EXPECT_EQ(ModelRow(3), "B");
    EXPECT_EQ(ModelRow(4), "C");
    EXPECT_EQ(ScreenCursorColumn(), 5);
    ConsoleGoto(1, 1);
    ConsoleDeleteLine();
    EXPECT_EQ(ModelRow(1), "");
    EXPECT_EQ(ModelRow(2), "B");
    EXPECT_EQ(ModelRow(3), "C");
    EXPECT_EQ(ModelRow(4), "");
    EXPECT_EQ(ScreenCell(4, 80).background, 3);
    EXPECT_EQ(ModelRow(5), "");  // outside the window: untouched
    EXPECT_EQ(ScreenCursorRow(), 1);
}

TEST_F(ScreenTest, InsertAndDeleteOnTheBottomRowOnlyBlankIt) {
    ConsoleWindow(1, 1, 80, 2);
    Write("A\r\nB");
    ConsoleGoto(1, 2);
    ConsoleInsertLine();
    EXPECT_EQ(ModelRow(1), "A");
    EXPECT_EQ(ModelRow(2), "");
    Write("C");
    ConsoleGoto(1, 2);
    ConsoleDeleteLine();
    EXPECT_EQ(ModelRow(1), "A");
    EXPECT_EQ(ModelRow(2), "");
}

TEST_F(ScreenTest, ControlBytesRingMoveAndFeed) {
    Write("AB\bC");
    EXPECT_EQ(ModelRow(1), "AC");
    Write("\r\b");  // backspace at the left column stays there
    EXPECT_EQ(ScreenCursorColumn(), 1);
    Write("X\nY");  // a lone 10 goes down and keeps the column
    EXPECT_EQ(ModelRow(1), "XC");
    EXPECT_EQ(ModelRow(2), " Y");
    Write("\a\a");
    EXPECT_EQ(ScreenTakeBells(), 2);
    EXPECT_EQ(ScreenTakeBells(), 0);
    EXPECT_EQ(ModelRow(2), " Y");
}

TEST_F(ScreenTest, ByteInTheRightColumnHoldsTheWrapUntilTheNextDrawnByte) {
    ConsoleWindow(1, 1, 80, 3);
    Write(std::string(80, 'a'));
    EXPECT_TRUE(ScreenWrapHeld());
    EXPECT_EQ(ScreenCursorRow(), 1);
    EXPECT_EQ(ScreenCursorColumn(), 80);
    // The held wrap is carried out first, to row 2 column 1; then b is drawn there and the cursor
    // moves on to column 2.
    Write("b");
    EXPECT_FALSE(ScreenWrapHeld());
    EXPECT_EQ(ModelRow(2), "b");
    EXPECT_EQ(ScreenCursorColumn(), 2);
}

TEST_F(ScreenTest, LineEndsAndPlacementsDropAHeldWrap) {
    struct Case {
        const char* after;
        int row, column;
        const char* row1;
    };
    // The 80 a's end in column 80 with the wrap held; then:
    const Case cases[] = {
        {"\r\n", 2, 1, ""},   // an 80-byte line and its line end: no blank row
        {"\r", 1, 1, ""},
        {"\n", 2, 80, ""},
        {"\bX", 1, 80, "X"},  // one column left of the right column, then drawn there
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.after);
        ScreenInit();
        ConsoleWindow(1, 1, 80, 3);
        Write(std::string(80, 'a'));
        Write(c.after);
        EXPECT_FALSE(ScreenWrapHeld());
        EXPECT_EQ(ScreenCursorRow(), c.row);
        EXPECT_EQ(ScreenCursorColumn(), c.column);
        EXPECT_EQ(ModelRow(2), "");
        // Backspace goes from column 80 to 79 and X is drawn there. That brings the cursor back to
        // 80 with no wrap held, as nothing new was drawn in column 80 itself.
        if (*c.row1) {
            EXPECT_EQ(ScreenCell(1, 79).glyph, 'X');
        }
    }
    ScreenInit();
    Write(std::string(80, 'a'));
    // The cursor is at column 80 of row 1 already, yet goto still drops the wrap, so c replaces
    // the last a instead of going to row 2.
    ConsoleGoto(80, 1);
    Write("c");
    EXPECT_EQ(ScreenCell(1, 80).glyph, 'c');
    EXPECT_EQ(ModelRow(2), "");
}

TEST_F(ScreenTest, WrapOnTheBottomRowScrollsTheWindowOnly) {
    Write("above");
    ConsoleWindow(1, 2, 80, 4);
    ConsoleSetBackground(3);
    Write("one\r\ntwo\r\n");
    Write(std::string(80, 'x'));  // fills row 4, wrap held: nothing scrolls yet
    EXPECT_EQ(ModelRow(2), "one");
    EXPECT_EQ(ModelRow(4), std::string(80, 'x'));
    Write("y");
    EXPECT_EQ(ModelRow(1), "above");
    EXPECT_EQ(ModelRow(2), "two");
    EXPECT_EQ(ModelRow(3), std::string(80, 'x'));
    EXPECT_EQ(ModelRow(4), "y");
    // y covers column 1 alone; column 2 shows that the row scrolled in is blanked in the current
    // background.
    EXPECT_EQ(ScreenCell(4, 2).background, 3);
    Write("\r\n");
    EXPECT_EQ(ModelRow(2), std::string(80, 'x'));
    EXPECT_EQ(ScreenCursorRow(), 4);
}

TEST_F(ScreenTest, NarrowWindowWrapsAtItsOwnRightColumn) {
    ConsoleWindow(5, 1, 7, 2);
    Write("abcdefg");
    EXPECT_EQ(ModelRow(1), "    def");  // g wrapped off the bottom: abc scrolled out
    EXPECT_EQ(ModelRow(2), "    g");
    EXPECT_EQ(ScreenCell(1, 8).glyph, ' ');
}

TEST_F(ScreenTest, CursorShapeHidesAndShows) {
    ConsoleCursorShape(14, 0);
    EXPECT_FALSE(ScreenCursorVisible());
    ConsoleCursorShape(6, 7);
    EXPECT_TRUE(ScreenCursorVisible());
    ConsoleCursorShape(0x20, 7);
    EXPECT_FALSE(ScreenCursorVisible());
}

TEST_F(ScreenTest, RowMovesAreRecordedForFullWidthWindowsOnly) {
    ConsoleWindow(1, 1, 80, 23);
    ConsoleDeleteLine();
    ConsoleGoto(1, 1);
    ConsoleInsertLine();
    ASSERT_EQ(ScreenRowMoves().size(), 2u);
    EXPECT_EQ(ScreenRowMoves()[0].count, -1);
    EXPECT_EQ(ScreenRowMoves()[0].bottom, 23);
    EXPECT_EQ(ScreenRowMoves()[1].count, 1);
    ScreenForgetRowMoves();
    // A move of whole rows would take column 1 along, so a delete in this narrower window is not
    // recorded.
    ConsoleWindow(2, 1, 80, 23);
    ConsoleDeleteLine();
    EXPECT_TRUE(ScreenRowMoves().empty());
    ConsoleWindow(1, 1, 80, 23);
    // More moves than are kept: the list is emptied and the loss flagged, so an empty list alone
    // does not mean that no rows moved.
    for (int i = 0; i < 100; ++i) ConsoleDeleteLine();
    EXPECT_TRUE(ScreenRowMovesLost());
    EXPECT_TRUE(ScreenRowMoves().empty());
}
}  // namespace
