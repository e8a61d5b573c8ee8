// What the terminfo database says of real terminal types.
#include <gtest/gtest.h>

#include <cstdio>

#include <cstring>
#include <string>

#include "console/keys/Keys.h"
#include "console/terminal/TerminalKind.h"
#include "console/terminal/Terminfo.h"

namespace {
std::string KeyFor(const TerminalInfo& info, std::uint8_t scanCode) {
    for (int i = 0; i < info.keyCount; ++i)
        if (info.keys[i].scanCode == scanCode) return info.keys[i].sequence;
    return "";
}

TEST(TerminfoDescribe, BackColourEraseAndEchAsTheDatabaseHasThem) {
    struct Case {
        const char* term;
        bool bce, ech;
    } cases[] = {
        {"xterm-256color", true, true},  {"linux", true, true},   {"screen", false, false},
        {"tmux-256color", false, false}, {"vt100", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.term);
        TerminalInfo info = TerminfoDescribe(c.term);
        EXPECT_TRUE(info.described);
        EXPECT_EQ(info.backColourErase, c.bce);
        EXPECT_EQ(info.eraseCharacters, c.ech);
    }
}

TEST(TerminfoDescribe, UnsetOrUnknownHasNoBackColourEraseAndNoKeys) {
    // Such a terminal may erase in its own colours: drawn as one that does.
    for (const char* term : {static_cast<const char*>(nullptr), "", "no-such-terminal-type"}) {
        SCOPED_TRACE(term ? term : "(unset)");
        TerminalInfo info = TerminfoDescribe(term);
        EXPECT_FALSE(info.described);
        EXPECT_FALSE(info.backColourErase);
        EXPECT_TRUE(info.eraseCharacters);
        EXPECT_EQ(info.keyCount, 0);
    }
}

TEST(TerminfoDescribe, KeyStringsCarryTheirScanCodes) {
    TerminalInfo xterm = TerminfoDescribe("xterm-256color");
    EXPECT_EQ(KeyFor(xterm, kScanDown), "\x1bOB");  // terminfo has the application-mode arrows
    EXPECT_EQ(KeyFor(xterm, kScanPageDown), "\x1b[6~");
    EXPECT_EQ(KeyFor(xterm, kScanF3), "\x1bOR");
    TerminalInfo linux = TerminfoDescribe("linux");
    EXPECT_EQ(KeyFor(linux, kScanF3), "\x1b[[C");
    for (int i = 0; i < linux.keyCount; ++i) EXPECT_EQ(linux.keys[i].sequence[0], kEsc);
}
}  // namespace

namespace {
TEST(VgaColoursWanted, TheSettingChoosesElseColortermSaysWhetherTheTerminalTakes24Bits) {
    struct Case {
        const char* colorterm;
        const char* setting;
        bool vga;
    };
    const Case cases[] = {
        {"truecolor", nullptr, true}, {"24bit", nullptr, true},     {nullptr, nullptr, false},
        {"yes", nullptr, false},      {"", nullptr, false},         {"truecolor", "terminal", false},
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
    EXPECT_TRUE(IsKitty("xterm-256color", "1"));
    EXPECT_FALSE(IsKitty("xterm-256color", nullptr));
    EXPECT_FALSE(IsKitty(nullptr, ""));
    TerminalInfo info = TerminfoDescribe("xterm-256color");
    EXPECT_FALSE(ApplyTerminalName(info, "XTerm(379)"));
    EXPECT_TRUE(info.backColourErase);
    EXPECT_TRUE(ApplyTerminalName(info, "kitty(0.26.5)"));
    EXPECT_FALSE(info.backColourErase);
    EXPECT_FALSE(ApplyTerminalName(info, "kitty(0.26.5)"));  // nothing more changes
}

TEST(TerminalKind, GnuScreenIsKnownBySTYOrItsAnswerAndDrawsNoBackColourEraseNorChosenlessVgaColours) {
    EXPECT_TRUE(IsGnuScreen("1234.pts-0.host", nullptr));
    EXPECT_FALSE(IsGnuScreen("", nullptr));
    EXPECT_FALSE(IsGnuScreen(nullptr, nullptr));
    EXPECT_FALSE(IsGnuScreen("1234.pts-0.host", "/tmp/tmux-0/default,77,0"));  // which is inside: asked
    struct Case {
        const char* name;
        bool vga, chosen;
        int answer;
        bool changed, backColourErase, vgaAfter;
    };
    const Case cases[] = {
        {"screen, COLORTERM=truecolor", true, false, 83, true, false, false},
        {"screen, LESEMICH_COLOURS=vga", true, true, 83, true, false, true},
        {"tmux", true, false, 84, false, true, true},
        {"xterm", false, false, 41, false, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TerminalInfo info = TerminfoDescribe("xterm-256color");
        info.vgaColours = c.vga;
        info.coloursChosen = c.chosen;
        EXPECT_EQ(ApplySecondaryAttributes(info, c.answer), c.changed);
        EXPECT_EQ(info.backColourErase, c.backColourErase);
        EXPECT_EQ(info.vgaColours, c.vgaAfter);
        EXPECT_EQ(AnswerMayTell(info), !c.changed);  // once known for screen, nothing more to ask
    }
}

TEST(TerminalKind, TheTerminalIsAskedOnlyWhereAnAnswerCouldChangeTheDrawing) {
    struct Case {
        const char* name;
        bool backColourErase, vga, chosen, gnuScreen;
        bool ask;
    };
    const Case cases[] = {
        {"claims bce", true, false, false, false, true},
        {"no bce, the palette", false, false, false, false, false},
        {"no bce, 24-bit colour from COLORTERM", false, true, false, false, true},
        {"no bce, 24-bit colour chosen", false, true, true, false, false},
        {"GNU screen, known already", true, true, false, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TerminalInfo info;
        info.backColourErase = c.backColourErase;
        info.vgaColours = c.vga;
        info.coloursChosen = c.chosen;
        info.gnuScreen = c.gnuScreen;
        EXPECT_EQ(AnswerMayTell(info), c.ask);
    }
}

TEST(TerminalKind, WhatTheAnswersSaidIsTakenOnceWhateverItsOrder) {
    AnswerFacts said;
    TerminalInfo info = TerminfoDescribe("xterm-256color");
    EXPECT_FALSE(ApplyAnswers(info, said));  // nothing came
    std::snprintf(said.name, sizeof said.name, "kitty(0.26.5)");
    said.nameLength = 13;
    said.secondary = 1;
    EXPECT_TRUE(ApplyAnswers(info, said));
    EXPECT_FALSE(info.backColourErase);
    EXPECT_FALSE(info.gnuScreen);
    EXPECT_FALSE(ApplyAnswers(info, said));  // the same again changes nothing
    said.secondary = 83;
    info = TerminfoDescribe("xterm-256color");
    EXPECT_TRUE(ApplyAnswers(info, said));
    EXPECT_TRUE(info.gnuScreen);
}
}  // namespace
