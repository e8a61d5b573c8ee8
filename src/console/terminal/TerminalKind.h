#pragma once
// Which terminal it is, beyond what TERM names: the kinds of terminal as one table (how each is
// known, what that changes), and the description made from the terminfo entry, the environment
// and what the terminal answered. Pure.
#include <string_view>

#include "console/answers/Answers.h"
#include "console/terminal/Terminfo.h"

// How a kind of terminal is known.
enum class KnownBy {
    kEnvironment,     // an environment variable it sets is set (and not empty)
    kTermPrefix,      // TERM begins so
    kVersionName,     // the name its XTVERSION answer gives begins so
    kSecondaryFirst,  // the first parameter of its secondary device attributes is this number
};

// What a kind does with 24-bit colour (SGR 38;2 / 48;2).
enum class TrueColour {
    kUntold,   // nothing known from this
    kKept,     // shown as given
    kDropped,  // dropped: the palette, whatever else says otherwise, unless the user chose
};

struct TerminalKind {
    KnownBy by;
    const char* value;
    const char* unlessSet;  // kEnvironment: not where this variable is set too (another stands between)
    bool noBackColourErase;
    TrueColour colour;
    bool gnuScreen;    // GNU screen itself
    bool multiplexer;  // answers for the terminal around it itself: never of its 24-bit colour
};

// clang-format off
constexpr TerminalKind kTerminalKinds[] = {
    // known by                value              unless set  no bce  24-bit colour         screen multiplexer
    {KnownBy::kTermPrefix,      "xterm-kitty",     nullptr,    true,   TrueColour::kKept,    false, false},
    {KnownBy::kEnvironment,     "KITTY_WINDOW_ID", nullptr,    true,   TrueColour::kKept,    false, false},
    {KnownBy::kVersionName,     "kitty(",          nullptr,    true,   TrueColour::kKept,    false, false},
    {KnownBy::kVersionName,     "XTerm(",          nullptr,    false,  TrueColour::kKept,    false, false},
    {KnownBy::kVersionName,     "foot(",           nullptr,    false,  TrueColour::kKept,    false, false},
    {KnownBy::kVersionName,     "Konsole ",        nullptr,    false,  TrueColour::kKept,    false, false},
    // GNU screen sets STY in its windows; where TMUX is set too either may be inside the other,
    // and its answer tells (83 is 'S'; tmux answers 84).
    {KnownBy::kEnvironment,     "STY",             "TMUX",     true,   TrueColour::kDropped, true,  true},
    {KnownBy::kSecondaryFirst,  "83",              nullptr,    true,   TrueColour::kDropped, true,  true},
    {KnownBy::kTermPrefix,      "screen",          nullptr,    false,  TrueColour::kUntold,  false, true},
    {KnownBy::kTermPrefix,      "tmux",            nullptr,    false,  TrueColour::kUntold,  false, true},
    {KnownBy::kVersionName,     "tmux ",           nullptr,    false,  TrueColour::kUntold,  false, true},
};
// clang-format on

// The environment the description reads (getenv's answers; null where unset).
struct TerminalEnvironment {
    const char* term = nullptr;
    const char* kittyWindowId = nullptr;
    const char* sty = nullptr;
    const char* tmux = nullptr;
    const char* colorterm = nullptr;
    const char* colours = nullptr;  // LESEMICH_COLOURS
};

// Whether to draw in the PC's own colours: LESEMICH_COLOURS "vga" or "terminal" says so; else
// (unset or any other value) where COLORTERM says the terminal takes 24-bit colour.
bool VgaColoursWanted(const char* colorterm, const char* setting);
// Whether LESEMICH_COLOURS chooses the colours ("vga" or "terminal"), whatever the terminal says.
bool ColoursChosen(const char* setting);
// The description of the terminal from its terminfo entry and its environment: the kinds known by
// the environment or TERM, 24-bit colour as LESEMICH_COLOURS chooses, else as the kinds, COLORTERM
// (truecolor, 24bit) or the entry (RGB, Tc, setrgbf and setrgbb) say.
TerminalInfo DescribeFromEnvironment(const TerminalInfo& terminfo, const TerminalEnvironment& environment);
// What the answers said changes in a description: the kinds known by their name or their
// secondary attributes; 24-bit colour where the colour read back was kept as it was given,
// unless the user chose or a kind drops it. True where the drawing changes. Taking the same facts
// again changes nothing.
bool ApplyAnswers(TerminalInfo& info, const AnswerFacts& said);
// The two in one: the whole description.
TerminalInfo DescribeTerminal(const TerminalInfo& terminfo, const TerminalEnvironment& environment,
                              const AnswerFacts& said);
// The set a locale names: setlocale's answer (null where it failed) and its codeset. The C and
// POSIX locales, a failed one and UTF-8 keep UTF-8, since the terminal is nearly always UTF-8;
// ISO-8859-1 and -15 are those; any other set is plain ASCII.
Charset CharsetOfLocale(const char* locale, const char* codeset);
// Whether an answer to the question could change the description: where it claims back-colour
// erase, or the colours are not the user's choice (24-bit colour may be found, or found dropped);
// never once GNU screen is known, nor in the palette inside a multiplexer (its answers never tell
// 24-bit colour).
bool AnswerMayTell(const TerminalInfo& info);
