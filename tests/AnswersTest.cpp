// The answers' room on its own: bytes in at their times, the keys and what the answers said out.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/answers/Answers.h"

namespace {
// kitty's answers to the three parts of the question, as it sends them.
const std::string kKitty = "\x1bP>|kitty(0.26.5)\x1b\\\x1b[>1;4000;29c\x1b[?62;c";

struct Piece {
    std::int64_t at;  // ms after the question
    std::string bytes;
};

struct Result {
    std::string keys;
    std::vector<std::int64_t> times;  // when each key byte came, as handed on
};

std::uint8_t out[4096 + kLongestAnswer];
std::int64_t outTimes[4096 + kLongestAnswer];

void Collect(Result& result, int count) {
    result.keys.append(reinterpret_cast<const char*>(out), static_cast<std::size_t>(count));
    result.times.insert(result.times.end(), outTimes, outTimes + count);
}

// As the keyboard does: held bytes are decided once their time comes, before later bytes; at the
// end, long after the last piece, whatever is still held.
Result Play(const std::vector<Piece>& pieces, bool asked = true) {
    AnswersInit();
    AnswersSetEscapeDelay(100);
    if (asked) AnswersAsked(0);
    Result result;
    for (const Piece& piece : pieces) {
        for (std::int64_t due; (due = AnswersDecideAtMs()) >= 0 && due <= piece.at;)
            Collect(result, AnswersDecide(due, out, outTimes, sizeof out));
        const auto* bytes = reinterpret_cast<const std::uint8_t*>(piece.bytes.data());
        Collect(result, AnswersTake({bytes, piece.bytes.size()}, piece.at, out, outTimes, sizeof out));
    }
    Collect(result, AnswersDecide(1000000, out, outTimes, sizeof out));
    return result;
}

std::string Said() { return std::string(AnswersSaid().name, static_cast<std::size_t>(AnswersSaid().nameLength)); }

TEST(Answers, AreTakenOutWholeCutAnywhereOrStalledAndKeysStayAsTyped) {
    struct Case {
        const char* name;
        std::vector<Piece> pieces;
        std::string keys;
    };
    // clang-format off
    const Case cases[] = {
        {"whole", {{50, kKitty}}, ""},
        {"keys before, between and after", {{40, "q" + kKitty.substr(0, 19) + "a" + kKitty.substr(19) + "\x1b[6~"}}, "qa\x1b[6~"},
        {"a key after them, later", {{50, kKitty}, {900, "x"}}, "x"},
        {"byte by byte, 150 ms apart", {}, ""},
        {"the user's ESC, then an answer cut after ESC [", {{0, "\x1b"}, {30, "\x1b["}, {280, "?62;22c"}}, "\x1b"},
        {"the user's ESC, then the answers whole", {{0, "\x1b"}, {30, kKitty}}, "\x1b"},
        {"an ESC and then a key: the key", {{0, "\x1b"}, {30, "[B"}}, "\x1b[B"},
        {"Alt-Up typed while the question is open", {{0, "\x1b\x1b[A"}}, "\x1b\x1b[A"},
        {"ESC P and a character: Alt-P and it", {{0, "\x1bPq"}}, "\x1bPq"},
        {"late, after the question closed, whole", {{5000, kKitty}}, ""},
        {"late, and cut after an introducer", {{5000, "\x1bP>|ki"}, {5300, "tty(1)\x1b\\"}}, ""},
        {"a Ctrl-C inside one breaks it off and stays", {{10, "\x1bP>|kit\x03ty"}}, "\x03ty"},
        {"a new sequence inside one breaks it off", {{10, "\x1b[?6\x1b[B"}}, "\x1b[B"},
        {"ESC inside a DCS text, not ST", {{10, "\x1bP>|XT\x1bOA"}}, "\x1bOA"},
        {"no ST, then nothing: dropped once it stalled", {{10, "\x1bP>|kitty"}}, ""},
        {"an answer not asked for is no answer", {{10, "\x1bP!|x\x1b\\"}}, "\x1bP!|x\x1b\\"},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<Piece> pieces = c.pieces;
        if (pieces.empty())
            for (std::size_t i = 0; i < kKitty.size(); ++i)
                pieces.push_back({150 * static_cast<std::int64_t>(i + 1), kKitty.substr(i, 1)});
        EXPECT_EQ(testing::PrintToString(Play(pieces).keys), testing::PrintToString(c.keys));
    }
    // Cut at every byte, the rest after each stall a link may make: no byte of them is a key, and
    // what they say is known.
    for (int stall : {0, 300, 900, 1200, 1900}) {
        for (std::size_t cut = 1; cut < kKitty.size(); ++cut) {
            SCOPED_TRACE(testing::Message() << "stall " << stall << " cut " << cut);
            const Result result = Play({{40, kKitty.substr(0, cut)}, {40 + stall, kKitty.substr(cut)}});
            ASSERT_EQ(result.keys, "");
            ASSERT_EQ(Said(), "kitty(0.26.5)");
            ASSERT_EQ(AnswersSaid().secondary, 1);
            ASSERT_TRUE(AnswersSaid().primaryCame);
        }
    }
}

TEST(Answers, TheLastPartsAnswerIsFoundHoweverTheReadsCutIt) {
    // Bytes cut into two reads at every place: whether the primary attributes came, and the keys.
    struct Case {
        std::string bytes;
        bool primary;
        std::string keys;
    };
    const Case cases[] = {
        {kKitty, true, ""},
        {"\x1b[>83;40900;0c", false, ""},
        {"\x1b[B\x1b[6~q\x1bOA", false, "\x1b[B\x1b[6~q\x1bOA"},  // keys: no answer
        {"\x1bP>|a[?62;c\x1b\\", false, ""},                       // the name, not the attributes
        {"\x1bP>|a\x1b[?62;c", true, ""},                            // an ESC other than ST's ends the name
        {"\x1b[?1;2c", true, ""},
    };
    for (const Case& c : cases) {
        for (std::size_t cut = 0; cut <= c.bytes.size(); ++cut) {
            SCOPED_TRACE(testing::PrintToString(c.bytes) + " cut at " + std::to_string(cut));
            EXPECT_EQ(Play({{10, c.bytes.substr(0, cut)}, {20, c.bytes.substr(cut)}}).keys, c.keys);
            EXPECT_EQ(AnswersSaid().primaryCame, c.primary);
        }
    }
}

TEST(Answers, WhatTheySayIsKeptAndTheLastPartClosesTheQuestion) {
    Play({{10, "\x1b[>83;40900;0c"}});
    EXPECT_EQ(AnswersSaid().secondary, 83);
    EXPECT_EQ(AnswersSaid().count, 1);
    EXPECT_TRUE(AnswersQuestionOpen(20));
    Play({{10, "\x1bP>|XTerm(379)\x1b\\\x1b[?64;1;2c"}});
    EXPECT_EQ(Said(), "XTerm(379)");
    EXPECT_EQ(AnswersSaid().secondary, -1);
    EXPECT_EQ(AnswersSaid().count, 2);
    EXPECT_FALSE(AnswersQuestionOpen(20));
    EXPECT_EQ(AnswersAwaitedUntilMs(), 0);
    // GNU screen (4.9) answers the attributes itself and hands none of the DCS parts on (tried
    // inside xterm): its primary attributes close the question too.
    Play({{10, "\x1b[>83;40900;0c\x1b[?1;2c"}});
    EXPECT_FALSE(AnswersQuestionOpen(20));
    // A name longer than the facts keep is cut, not written past them.
    Play({{10, "\x1bP>|" + std::string(200, 'n') + "\x1b\\"}});
    EXPECT_EQ(Said(), std::string(sizeof AnswerFacts{}.name - 1, 'n'));
}

TEST(Answers, TheColourReadBackSaysWhetherTheTerminalKeeps24BitColour) {
    // The answers of the terminals tried to DECRQSS of SGR, the background 1;2;3 set before it.
    struct Case {
        const char* name;
        std::string bytes;
        int readBack;
    };
    const Case cases[] = {
        {"xterm 379, foot 1.13", "\x1bP1$r0;48:2::1:2:3m\x1b\\", 1},
        {"the same, asked without SGR 0 first", "\x1bP1$r48:2::1:2:3m\x1b\\", 1},
        {"kitty 0.26", "\x1bP1$r48:2:1:2:3m\x1b\\", 1},
        {"VTE 0.70: not supported", "\x1bP0$r\x1b\\", 2},
        {"mlterm: rounded", "\x1bP1$r0;48;5;16m\x1b\\", 0},
        {"a semicolon form, kept", "\x1bP1$r0;48;2;1;2;3m\x1b\\", 1},
        {"another colour", "\x1bP1$r0;48;2;1;2;30m\x1b\\", 0},
        {"no answer", "\x1b[?1;2c", -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Play({{10, c.bytes}}).keys, "");
        EXPECT_EQ(AnswersSaid().colourReadBack, c.readBack);
    }
    // XTGETTCAP is not asked: its answer's form is none, what came of a DECRQSS introducer goes
    // and the rest are keys that do nothing (no ESC: ESC \\ together is Alt-\\).
    EXPECT_EQ(Play({{10, "\x1bP1+r5\x1b\\"}}).keys, "+r5\x1b\\");
}

TEST(Answers, TheQuestionStaysOpenWhileAnswersComeAndNoLongerThanItsBounds) {
    // Nothing answers: open for kQuestionOpenMs from the question.
    Play({});
    AnswersAsked(0);
    EXPECT_TRUE(AnswersQuestionOpen(kQuestionOpenMs - 1));
    EXPECT_FALSE(AnswersQuestionOpen(kQuestionOpenMs));
    EXPECT_EQ(AnswersAwaitedUntilMs(), kQuestionOpenMs);
    // An answer begun keeps it open from its latest byte on.
    AnswersInit();
    AnswersSetEscapeDelay(100);
    AnswersAsked(0);
    const std::string begun = "\x1b[>1;4";
    AnswersTake({reinterpret_cast<const std::uint8_t*>(begun.data()), begun.size()}, 1500, out, outTimes, sizeof out);
    EXPECT_TRUE(AnswersQuestionOpen(1500 + kQuestionOpenMs - 1));
    EXPECT_EQ(AnswersAwaitedUntilMs(), 1500 + kQuestionOpenMs);
    // After the question closed, a late answer begun is still awaited, for as long as it may stall.
    Play({{10, "\x1b[?62;c"}});
    const std::string late = "\x1bP>|ki";
    AnswersTake({reinterpret_cast<const std::uint8_t*>(late.data()), late.size()}, 5000, out, outTimes, sizeof out);
    EXPECT_FALSE(AnswersQuestionOpen(5000));
    EXPECT_EQ(AnswersAwaitedUntilMs(), 5000 + kQuestionOpenMs);
    // An answer that never ends (a byte every 300 ms, for a minute): over once longer than any
    // the program asks for, and the question with it; none of it is a key, and what follows its
    // end is.
    for (const std::string& introducer : std::vector<std::string>{"\x1bP>|", "\x1b[?"}) {
        SCOPED_TRACE(testing::PrintToString(introducer));
        std::vector<Piece> pieces{{0, introducer}};
        const char filler = introducer[1] == 'P' ? 'a' : '1';
        for (int i = 1; i <= 300; ++i) pieces.push_back({300 * i, std::string(1, filler)});
        pieces.push_back({300 * 301, introducer[1] == 'P' ? "\x1b\\q" : "cq"});
        const Result result = Play(pieces);
        EXPECT_EQ(result.keys, "q");
        EXPECT_FALSE(AnswersQuestionOpen(300 * 301));
        // Longer than the bound at once, in one read: the same.
        const std::string end = introducer[1] == 'P' ? "\x1b\\" : "c";
        EXPECT_EQ(Play({{10, introducer + std::string(1000, filler) + end + "q"}}).keys, "q");
        EXPECT_FALSE(AnswersQuestionOpen(20));
    }
    // Answer after answer (no primary attributes): the question closes once they came to more
    // than kMostAnswerBytes, and a lone ESC is then told within the escape wait.
    std::vector<Piece> many;
    for (int i = 0; i < 200; ++i) many.push_back({10 * i, "\x1b[>1;2;3c"});
    Play(many);
    EXPECT_FALSE(AnswersQuestionOpen(2000));
}

TEST(Answers, ALoneEscIsHeldWhileTheQuestionIsOpenAndTheEscapeWaitAfterIt) {
    // When held bytes are to be told: the ESC typed at `at` (ms after the question).
    struct Case {
        bool asked;
        std::int64_t at;
        std::int64_t decided;
    };
    const Case cases[] = {
        {true, 10, kQuestionOpenMs},    // on a terminal that never answers: by the question's close
        {true, 1950, 2050},             // late in it: the escape wait, where it outlasts the question
        {true, 2500, 2600},             // after it: as a key's escape wait
        {false, 10, -1},                // nothing asked: no answer can come, nothing held
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.at);
        AnswersInit();
        AnswersSetEscapeDelay(100);
        if (c.asked) AnswersAsked(0);
        const std::uint8_t escape = 27;
        const int keys = AnswersTake({&escape, 1}, c.at, out, outTimes, sizeof out);
        EXPECT_EQ(keys, c.decided < 0 ? 1 : 0);
        EXPECT_EQ(AnswersDecideAtMs(), c.decided);
        if (c.decided < 0) continue;
        EXPECT_EQ(AnswersDecide(AnswersDecideAtMs() - 1, out, outTimes, sizeof out), 0);
        EXPECT_EQ(AnswersDecide(AnswersDecideAtMs(), out, outTimes, sizeof out), 1);
        EXPECT_EQ(out[0], 27);
        EXPECT_EQ(outTimes[0], c.at);  // with the time it came: the escape wait is over
    }
}

TEST(Answers, WhatCameAfterAnAnswerIsSetApartFromTheKeyBeforeIt) {
    // ESC, an answer, then P: the ESC key and P, never Alt-P, though all came at once.
    const Result result = Play({{10, "\x1b\x1b[?62;cP"}});
    ASSERT_EQ(result.keys, "\x1bP");
    EXPECT_GT(result.times[1] - result.times[0], kLongestEscapeDelayMs);
    // Keys with no answer between them keep the times they came.
    const Result plain = Play({{10, "\x1b[B"}, {20, "q"}});
    EXPECT_EQ(plain.times, (std::vector<std::int64_t>{10, 10, 10, 20}));
}

TEST(Answers, KeyBytesNeverGoPastTheRoomGiven) {
    AnswersInit();
    AnswersSetEscapeDelay(100);
    AnswersAsked(0);
    const std::string held = "\x1b";
    AnswersTake({reinterpret_cast<const std::uint8_t*>(held.data()), 1}, 0, out, outTimes, sizeof out);
    const std::string keys = "[Babcdef";
    out[3] = 'X';
    EXPECT_EQ(AnswersTake({reinterpret_cast<const std::uint8_t*>(keys.data()), keys.size()}, 5, out, outTimes, 3), 3);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(out), 4), "\x1b[BX");
    // No room at all (an end's wait, which only takes the answers out): the answers still taken.
    AnswersInit();
    AnswersSetEscapeDelay(100);
    AnswersAsked(0);
    EXPECT_EQ(
        AnswersTake({reinterpret_cast<const std::uint8_t*>(kKitty.data()), kKitty.size()}, 5, nullptr, nullptr, 0), 0);
    EXPECT_TRUE(AnswersSaid().primaryCame);
}
}  // namespace
