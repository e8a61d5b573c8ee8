// Which terminal it is, from its environment and from what it says of itself.
#include "console/TerminalKind.h"

#include <cstring>

#include "console/Keys.h"

// Environment values and the terminal's own answers decide what is switched off in a TerminalInfo.
// The flags for erasing and VGA colours only go from true to false here, so a repeated answer
// reports no change. AnswerMayTell tests whether an answer could still alter them, and
// WatchForLastAnswer spots the closing answer in raw input.
bool IsKitty(const char* term, const char* kittyWindowId) {
    return (term != nullptr && std::strcmp(term, "xterm-kitty") == 0) ||
           (kittyWindowId != nullptr && *kittyWindowId != '\0');
}

bool IsGnuScreen(const char* sty) { return sty != nullptr && *sty != '\0'; }

bool NamesKitty(std::string_view xtversion) { return xtversion.starts_with("kitty"); }

void TakeGnuScreen(TerminalInfo& info) {
    info.backColourErase = false;
    if (!info.coloursChosen) info.vgaColours = false;
    info.gnuScreen = true;
}

bool TakeTerminalName(TerminalInfo& info, std::string_view name) {
    if (!NamesKitty(name) || !info.backColourErase) return false;
    info.backColourErase = false;
    return true;
}

// True only where erasing or colours changed; gnuScreen alone being set returns false.
bool TakeSecondaryAttributes(TerminalInfo& info, int firstParameter) {
    constexpr int kGnuScreen = 83;  // 'S'; tmux answers 84, 'T'
    if (firstParameter != kGnuScreen || info.gnuScreen) return false;
    const TerminalInfo before = info;
    TakeGnuScreen(info);
    return info.backColourErase != before.backColourErase || info.vgaColours != before.vgaColours;
}

bool AnswerMayTell(const TerminalInfo& info) {
    return !info.gnuScreen && (info.backColourErase || (info.vgaColours && !info.coloursChosen));
}

// The state lives in watch, so an answer cut between two calls is still found: ESC [ ? 6 2 ; 2 c
// steps through 1, 2, 3 and returns true at c, leaving later bytes unread.
bool WatchForLastAnswer(AnswerWatch& watch, std::span<const std::uint8_t> bytes) {
    for (std::uint8_t byte : bytes) {
        // Tested before the state, so an ESC in mid-sequence starts a new match.
        if (byte == kEsc) {
            watch.state = 1;
        } else if (watch.state == 1) {
            watch.state = byte == '[' ? 2 : 0;
        } else if (watch.state == 2) {
            watch.state = byte == '?' ? 3 : 0;
        } else if (watch.state == 3) {
            if (byte == 'c') {
                watch.state = 0;
                return true;
            }
            if ((byte < '0' || byte > '9') && byte != ';') watch.state = 0;
        }
    }
    return false;
}
