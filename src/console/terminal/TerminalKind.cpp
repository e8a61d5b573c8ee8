// Which terminal it is, from its environment and from what it says of itself.
#include "console/terminal/TerminalKind.h"

#include <cstring>
#include <strings.h>

bool IsKitty(const char* term, const char* kittyWindowId) {
    return (term != nullptr && std::strcmp(term, "xterm-kitty") == 0) ||
           (kittyWindowId != nullptr && *kittyWindowId != '\0');
}

Charset CharsetOfLocale(const char* locale, const char* codeset) {
    if (locale == nullptr || codeset == nullptr || std::strcmp(locale, "C") == 0 || std::strcmp(locale, "POSIX") == 0)
        return Charset::kUtf8;
    if (strcasecmp(codeset, "UTF-8") == 0 || strcasecmp(codeset, "utf8") == 0) return Charset::kUtf8;
    if (strcasecmp(codeset, "ISO-8859-1") == 0) return Charset::kLatin1;
    if (strcasecmp(codeset, "ISO-8859-15") == 0) return Charset::kLatin9;
    return Charset::kAscii;
}

bool IsGnuScreen(const char* sty, const char* tmux) {
    return sty != nullptr && *sty != '\0' && (tmux == nullptr || *tmux == '\0');
}

bool NamesKitty(std::string_view xtversion) { return xtversion.starts_with("kitty"); }

void ApplyGnuScreen(TerminalInfo& info) {
    info.backColourErase = false;
    if (!info.coloursChosen) info.vgaColours = false;
    info.gnuScreen = true;
}

bool ApplyTerminalName(TerminalInfo& info, std::string_view name) {
    if (!NamesKitty(name) || !info.backColourErase) return false;
    info.backColourErase = false;
    return true;
}

bool ApplySecondaryAttributes(TerminalInfo& info, int firstParameter) {
    constexpr int kGnuScreen = 83;  // 'S'; tmux answers 84, 'T'
    if (firstParameter != kGnuScreen || info.gnuScreen) return false;
    const bool backColourErase = info.backColourErase, vgaColours = info.vgaColours;
    ApplyGnuScreen(info);
    return info.backColourErase != backColourErase || info.vgaColours != vgaColours;
}

bool ApplyAnswers(TerminalInfo& info, const AnswerFacts& said) {
    bool changed = false;
    if (said.nameLength > 0)
        changed =
            ApplyTerminalName(info, std::string_view(said.name, static_cast<std::size_t>(said.nameLength))) || changed;
    if (said.secondary >= 0) changed = ApplySecondaryAttributes(info, said.secondary) || changed;
    return changed;
}

bool AnswerMayTell(const TerminalInfo& info) {
    return !info.gnuScreen && (info.backColourErase || (info.vgaColours && !info.coloursChosen));
}
