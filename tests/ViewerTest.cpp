// The view state and the page commands on the screen model.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/presenter/Presenter.h"
#include "console/screen/Screen.h"
#include "fake/TerminalFake.h"
#include "support/Fixtures.h"
#include "viewer/Viewer.h"

namespace {
// Rows 1-23 as "L<n>" names, blank rows as "".
std::vector<std::string> WindowRows() {
    std::vector<std::string> rows;
    for (int row = 1; row <= kPageRows; ++row) rows.push_back(ModelRow(row));
    return rows;
}

// Lines first to last, padded with blank rows to a full page. A last below first gives a blank
// window, so Expect(1, 0) is 23 empty rows. A range longer than a page is not cut and so can't
// match WindowRows().
std::vector<std::string> Expect(int first, int last) {
    std::vector<std::string> rows;
    for (int n = first; n <= last; ++n) rows.push_back("L" + std::to_string(n));
    while (rows.size() < static_cast<std::size_t>(kPageRows)) rows.push_back("");
    return rows;
}

// Walks the chain from firstLine and counts from 1. The line must be on that chain, as the loop
// has no other stop. The end marker counts too: in a text of 5 lines it is number 6.
int LineIndex(const TextLine* line) {
    int n = 1;
    for (const TextLine* l = firstLine; l != line; l = LineAfter(l)) ++n;
    return n;
}

// StartViewer draws the first page itself, so a case with pgdn 0 checks that page alone. With 47
// lines the pages start at 1, 24 and 47, and a third PgDn changes nothing.
TEST(ShowPage, PagesForwardFromTheLineBelowTheWindow) {
    struct Case {
        int lines;
        int pgdn;
        int first, last, shown;
        // True when nextLine is the end marker, the one entry with none after it.
        bool atEnd;
    };
    // clang-format off
    const Case cases[] = {
        {5, 0, 1, 5, 5, true},    {5, 1, 1, 5, 5, true},     // PgDn on a part-filled page: nothing
        {23, 0, 1, 23, 23, true}, {23, 1, 1, 23, 23, true},  // a full last page: nothing either
        {24, 1, 24, 24, 1, true},
        {47, 1, 24, 46, 23, false}, {47, 2, 47, 47, 1, true}, {47, 3, 47, 47, 1, true},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.lines) + " lines, " + std::to_string(c.pgdn) + " PgDn");
        StartViewer(NumberedText(c.lines));
        for (int i = 0; i < c.pgdn; ++i) ShowPage();
        EXPECT_EQ(WindowRows(), Expect(c.first, c.last));
        EXPECT_EQ(view.shownCount, c.shown);
        EXPECT_EQ(LineIndex(view.topLine), c.first);
        EXPECT_EQ(LineAfter(view.nextLine) == nullptr, c.atEnd);
        // nextLine is the line below the window: for 47 lines and one PgDn the window ends at 46
        // and this is 47, still a real line. After the second PgDn it is 48, the marker.
        EXPECT_EQ(LineIndex(view.nextLine), c.last + 1);
    }
}

// After PgDn, 30 lines leave L24 to L30 on rows 1-7, so row 23 is blank. Its last cell must still
// have the window's colours, while row 24 keeps the default cell.
TEST(ShowPage, KeepsTheLegendAndRow24AndColoursTheWindow) {
    StartViewer(NumberedText(30));
    ShowPage();
    EXPECT_EQ(ScreenCell(1, 1), (Cell{'L', 0, 3, false}));
    EXPECT_EQ(ScreenCell(23, 80), (Cell{' ', 0, 3, false}));
    EXPECT_EQ(ScreenCell(24, 1), Cell{});
    EXPECT_EQ(ScreenCell(25, 1), (Cell{'[', 4, 7, false}));
    EXPECT_EQ(ScreenCell(25, 80), (Cell{' ', 4, 7, false}));
}

TEST(ShowPage, EmptyFileShowsOneEmptyRow) {
    StartViewer("");
    EXPECT_EQ(view.shownCount, 1);
    EXPECT_EQ(WindowRows(), Expect(1, 0));
    EXPECT_EQ(ScreenCursorRow(), 2);  // the text's last line gets its line end
}

// A line end after the 23rd line would take the cursor off the window to row 24, so the cursor has
// to stay behind the text.
TEST(ShowPage, FullPageEndsWithoutALineEnd) {
    StartViewer(NumberedText(40));
    EXPECT_EQ(ScreenCursorRow(), 23);
    EXPECT_EQ(ScreenCursorColumn(), 4);  // after "L23"
}

TEST(ShowPage, EightyByteLinesFillTheirRowsAndPushNothingAway) {
    // Line 23 with 80 bytes: line 1 stays on row 1; line 1 with 80 bytes: no blank row 1.
    for (int longLine : {1, 12, 23}) {
        SCOPED_TRACE(longLine);
        std::string text;
        for (int n = 1; n <= 30; ++n) {
            std::string line = "L" + std::to_string(n);
            // Pads to exactly 80 bytes, the full row: "L12" gets 77 signs.
            if (n == longLine) line += std::string(80 - line.size(), '=');
            text += line + "\r\n";
        }
        StartViewer(text);
        std::vector<std::string> want = Expect(1, 23);
        want[longLine - 1] += std::string(80 - want[longLine - 1].size(), '=');
        EXPECT_EQ(WindowRows(), want);
        EXPECT_EQ(view.shownCount, 23);
    }
}

TEST(ShowPage, ControlBytesActOnTheConsoleAsTheyAreDrawn) {
    // The backspace steps back over "b" so that "X" replaces it. The bell byte leaves nothing on
    // the row and is counted instead.
    StartViewer("ab\bX\r\nbell\a\r\nC\x09\x1B\r\n");
    EXPECT_EQ(ModelRow(1), "aX");
    EXPECT_EQ(ModelRow(2), "bell");
    EXPECT_EQ(ModelRow(3), "C\x09\x1B");  // drawn as glyphs
    EXPECT_EQ(ScreenTakeBells(), 1);
}
}  // namespace

namespace {
void Repeat(void (*command)(), int times) {
    for (int i = 0; i < times; ++i) command();
}

// next is a line number as well, with the number of lines plus one standing for the end marker.
// Failures here are reported at these lines, so callers set a SCOPED_TRACE to tell the cases
// apart.
void ExpectView(int first, int last, int shown, int next) {
    EXPECT_EQ(WindowRows(), Expect(first, last));
    EXPECT_EQ(view.shownCount, shown);
    EXPECT_EQ(LineIndex(view.topLine), first);
    EXPECT_EQ(LineIndex(view.nextLine), next);
}

TEST(PageBack, MovesBackExactly23LinesFromTheTopLineOrToTheFirst) {
    struct Case {
        const char* name;
        int lines;
        int pgdn, downs;
        int first, last, shown;
    };
    const Case cases[] = {
        {"first page redrawn", 40, 0, 0, 1, 23, 23},
        {"fewer than 23 lines scrolled", 40, 0, 5, 1, 23, 23},
        {"from the part-filled last page", 30, 1, 0, 1, 23, 23},
        {"not to a page edge", 60, 0, 30, 8, 30, 23},
        {"short text redrawn whole", 10, 0, 0, 1, 10, 10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StartViewer(NumberedText(c.lines));
        Repeat(ShowPage, c.pgdn);
        Repeat(LineDown, c.downs);
        PageBack();
        ExpectView(c.first, c.last, c.shown, c.last + 1);
    }
}

// Each round takes the top line from 1 to 24, up to 23, and back to 1, because a whole page back
// from 23 would lie before the first line.
TEST(PageBack, NeverLeavesAPartFilledWindowOnALongText) {
    StartViewer(NumberedText(50));
    for (int i = 0; i < 6; ++i) {
        ShowPage();
        LineUp();
        PageBack();
        EXPECT_EQ(view.shownCount, 23);
    }
}

TEST(LineScroll, EachStepFromEachStartMovesOrStopsWhereItShould) {
    struct Step {
        void (*command)();
        int times;
        int top, last, shown, next;  // the view afterwards, as line numbers
    };
    struct Case {
        const char* name;
        int lines;
        bool pageFirst;  // PgDn before the steps
        std::vector<Step> steps;
    };
    // clang-format off
    const Case cases[] = {
        {"down and up one line", 40, false,
         {{LineDown, 1, 2, 24, 23, 25}, {LineDown, 1, 3, 25, 23, 26}, {LineUp, 1, 2, 24, 23, 25},
          {LineUp, 1, 1, 23, 23, 24}}},
        {"up on the first page, down at the end", 30, false,
         {{LineUp, 1, 1, 23, 23, 24}, {LineDown, 7, 8, 30, 23, 31}, {LineDown, 1, 8, 30, 23, 31}}},
        {"down on a part-filled last page", 30, true, {{LineDown, 1, 24, 30, 7, 31}}},
        {"up from a part-filled last page grows the window", 30, true,
         {{LineUp, 7, 17, 30, 14, 31}, {LineUp, 9, 8, 30, 23, 31}, {LineUp, 1, 7, 29, 23, 30},
          {LineDown, 1, 8, 30, 23, 31}}},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StartViewer(NumberedText(c.lines));
        if (c.pageFirst) ShowPage();
        for (const Step& step : c.steps) {
            Repeat(step.command, step.times);
            ExpectView(step.top, step.last, step.shown, step.next);
        }
    }
}

TEST(LineScroll, LineHoldingOnlyAMiddleDotScrollsLikeAnyOther) {
    std::string text = NumberedText(23) + "\xFA\r\n" + "after\r\n";
    StartViewer(text);
    LineDown();
    EXPECT_EQ(ModelRow(23), "\xFA");
    LineDown();
    EXPECT_EQ(ModelRow(23), "after");
    EXPECT_EQ(ModelRow(1), "L3");
    EXPECT_EQ(LineAfter(view.nextLine), nullptr);
    LineDown();  // now the end marker is next: nothing
    EXPECT_EQ(ModelRow(23), "after");
}

TEST(LineScroll, EightyByteLinesFillTheirRowAndDisturbNothing) {
    const std::string wide(80, '#');
    std::string text = wide + "\r\n" + NumberedText(23).substr(4) + wide + "\r\nlast\r\n";
    // line 1 is wide, lines 2-23 are L2..L23, line 24 wide, line 25 "last"
    StartViewer(text);
    LineDown();  // the wide line 24 comes in on row 23
    EXPECT_EQ(ModelRow(1), "L2");
    EXPECT_EQ(ModelRow(22), "L23");
    EXPECT_EQ(ModelRow(23), wide);
    LineDown();
    EXPECT_EQ(ModelRow(1), "L3");
    EXPECT_EQ(ModelRow(22), wide);
    EXPECT_EQ(ModelRow(23), "last");
    Repeat(LineUp, 2);  // the wide line 1 comes back on row 1
    EXPECT_EQ(ModelRow(1), wide);
    EXPECT_EQ(ModelRow(2), "L2");
    EXPECT_EQ(ModelRow(23), "L23");
    // Filling column 80 of row 23 must not spill over to the row below the window.
    EXPECT_EQ(ScreenCell(24, 1), Cell{});
}
}  // namespace

namespace {
TEST(ShowPageDeathTest, BreakIsActedOnAfterTheLineBeingWritten) {
    // The body runs in a child process, and the pattern is matched against its stderr. That is why
    // the fake echoes its record there at restore. The reset comes first because it would clear
    // the echo setting. In the pattern the caret is escaped to match a literal "^", and the escape
    // byte must follow "^C" directly, so a drawn L25 would fail the test.
    EXPECT_EXIT(
        {
            FakeTerminalReset();
            FakeTerminalEchoOutputAtRestore();
            StartViewer(NumberedText(60));
            PresenterInit();
            FakeTerminalSignalBreak();
            ShowPage();
        },
        ::testing::ExitedWithCode(255), "L24\\^C\x1b");  // nothing drawn after the line
}
}  // namespace
