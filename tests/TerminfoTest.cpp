// What the terminfo database says of real terminal types.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <utility>

#include <cstring>
#include <string>

#include "console/keys/KeyDecoder.h"
#include "console/keys/Keys.h"
#include "console/terminal/TerminalKind.h"
#include "console/terminal/Terminfo.h"

namespace {
// Follows a terminal's description through the steps that make it: TerminfoDescribe reads the
// terminfo entry, DescribeFromEnvironment adds what the environment tells, and ApplyAnswers
// corrects the result by the terminal's own replies. AnswerMayTell judges from the description
// alone whether asking is worth it. The terminfo tests depend on the entries installed on the
// machine, and one compiles further entries with tic; the later tests start from an entry filled
// in by hand and need no database. Key strings are checked through DecodeKey, which must read the
// same keys after KeysOfItsOwn has thinned them out.
std::string KeyFor(const TerminalInfo& info, std::uint8_t scanCode) {
    for (int i = 0; i < info.keyCount; ++i)
        if (info.keys[i].scanCode == scanCode) return info.keys[i].sequence;
    return "";
}

TEST(TerminfoDescribe, BackColourEraseAndEchAsTheDatabaseHasThem) {
    struct Case {
        const char* term;
        bool bce, ech, insertDelete, region;
    } cases[] = {
        {"xterm-256color", true, true, true, true}, {"linux", true, true, true, true},
        {"screen", false, false, true, true},       {"tmux-256color", false, false, true, true},
        {"vt100", false, false, false, true},       {"dumb", false, false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.term);
        TerminalInfo info = TerminfoDescribe(c.term);
        // Described means that an entry was found, not that it can do much: "dumb" has one with
        // none of these four.
        EXPECT_TRUE(info.described);
        EXPECT_EQ(info.backColourErase, c.bce);
        EXPECT_EQ(info.eraseCharacters, c.ech);
        EXPECT_EQ(info.insertDeleteLines, c.insertDelete);
        EXPECT_EQ(info.scrollRegion, c.region);
        EXPECT_FALSE(info.trueColourNamed);
    }
}

TEST(TerminfoDescribe, AnEntryMayNameTwentyFourBitColour) {
    // Entries of our own, compiled into a database of their own: RGB (as xterm-direct has it), a
    // number of bits for RGB, tmux's Tc, the setrgbf and setrgbb strings; and one with none.
    char directory[] = "/tmp/lesemich-terminfo-XXXXXX";
    ASSERT_NE(mkdtemp(directory), nullptr);
    const std::string source = std::string(directory) + "/entries.src";
    {
        std::FILE* file = std::fopen(source.c_str(), "w");
        ASSERT_NE(file, nullptr);
        // Each entry takes all else from xterm-256color by use=, so the capability added accounts
        // for the difference; t-none is the same entry with nothing added. The base entry must be
        // installed for tic to resolve it.
        std::fputs("t-rgb|RGB flag,\n\tRGB, use=xterm-256color,\n"
                   "t-rgbbits|RGB bits,\n\tRGB#8, use=xterm-256color,\n"
                   "t-tc|Tc flag,\n\tTc, use=xterm-256color,\n"
                   "t-setrgb|setrgbf and setrgbb,\n\tsetrgbf=\\E[38;2;%p1%d;%p2%d;%p3%dm, "
                   "setrgbb=\\E[48;2;%p1%d;%p2%d;%p3%dm, use=xterm-256color,\n"
                   "t-none|none,\n\tuse=xterm-256color,\n",
                   file);
        // tic runs as another process and sees the whole text only once it is flushed, which the
        // close does.
        std::fclose(file);
    }
    // Without -x tic drops capabilities it does not know, such as Tc; -o keeps the result out of
    // the user's and the system's database.
    const std::string compile = "tic -x -o " + std::string(directory) + " " + source + " 2>/dev/null";
    ASSERT_EQ(std::system(compile.c_str()), 0);
    // Sends the lookups to the new directory. The variable holds for the whole process, so it is
    // taken back below, or later tests would look in a removed directory first.
    setenv("TERMINFO", directory, 1);
    for (const auto& [term, named] :
         {std::pair{"t-rgb", true}, {"t-rgbbits", true}, {"t-tc", true}, {"t-setrgb", true}, {"t-none", false}}) {
        SCOPED_TRACE(term);
        const TerminalInfo info = TerminfoDescribe(term);
        EXPECT_TRUE(info.described);
        EXPECT_EQ(info.trueColourNamed, named);
    }
    unsetenv("TERMINFO");
    std::filesystem::remove_all(directory);
}

TEST(TerminfoDescribe, OnlyKeyStringsOfTheTerminalsOwnAreLookedAtAndTheKeysStayTheSame) {
    // Each entry's key strings, and those the built-in families do not decode alike: every byte
    // string made of them (whole, cut short, with Alt's ESC before, followed by another key)
    // decodes the same with the strings kept as with all of them, waiting or expired.
    struct Case {
        const char* term;
        int kept;
    };
    // linux: its keypad 5 (CSI G) and Shift-Tab (ESC Tab); vt100: F5-F10 and keypad 5 as SS3 t u v l w x, r
    const Case cases[] = {{"xterm-256color", 0}, {"linux", 2}, {"rxvt-unicode", 0}, {"screen", 0}, {"vt100", 7}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.term);
        TerminalInfo info = TerminfoDescribe(c.term);
        // With no key strings the loops below would check nothing and still pass.
        ASSERT_GT(info.keyCount, 0);
        // KeysOfItsOwn works in place: it moves the strings it keeps to the front and returns
        // their number. The copy leaves info with the full set to compare against.
        TerminalInfo own = info;
        own.keyCount = KeysOfItsOwn(std::span<TerminfoKey>(own.keys, static_cast<std::size_t>(own.keyCount)));
        EXPECT_EQ(own.keyCount, c.kept);
        const std::span<const TerminfoKey> all(info.keys, static_cast<std::size_t>(info.keyCount));
        const std::span<const TerminfoKey> kept(own.keys, static_cast<std::size_t>(own.keyCount));
        for (const TerminfoKey& key : all) {
            const std::string sequence = key.sequence;
            for (std::size_t cut = 1; cut <= sequence.size(); ++cut) {
                for (const std::string& bytes : {sequence.substr(0, cut), "\x1b" + sequence.substr(0, cut),
                                                 sequence.substr(0, cut) + "\x1b[B", sequence.substr(0, cut) + "x"}) {
                    const std::span<const std::uint8_t> span(reinterpret_cast<const std::uint8_t*>(bytes.data()),
                                                             bytes.size());
                    for (bool expired : {false, true}) {
                        const DecodedKey a = DecodeKey(span, expired, all), b = DecodeKey(span, expired, kept);
                        ASSERT_EQ(a.status, b.status) << testing::PrintToString(bytes);
                        ASSERT_EQ(a.length, b.length) << testing::PrintToString(bytes);
                        ASSERT_EQ(a.charCode, b.charCode) << testing::PrintToString(bytes);
                        ASSERT_EQ(a.scanCode, b.scanCode) << testing::PrintToString(bytes);
                    }
                }
            }
        }
    }
    // A string of the terminal's own, or one it means otherwise than the built-ins, stays.
    TerminfoKey keys[] = {{"\x1b!pd", kScanPageDown}, {"\x1b[H", kScanEnd}, {"\x1b[6~", kScanPageDown}};
    // The built-ins do not know the first string and read the second as another key than End, so
    // both stay; they read ESC [ 6 ~ as Page Down too, so it goes. The order of those kept does
    // not change.
    EXPECT_EQ(KeysOfItsOwn(keys), 2);
    EXPECT_STREQ(keys[0].sequence, "\x1b!pd");
    EXPECT_STREQ(keys[1].sequence, "\x1b[H");
}

TEST(TerminfoDescribe, UnsetOrUnknownHasNoBackColourEraseAndNoKeys) {
    // Such a terminal may erase in its own colours: drawn as one that does.
    for (const char* term : {static_cast<const char*>(nullptr), "", "no-such-terminal-type"}) {
        SCOPED_TRACE(term ? term : "(unset)");
        TerminalInfo info = TerminfoDescribe(term);
        EXPECT_FALSE(info.described);
        EXPECT_FALSE(info.backColourErase);
        // Assumed where there is no entry, unlike "dumb", whose entry exists and lacks it.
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
    // The setting wins where it is exactly "terminal" or "vga"; "bogus", or "VGA" in capitals,
    // counts as unset. Then COLORTERM decides, and of the values here only "truecolor" and "24bit"
    // say yes: with "bogus" set, "truecolor" still gives true.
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
// xterm-256color's entry as a terminal over ssh brings it: bce, the palette.
TerminalInfo Xterm256() {
    // backColourErase is left at its default, which the tests below need to be true: "xterm over
    // ssh" expects it to come through.
    TerminalInfo info;
    info.described = true;
    return info;
}

TEST(TerminalKind, EachKindKnownByItsEnvironmentOrTermChangesWhatItsRowSays) {
    struct Case {
        const char* name;
        // Filled by position: TERM, KITTY_WINDOW_ID, STY, TMUX, COLORTERM, the colour setting.
        // Those left out at the end keep their defaults.
        TerminalEnvironment environment;
        bool trueColourNamed;  // the entry says so
        // Kitty loses back-colour erase and gains 24-bit colour. STY without TMUX means GNU
        // screen, which loses both, even with "truecolor", unless "vga" is chosen. With TMUX set
        // as well the two cannot be told apart here, so the description says only multiplexer and
        // leaves the rest to the answer.
        bool backColourErase, vga, gnuScreen, multiplexer;
    };
    // clang-format off
    const Case cases[] = {
        {"xterm over ssh",                    {"xterm-256color"},                                      false, true,  false, false, false},
        {"kitty by TERM",                     {"xterm-kitty"},                                         false, false, true,  false, false},
        {"kitty by KITTY_WINDOW_ID",          {"xterm-256color", "1"},                                 false, false, true,  false, false},
        {"an empty KITTY_WINDOW_ID",          {"xterm-256color", ""},                                  false, true,  false, false, false},
        {"COLORTERM=truecolor",               {"xterm-256color", nullptr, nullptr, nullptr, "truecolor"}, false, true, true, false, false},
        {"the entry names 24-bit colour",     {"xterm-direct"},                                        true,  true,  true,  false, false},
        {"GNU screen by STY",                 {"screen", nullptr, "1.pts-0.host", nullptr, "truecolor"}, false, false, false, true, true},
        {"STY with TMUX: the answer tells",   {"screen", nullptr, "1.pts-0.host", "/tmp/tmux-0/default,7,0", "truecolor"}, false, true, true, false, true},
        {"tmux by TERM",                      {"tmux-256color"},                                       false, true,  false, false, true},
        {"screen chosen for VGA",             {"screen", nullptr, "1.pts-0.host", nullptr, nullptr, "vga"}, false, false, true, true, true},
        {"the palette chosen",                {"xterm-direct", nullptr, nullptr, nullptr, "truecolor", "terminal"}, true, true, false, false, false},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The entry claims back-colour erase in each row, whatever TERM says: that is why "tmux by
        // TERM" still expects it, and why a false there is the environment's doing.
        TerminalInfo terminfo = Xterm256();
        terminfo.trueColourNamed = c.trueColourNamed;
        const TerminalInfo info = DescribeFromEnvironment(terminfo, c.environment);
        EXPECT_EQ(info.backColourErase, c.backColourErase);
        EXPECT_EQ(info.vgaColours, c.vga);
        EXPECT_EQ(info.gnuScreen, c.gnuScreen);
        EXPECT_EQ(info.multiplexer, c.multiplexer);
    }
}

// What the answers of the terminals tried say, as AnswerFacts.
AnswerFacts Said(const char* name, int secondary, int readBack = -1) {
    AnswerFacts said;
    if (name != nullptr) {
        // The name is cut to what the array holds, so the length is taken from the copy and not
        // from the argument.
        std::snprintf(said.name, sizeof said.name, "%s", name);
        said.nameLength = static_cast<int>(std::strlen(said.name));
    }
    said.secondary = secondary;
    // By the rows below, 1 is a 24-bit colour read back as such, 0 one that came back rounded and
    // 2 a read back the terminal does not support; -1 is no such answer.
    said.colourReadBack = readBack;
    // Stays 1 even with no name and no secondary answer: a terminal that replied to DA1 alone has
    // still answered.
    said.count = 1;
    return said;
}

TEST(TerminalKind, EachTerminalsAnswersMakeTheDescriptionItsRowSays) {
    struct Case {
        const char* name;
        AnswerFacts said;
        // Chosen colours are kept from the answers, but back-colour erase is not: kitty with the
        // palette chosen still counts as changed, because its erase goes from true to false.
        bool coloursChosen;
        bool changed, backColourErase, vga, gnuScreen;
    };
    // clang-format off
    const Case cases[] = {
        {"xterm 379",                   Said("XTerm(379)", 41, 1),            false, true,  true,  true,  false},
        {"foot 1.13",                   Said("foot(1.13.1)", 1, 1),           false, true,  true,  true,  false},
        {"kitty 0.26",                  Said("kitty(0.26.5)", 1, 1),          false, true,  false, true,  false},
        {"konsole 22.12",               Said("Konsole 22.12.3", -1),          false, true,  true,  true,  false},
        {"VTE 0.70: read back unsupported", Said(nullptr, 65, 2),             false, false, true,  false, false},
        {"mlterm: rounded",             Said(nullptr, 24, 0),                 false, false, true,  false, false},
        {"alacritty, st, urxvt: DA1 alone", Said(nullptr, -1),                false, false, true,  false, false},
        {"tmux 3.3",                    Said("tmux 3.3a", 84),                false, false, true,  false, false},
        {"GNU screen",                  Said(nullptr, 83),                    false, true,  false, false, true},
        {"GNU screen, VGA chosen",      Said(nullptr, 83),                    true,  true,  false, true,  true},
        {"kitty, the palette chosen",   Said("kitty(0.26.5)", 1, 1),          true,  true,  false, false, false},
        {"a 24-bit read back, no name", Said(nullptr, 1, 1),                  false, true,  true,  true,  false},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TerminalInfo info = Xterm256();
        info.coloursChosen = c.coloursChosen;
        // Where the colours were chosen the row starts at the value it must still have afterwards;
        // elsewhere it starts false, so that a true can only come from the answer.
        info.vgaColours = c.coloursChosen && c.vga;
        EXPECT_EQ(ApplyAnswers(info, c.said), c.changed);
        EXPECT_EQ(info.backColourErase, c.backColourErase);
        EXPECT_EQ(info.vgaColours, c.vga);
        EXPECT_EQ(info.gnuScreen, c.gnuScreen);
        EXPECT_FALSE(ApplyAnswers(info, c.said));  // the same again changes nothing
    }
    // Screen over ssh where COLORTERM came through: its answer takes the 24-bit colours away.
    TerminalInfo screen = DescribeFromEnvironment(Xterm256(), {"screen", nullptr, nullptr, nullptr, "truecolor"});
    // TERM is "screen" but STY is not there, so COLORTERM is believed until the answer 83 shows
    // GNU screen.
    EXPECT_TRUE(screen.vgaColours);
    EXPECT_TRUE(ApplyAnswers(screen, Said(nullptr, 83)));
    EXPECT_FALSE(screen.vgaColours);
    // The environment alone would give false, as "xterm over ssh" shows, and no colour was read
    // back: the name in the answer is enough.
    EXPECT_EQ(DescribeTerminal(Xterm256(), {"xterm-256color"}, Said("XTerm(379)", 41)).vgaColours, true);
}

TEST(TerminalKind, TheTerminalIsAskedOnlyWhereAnAnswerCouldChangeTheDrawing) {
    struct Case {
        const char* name;
        bool backColourErase, vga, chosen, gnuScreen, multiplexer;
        bool ask;
    };
    // Asking pays where back-colour erase may have to be dropped, or where the colours are not
    // chosen and may change. Inside a multiplexer 24-bit colour can be lost but not gained, so
    // with the palette and no such erase there is nothing to learn. A GNU screen already known is
    // not asked, though its row claims the erase.
    const Case cases[] = {
        {"claims bce", true, false, false, false, false, true},
        {"no bce, the palette: 24-bit colour may be found", false, false, false, false, false, true},
        {"no bce, 24-bit colour from COLORTERM: it may be dropped", false, true, false, false, false, true},
        {"no bce, 24-bit colour chosen", false, true, true, false, false, false},
        {"the palette chosen", false, false, true, false, false, false},
        {"a multiplexer in the palette: its answers never tell", false, false, false, false, true, false},
        {"a multiplexer with COLORTERM: screen may drop it", false, true, false, false, true, true},
        {"GNU screen, known already", true, true, false, true, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TerminalInfo info;
        info.backColourErase = c.backColourErase;
        info.vgaColours = c.vga;
        info.coloursChosen = c.chosen;
        info.gnuScreen = c.gnuScreen;
        info.multiplexer = c.multiplexer;
        EXPECT_EQ(AnswerMayTell(info), c.ask);
    }
}

}  // namespace
