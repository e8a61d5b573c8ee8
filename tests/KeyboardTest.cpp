// WaitKey and KeyWaiting on a scripted terminal.
#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "console/Keyboard.h"
#include "console/Presenter.h"
#include "console/Screen.h"
#include "fake/TerminalFake.h"
#include "fake/VirtualTerminal.h"

namespace {
class KeyboardTest : public ::testing::Test {
protected:
    void SetUp() override {
        unsetenv("ESCDELAY");
        FakeTerminalReset();
        ScreenInit();
        PresenterInit();
        KeyboardInit();
    }
    static std::vector<int> Keys(int n) {
        std::vector<int> keys;
        for (int i = 0; i < n; ++i) keys.push_back(WaitKey());
        return keys;
    }
};

TEST_F(KeyboardTest, ChunksAndGapsGiveTheKeysTyped) {
    // The input read by read (a gap: one read that waits out the escape wait), and the keys:
    // character codes, 0 and then the scan code for the others.
    struct Case {
        const char* name;
        std::vector<const char*> reads;
        std::vector<int> keys;
    };
    const Case cases[] = {
        {"a function key is 0, then its scan code", {"\x1b[6~"}, {0, 0x51}},
        {"several keys in one read, in order", {"\x1b[B\x1bOAq\x1b[5~"}, {0, 0x50, 0, 0x48, 'q', 0, 0x49}},
        {"a sequence split across reads", {"\x1b", "[", "6", "~\x1b[", "B"}, {0, 0x51, 0, 0x50}},
        {"a lone ESC once the wait passes", {"\x1b", nullptr, "\x1b[A"}, {27, 0, 0x48}},
        {"ESC twice is two ESCs, Alt with a key one key", {"\x1b\x1b", nullptr, "\x1b\x1b[6~"}, {27, 27, 0, 0xA1}},
        {"a sequence cut by the wait is one key, not ESC", {"\x1b[", nullptr, "6~"}, {0, 0xFF, '6', '~'}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeTerminalReset();
        KeyboardInit();
        for (const char* bytes : c.reads) {
            if (bytes == nullptr) FakeTerminalGap();
            else FakeTerminalFeed(bytes);
        }
        EXPECT_EQ(Keys(static_cast<int>(c.keys.size())), c.keys);
    }
}

TEST_F(KeyboardTest, KeysThatCameApartStayApartHoweverLateTheyAreRead) {
    // ESC, and PgDn a second later, read while the viewer is busy: two keys, whenever decoded.
    FakeTerminalFeedAt(0, "\x1b");
    FakeTerminalFeedAt(1000, "\x1b[6~");
    EXPECT_TRUE(KeyWaiting());
    FakeTerminalAdvance(1500);
    EXPECT_TRUE(KeyWaiting());
    EXPECT_EQ(Keys(3), (std::vector<int>{27, 0, 0x51}));
    // The escape wait of a lone ESC that came long ago is over: no wait for what may follow it.
    FakeTerminalFeedAt(1500, "\x1b");
    EXPECT_TRUE(KeyWaiting());
    FakeTerminalAdvance(500);
    EXPECT_EQ(WaitKey(), 27);
    EXPECT_EQ(FakeTerminalLastTimeout(), 0);
}

TEST_F(KeyboardTest, TheTerminalsAnswersWhoItIsAreNeverKeys) {
    // What comes after the question, read by read (a gap: the 100 ms pass), the name taken, and
    // the keys that are left, to the end of input.
    struct Case {
        const char* name;
        std::vector<const char*> reads;
        const char* answered;
        std::vector<int> keys;
    };
    const Case cases[] = {
        {"the answers alone", {"\x1bP>|kitty(0.26.5)\x1b\\\x1b[?62;c"}, "kitty(0.26.5)", {}},
        {"a key before and after them", {"q\x1bP>|kitty(1)\x1b\\\x1b[?62;c\x1b[6~"}, "kitty(1)", {'q', 0, 0x51}},
        {"split over reads", {"\x1bP>|ki", "tty(1)\x1b", "\\\x1b[?6", "2;c"}, "kitty(1)", {}},
        {"only the attributes", {"\x1b[?1;2c"}, "", {}},
        {"no answer", {nullptr}, "", {}},
        {"answers after the wait", {nullptr, "a\x1bP>|foot(1.16)\x1b\\\x1b[?62;4c", "b"}, "", {'a', 'b'}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeTerminalReset();
        FakeTerminalCanAsk(true);
        KeyboardInit();
        for (const char* bytes : c.reads) {
            if (bytes == nullptr) FakeTerminalGap();
            else FakeTerminalFeed(bytes);
        }
        FakeTerminalEnd();
        EXPECT_EQ(KeyboardAskTerminalName(), c.answered);
        EXPECT_EQ(FakeTerminalOutput(), "\x1b[>0q\x1b[c");
        std::vector<int> keys = c.keys;
        keys.push_back(27);  // the end of input
        EXPECT_EQ(Keys(static_cast<int>(keys.size())), keys);
    }
    // Nothing is asked where the answer could not be read.
    FakeTerminalReset();
    KeyboardInit();
    EXPECT_EQ(KeyboardAskTerminalName(), "");
    EXPECT_EQ(FakeTerminalOutput(), "");
}

TEST_F(KeyboardTest, CtrlZWhileLoadingStopsTheViewerAndTheKeysAroundItStay) {
    FakeTerminalFeed("a\x1a\x1b[6~");
    LookAtKeysWhileLoading();
    EXPECT_EQ(FakeTerminalSuspensions(), 1);
    EXPECT_EQ(Keys(3), (std::vector<int>{'a', 0, 0x51}));
}

TEST_F(KeyboardTest, KnowsTheKeyStringsTheTerminalDescriptionGives) {
    TerminalInfo info;
    info.described = true;
    info.keys[info.keyCount++] = TerminfoKey{"\x1b!pd", 0x51};
    FakeTerminalDescribeAs(info);
    KeyboardInit();
    FakeTerminalFeed("\x1b!p");
    FakeTerminalFeed("d\x1b[B");
    EXPECT_EQ(Keys(4), (std::vector<int>{0, 0x51, 0, 0x50}));
}

TEST_F(KeyboardTest, EndOfInputEndsTheWaitAndIsEscapeEverAfter) {
    FakeTerminalFeed("\x1b[");
    FakeTerminalEnd();
    EXPECT_TRUE(KeyWaiting());
    EXPECT_EQ(Keys(2), (std::vector<int>{0, 0xFF}));
    EXPECT_FALSE(KeyWaiting());
    EXPECT_EQ(Keys(3), (std::vector<int>{27, 27, 27}));
}

TEST_F(KeyboardTest, KeyWaitingSeesAnyPendingByteAndConsumesNothing) {
    EXPECT_FALSE(KeyWaiting());
    FakeTerminalFeed("\x1b[");  // a partial sequence counts
    EXPECT_TRUE(KeyWaiting());
    EXPECT_TRUE(KeyWaiting());
    FakeTerminalFeed("B");
    EXPECT_EQ(WaitKey(), 0);
    EXPECT_TRUE(KeyWaiting());  // the pending scan code
    EXPECT_EQ(WaitKey(), 0x50);
}

TEST_F(KeyboardTest, EscapeWaitComesFromEscdelay) {
    struct Case { const char* value; int ms; };
    const Case cases[] = {{nullptr, 100}, {"25", 25}, {"0", 0}, {"1000", 1000}, {"1001", 100},
                          {"-5", 100}, {"abc", 100}, {"", 100}, {"12ms", 100}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value ? c.value : "unset");
        if (c.value) setenv("ESCDELAY", c.value, 1); else unsetenv("ESCDELAY");
        FakeTerminalReset();
        KeyboardInit();
        FakeTerminalFeed("\x1b");
        FakeTerminalGap();
        EXPECT_EQ(WaitKey(), 27);
        EXPECT_EQ(FakeTerminalLastTimeout(), c.ms);
    }
}

TEST_F(KeyboardTest, WaitKeyShowsTheScreenBeforeItWaits) {
    static constexpr std::uint8_t kText[] = {'h', 'i'};
    ConsoleWrite(kText);
    FakeTerminalFeed("q");
    EXPECT_EQ(WaitKey(), 'q');  // typed ahead: no wait, nothing shown yet
    EXPECT_EQ(FakeTerminalOutput().find("hi"), std::string::npos);
    EXPECT_EQ(WaitKey(), 27);  // waits, and so shows the screen first
    EXPECT_NE(FakeTerminalOutput().find("hi"), std::string::npos);
}

using KeyboardDeathTest = KeyboardTest;

TEST_F(KeyboardDeathTest, CtrlCEndsWithStatus255EvenBehindWaitingKeys) {
    EXPECT_EXIT(
        {
            FakeTerminalEchoOutputAtRestore();
            FakeTerminalFeed("\x1b[6~x\x03");
            WaitKey();
        },
        ::testing::ExitedWithCode(255), "\\^C\r\n");
    EXPECT_EXIT(
        {
            FakeTerminalFeed("\x1b[6~");
            WaitKey();  // 0: the scan code is pending
            FakeTerminalBreak();
            WaitKey();
        },
        ::testing::ExitedWithCode(255), "");
}

TEST_F(KeyboardDeathTest, CtrlCBehindMoreKeysThanTheBufferHoldsIsSeenWhileLoading) {
    EXPECT_EXIT(
        {
            FakeTerminalFeed(std::string(20000, 'x') + "\x03");
            for (int look = 0; look < 100; ++look) LookAtKeysWhileLoading();  // as the loader does after each read
            std::exit(0);
        },
        ::testing::ExitedWithCode(255), "");
}

TEST_F(KeyboardDeathTest, BreakIsActedOnAfterScreenOutput) {
    static constexpr std::uint8_t kText[] = {'L', '1'};
    CheckBreak();  // nothing has come: nothing happens
    EXPECT_EXIT(
        {
            FakeTerminalEchoOutputAtRestore();
            ConsoleWrite(kText);
            FakeTerminalSignalBreak();
            CheckBreak();
        },
        ::testing::ExitedWithCode(255), "L1\\^C\r\n");
    EXPECT_EXIT(
        {
            FakeTerminalFeed("q\x03");
            EXPECT_TRUE(KeyWaiting());  // read in, not yet acted on
            CheckBreak();
        },
        ::testing::ExitedWithCode(255), "");
}

TEST_F(KeyboardTest, BreakIsAWaitingKey) {
    FakeTerminalBreak();
    EXPECT_TRUE(KeyWaiting());
}
}  // namespace

namespace {
class KeyboardStopTest : public KeyboardTest {
protected:
    void SetUp() override {
        KeyboardTest::SetUp();
        ConsoleSetBackground(3);
        ConsoleClear();
        static constexpr std::uint8_t kText[] = {'P', 'A', 'G', 'E'};
        ConsoleWrite(kText);
        ConsoleCursorShape(14, 0);
        FakeTerminalFeed("q");
        EXPECT_EQ(WaitKey(), 'q');
        PresentScreen();
        FakeTerminalTakeOutput();
    }
    // What the terminal shows once it has been the shell's in between: only what came after.
    static void ExpectWholeScreenDrawnAgain(const std::string& output, std::size_t from) {
        VirtualTerminalReset();
        VirtualTerminalFeed(output.substr(from));
        EXPECT_EQ(VirtualTerminalDifferences(), "");
        EXPECT_FALSE(VirtualTerminalCursorVisible());
        EXPECT_FALSE(VirtualTerminalAutowrap());
    }
};

TEST_F(KeyboardStopTest, SigtstpGivesTheTerminalBackThenDrawsItAllAgainAndKeysGoOn) {
    FakeTerminalFeed("\x1b[");
    FakeTerminalStop();  // in the middle of a sequence: its bytes are kept
    FakeTerminalFeed("B");
    EXPECT_EQ(Keys(2), (std::vector<int>{0, 0x50}));
    EXPECT_EQ(FakeTerminalSuspensions(), 1);
    const std::string output = FakeTerminalTakeOutput();
    const std::string restore = FakeTerminalRestoreBytes();
    ASSERT_EQ(output.substr(0, restore.size()), restore);
    ExpectWholeScreenDrawnAgain(output, restore.size());
}

TEST_F(KeyboardStopTest, ResizeWhileWaitingDrawsEverythingAgainAtTheNewSize) {
    FakeTerminalResize(30, 100);
    FakeTerminalFeed("x");
    EXPECT_EQ(WaitKey(), 'x');
    // Every cell drawn again, on a terminal that kept its modes but not its content
    VirtualTerminalReset(30, 100);
    VirtualTerminalFeed(FakeTerminalTakeOutput());
    EXPECT_EQ(VirtualTerminalDifferences(), "");
}

TEST_F(KeyboardStopTest, ContinuedAfterAStopFromOutsideTakesRawModeAndDrawsAgain) {
    FakeTerminalContinue();
    FakeTerminalFeed("x");
    EXPECT_EQ(WaitKey(), 'x');
    EXPECT_EQ(FakeTerminalSuspensions(), 0);
    EXPECT_EQ(FakeTerminalResumptions(), 1);
    ExpectWholeScreenDrawnAgain(FakeTerminalTakeOutput(), 0);
}
}  // namespace
