// Which terminal it is, from its environment and from what it says of itself, read off the table
// of kinds.
#include "console/terminal/TerminalKind.h"

#include <charconv>
#include <cstring>
#include <strings.h>

namespace {
// A variable that is set but empty counts as not set.
bool Set(const char* value) { return value != nullptr && *value != '\0'; }

// The environment variable a kEnvironment row names.
const char* Variable(const TerminalEnvironment& environment, std::string_view name) {
    if (name == "KITTY_WINDOW_ID") return environment.kittyWindowId;
    if (name == "STY") return environment.sty;
    if (name == "TMUX") return environment.tmux;
    // A name not listed above reads as unset, so a kEnvironment row naming a new variable matches
    // nothing until it is added here.
    return nullptr;
}

// What the kinds found make of the description.
struct Found {
    bool noBackColourErase = false;
    bool kept = false;
    bool dropped = false;
    bool gnuScreen = false;
    bool multiplexer = false;
};

// Flags only go from false to true, so several kinds can match at once and their order in the
// table does not matter.
void Take(Found& found, const TerminalKind& kind) {
    found.noBackColourErase = found.noBackColourErase || kind.noBackColourErase;
    found.kept = found.kept || kind.colour == TrueColour::kKept;
    found.dropped = found.dropped || kind.colour == TrueColour::kDropped;
    found.gnuScreen = found.gnuScreen || kind.gnuScreen;
    found.multiplexer = found.multiplexer || kind.multiplexer;
}

// The kinds found applied: true where the drawing changes. `kept`: 24-bit colour is found kept
// besides the kinds (COLORTERM, the entry, an answer).
bool Apply(TerminalInfo& info, const Found& found, bool kept) {
    const TerminalInfo before = info;
    // Erasing in the current colours is only ever taken away here, never given back.
    if (found.noBackColourErase) info.backColourErase = false;
    info.gnuScreen = info.gnuScreen || found.gnuScreen;
    info.multiplexer = info.multiplexer || found.multiplexer;
    if (!info.coloursChosen) {
        // A kind that drops 24-bit colour wins over every sign that it is kept. GNU screen is read
        // from info, so one found in an earlier pass still counts when answers come later.
        if (info.gnuScreen || found.dropped)
            info.vgaColours = false;
        else if (kept || found.kept)
            info.vgaColours = true;
    }
    // A change of multiplexer alone is not reported; it matters to AnswerMayTell, not here.
    return info.backColourErase != before.backColourErase || info.vgaColours != before.vgaColours ||
           info.gnuScreen != before.gnuScreen;
}
}  // namespace

// The setting goes before COLORTERM; any value other than the two words, null included, leaves it
// to COLORTERM.
bool VgaColoursWanted(const char* colorterm, const char* setting) {
    if (setting != nullptr && std::strcmp(setting, "vga") == 0) return true;
    if (setting != nullptr && std::strcmp(setting, "terminal") == 0) return false;
    return colorterm != nullptr && (std::strcmp(colorterm, "truecolor") == 0 || std::strcmp(colorterm, "24bit") == 0);
}

// Has to accept the same words as VgaColoursWanted, or Apply would override a colour choice the
// user made.
bool ColoursChosen(const char* setting) {
    return setting != nullptr && (std::strcmp(setting, "vga") == 0 || std::strcmp(setting, "terminal") == 0);
}

TerminalInfo DescribeFromEnvironment(const TerminalInfo& terminfo, const TerminalEnvironment& environment) {
    TerminalInfo info = terminfo;
    info.vgaColours = VgaColoursWanted(environment.colorterm, environment.colours);
    info.coloursChosen = ColoursChosen(environment.colours);
    // A string_view must not be made from a null pointer, so a missing TERM becomes the empty
    // string.
    const std::string_view term = environment.term != nullptr ? environment.term : "";
    Found found;
    for (const TerminalKind& kind : kTerminalKinds) {
        // Kinds known only by an answer are passed over here; ApplyAnswers matches them.
        const bool known = kind.by == KnownBy::kTermPrefix ? term.starts_with(kind.value)
                           : kind.by == KnownBy::kEnvironment
                               ? Set(Variable(environment, kind.value)) &&
                                     (kind.unlessSet == nullptr || !Set(Variable(environment, kind.unlessSet)))
                               : false;
        if (known) Take(found, kind);
    }
    Apply(info, found, info.vgaColours || terminfo.trueColourNamed);
    return info;
}

// Works on top of what info already holds, so the same answers taken a second time return false.
bool ApplyAnswers(TerminalInfo& info, const AnswerFacts& said) {
    // Signal-safe (no formatting): the fatal signals' restore takes answers too.
    const std::string_view name(said.name, static_cast<std::size_t>(said.nameLength));
    Found found;
    for (const TerminalKind& kind : kTerminalKinds) {
        // Stays -1 where the value is no number, which the check for secondary >= 0 keeps from
        // matching.
        int number = -1;
        if (kind.by == KnownBy::kSecondaryFirst)
            std::from_chars(kind.value, kind.value + std::strlen(kind.value), number);
        const bool known = (kind.by == KnownBy::kVersionName && !name.empty() && name.starts_with(kind.value)) ||
                           (kind.by == KnownBy::kSecondaryFirst && said.secondary >= 0 && said.secondary == number);
        if (known) Take(found, kind);
    }
    // Any other colourReadBack leaves the colours as they were rather than turning them off.
    return Apply(info, found, said.colourReadBack == 1);
}

TerminalInfo DescribeTerminal(const TerminalInfo& terminfo, const TerminalEnvironment& environment,
                              const AnswerFacts& said) {
    // The environment comes first: it sets vgaColours anew and would undo what the answers found.
    TerminalInfo info = DescribeFromEnvironment(terminfo, environment);
    ApplyAnswers(info, said);
    return info;
}

Charset CharsetOfLocale(const char* locale, const char* codeset) {
    // Tested before the codeset, so the C and POSIX locales give UTF-8 whatever codeset they name.
    if (locale == nullptr || codeset == nullptr || std::strcmp(locale, "C") == 0 || std::strcmp(locale, "POSIX") == 0)
        return Charset::kUtf8;
    if (strcasecmp(codeset, "UTF-8") == 0 || strcasecmp(codeset, "utf8") == 0) return Charset::kUtf8;
    if (strcasecmp(codeset, "ISO-8859-1") == 0) return Charset::kLatin1;
    if (strcasecmp(codeset, "ISO-8859-15") == 0) return Charset::kLatin9;
    return Charset::kAscii;
}

// Mirrors what Apply can still change: erasing while it is on, and colours the user did not
// choose. With those off inside a multiplexer, an answer is not expected to turn them on.
bool AnswerMayTell(const TerminalInfo& info) {
    if (info.gnuScreen) return false;
    return info.backColourErase || (!info.coloursChosen && (info.vgaColours || !info.multiplexer));
}
