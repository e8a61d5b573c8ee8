// Printing on a scripted printer and keyboard.
#include <gtest/gtest.h>

#include <string>

#include "console/keyboard/Keyboard.h"
#include "console/presenter/Presenter.h"
#include "console/screen/Screen.h"
#include "console/terminal/Terminal.h"
#include "fake/PrinterDeviceFake.h"
#include "fake/TerminalFake.h"
#include "print/Printer.h"
#include "print/device/PrinterDevice.h"
#include "support/Fixtures.h"

namespace {
class PrinterTest : public ::testing::Test {
protected:
    void Load(std::string_view text) {
        FakeTerminalReset();
        FakePrinterReset();
        ScreenInit();
        PresenterInit();
        KeyboardInit();
        LoadTextFrom(text);
        printStopped = false;
    }
};

const std::string kThree = "one\r\ntwo\r\nthree\r\n";
constexpr int kF3 = 0x3D;  // the scan code the command loop left in lastKey

TEST_F(PrinterTest, EveryLineAndItsCrLfByteForByte) {
    struct Case {
        const char* name;
        std::string text;
        std::string printed;
    };
    const Case cases[] = {
        {"empty file", "", "\r\n"},
        {"CR LF lines", kThree, kThree},
        {"LF lines and a last line without end", "a\nb\nc", "a\r\nb\r\nc\r\n"},
        {"0xFA line and box drawing unchanged", "\xFA\r\n\xC9\xCD\xBB\r\n\x07\x1B\r\n",
         "\xFA\r\n\xC9\xCD\xBB\r\n\x07\x1B\r\n"},
        {"long line as kept", std::string(100, 'x') + "\r\n", std::string(80, 'x') + "\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Load(c.text);
        PrintDocument();
        EXPECT_EQ(FakePrinterOutput(), c.printed);
        EXPECT_FALSE(printStopped);
        PrintDocument();  // a complete run leaves F3 working
        EXPECT_EQ(FakePrinterOutput(), c.printed + c.printed);
    }
}

TEST_F(PrinterTest, TheCharsetSettingSendsTheBytesOrTheScreensGlyphsInUtf8) {
    const std::string text = std::string("Gr\x81\xe1" "e\r\n\x07\x08\x00\xc9\xfa\r\n", 14);
    const std::string bytes = text;
    const std::string glyphs = "Grüße\r\n•◘ ╔·\r\n";  // 7 and 8 as their glyphs, 0 as a space
    struct Case {
        const char* setting;
        const std::string& printed;
        int writes;
    };
    const Case cases[] = {
        {nullptr, bytes, 14},  {"cp437", bytes, 14},  {"CP437", bytes, 14},
        {"utf-8", glyphs, 14}, {"UTF-8", glyphs, 14}, {"Utf-8", glyphs, 14},
        {"utf8", bytes, 14},   {"latin1", bytes, 14}, {"", bytes, 14},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.setting ? c.setting : "(unset)");
        if (c.setting)
            setenv("LESEMICH_PRINT_CHARSET", c.setting, 1);
        else
            unsetenv("LESEMICH_PRINT_CHARSET");
        PrintInit();
        Load(text);
        PrintDocument();
        EXPECT_EQ(FakePrinterOutput(), c.printed);
        EXPECT_EQ(FakePrinterWrites(), c.writes);  // one write a glyph, whatever its length
    }
    // A key during a line: the line goes out whole, every glyph in one piece.
    setenv("LESEMICH_PRINT_CHARSET", "utf-8", 1);
    PrintInit();
    Load(text + "more\r\n");
    FakePrinterKeyAfterByte(3, "k");  // inside the ü
    FakePrinterBusy(4, 5);            // the ß waits, the key notwithstanding
    PrintDocument();
    EXPECT_EQ(FakePrinterOutput(), "Grüße\r\n");
    EXPECT_EQ(FakePrinterPauses(), 5);
    EXPECT_EQ(lastKey, 'k');
    unsetenv("LESEMICH_PRINT_CHARSET");
    PrintInit();
}

TEST_F(PrinterTest, FailedByteInsideALineIsLostAndTheRunGoesOn) {
    Load(kThree);
    FakePrinterFailWrite(7);  // "one\r\n" is 5 bytes: the second byte of "two"
    PrintDocument();
    EXPECT_EQ(FakePrinterOutput(), "one\r\nto\r\nthree\r\n");
    EXPECT_FALSE(printStopped);
    PrintDocument();
    EXPECT_EQ(FakePrinterOutput(), "one\r\nto\r\nthree\r\n" + kThree);
}

TEST_F(PrinterTest, FailedLineFeedEndsTheRunAndTheNextF3PrintsAgain) {
    struct Case {
        const char* name;
        int failing;
        std::string first;
    };
    const Case cases[] = {
        {"after line 1", 5, "one\r"},
        {"after the last line", 17, "one\r\ntwo\r\nthree\r"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Load(kThree);
        FakePrinterFailWrite(c.failing);
        PrintDocument();
        EXPECT_EQ(FakePrinterOutput(), c.first);
        EXPECT_TRUE(printStopped);
        PrintDocument();
        EXPECT_EQ(FakePrinterOutput(), c.first + kThree);
    }
}

TEST_F(PrinterTest, PrinterFailingEveryByteTriesOnlyTheFirstLine) {
    Load(kThree);
    FakePrinterFailEveryWrite();
    PrintDocument();
    EXPECT_EQ(FakePrinterWrites(), 5);
    EXPECT_EQ(FakePrinterOutput(), "");
}

TEST_F(PrinterTest, KeyDuringLineThreeEndsTheRunAfterItsLineEnd) {
    Load("one\r\ntwo\r\nthree\r\nfour\r\n");
    FakePrinterKeyAfterByte(12, "x");  // the second byte of "three"
    PrintDocument();
    EXPECT_EQ(FakePrinterOutput(), kThree);
    EXPECT_EQ(lastKey, 'x');
    EXPECT_FALSE(KeyWaiting());  // the key was taken away
    PrintDocument();
    EXPECT_EQ(FakePrinterOutput(), kThree + "one\r\ntwo\r\nthree\r\nfour\r\n");
}

TEST_F(PrinterTest, KeysTypedWhileAByteWaitsKeepTheTimeTheyCame) {
    // ESC to stop the run, and PgDn a second later, both while the printer is busy for 3 s: the
    // run takes ESC, and PgDn stays for the viewer.
    Load(kThree);
    FakePrinterBusy(2, 300);
    FakeTerminalFeedAt(100, "\x1b");
    FakeTerminalFeedAt(1100, "\x1b[6~");
    PrintDocument();
    EXPECT_EQ(FakePrinterOutput(), "one\r\n");
    EXPECT_EQ(lastKey, 27);
    EXPECT_EQ(WaitKey(), 0);
    EXPECT_EQ(WaitKey(), 0x51);
}

TEST_F(PrinterTest, BytesThatMayBeAnAnswerStopNoRunAndAKeyAmongThemIsUsedUpByIt) {
    // What comes during line three while the question is open: whether the run goes to the end,
    // the key it takes, and the next key is the one typed after the run.
    const std::string kitty = "\x1bP>|kitty(0.26.5)\x1b\\\x1b[?62;c";
    struct Case {
        const char* name;
        std::string during;
        bool whole;
        int taken;
    };
    const Case cases[] = {
        {"a lone ESC, told only after the run", "\x1b", true, 27},
        {"the terminal's answers", kitty, true, kF3},
        {"ESC, then the answers: a key before them", "\x1b" + kitty, false, 27},
        {"a character", "x", false, 'x'},
    };
    const std::string text = "one\r\ntwo\r\nthree\r\nfour\r\n";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Load(text);
        FakeTerminalCanAsk(true);
        TerminalAsk();
        FakePrinterKeyAfterByte(12, c.during);
        lastKey = kF3;
        PrintDocument();
        EXPECT_EQ(FakePrinterOutput(), c.whole ? text : kThree);
        EXPECT_EQ(lastKey, c.taken);
        FakeTerminalFeedAt(TerminalClockMs() + 5000, "q");
        EXPECT_EQ(WaitKey(), 'q');
    }
}

TEST_F(PrinterTest, KeysWaitingBeforeF3EndTheRunAfterTheFirstLineAndOneIsTaken) {
    Load(kThree);
    FakeTerminalFeed("ab");
    PrintDocument();
    EXPECT_EQ(FakePrinterOutput(), "one\r\n");
    EXPECT_EQ(lastKey, 'a');
    EXPECT_EQ(WaitKey(), 'b');
}

TEST_F(PrinterTest, FunctionKeyEndingARunLeavesItsScanCodeAsACharacter) {
    Load(kThree);
    FakeTerminalFeed("\x1b[B");
    PrintDocument();
    EXPECT_EQ(lastKey, 0);
    EXPECT_EQ(WaitKey(), 0x50);  // read by the command loop as a character code
}

TEST_F(PrinterTest, BusyPrinterIsWaitedForUpTo5SecondsOncePerRunEvenWhileAKeyWaits) {
    constexpr int kFullWait = 5000 / kPrinterPauseMs;
    constexpr int kStuck = 100000;
    struct Case {
        const char* name;
        std::string text;
        int busyFrom, busyTo, tries;  // bytes offered busyFrom..busyTo are refused `tries` times first
        const char* key;              // waiting before the run
        std::string printed;
        int pauses;
        bool stopped;
    };
    const Case cases[] = {
        {"busy for a while", "ab\r\n", 2, 2, 3, "", "ab\r\n", 3, false},
        {"a stuck byte fails after 5 s, the rest goes on", "ab\r\n", 2, 2, kStuck, "", "a\r\n", kFullWait, false},
        // once a byte waited the full time the rest is tried once: the run ends at that line's end
        {"stuck for good", "abc\r\nnext\r\n", 2, 12, kStuck, "", "a", kFullWait, true},
        // a key ends the run after the line being sent, which goes out whole
        {"a key waits: a busy byte is waited for", "abc\r\nnext\r\n", 2, 4, 3, "k", "abc\r\n", 9, true},
        {"a key waits: a stuck byte fails after 5 s", "abc\r\nnext\r\n", 2, 2, kStuck, "k", "ac\r\n", kFullWait, true},
        {"a key waits, stuck for good", "abc\r\nnext\r\n", 2, 12, kStuck, "k", "a", kFullWait, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Load(c.text);
        for (int n = c.busyFrom; n <= c.busyTo; ++n) FakePrinterBusy(n, c.tries);
        FakeTerminalFeed(c.key);
        PrintDocument();
        EXPECT_EQ(FakePrinterOutput(), c.printed);
        EXPECT_EQ(FakePrinterPauses(), c.pauses);
        EXPECT_EQ(printStopped, c.stopped);
        if (*c.key != '\0') {
            EXPECT_EQ(lastKey, 'k');
        }
    }
    // Not ready holds for the rest of its run only: the next run waits for a busy byte again.
    Load("ab\r\n");
    FakePrinterBusy(2, kStuck);
    FakePrinterBusy(6, 7);  // the second run's "b"
    PrintDocument();
    PrintDocument();
    EXPECT_EQ(FakePrinterOutput(), "a\r\nab\r\n");
    EXPECT_EQ(FakePrinterPauses(), kFullWait + 7);
}

TEST_F(PrinterTest, ARunStartsOnlyOnceThePreviousRunsCommandHasEnded) {
    constexpr int kFullWait = 5000 / kPrinterPauseMs;
    struct Case {
        const char* name;
        int running;      // looks before the previous command is seen to have ended
        const char* key;  // waiting before the run
        std::string printed;
        int pauses, started;
        bool stopped;
    };
    const Case cases[] = {
        {"ended already", 0, "", kThree, 0, 1, false},
        {"ends a while later", 4, "", kThree, 4, 1, false},
        // no command of its own: the first line is tried and fails, and the run ends
        {"does not end within 5 s: not ready", 100000, "", "", kFullWait, 0, true},
        {"a key gives the viewer back: nothing sent", 100000, "k", "", 0, 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Load(kThree);
        FakePrinterPreviousCommandRuns(c.running);
        FakeTerminalFeed(c.key);
        PrintDocument();
        EXPECT_EQ(FakePrinterOutput(), c.printed);
        EXPECT_EQ(FakePrinterPauses(), c.pauses);
        EXPECT_EQ(FakePrinterRunsStarted(), c.started);
        EXPECT_EQ(printStopped, c.stopped);
        EXPECT_FALSE(KeyWaiting());  // a key that came is taken
    }
}

TEST_F(PrinterTest, EachRunIsStartedAndEndedOnTheDeviceHoweverItEnds) {
    Load(kThree);
    PrintDocument();  // done
    FakeTerminalFeed("x");
    PrintDocument();  // stopped by a key
    FakePrinterFailWrite(FakePrinterWrites() + 5);
    PrintDocument();  // stopped by a failed line end
    EXPECT_EQ(FakePrinterRunsStarted(), 3);
    EXPECT_EQ(FakePrinterRunsEnded(), 3);
    EXPECT_EQ(FakePrinterOutput(), kThree + "one\r\none\r");
}

TEST_F(PrinterTest, KeyTestLooksAtTheTerminalOnlyWhenALookIsDue) {
    const std::string text = NumberedText(500);
    for (int every : {0, 100}) {
        SCOPED_TRACE(every);
        Load(text);
        FakeTerminalLookDueEvery(every);
        PrintDocument();
        EXPECT_EQ(FakePrinterOutput(), text);
        if (every == 0)
            EXPECT_GE(FakeTerminalReads(), static_cast<int>(text.size()));  // a look after every byte
        else
            EXPECT_LE(FakeTerminalReads(), static_cast<int>(text.size()) / every + 2);
    }
    // A key still stops the run once a look sees it: after the line being sent then.
    Load(text);
    FakeTerminalLookDueEvery(10);
    FakePrinterKeyAfterByte(3, "x");  // inside "L1\r\n"; the look at byte 10 is in "L3"
    PrintDocument();
    EXPECT_EQ(FakePrinterOutput(), "L1\r\nL2\r\nL3\r\n");
    EXPECT_EQ(lastKey, 'x');
}

using PrinterDeathTest = PrinterTest;

TEST_F(PrinterDeathTest, EscapeEndingARunDoesNotEndTheProgram) {
    // F3; ESC during the run is taken by it; PgDn after it still acts, and the end of input ends.
    const ProgramDirectory directory(NumberedText(23) + "SECOND PAGE\r\n");
    EXPECT_EXIT(
        {
            FakePrinterKeyAfterByte(3, "\x1b", "\x1b[6~");
            directory.Run("\x1bOR");
        },
        ::testing::ExitedWithCode(0), "SECOND PAGE");
}

TEST_F(PrinterDeathTest, PrinterThatFailedToOpenEndsTheProgramBeforeTheText) {
    const ProgramDirectory directory("TEXT\r\n");
    EXPECT_EXIT(
        {
            FakePrinterOpenFails(2);
            directory.Run("");
        },
        ::testing::ExitedWithCode(2), "Runtime error 002 at 0001:0001\\.\r\n");
}
}  // namespace
