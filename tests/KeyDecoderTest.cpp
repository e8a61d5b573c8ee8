// Terminal bytes to PC keys.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/keys/KeyDecoder.h"

namespace {
DecodedKey Decode(std::string_view bytes, bool expired = false, std::span<const TerminfoKey> terminalKeys = {}) {
    return DecodeKey(std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()),
                     expired, terminalKeys);
}

struct Case {
    const char* bytes;
    int scanCode;  // -1: a character key
    int length = 0;  // 0: the whole input
};

void Check(const Case& c, std::span<const TerminfoKey> terminalKeys = {}) {
    SCOPED_TRACE(testing::PrintToString(std::string(c.bytes)));
    DecodedKey key = Decode(c.bytes, false, terminalKeys);
    ASSERT_EQ(key.status, DecodeStatus::kKey);
    EXPECT_EQ(key.length, c.length == 0 ? static_cast<int>(strlen(c.bytes)) : c.length);
    EXPECT_EQ(key.charCode, 0);
    EXPECT_EQ(key.scanCode, c.scanCode);
}

TEST(DecodeKey, CommandKeysAsEachTerminalSendsThem) {
    // clang-format off
    const Case cases[] = {
        // xterm, tmux, screen
        {"\x1b[A", 0x48}, {"\x1b[B", 0x50}, {"\x1b[5~", 0x49}, {"\x1b[6~", 0x51}, {"\x1bOR", 0x3D},
        // cursor-key mode
        {"\x1bOA", 0x48}, {"\x1bOB", 0x50},
        // linux console and VT220 F3, rxvt F3
        {"\x1b[[C", 0x3D}, {"\x1b[13~", 0x3D},
    };
    // clang-format on
    for (const Case& c : cases) Check(c);
}

TEST(DecodeKey, OtherKeysGetTheirPcScanCodes) {
    // clang-format off
    const Case cases[] = {
        {"\x1bOP", 0x3B}, {"\x1bOQ", 0x3C}, {"\x1bOS", 0x3E}, {"\x1b[15~", 0x3F}, {"\x1b[17~", 0x40},
        {"\x1b[21~", 0x44}, {"\x1b[23~", 0x85}, {"\x1b[24~", 0x86}, {"\x1b[[A", 0x3B}, {"\x1b[[E", 0x3F},
        {"\x1b[11~", 0x3B}, {"\x1b[C", 0x4D}, {"\x1b[D", 0x4B}, {"\x1b[H", 0x47}, {"\x1b[F", 0x4F},
        {"\x1bOH", 0x47}, {"\x1bOF", 0x4F}, {"\x1b[1~", 0x47}, {"\x1b[4~", 0x4F}, {"\x1b[7~", 0x47},
        {"\x1b[8~", 0x4F}, {"\x1b[2~", 0x52}, {"\x1b[3~", 0x53}, {"\x1b[Z", 0x0F}, {"\x1b[E", 0x4C},
    };
    // clang-format on
    for (const Case& c : cases) Check(c);
}

TEST(DecodeKey, ShiftWithCursorAndPagingKeysIsThePlainKey) {
    // clang-format off
    const Case cases[] = {
        {"\x1b[1;2A", 0x48}, {"\x1b[1;2B", 0x50}, {"\x1b[5;2~", 0x49}, {"\x1b[6;2~", 0x51},
        {"\x1b[a", 0x48}, {"\x1b[b", 0x50}, {"\x1b[5$", 0x49}, {"\x1b[6$", 0x51},  // rxvt
    };
    // clang-format on
    for (const Case& c : cases) Check(c);
}

TEST(DecodeKey, OtherModifiedKeysGetThePcCodeOfTheCombination) {
    // clang-format off
    const Case cases[] = {
        {"\x1b[1;2R", 0x56}, {"\x1bO2R", 0x56}, {"\x1b[13;2~", 0x56},  // Shift-F3
        {"\x1b[1;5R", 0x60}, {"\x1b[13^", 0x60}, {"\x1b[1;3R", 0x6A},                       // Ctrl-, Alt-F3
        {"\x1b[1;5B", 0x91}, {"\x1bOb", 0x91}, {"\x1b[1;3B", 0xA0}, {"\x1b[1;9B", 0xA0},   // Ctrl-, Alt-Down
        {"\x1b[5;5~", 0x84}, {"\x1b[6^", 0x76}, {"\x1b[1;7A", 0x98}, {"\x1b[1;6A", 0x8D},
        {"\x1b[24;5~", 0x8A}, {"\x1b[6@", 0x76},
    };
    // clang-format on
    for (const Case& c : cases) Check(c);
}

TEST(DecodeKey, UnknownBrokenAndAltKeysAreOneKeyThatNeverActs) {
    // clang-format off
    const Case cases[] = {
        {"\x1b[99~", 0xFF}, {"\x1b[25~", 0xFF}, {"\x1b[2444443524;2~", 0xFF}, {"\x1b[1;99999999999A", 0xFF},
        {"\x1b[200~", 0xFF}, {"\x1b[1;2;3A", 0xFF}, {"\x1b[?1;2X", 0xFF},
        {"\x1bx", 0xFF},                 // Alt-x
        {"\x1b[1;\x1b[A", 0xFF, 4},      // broken off by the next ESC, which starts anew
        {"\x1b[5\r", 0xFF, 3},
        {"\x1bO\x7f", 0xFF, 2},
        {"\x1b[[\x1b", 0xFF, 3},
        {"\x1b[M", 0xFF},
    };
    // clang-format on
    for (const Case& c : cases) Check(c);
    std::string longSequence = "\x1b[" + std::string(40, '1');
    DecodedKey key = Decode(longSequence);
    EXPECT_EQ(key.status, DecodeStatus::kKey);
    EXPECT_EQ(key.scanCode, 0xFF);
    EXPECT_LE(key.length, 32);
}

TEST(DecodeKey, LoneEscapeWaitsThenIs27) {
    EXPECT_EQ(Decode("\x1b").status, DecodeStatus::kPartial);
    DecodedKey key = Decode("\x1b", true);
    EXPECT_EQ(key.status, DecodeStatus::kKey);
    EXPECT_EQ(key.charCode, 27);
    EXPECT_EQ(key.length, 1);
    // ESC ESC with nothing after it within the wait: a lone ESC first, then the next one waits
    EXPECT_EQ(Decode("\x1b\x1b").status, DecodeStatus::kPartial);
    // ESC before a character, a Ctrl-C or a third ESC: a lone ESC at once
    for (const char* bytes : {"\x1b\x1b", "\x1b\x1bx", "\x1b\x03", "\x1b\x1b\x1b[A", "\x1b\x1b\x03"}) {
        SCOPED_TRACE(testing::PrintToString(std::string(bytes)));
        key = Decode(bytes, std::string_view(bytes) == "\x1b\x1b");
        EXPECT_EQ(key.status, DecodeStatus::kKey);
        EXPECT_EQ(key.charCode, 27);
        EXPECT_EQ(key.length, 1);
    }
}

TEST(DecodeKey, EscapeBeforeAWholeSequenceIsThatKeyWithAlt) {
    // How terminals whose Alt sends ESC first send Alt with the command keys: none of them acts.
    // clang-format off
    const Case cases[] = {
        {"\x1b\x1b[A", 0x98}, {"\x1b\x1b[B", 0xA0}, {"\x1b\x1b[6~", 0xA1}, {"\x1b\x1b[5~", 0x99},
        {"\x1b\x1bOR", 0x6A}, {"\x1b\x1bOA", 0x98}, {"\x1b\x1b[[C", 0x6A}, {"\x1b\x1b[13~", 0x6A},
        {"\x1b\x1bOs", 0xA1}, {"\x1b\x1b[1;5B", 0xA0},  // keypad PgDn; Ctrl-Down, Alt over Ctrl
        {"\x1b\x1b[6~\x1b[B", 0xA1, 5},                    // the next key stays
        {"\x1b\x1b[99~", 0xFF},
    };
    // clang-format on
    for (const Case& c : cases) Check(c);
    for (const char* bytes : {"\x1b\x1b[", "\x1b\x1bO", "\x1b\x1b[6"}) {
        SCOPED_TRACE(testing::PrintToString(std::string(bytes)));
        EXPECT_EQ(Decode(bytes).status, DecodeStatus::kPartial);
        DecodedKey key = Decode(bytes, true);
        EXPECT_EQ(key.charCode, 0);
        EXPECT_EQ(key.scanCode, 0xFF);
        EXPECT_EQ(key.length, static_cast<int>(strlen(bytes)));
    }
}

TEST(DecodeKey, OnlyBytesThatCameTogetherAreOneKey) {
    // Bytes and the ms each came at, with a 100 ms escape wait: the first key, as its char code
    // (27 for ESC) or its scan code, and its length.
    struct Timed {
        const char* bytes;
        std::vector<std::int64_t> arrivedMs;
        int charCode, scanCode, length;
    };
    // clang-format off
    const Timed cases[] = {
        {"\x1b\x1b[6~", {0, 0, 0, 0, 0}, 0, 0xA1, 5},             // one write: Alt+PgDn
        {"\x1b\x1b[6~", {0, 100, 100, 100, 100}, 0, 0xA1, 5},     // within the wait
        {"\x1b\x1b[6~", {0, 1000, 1000, 1000, 1000}, 27, 0, 1},   // ESC, and PgDn a second later
        {"\x1b[6~", {0, 0, 1000, 1000}, 0, 0xFF, 2},               // ESC [ cut off: a key that does not act
        {"\x1b[6~", {0, 40, 80, 120}, 0, 0x51, 4},                 // slow, but each byte within the wait
        {"\x1b", {0}, 27, 0, 1},                                    // once the wait has passed (expired)
        {"a\x1b", {0, 5000}, 'a', 0, 1},
    };
    // clang-format on
    for (const Timed& c : cases) {
        SCOPED_TRACE(testing::PrintToString(std::string(c.bytes)) + " " + testing::PrintToString(c.arrivedMs));
        const std::string_view bytes(c.bytes);
        DecodedKey key = DecodeKey(std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()),
                                   c.arrivedMs, 100, bytes == "\x1b");
        ASSERT_EQ(key.status, DecodeStatus::kKey);
        EXPECT_EQ(key.charCode, c.charCode);
        if (c.charCode == 0) {
            EXPECT_EQ(key.scanCode, c.scanCode);
        }
        EXPECT_EQ(key.length, c.length);
    }
    // Bytes that came together and may still become a key wait as before.
    const std::int64_t together[] = {7, 7};
    EXPECT_EQ(DecodeKey(std::span(reinterpret_cast<const std::uint8_t*>("\x1b["), 2), together, 100, false).status,
              DecodeStatus::kPartial);
}

TEST(DecodeKey, AnIntroducerNoKeyHasIsOneUnknownKey) {
    // What an answer's start looks like, where the answers' room let it through (the question
    // closed): never ESC, and Alt-P where it is ESC P and a character.
    for (const char* bytes : {"\x1b[?1;2X", "\x1bPx", "\x1b[>1;2Y"}) {
        SCOPED_TRACE(testing::PrintToString(std::string(bytes)));
        DecodedKey key = Decode(bytes, true);
        EXPECT_EQ(key.status, DecodeStatus::kKey);
        EXPECT_EQ(key.charCode, 0);
        EXPECT_EQ(key.scanCode, 0xFF);
    }
}

TEST(DecodeKey, KeypadInApplicationModeIsThePcKeypadWithNumLockOff) {
    const Case cases[] = {
        {"\x1bOp", 0x52}, {"\x1bOq", 0x4F}, {"\x1bOr", 0x50}, {"\x1bOs", 0x51}, {"\x1bOt", 0x4B}, {"\x1bOu", 0x4C},
        {"\x1bOv", 0x4D}, {"\x1bOw", 0x47}, {"\x1bOx", 0x48}, {"\x1bOy", 0x49}, {"\x1bOn", 0x53},
    };
    for (const Case& c : cases) Check(c);
}

TEST(DecodeKey, TheTerminalsOwnKeyStringsBesideTheBuiltInOnes) {
    const TerminfoKey keys[] = {{"\x1b!d", 0x50}, {"\x1b!pd", 0x51}, {"\x1b!F3", 0x3D}, {"\x1b[A", 0x48}};
    // clang-format off
    const Case cases[] = {
        {"\x1b!d", 0x50}, {"\x1b!pd", 0x51}, {"\x1b!F3", 0x3D}, {"\x1b[A", 0x48}, {"\x1b[B", 0x50},
        {"\x1b\x1b!pd", 0xA1}, {"\x1b\x1b!F3", 0x6A},  // with Alt sent as ESC first
    };
    // clang-format on
    for (const Case& c : cases) Check(c, keys);
    // The start of one waits; once the wait is over it is one key that never acts.
    EXPECT_EQ(Decode("\x1b!p", false, keys).status, DecodeStatus::kPartial);
    DecodedKey key = Decode("\x1b!p", true, keys);
    EXPECT_EQ(key.status, DecodeStatus::kKey);
    EXPECT_EQ(key.charCode, 0);
    EXPECT_EQ(key.scanCode, 0xFF);
    // Without the table the same bytes are Alt with a character.
    EXPECT_EQ(Decode("\x1b!d").length, 2);
}

TEST(DecodeKey, PartialSequencesWaitAndExpireAsOneKeyNeverEsc) {
    for (const char* bytes : {"\x1b[", "\x1bO", "\x1b[1", "\x1b[1;", "\x1b[1;5", "\x1b[[", "\x1b[6", "\x1bO2"}) {
        SCOPED_TRACE(testing::PrintToString(std::string(bytes)));
        EXPECT_EQ(Decode(bytes).status, DecodeStatus::kPartial);
        DecodedKey key = Decode(bytes, true);
        EXPECT_EQ(key.status, DecodeStatus::kKey);
        EXPECT_EQ(key.charCode, 0);
        EXPECT_EQ(key.scanCode, 0xFF);
        EXPECT_EQ(key.length, static_cast<int>(strlen(bytes)));
    }
}

TEST(DecodeKey, CharactersBreakAndCtrlAt) {
    DecodedKey key = Decode("q\x1b[A");
    EXPECT_EQ(key.status, DecodeStatus::kKey);
    EXPECT_EQ(key.charCode, 'q');
    EXPECT_EQ(key.length, 1);
    EXPECT_EQ(Decode("\x03").status, DecodeStatus::kBreak);
    key = Decode(std::string_view("\0", 1));
    EXPECT_EQ(key.charCode, 0);
    EXPECT_EQ(key.scanCode, 3);
    EXPECT_EQ(Decode("\xfc").charCode, 0xFC);
    EXPECT_EQ(Decode("").status, DecodeStatus::kEmpty);
}

TEST(DecodeKey, NoKeyEverHasScanCode0Or27) {
    // Every two- and three-byte input after ESC decodes to a key that cannot act as ESC.
    for (int a = 0; a < 256; ++a) {
        for (int b : {-1, int{'A'}, int{'~'}, int{'5'}, int{';'}, 0x1b, 0x03}) {
            std::string bytes = "\x1b";
            bytes += static_cast<char>(a);
            if (b >= 0) bytes += static_cast<char>(b);
            DecodedKey key = Decode(bytes, true);
            if (key.charCode == 27) {
                EXPECT_EQ(key.length, 1);
                EXPECT_TRUE(a == 0x1b || a == 0x03) << a;
            } else if (key.charCode == 0) {
                EXPECT_NE(key.scanCode, 0) << a << " " << b;
                EXPECT_NE(key.scanCode, 27) << a << " " << b;
            }
        }
    }
}
}  // namespace
