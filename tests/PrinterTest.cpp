// Printing on a scripted printer and keyboard.
#include <gtest/gtest.h>

#include <string>

#include "app/Program.h"
#include "console/Keyboard.h"
#include "console/Presenter.h"
#include "console/Screen.h"
#include "fake/PrinterDeviceFake.h"
#include "fake/TerminalFake.h"
#include "print/Printer.h"
#include "print/PrinterDevice.h"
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

TEST_F(PrinterTest, EveryLineAndItsCrLfByteForByte) {
    struct Case { const char* name; std::string text; std::string printed; };
    const Case cases[] = {
        {"empty file", "", "\r\n"},
        {"CR LF lines", kThree, kThree},
        {"LF lines and a last line without end", "a\nb\nc", "a\r\nb\r\nc\r\n"},
        {"0xFA line and box drawing unchanged", "\xFA\r\n\xC9\xCD\xBB\r\n\x07\x1B\r\n", "\xFA\r\n\xC9\xCD\xBB\r\n\x07\x1B\r\n"},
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
    struct Case { const char* name; int failing; std::string first; };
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

TEST_F(PrinterTest, BusyPrinterIsWaitedForUpTo5SecondsUnlessAKeyWaits) {
    Load("ab\r\n");
    FakePrinterBusy(2, 3);
    PrintDocument();
    EXPECT_EQ(FakePrinterOutput(), "ab\r\n");
    EXPECT_EQ(FakePrinterPauses(), 3);

    Load("ab\r\n");
    FakePrinterBusy(2, 100000);  // stuck: the byte fails after 5 s of pauses, the rest goes on
    PrintDocument();
    EXPECT_EQ(FakePrinterOutput(), "a\r\n");
    EXPECT_EQ(FakePrinterPauses(), 5000 / kPrinterPauseMs);
    EXPECT_FALSE(printStopped);

    // A key waits: a stuck byte fails at once; bytes taken at once still go out.
    Load("abc\r\nnext\r\n");
    FakePrinterBusy(2, 100000);
    FakeTerminalFeed("k");
    PrintDocument();
    EXPECT_EQ(FakePrinterOutput(), "ac\r\n");
    EXPECT_EQ(FakePrinterPauses(), 0);
    EXPECT_EQ(lastKey, 'k');

    Load("abc\r\nnext\r\n");  // stuck for good from the second byte on
    for (int n = 2; n <= 12; ++n) FakePrinterBusy(n, 100000);
    FakeTerminalFeed("k");
    PrintDocument();
    EXPECT_EQ(FakePrinterOutput(), "a");
    EXPECT_EQ(FakePrinterPauses(), 0);
    EXPECT_TRUE(printStopped);
}

using PrinterDeathTest = PrinterTest;

TEST_F(PrinterDeathTest, CtrlCDuringARunEndsItAndThenTheProgram) {
    EXPECT_EXIT(
        {
            Load(kThree);
            FakePrinterKeyAfterByte(2, "\x03");
            PrintDocument();
        },
        ::testing::ExitedWithCode(255), "");
}

TEST_F(PrinterDeathTest, EscapeEndingARunDoesNotEndTheProgram) {
    // F3; ESC during the run is taken by it; PgDn after it still acts, and the end of input ends.
    const ProgramDirectory directory(NumberedText(23) + "SECOND PAGE\r\n");
    EXPECT_EXIT(
        {
            FakePrinterReset();
            FakePrinterKeyAfterByte(3, "\x1b", "\x1b[6~");
            directory.Run("\x1bOR");
        },
        ::testing::ExitedWithCode(0), "SECOND PAGE");
}

TEST_F(PrinterDeathTest, PrinterThatFailedToOpenEndsTheProgramBeforeTheText) {
    const ProgramDirectory directory("TEXT\r\n");
    EXPECT_EXIT(
        {
            FakePrinterReset();
            FakePrinterOpenFails(2);
            directory.Run("");
        },
        ::testing::ExitedWithCode(2), "Runtime error 002 at 0001:0001\\.\r\n");
}
}  // namespace
