// What the presenter sends, replayed into a small terminal and compared with the model.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "console/ends/Ends.h"
#include "console/presenter/Glyphs.h"
#include "text/CodePage437.h"
#include "console/keyboard/Keyboard.h"
#include "console/presenter/Presenter.h"
#include "console/presenter/WayOut.h"
#include "console/screen/Screen.h"
#include "console/terminal/Terminal.h"
#include "fake/TerminalFake.h"
#include "console/terminal/Terminfo.h"
#include "fake/VirtualTerminal.h"
#include "support/Fixtures.h"
#include "viewer/Viewer.h"

namespace {
void Write(std::string_view text) {
    ConsoleWrite(std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
}

class PresenterTest : public ::testing::Test {
protected:
    // bce and ech: what terminfo says the terminal has; the test-side terminal behaves so.
    // vga: drawn in the PC's own 24-bit colours. erasesInColour: the terminal erases in the
    // current colours even where terminfo says it has no bce (tmux).
    void Start(int rows = 25, int columns = 80, bool bce = true, bool ech = true, bool vga = false,
               bool erasesInColour = false) {
        FakeTerminalReset(rows, columns);
        TerminalInfo info;
        info.described = true;
        info.backColourErase = bce;
        info.eraseCharacters = ech;
        info.vgaColours = vga;
        FakeTerminalDescribeAs(info);
        VirtualTerminalReset(rows, columns, bce || erasesInColour, vga);
        ScreenInit();
        PresenterInit();
    }
    // Presents, replays the bytes of this update, and returns how many there were.
    static std::size_t Present() {
        PresentScreen();
        std::string bytes = FakeTerminalTakeOutput();
        VirtualTerminalFeed(bytes);
        return bytes.size();
    }
    static void ExpectTerminalShowsModel() {
        EXPECT_EQ(VirtualTerminalErrors(), "");
        EXPECT_EQ(VirtualTerminalDifferences(), "");
    }
};

TEST_F(PresenterTest, RowsMoveAsTheTerminalHasThem) {
    // TERM=vt100: no IL or DL but a scroll region (LF at its foot, RI at its top move the rows);
    // a terminal with neither: its rows are written. Every cell right after Down and Up.
    struct Case {
        const char* name;
        bool insertDelete, region;
        const char* down;  // what moves the rows for Down, and for Up
        const char* up;
    };
    const Case cases[] = {
        {"IL and DL", true, true, "\x1b[M", "\x1b[L"},
        {"a VT100: a scroll region", false, true, "\n", "\x1bM"},
        {"neither: the rows written (the terminal takes no DECSTBM, IL, DL)", false, false, nullptr, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Start();
        TerminalInfo info;
        info.described = true;
        info.insertDeleteLines = c.insertDelete;
        info.scrollRegion = c.region;
        FakeTerminalDescribeAs(info);
        PresenterInit();
        VirtualTerminalLacks(c.insertDelete, c.region);
        StartViewer(NumberedText(60));
        Present();
        ExpectTerminalShowsModel();
        for (void (*command)() : {LineDown, LineDown, LineUp, ShowPage, LineUp, LineDown}) {
            command();
            PresentScreen();
            const std::string bytes = FakeTerminalTakeOutput();
            VirtualTerminalFeed(bytes);
            ExpectTerminalShowsModel();
            if (command == LineDown && c.down != nullptr) {
                EXPECT_NE(bytes.find(c.down), std::string::npos);
            }
            if (command == LineUp && c.up != nullptr) {
                EXPECT_NE(bytes.find(c.up), std::string::npos);
            }
        }
    }
}

TEST_F(PresenterTest, AnAnswerThatShowsThe24BitColoursKeptRedrawsTheColoursInPlace) {
    // xterm over ssh: TERM=xterm-256color, no COLORTERM, the page drawn in the palette; then its
    // answers (XTerm's name, the colour read back as given): every coloured cell written again in
    // the PC's own colours, in place (no erase), each once; and so after Down, PgDn and Up.
    Start();
    StartViewer(NumberedText(60));
    Present();
    AnswerFacts said;
    std::snprintf(said.name, sizeof said.name, "XTerm(379)");
    said.nameLength = 10;
    said.colourReadBack = 1;
    ASSERT_TRUE(TerminalTakeAnswers(said));
    PresenterLearnTheTerminal();
    PresentScreen();
    const std::string repaint = FakeTerminalTakeOutput();
    VirtualTerminalFeed(repaint);
    // The screen is never erased (each row's blanks may be, on a bce terminal, in the new colours).
    for (const char* erase : {"\x1b[J", "\x1b[2J", "\x1b[0J"})
        EXPECT_EQ(repaint.find(erase), std::string::npos) << erase;
    // A page's worth, once: at most each of the 24 coloured rows' 80 cells, and the colours.
    EXPECT_LT(repaint.size(), 24u * 80u + 24u * 16u + 64u);
    const auto expectVga = [](const char* top) {
        constexpr int kRgb = 1 << 24;
        for (int row = 1; row <= 25; ++row) {
            if (row == 24) continue;
            const int background = kRgb | (row == 25 ? 0xAAAAAA : 0x00AAAA);
            const int foreground = kRgb | (row == 25 ? 0xAA0000 : 0x000000);
            for (int column = 1; column <= 80; ++column) {
                ASSERT_EQ(VirtualTerminalCell(row, column).background, background) << row << "," << column;
                ASSERT_EQ(VirtualTerminalCell(row, column).foreground, foreground) << row << "," << column;
            }
        }
        std::string shown = VirtualTerminalRowText(1);
        shown.erase(shown.find_last_not_of(' ') + 1);
        EXPECT_EQ(shown, top);
    };
    expectVga("L1");
    LineDown();
    Present();
    expectVga("L2");
    ShowPage();
    Present();
    expectVga("L25");
    LineUp();
    Present();
    expectVga("L24");
    EXPECT_EQ(VirtualTerminalErrors(), "");
}

TEST_F(PresenterTest, AnAnswerThatTakesThe24BitColoursAwayDrawsEveryColouredCellInThePalette) {
    // GNU screen over ssh, COLORTERM passed on: the page drawn in 24-bit colours, which screen
    // drops (its pen stays the default), PgDn, then its answer says it is screen.
    Start(25, 80, true, true, true);
    StartViewer(NumberedText(60));
    Present();
    ShowPage();
    Present();
    AnswerFacts said;
    said.secondary = 83;
    ASSERT_TRUE(TerminalTakeAnswers(said));
    PresenterLearnTheTerminal();
    VirtualTerminalFeed("\x1b[m");
    Present();
    for (int row = 1; row <= 25; ++row) {
        if (row == 24) continue;
        const int background = VirtualTerminalAnsiColour(row == 25 ? 7 : 3);
        for (int column = 1; column <= 80; ++column)
            ASSERT_EQ(VirtualTerminalCell(row, column).background, background) << "row " << row << " column " << column;
    }
}

TEST_F(PresenterTest, FirstPageAndLegendAreShownCellForCellInOneWrite) {
    Start();
    StartViewer(NumberedText(40));
    ConsoleCursorShape(14, 0);
    Present();
    EXPECT_EQ(FakeTerminalWrites(), 1);
    ExpectTerminalShowsModel();
    EXPECT_FALSE(VirtualTerminalCursorVisible());
    EXPECT_FALSE(VirtualTerminalAutowrap());
}

TEST_F(PresenterTest, UnchangedScreenWritesNothing) {
    Start();
    StartViewer(NumberedText(40));
    Present();
    int writes = FakeTerminalWrites();
    EXPECT_EQ(Present(), 0u);
    EXPECT_EQ(FakeTerminalWrites(), writes);
}

TEST_F(PresenterTest, PagingRewritesOnlyTheText) {
    Start();
    StartViewer(NumberedText(60));
    ConsoleCursorShape(14, 0);
    Present();
    ShowPage();
    std::size_t bytes = Present();
    ExpectTerminalShowsModel();
    // 23 rows of "Lnn": each costs its text, a line end and no more.
    EXPECT_LE(bytes, 23u * (3 + 2) + 20);
    ShowPage();
    Present();
    ExpectTerminalShowsModel();  // a part-filled last page: the old rows erased
}

TEST_F(PresenterTest, ColoursAreThePcColoursInAnsiOrder) {
    Start();
    for (int fg = 0; fg < 16; ++fg) {
        ConsoleSetForeground(fg);
        ConsoleSetBackground(fg & 7);
        Write("x");
    }
    ConsoleSetForeground(4 + 16);
    Write("b");
    Present();
    ExpectTerminalShowsModel();
    for (int fg = 0; fg < 16; ++fg) {
        SCOPED_TRACE(fg);
        EXPECT_EQ(VirtualTerminalCell(1, fg + 1).foreground, VirtualTerminalAnsiColour(fg));
        EXPECT_EQ(VirtualTerminalCell(1, fg + 1).background, VirtualTerminalAnsiColour(fg & 7));
    }
    EXPECT_TRUE(VirtualTerminalCell(1, 17).blink);
    EXPECT_EQ(VirtualTerminalCell(1, 18).background, -1);  // the terminal's own colours
}

TEST_F(PresenterTest, EveryByteIsAGlyphAndNoneReachesTheTerminalRaw) {
    Start();
    std::string bytes;
    for (int b = 0; b < 256; ++b)
        if (b != 7 && b != 8 && b != 10 && b != 13) bytes += static_cast<char>(b);
    Write(bytes);
    Write("\x1b[2J\x1b]52;c;AAAA\x07\x1b]0;title\x07\x1b[?1049h");
    std::string sent;
    PresentScreen();
    sent = FakeTerminalTakeOutput();
    VirtualTerminalFeed(sent);
    ExpectTerminalShowsModel();
    for (int b = 0; b < 256; ++b) {
        if (b == 7 || b == 8 || b == 10 || b == 13) continue;
        int index = b - (b > 7) - (b > 8) - (b > 10) - (b > 13);
        EXPECT_EQ(VirtualTerminalCell(1 + index / 80, 1 + index % 80).glyph,
                  CodePage437CodePoint(static_cast<std::uint8_t>(b)))
            << b;
    }
    EXPECT_EQ(CodePage437CodePoint(0x9A), U'Ü');
    EXPECT_EQ(CodePage437CodePoint(0xC9), U'╔');
    EXPECT_EQ(CodePage437CodePoint(0x1B), U'←');
    EXPECT_EQ(CodePage437CodePoint(0xFA), U'·');
    EXPECT_EQ(CodePage437CodePoint(0xFF), U'\u00A0');
    // Only our own sequences: every ESC starts a CSI, no other control byte but CR, LF, BEL.
    for (std::size_t i = 0; i < sent.size(); ++i) {
        auto byte = static_cast<unsigned char>(sent[i]);
        if (byte == 0x1b) {
            EXPECT_EQ(sent[i + 1], '[') << i;
        } else if (byte < 0x20) {
            EXPECT_TRUE(byte == '\r' || byte == '\n' || byte == '\a') << i;
        }
        EXPECT_NE(byte, 0x7f);
    }
    EXPECT_EQ(VirtualTerminalBells(), 1);  // two bells in one update ring once
}

TEST_F(PresenterTest, EachTerminalSizeShowsWhatFitsAndNothingOutsideTheScreen) {
    // Differences also require the terminal's own blanks below row 25 and right of column 80; on
    // 24 rows the legend takes row 24.
    for (auto [rows, columns] : {std::pair{24, 80}, {30, 100}, {30, 80}, {40, 60}, {20, 60}, {25, 81}}) {
        SCOPED_TRACE(std::to_string(rows) + "x" + std::to_string(columns));
        Start(rows, columns);
        StartViewer(NumberedText(60));
        Present();
        ExpectTerminalShowsModel();
        if (rows == 24) {
            EXPECT_EQ(VirtualTerminalRowText(24).substr(0, 10), "[ESC] ENDE");
            EXPECT_EQ(VirtualTerminalRowText(23).substr(0, 3), "L23");
        }
        ShowPage();
        Present();
        ExpectTerminalShowsModel();
    }
}

TEST_F(PresenterTest, ModesAnEarlierProgramLeftAreResetFirst) {
    for (const char* left : {"\x1b[1;23r", "\x1b[5;22r\x1b[?6h", "\x1b[4h", "\x1b[?6h"}) {
        SCOPED_TRACE(testing::PrintToString(left));
        Start();
        VirtualTerminalFeed(left);
        StartViewer(NumberedText(60));
        ConsoleCursorShape(14, 0);
        Present();
        ExpectTerminalShowsModel();
        ShowPage();
        Present();
        ExpectTerminalShowsModel();
        // Origin mode would place the rows of a region below the top relative to it.
        ConsoleWindow(1, 5, 80, 10);
        ConsoleDeleteLine();
        Write("moved");
        Present();
        ExpectTerminalShowsModel();
    }
}

// Where the restore leaves the cursor, so that the shell's prompt never lands on the page: before
// the page is drawn, where the next byte goes; once it stands, the start of the first free row.
TEST_F(PresenterTest, RestoreLeavesTheCursorWhereTheShellWrites) {
    struct Case {
        const char* name;
        int rows;
        bool page;      // the page stands: the ways out go below it
        std::string text;
        bool down;      // a Down first: the scroll region was set
        int row, column;  // the cursor afterwards
        int legendRow;  // where the legend stands afterwards, 0 where it is not shown
        bool atEsc = true;  // the end that keeps the screen; any other erases a legend on the last row
    };
    const std::string fullRow23 = NumberedText(22) + std::string(80, 'x') + "\r\n" + NumberedText(10, 24);
    const Case cases[] = {
        {"before the page: below the last line", 25, false, NumberedText(5), false, 6, 1, 25},
        {"before the page: a held wrap goes on to the next row", 25, false, fullRow23, false, 24, 1, 25},
        {"before the page: after a scroll", 25, false, NumberedText(40), true, 23, 4, 25},
        {"25 rows: row 24, which the screen never uses", 25, true, NumberedText(40), true, 24, 1, 25},
        {"25 rows, a held wrap: still row 24", 25, true, fullRow23, false, 24, 1, 25},
        {"25 rows, an end but ESC: row 24, the legend row erased", 25, true, NumberedText(40), true, 24, 1, 0, false},
        {"25 rows before the page, an end but ESC: the legend stays", 25, false, NumberedText(5), false, 6, 1, 25,
         false},
        {"30 rows: row 26, below the screen", 30, true, NumberedText(40), true, 26, 1, 25},
        {"24 rows: scrolled up one row, the last row", 24, true, NumberedText(40), true, 24, 1, 23},
        {"20 rows: scrolled up one row, the last row", 20, true, NumberedText(40), false, 20, 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Start(c.rows);
        StartViewer(c.text);
        if (c.page) WayOutBelowThePage();
        if (c.atEsc) WayOutKeepingTheLegend();
        ConsoleCursorShape(14, 0);
        Present();
        if (c.down) {
            LineDown();
            Present();
        }
        VirtualTerminalFeed(FakeTerminalWayOutBytes());
        EXPECT_EQ(VirtualTerminalErrors(), "");
        EXPECT_TRUE(VirtualTerminalCursorVisible());
        EXPECT_TRUE(VirtualTerminalAutowrap());
        EXPECT_EQ(VirtualTerminalCursorRow(), c.row);
        EXPECT_EQ(VirtualTerminalCursorColumn(), c.column);
        EXPECT_NE(FakeTerminalWayOutBytes().find("\x1b[0m"), std::string::npos);  // the terminal's colours
        if (c.legendRow == 0 && c.rows == kScreenRows) {
            for (int column = 1; column <= kScreenColumns; ++column)
                EXPECT_EQ(VirtualTerminalCell(kScreenRows, column), TerminalCell{}) << "column " << column;
        }
        if (c.legendRow == 0) continue;
        EXPECT_EQ(VirtualTerminalRowText(c.legendRow).substr(0, 5), "[ESC]");
        if (c.text == fullRow23) {
            EXPECT_EQ(VirtualTerminalRowText(23), std::string(80, 'x'));
        }
        // The whole terminal scrolls again: LF on its last row moves everything up.
        VirtualTerminalFeed("\x1b[" + std::to_string(c.rows) + "H\n");
        EXPECT_EQ(VirtualTerminalRowText(c.legendRow - 1).substr(0, 5), "[ESC]");
    }
}

TEST_F(PresenterTest, TheRestoreFollowsEachChangeOnItsOwn) {
    const auto restoredCursor = [] {
        VirtualTerminalFeed(FakeTerminalWayOutBytes());
        return std::pair{VirtualTerminalCursorRow(), VirtualTerminalCursorColumn()};
    };
    // A held wrap alone: the cursor stays in column 80, the shell's line goes on the next row.
    Start();
    Write(std::string(79, 'x'));
    Present();
    EXPECT_EQ(restoredCursor(), std::pair(1, 80));
    Write("y");
    Present();
    EXPECT_EQ(restoredCursor(), std::pair(2, 1));
    // The terminal's size alone, below the page: row 24 on 25 rows, row 26 on 30.
    Start();
    StartViewer(NumberedText(40));
    WayOutBelowThePage();
    Present();
    EXPECT_EQ(restoredCursor(), std::pair(24, 1));
    FakeTerminalReset(30, 80);
    VirtualTerminalReset(30, 80);
    PresenterRepaint();
    Present();
    EXPECT_EQ(restoredCursor(), std::pair(26, 1));
    // A new start on a new terminal, all else as before.
    for (int start = 0; start < 2; ++start) {
        Start();
        EXPECT_NE(FakeTerminalWayOutBytes().find("\x1b[0m"), std::string::npos) << start;
    }
}

TEST_F(PresenterTest, TerminalsThatEraseInTheirOwnColoursAreDrawnCellForCell) {
    // kitty under TERM=xterm-256color (it says who it is when asked), an unknown TERM, no TERM:
    // erased cells take the terminal's own colours, and the page is drawn so.
    struct Case {
        const char* name;
        const char* term;
        const char* answer;
    };
    const Case cases[] = {
        {"kitty as xterm-256color", "xterm-256color", "\x1bP>|kitty(0.26.5)\x1b\\\x1b[?62;c"},
        {"an unknown TERM", "no-such-terminal-type", nullptr},
        {"no TERM", nullptr, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeTerminalReset();
        TerminalInfo info = TerminfoDescribe(c.term);
        info.coloursChosen = true;  // the palette (LESEMICH_COLOURS=terminal): only the erases are looked at
        FakeTerminalDescribeAs(info);
        FakeTerminalCanAsk(true);
        if (c.answer != nullptr) FakeTerminalFeed(c.answer);
        VirtualTerminalReset(25, 80, false);
        ScreenInit();
        PresenterInit();
        KeyboardInit();
        TerminalAsk();
        FakeTerminalTakeOutput();  // the question, if one was asked
        StartViewer(NumberedText(80));
        Present();
        if (c.answer != nullptr) {
            // drawn as TERM says until the answer is read among the keys; right from then on
            EXPECT_FALSE(KeyWaiting());
            Present();
        }
        ExpectTerminalShowsModel();
        for (void (*command)() : {LineDown, LineUp, ShowPage, PageBack}) {
            command();
            Present();
            ExpectTerminalShowsModel();
        }
    }
}

// An ISO-8859-1 terminal with the VT100's line drawing, entered and left with ESC ( 0 and ESC ( B.
void StartEightBit() {
    FakeTerminalReset();
    TerminalInfo info;
    info.described = true;
    info.charset = Charset::kLatin1;
    info.hasAlternate = true;
    for (char c : std::string("``aaffggjjkkllmmnnqqttuuvvwwxx")) info.alternate[static_cast<int>(c)] = c;
    std::strcpy(info.enterAlternate, "\x1b(0");
    std::strcpy(info.exitAlternate, "\x1b(B");
    FakeTerminalDescribeAs(info);
    VirtualTerminalReset();
    VirtualTerminalEightBit(info.alternate);
    ScreenInit();
    PresenterInit();
}

TEST_F(PresenterTest, AnEightBitTerminalGetsNoControlBytesAndItsAlternateSetForLines) {
    StartEightBit();
    std::string text = "Gr\x81\xe1" "e \xc9\xcd\xbb\r\n";  // "Grüße ╔═╗"
    for (int byte = 0; byte < 256; ++byte) {
        if (byte == 7 || byte == 8 || byte == 10 || byte == 13 || byte == 0x1A) continue;  // those act
        text += static_cast<char>(byte);
        if (byte % 64 == 63) text += "\r\n";
    }
    StartViewer(text + NumberedText(20) + "\xc9\r\n");
    PresentScreen();
    const std::string out = FakeTerminalTakeOutput();
    for (std::size_t i = 0; i < out.size(); ++i) {
        const auto byte = static_cast<std::uint8_t>(out[i]);
        ASSERT_FALSE(byte >= 0x80 && byte <= 0x9F) << "byte " << i << ": " << int{byte};
    }
    EXPECT_NE(out.find("Gr\xfc\xdf" "e \x1b(0lqk"), std::string::npos);
    VirtualTerminalFeed(out);
    ExpectTerminalShowsModel();
    // A line drawing glyph drawn last: the restore gives the terminal its own set back.
    while (LineAfter(view.nextLine) != nullptr && LineAfter(LineAfter(view.nextLine)) != nullptr) LineDown();
    LineDown();
    PresentScreen();
    const std::string last = FakeTerminalTakeOutput();
    EXPECT_NE(last.find("\x1b(0l"), std::string::npos);
    VirtualTerminalFeed(last);
    ExpectTerminalShowsModel();
    const std::string restore = FakeTerminalWayOutBytes();
    EXPECT_EQ(restore.substr(restore.size() - 3), "\x1b(B");
    VirtualTerminalFeed(restore);
    EXPECT_FALSE(VirtualTerminalLineDrawing());
}

TEST_F(PresenterTest, AnEightBitTerminalLeftInItsLineDrawingSetShowsThePageCellForCell) {
    // An earlier program left the terminal in line drawing: the first letter is sent in its own set.
    StartEightBit();
    VirtualTerminalFeed("\x1b(0");
    StartViewer("plain text first\r\n\xc9\xcd\xbb and letters\r\n");
    Present();
    ExpectTerminalShowsModel();
}

TEST_F(PresenterTest, PlainCellsBetweenLinesAreNeverWrittenAgainInTheLineDrawingSet) {
    // "╔b╗" becomes "╗b╔": the unchanged "b" between is passed over, not drawn as a line glyph.
    StartEightBit();
    Write("\xc9" "b" "\xbb");
    Present();
    ConsoleGoto(1, 1);
    Write("\xbb" "b" "\xc9");
    Present();
    ExpectTerminalShowsModel();
}

TEST_F(PresenterTest, ARestoreInTheMiddleOfAnUpdateLeavesTheLineDrawingSet) {
    // A fatal signal while an update on a slow terminal is half sent: its way-out bytes follow
    // whatever part of the update went out.
    StartEightBit();
    StartViewer("\xc9\xcd\xbb line drawing, then letters\r\n");
    PresentScreen();
    const std::string out = FakeTerminalTakeOutput();
    const std::size_t inLines = out.find("\x1b(0") + 3;
    ASSERT_NE(inLines, std::string::npos + 3);
    VirtualTerminalFeed(out.substr(0, inLines + 1));
    ASSERT_TRUE(VirtualTerminalLineDrawing());
    VirtualTerminalFeed(FakeTerminalWayOutBytes());
    EXPECT_FALSE(VirtualTerminalLineDrawing());
}

TEST_F(PresenterTest, ResizeRepaintsEverything) {
    Start();
    StartViewer(NumberedText(60));
    Present();
    FakeTerminalReset(24, 80);
    VirtualTerminalReset(24, 80);
    PresenterRepaint();
    Present();
    ExpectTerminalShowsModel();
}

TEST_F(PresenterTest, AVisibleCursorIsHiddenWhileCellsAreDrawn) {
    Start();
    ConsoleCursorShape(6, 7);
    Write("ab");
    Present();
    Write("cd");  // drawn while the cursor shows: hidden first, shown again at its place after
    PresentScreen();
    const std::string out = FakeTerminalTakeOutput();
    ASSERT_GE(out.size(), 12u);
    EXPECT_EQ(out.substr(0, 6), "\x1b[?25l");
    EXPECT_EQ(out.substr(out.size() - 6), "\x1b[?25h");
    VirtualTerminalFeed(out);
    EXPECT_TRUE(VirtualTerminalCursorVisible());
    EXPECT_EQ(VirtualTerminalCursorColumn(), 5);
}

TEST_F(PresenterTest, VisibleCursorStandsOnTheModelCursor) {
    Start();
    Write("ab\r\ncd");
    Present();
    EXPECT_TRUE(VirtualTerminalCursorVisible());
    EXPECT_EQ(VirtualTerminalCursorRow(), 2);
    EXPECT_EQ(VirtualTerminalCursorColumn(), 3);
}

}  // namespace

namespace {
TEST_F(PresenterTest, ScrollingAndPagingKeepTheTerminalEqualToTheModel) {
    // clang-format off
    struct Terminal {
        int rows, columns;
        bool bce, ech, vga = false, erasesInColour = false;
    } terminals[] = {
        {25, 80, true, true},  {24, 80, true, true},   {25, 120, true, true}, {20, 80, true, true},
        {25, 60, true, true},  {30, 80, true, true},   {40, 120, true, false},
        {25, 80, false, false}, {30, 80, false, false}, {25, 120, false, false}, {24, 100, false, true},
        {25, 80, true, true, true}, {30, 120, false, false, true},
        // tmux: no bce in terminfo, yet its erases take the current colours
        {25, 100, false, true, false, true}, {25, 132, false, true, true, true}, {25, 80, false, true, false, true},
    };
    // clang-format on
    for (auto [rows, columns, bce, ech, vga, erasesInColour] : terminals) {
        SCOPED_TRACE(std::to_string(rows) + "x" + std::to_string(columns) + (bce ? " bce" : "") + (ech ? " ech" : "") +
                     (vga ? " vga" : "") + (erasesInColour ? " erases in colour" : ""));
        Start(rows, columns, bce, ech, vga, erasesInColour);
        std::string text;
        for (int n = 1; n <= 60; ++n) {
            std::string line = "line " + std::to_string(n);
            // some rows end in column 80, some in a run of blanks of another length
            line += std::string(n % 7 == 0 ? 80 - line.size() : static_cast<std::size_t>(n % 17), '.');
            text += line + "\r\n";
        }
        StartViewer(text);
        ConsoleCursorShape(14, 0);
        Present();
        const char script[] =
            "ddddduuPddDDDuuuuuuuuuuuuuuuuuuuuuuuuuuuuUdPPPPuuuuuuuuUUU" "dddddddddddddddddddddddddddddddddddd";
        for (const char* key = script; *key; ++key) {
            // clang-format off
            switch (*key) {
            case 'd': LineDown(); break;
            case 'u': LineUp(); break;
            case 'D': ShowPage(); break;
            case 'U': PageBack(); break;
            case 'P': ShowPage(); LineDown(); LineDown(); break;  // several commands, one update
            }
            // clang-format on
            Present();
            ASSERT_EQ(VirtualTerminalErrors(), "") << (key - script);
            ASSERT_EQ(VirtualTerminalDifferences(), "") << "after key " << (key - script);
        }
        EXPECT_EQ(VirtualTerminalScrollback(), 0);  // moved rows never go into the scrollback
    }
}

TEST_F(PresenterTest, RowsMovedInsideARegionAndWrittenBelowIt) {
    // A line feed from the region's bottom row would scroll the region, not move the cursor.
    Start();
    for (int r = 1; r <= 12; ++r) Write("row " + std::to_string(r) + "\r\n");
    Present();
    ConsoleWindow(1, 1, 80, 10);
    ConsoleDeleteLine();
    ConsoleGoto(1, 10);
    Write("ten");
    ConsoleWindow(1, 11, 80, 25);
    Write("eleven");
    Present();
    ExpectTerminalShowsModel();
}

TEST_F(PresenterTest, ASetRegionHomesTheCursorItWasLeftAt) {
    // The cursor stands on row 5 when the region 5-10 is set; setting it moves the cursor.
    Start();
    for (int r = 1; r <= 12; ++r) Write("row " + std::to_string(r) + "\r\n");
    ConsoleWindow(1, 5, 80, 10);
    Present();
    ConsoleDeleteLine();
    Present();
    ExpectTerminalShowsModel();
    ConsoleInsertLine();
    Write("new");
    Present();
    ExpectTerminalShowsModel();
}

TEST_F(PresenterTest, EachMoveOfTheCursorTakesItsShortestForm) {
    // After a cell at (5, 10) the cursor stands at (5, 11); the next changed cell is reached by
    // CUP, CUF, CR or CR LF and the cells in between written again, whichever is shortest, and
    // CUP where a relative form is only as short.
    struct Move {
        int row, column;
        const char* bytes;
    };
    const Move moves[] = {
        {5, 12, " b"},               // over one blank: written again
        {5, 70, "\x1b[59Cb"},        // far along the row
        {5, 3, "\r  b"},             // back: CR and the two cells
        {6, 1, "\r\nb"},             // the next row's start
        {6, 60, "\x1b[6;60Hb"},       // CR LF and CUF would be as long
        {9, 1, "\x1b[9Hb"},           // further down
    };
    for (const Move& m : moves) {
        SCOPED_TRACE(testing::PrintToString(m.bytes));
        Start();
        ConsoleCursorShape(0x20, 0);
        Present();
        ConsoleGoto(10, 5);
        Write("a");
        Present();
        ConsoleGoto(m.column, m.row);
        Write("b");
        PresentScreen();
        const std::string bytes = FakeTerminalTakeOutput();
        EXPECT_EQ(bytes, m.bytes);
        VirtualTerminalFeed(bytes);
        ExpectTerminalShowsModel();
    }
}

TEST_F(PresenterTest, ALineScrollCostsAboutOneRow) {
    Start();
    std::string text;
    for (int n = 1; n <= 80; ++n) text += "line " + std::to_string(n) + " of a text that has some length\r\n";
    StartViewer(text);
    ConsoleCursorShape(14, 0);
    Present();
    const std::size_t row = std::string("line 24 of a text that has some length").size();
    LineDown();
    PresentScreen();
    std::string first = FakeTerminalTakeOutput();
    VirtualTerminalFeed(first);
    // The first also sets the scroll region and the colours: about 30 bytes more than the row.
    EXPECT_LE(first.size(), row + 30) << testing::PrintToString(first);
    // Down: to row 1 and DL, to row 23 and the row; Up: to row 1, IL, CR and the row.
    for (int i = 0; i < 5; ++i) {
        LineDown();
        EXPECT_LE(Present(), row + 11);
    }
    for (int i = 0; i < 5; ++i) {
        LineUp();
        EXPECT_LE(Present(), row + 7);
    }
    ExpectTerminalShowsModel();
    // The legend and row 24 are never touched by a scroll.
    EXPECT_EQ(VirtualTerminalCell(24, 1), TerminalCell{});
    EXPECT_EQ(VirtualTerminalRowText(25).substr(0, 5), "[ESC]");
}

TEST_F(PresenterTest, ARowMoveIsSentOnlyWhereItLeavesMoreRowsShowingTheModel) {
    // Rows all alike already show the model after a scroll; with the first line another, moving
    // the rows leaves as many to write as not moving them: no move either.
    for (const char* first : {"the same line", "the first line"}) {
        SCOPED_TRACE(first);
        Start();
        std::string text = std::string(first) + "\r\n";
        for (int n = 2; n <= 60; ++n) text += "the same line\r\n";
        StartViewer(text);
        ConsoleCursorShape(14, 0);
        Present();
        LineDown();
        PresentScreen();
        const std::string bytes = FakeTerminalTakeOutput();
        VirtualTerminalFeed(bytes);
        EXPECT_EQ(bytes.find("\x1b[M"), std::string::npos) << testing::PrintToString(bytes);
        if (first == std::string("the same line")) {
            EXPECT_EQ(bytes, "");
        }
        ExpectTerminalShowsModel();
    }
}

}  // namespace

namespace {
TEST_F(PresenterTest, VgaColoursAreThePcsOwnAndOnlyInsideTheScreen) {
    Start(30, 100, true, true, true);
    StartViewer(NumberedText(40));
    Present();
    ExpectTerminalShowsModel();
    constexpr int kRgb = 1 << 24;
    EXPECT_EQ(VirtualTerminalCell(1, 1).background, kRgb | 0x00AAAA);   // cyan window
    EXPECT_EQ(VirtualTerminalCell(1, 1).foreground, kRgb | 0x000000);   // black text
    EXPECT_EQ(VirtualTerminalCell(25, 1).background, kRgb | 0xAAAAAA);  // light grey legend
    EXPECT_EQ(VirtualTerminalCell(25, 1).foreground, kRgb | 0xAA0000);  // in red
    for (auto [row, column] : {std::pair{24, 1}, {26, 1}, {1, 81}, {30, 100}})
        EXPECT_EQ(VirtualTerminalCell(row, column), TerminalCell{}) << row << "," << column;
    EXPECT_NE(FakeTerminalWayOutBytes().find("\x1b[0m"), std::string::npos);  // the end in its own
}
}  // namespace
