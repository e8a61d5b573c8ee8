// Terminal capabilities and key strings from the terminfo database, through ncurses' tinfo.
#include "console/terminal/Terminfo.h"

#include <cstring>
#include <iterator>
#include <curses.h>
#include <term.h>
#include <unistd.h>

#include "console/keys/Keys.h"

namespace {
static_assert(std::size(kTerminfoKeyNames) <= kMostTerminfoKeys);

// A capability string that is present (tigetstr gives null or (char*)-1 otherwise).
const char* PresentString(const char* name) {
    char* value = tigetstr(const_cast<char*>(name));
    return value == nullptr || value == reinterpret_cast<char*>(-1) ? nullptr : value;
}
}  // namespace

TerminalInfo TerminfoDescribe(const char* name) {
    TerminalInfo info;
    info.backColourErase = false;  // an unknown terminal is drawn as one that erases in its own colours
    if (name == nullptr || *name == '\0') return info;
    int status = 0;
    // The descriptor only serves the size query; errret keeps tinfo from printing or exiting.
    if (setupterm(name, STDOUT_FILENO, &status) != OK || status != 1) return info;
    info.described = true;
    info.backColourErase = tigetflag(const_cast<char*>("bce")) == 1;
    info.eraseCharacters = PresentString("ech") != nullptr;
    info.insertDeleteLines = (PresentString("il1") != nullptr || PresentString("il") != nullptr) &&
                             (PresentString("dl1") != nullptr || PresentString("dl") != nullptr);
    info.scrollRegion = PresentString("csr") != nullptr;
    // RGB is a flag (xterm-direct) or a number of bits; Tc is tmux's flag of its own
    info.trueColourNamed = tigetflag(const_cast<char*>("RGB")) == 1 || tigetnum(const_cast<char*>("RGB")) > 0 ||
                           tigetflag(const_cast<char*>("Tc")) == 1 ||
                           (PresentString("setrgbf") != nullptr && PresentString("setrgbb") != nullptr);
    for (const TerminfoKeyName& key : kTerminfoKeyNames) {
        const char* sequence = PresentString(key.name);
        // Only escape sequences: a key sent as one plain byte (kbs, kent) is a character key.
        if (sequence == nullptr || sequence[0] != kEsc || std::strlen(sequence) < 2 ||
            std::strlen(sequence) >= sizeof(TerminfoKey::sequence))
            continue;
        TerminfoKey& slot = info.keys[info.keyCount++];
        std::strcpy(slot.sequence, sequence);
        slot.scanCode = key.scanCode;
    }
    const char* acsc = PresentString("acsc");
    const char* enter = PresentString("smacs");
    const char* exit = PresentString("rmacs");
    if (acsc != nullptr && enter != nullptr && exit != nullptr && std::strlen(enter) < sizeof info.enterAlternate &&
        std::strlen(exit) < sizeof info.exitAlternate) {
        // Pairs of the VT100 letter and what this terminal draws it with; bytes above 0x7F are
        // never sent as they are.
        for (const char* pair = acsc; pair[0] != '\0' && pair[1] != '\0'; pair += 2) {
            const auto letter = static_cast<unsigned char>(pair[0]), drawn = static_cast<unsigned char>(pair[1]);
            if (letter < 128 && drawn > ' ' && drawn < 127) info.alternate[letter] = static_cast<char>(drawn);
        }
        std::strcpy(info.enterAlternate, enter);
        std::strcpy(info.exitAlternate, exit);
        info.hasAlternate = true;
    }
    del_curterm(cur_term);
    return info;
}
