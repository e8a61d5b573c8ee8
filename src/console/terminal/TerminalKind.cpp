// Which terminal it is, from its environment and from what it says of itself.
#include "console/terminal/TerminalKind.h"

#include <cstring>
#include <strings.h>

#include "console/keys/Keys.h"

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

bool AnswerMayTell(const TerminalInfo& info) {
    return !info.gnuScreen && (info.backColourErase || (info.vgaColours && !info.coloursChosen));
}

bool WatchForLastAnswer(AnswerWatch& watch, std::span<const std::uint8_t> bytes) {
    enum : int { kOutside, kEscape, kCsi, kPrimary, kSecondary, kDcs, kDcsEscape };
    const auto isParameter = [](std::uint8_t byte) { return (byte >= '0' && byte <= '9') || byte == ';'; };
    watch.answering = false;
    bool lastCame = false;
    for (std::uint8_t byte : bytes) {
        int& state = watch.state;
        if (state == kDcsEscape) {
            state = byte == '\\' ? kOutside : kEscape;  // ST ends the DCS; anything else begins anew
            watch.answering = true;
            if (state == kOutside) continue;
        }
        if (state == kDcs) {
            if (byte == kEsc)
                state = kDcsEscape;
            else if (byte < 0x20)
                state = kOutside;
        } else if (byte == kEsc) {
            state = kEscape;
        } else if (state == kEscape) {
            state = byte == '[' ? kCsi : byte == 'P' ? kDcs : kOutside;
        } else if (state == kCsi) {
            state = byte == '?' ? kPrimary : byte == '>' ? kSecondary : kOutside;
        } else if (state == kPrimary || state == kSecondary) {
            if (byte == 'c') {
                lastCame = lastCame || state == kPrimary;
                watch.answering = true;
                state = kOutside;
            } else if (!isParameter(byte)) {
                state = kOutside;
            }
        }
        if (state >= kPrimary) watch.answering = true;
    }
    return lastCame;
}
