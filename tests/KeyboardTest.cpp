// WaitKey and KeyWaiting on a scripted terminal.
#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "console/keyboard/Keyboard.h"
#include "console/presenter/Presenter.h"
#include "console/screen/Screen.h"
#include "console/terminal/Terminal.h"
#include "console/terminal/TerminalKind.h"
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
            if (bytes == nullptr)
                FakeTerminalGap();
            else
                FakeTerminalFeed(bytes);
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

TEST_F(KeyboardTest, TheTerminalsAnswersAreNeverKeysWheneverAndHoweverTheyCome) {
    // What comes after the question, each piece at its time (ms on the terminal's clock), what the
    // description then says, and the keys that are left, to the end of input.
    struct Piece {
        std::int64_t at;
        const char* bytes;
    };
    struct Case {
        const char* name;
        std::vector<Piece> pieces;
        bool backColourErase;
        std::vector<int> keys;
    };
    // clang-format off
    const Case cases[] = {
        {"the answers alone", {{0, "\x1bP>|kitty(0.26.5)\x1b\\\x1b[?62;c"}}, false, {}},
        {"a key before and after them", {{0, "q\x1bP>|kitty(1)\x1b\\\x1b[?62;c\x1b[6~"}}, false, {'q', 0, 0x51}},
        {"split over reads", {{0, "\x1bP>|ki"}, {1, "tty(1)\x1b"}, {2, "\\\x1b[?6"}, {3, "2;c"}}, false, {}},
        {"only the attributes", {{0, "\x1b[?1;2c"}}, true, {}},
        {"no answer", {}, true, {}},
        {"late, among keys", {{300, "a\x1bP>|kitty(1)\x1b\\\x1b[?62;4c"}, {310, "b"}}, false, {'a', 'b'}},
        {"later than the question stays open", {{2000, "\x1bP>|kitty(1)\x1b\\\x1b[?62;c"}}, false, {}},
        {"its ESC alone, the rest past the escape wait",
         {{0, "\x1b"}, {150, "P>|kitty(1)\x1b\\\x1b[>1;4000;29c\x1b"}, {400, "[?62;c"}}, false, {}},
        {"an ESC typed before answers cut after their ESC",
         {{0, "\x1b"}, {300, "\x1b"}, {450, "[>1;2c\x1b[?62;c"}}, true, {27}},
        {"GNU screen by its secondary attributes", {{0, "\x1b[>83;40900;0c\x1b[?1;2c"}}, false, {}},
        {"an ESC, an answer, then P: no Alt-P", {{0, "\x1b"}, {0, "\x1b[?62;c"}, {0, "P"}}, true, {27, 'P'}},
        {"the same in one read", {{0, "\x1b\x1b[?62;cP"}}, true, {27, 'P'}},
        {"tmux by its own", {{0, "\x1b[>84;0;0c\x1b[?1;2c"}}, true, {}},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeTerminalReset();
        FakeTerminalCanAsk(true);
        KeyboardInit();
        TerminalAsk();
        for (const Piece& piece : c.pieces) FakeTerminalFeedAt(piece.at, piece.bytes);
        FakeTerminalEnd();
        std::vector<int> keys = c.keys;
        keys.push_back(27);  // the end of input
        EXPECT_EQ(Keys(static_cast<int>(keys.size())), keys);
        EXPECT_EQ(FakeTerminalOutput().substr(0, kTerminalQuestion.size()), kTerminalQuestion);
        EXPECT_EQ(TerminalDescribe().backColourErase, c.backColourErase);
    }
    // Nothing is asked where the answer could not be read, or could change nothing.
    for (bool canAsk : {false, true}) {
        FakeTerminalReset();
        FakeTerminalCanAsk(canAsk);
        // TERM=screen: no bce, the terminal's palette, and a multiplexer's answers tell nothing more
        if (canAsk) FakeTerminalDescribeAs(DescribeFromEnvironment(TerminfoDescribe("screen"), {"screen"}));
        TerminalAsk();
        EXPECT_EQ(FakeTerminalOutput(), "");
    }
}

TEST_F(KeyboardTest, AnAnswerThatComesAByteAtATimeIsNoKeyHoweverLongItTakes) {
    // A link that hands on each byte 150 ms after the one before: the answers take 9 s, and the
    // question stays open while they come.
    const std::string answers = "\x1bP>|kitty(1)\x1b\\\x1b[>1;4000;29c\x1b[?62;c";
    FakeTerminalCanAsk(true);
    KeyboardInit();
    TerminalAsk();
    for (std::size_t i = 0; i < answers.size(); ++i)
        FakeTerminalFeedAt(150 * static_cast<std::int64_t>(i + 1), answers.substr(i, 1));
    FakeTerminalFeedAt(150 * static_cast<std::int64_t>(answers.size() + 1), "q");
    FakeTerminalEnd();
    EXPECT_EQ(Keys(2), (std::vector<int>{'q', 27}));
    EXPECT_FALSE(TerminalDescribe().backColourErase);
}

TEST_F(KeyboardTest, WhatMayBeginAnAnswerIsNoWaitingKeyWhileTheQuestionIsOpen) {
    // As a print run asks after each byte: the pieces of an answer never stop it.
    FakeTerminalCanAsk(true);
    KeyboardInit();
    TerminalAsk();
    FakeTerminalFeedAt(0, "\x1b");
    FakeTerminalFeedAt(200, "P>|kitty(1)\x1b");
    FakeTerminalFeedAt(400, "\\\x1b[");
    for (int ms : {0, 100, 200, 300, 400, 500}) {
        SCOPED_TRACE(ms);
        FakeTerminalAdvance(ms == 0 ? 0 : 100);
        EXPECT_FALSE(KeyWaiting());
    }
    // A lone ESC once the question is closed (the terminal answered nothing within the second)
    // is the key: it waits, and ends the viewer.
    FakeTerminalReset();
    FakeTerminalCanAsk(true);
    KeyboardInit();
    TerminalAsk();
    FakeTerminalFeedAt(10, "\x1b");
    FakeTerminalAdvance(20);
    EXPECT_FALSE(KeyWaiting());
    EXPECT_EQ(WaitKey(), 27);
    EXPECT_GE(TerminalClockMs(), kQuestionOpenMs);
}

TEST_F(KeyboardTest, KeysTypedAheadAreKeptAndWhatTheQueueCannotHoldIsDroppedInWholeKeys) {
    // 20,000 Downs typed while a text loads, in reads of 4,096 bytes: every one acts.
    const std::string downs = [] {
        std::string bytes;
        for (int i = 0; i < 20000; ++i) bytes += "\x1b[B";
        return bytes;
    }();
    for (std::size_t at = 0; at < downs.size(); at += 4096) FakeTerminalFeed(downs.substr(at, 4096));
    for (int look = 0; look < 20; ++look) LookAtKeysWhileLoading();
    FakeTerminalEnd();
    for (int i = 0; i < 20000; ++i) {
        ASSERT_EQ(WaitKey(), 0) << i;
        ASSERT_EQ(WaitKey(), 0x50) << i;
    }
    EXPECT_EQ(WaitKey(), 27);
    // Three times as many, cut anywhere: the queue keeps what it holds in whole keys, drops the
    // rest whole, and takes what comes once it has room again; no ESC is ever made of a cut key.
    for (int cut : {1, 2, 3, 4095}) {
        SCOPED_TRACE(cut);
        FakeTerminalReset();
        KeyboardInit();
        const std::string flood = downs + downs + downs;
        FakeTerminalFeed(flood.substr(0, static_cast<std::size_t>(cut)));
        for (std::size_t at = static_cast<std::size_t>(cut); at < flood.size(); at += 4096)
            FakeTerminalFeed(flood.substr(at, 4096));
        for (int look = 0; look < 60; ++look) LookAtKeysWhileLoading();
        int downsTaken = 0;
        for (; downsTaken < 1000; ++downsTaken) {
            ASSERT_EQ(WaitKey(), 0);
            ASSERT_EQ(WaitKey(), 0x50);
        }
        FakeTerminalFeed("q");  // typed once there is room again
        FakeTerminalEnd();
        int key;
        for (; (key = WaitKey()) == 0; ++downsTaken) ASSERT_EQ(WaitKey(), 0x50) << downsTaken;
        EXPECT_GE(downsTaken, 65536 / 3 - 1);
        EXPECT_EQ(key, 'q');
    }
}

TEST_F(KeyboardTest, AQueueWithRoomOnlyBeforeItsHeadMovesToItsFrontAndKeepsEveryKey) {
    // 64,000 keys typed during a load, 3,000 of them taken, then a paste of 2,000 more: they fit
    // only once the waiting keys move to the queue's front.
    const std::string typed(64000, 'a');
    for (std::size_t at = 0; at < typed.size(); at += 4096) FakeTerminalFeed(typed.substr(at, 4096));
    for (int look = 0; look < 20; ++look) LookAtKeysWhileLoading();
    for (int i = 0; i < 3000; ++i) ASSERT_EQ(WaitKey(), 'a');
    FakeTerminalFeed(std::string(2000, 'b'));
    FakeTerminalEnd();
    std::string rest;
    for (int key; (key = WaitKey()) != 27;) rest += static_cast<char>(key);
    EXPECT_EQ(rest, std::string(61000, 'a') + std::string(2000, 'b'));
}

TEST_F(KeyboardTest, AQueueFullWhereverItsEndCutsAKeyStaysInsideItAndMakesNoEsc) {
    // 16,384 PgDn typed during a load fill the queue to its last byte, then ESC ESC, which its
    // end cuts wherever a few keys before move it; once the first key is taken, plain keys fill
    // the room it left: nothing is written past the queue, no ESC is made of what was cut, and a
    // key typed once there is room again is kept.
    std::string pageDowns;
    for (int i = 0; i < 16384; ++i) pageDowns += "\x1b[6~";
    for (int before = 0; before <= 5; ++before) {
        for (int plain = 1; plain <= 8; ++plain) {
            SCOPED_TRACE(testing::Message() << before << " keys before, " << plain << " plain keys after");
            FakeTerminalReset();
            KeyboardInit();
            const std::string typed = std::string(static_cast<std::size_t>(before), 'a') + pageDowns;
            for (std::size_t at = 0; at < typed.size(); at += 4096) FakeTerminalFeed(typed.substr(at, 4096));
            FakeTerminalFeed("\x1b\x1b");
            for (int look = 0; look < 40; ++look) LookAtKeysWhileLoading();
            int pages = 0, others = 0;
            for (int i = 0; i < 17000; ++i) {
                if (i == 1) FakeTerminalFeed(std::string(static_cast<std::size_t>(plain), 'x'));
                if (i > 1 && !KeyWaiting()) break;
                const int key = WaitKey();
                ASSERT_NE(key, 27) << i;
                if (key == 0)
                    pages += WaitKey() == 0x51;
                else
                    ++others;
            }
            EXPECT_GE(pages, 16384 - 2);
            EXPECT_LE(others, before + plain);
            FakeTerminalFeedAt(TerminalClockMs() + 1000, "q");
            EXPECT_EQ(WaitKey(), 'q');
        }
    }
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
    struct Case {
        const char* value;
        int ms;
    };
    const Case cases[] = {{nullptr, 100}, {"25", 25},   {"0", 0},  {"1000", 1000}, {"1001", 100},
                          {"-5", 100},    {"abc", 100}, {"", 100}, {"12ms", 100}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value ? c.value : "unset");
        if (c.value)
            setenv("ESCDELAY", c.value, 1);
        else
            unsetenv("ESCDELAY");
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
    for (int typed : {20000, 64 * 1024, 200000}) {
        SCOPED_TRACE(typed);
        EXPECT_EXIT(
            {
                FakeTerminalFeed(std::string(static_cast<std::size_t>(typed), 'x') + "\x03");
                for (int look = 0; look < 100; ++look) LookAtKeysWhileLoading();  // as the loader does after each read
                std::exit(0);
            },
            ::testing::ExitedWithCode(255), "");
    }
}

TEST_F(KeyboardDeathTest, ACtrlCThatCameBeforeTheKeyWasReturnedWinsOverIt) {
    // ESC and Ctrl-C in one write (Alt+Ctrl+C), Ctrl-C 30 ms after ESC, within its escape wait,
    // and a Ctrl-C behind an answer's ESC held while the question is open.
    const std::vector<std::pair<std::int64_t, const char*>> cases[] = {
        {{0, "\x1b\x03"}},
        {{0, "\x1b"}, {30, "\x03"}},
        {{0, "\x1b[6"}, {30, "\x03"}},
    };
    for (const auto& pieces : cases) {
        EXPECT_EXIT(
            {
                FakeTerminalEchoOutputAtRestore();
                for (const auto& [at, bytes] : pieces) FakeTerminalFeedAt(at, bytes);
                WaitKey();
                std::exit(0);
            },
            ::testing::ExitedWithCode(255), "\\^C\r\n");
    }
    EXPECT_EXIT(
        {
            FakeTerminalCanAsk(true);
            TerminalAsk();
            FakeTerminalFeedAt(0, "\x1b");
            FakeTerminalFeedAt(300, "\x03");
            WaitKey();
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
    const std::string restore = FakeTerminalWayOutBytes();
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
