// What the terminfo database says of real terminal types.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "console/Keys.h"
#include "console/TerminalKind.h"
#include "console/Terminfo.h"

namespace {
// Asks DescribeTerminal about named terminal types and checks the erase abilities and key strings
// it returns, then tests the choices made from environment values and from the name a terminal
// answers with. KeyFor finds the first key string for a scan code and gives an empty string where
// there is none, so a missing key shows up as a failed comparison. The results depend on the
// terminfo entries installed on the machine that runs the tests.
std::string KeyFor(const TerminalInfo& info, std::uint8_t scanCode) {
    for (int i = 0; i < info.keyCount; ++i)
        if (info.keys[i].scanCode == scanCode) return info.keys[i].sequence;
    return "";
}

TEST(DescribeTerminal, BackColourEraseAndEchAsTheDatabaseHasThem) {
    struct Case {
        const char* term;
        bool bce, ech;
    } cases[] = {
        {"xterm-256color", true, true}, {"linux", true, true},  {"screen", false, false},
        {"tmux-256color", false, false}, {"vt100", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.term);
        TerminalInfo info = DescribeTerminal(c.term);
        // Tells an answer from the database apart from the defaults given for an unknown type.
        EXPECT_TRUE(info.described);
        EXPECT_EQ(info.backColourErase, c.bce);
        EXPECT_EQ(info.eraseCharacters, c.ech);
    }
}

TEST(DescribeTerminal, UnsetOrUnknownHasNoBackColourEraseAndNoKeys) {
    // Such a terminal may erase in its own colours: drawn as one that does.
    for (const char* term : {static_cast<const char*>(nullptr), "", "no-such-terminal-type"}) {
        SCOPED_TRACE(term ? term : "(unset)");
        TerminalInfo info = DescribeTerminal(term);
        EXPECT_FALSE(info.described);
        EXPECT_FALSE(info.backColourErase);
        // The defaults differ from the database cases above, where the two abilities are both
        // there or both missing: here characters can be erased, but not in the current background.
        EXPECT_TRUE(info.eraseCharacters);
        EXPECT_EQ(info.keyCount, 0);
    }
}

TEST(DescribeTerminal, KeyStringsCarryTheirScanCodes) {
    TerminalInfo xterm = DescribeTerminal("xterm-256color");
    EXPECT_EQ(KeyFor(xterm, kScanDown), "\x1bOB");  // terminfo has the application-mode arrows
    EXPECT_EQ(KeyFor(xterm, kScanPageDown), "\x1b[6~");
    EXPECT_EQ(KeyFor(xterm, kScanF3), "\x1bOR");
    TerminalInfo linux = DescribeTerminal("linux");
    // The Linux console has its own form for F3, with a second bracket, so key strings must come
    // from the entry of the terminal in use.
    EXPECT_EQ(KeyFor(linux, kScanF3), "\x1b[[C");
    for (int i = 0; i < linux.keyCount; ++i) EXPECT_EQ(linux.keys[i].sequence[0], kEsc);
}
}  // namespace

namespace {
TEST(VgaColoursWanted, TheSettingChoosesElseColortermSaysWhetherTheTerminalTakes24Bits) {
    struct Case { const char* colorterm; const char* setting; bool vga; };
    // "vga" and "terminal" override COLORTERM in either direction. An unknown setting such as
    // "bogus" leaves the choice to COLORTERM, and so does "VGA", as case counts. In COLORTERM only
    // "truecolor" and "24bit" are taken here; "yes" is not.
    const Case cases[] = {
        {"truecolor", nullptr, true}, {"24bit", nullptr, true}, {nullptr, nullptr, false},
        {"yes", nullptr, false},      {"", nullptr, false},     {"truecolor", "terminal", false},
        {nullptr, "vga", true},       {"truecolor", "bogus", true}, {nullptr, "VGA", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.colorterm ? c.colorterm : "(unset)") + " / " + (c.setting ? c.setting : "(unset)"));
        EXPECT_EQ(VgaColoursWanted(c.colorterm, c.setting), c.vga);
    }
}
}  // namespace

namespace {
TEST(TerminalKind, KittyIsKnownByItsEnvironmentOrItsAnswerAndThenHasNoBackColourErase) {
    EXPECT_TRUE(IsKitty("xterm-kitty", nullptr));
    // Either sign is enough: the second value marks kitty even where the type claims to be xterm.
    EXPECT_TRUE(IsKitty("xterm-256color", "1"));
    EXPECT_FALSE(IsKitty("xterm-256color", nullptr));
    EXPECT_FALSE(IsKitty(nullptr, ""));
    TerminalInfo info = DescribeTerminal("xterm-256color");
    // The same info passes through all three calls. The result says whether the name changed it:
    // another terminal's name leaves it alone, the first kitty name turns back colour erase off,
    // and a repeat finds it off already.
    EXPECT_FALSE(TakeTerminalName(info, "XTerm(379)"));
    EXPECT_TRUE(info.backColourErase);
    EXPECT_TRUE(TakeTerminalName(info, "kitty(0.26.5)"));
    EXPECT_FALSE(info.backColourErase);
    EXPECT_FALSE(TakeTerminalName(info, "kitty(0.26.5)"));  // nothing more changes
}
}  // namespace
