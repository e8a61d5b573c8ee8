// Which terminal it is, from its environment and from what it says of itself.
#include "console/TerminalKind.h"

#include <cstring>

bool IsKitty(const char* term, const char* kittyWindowId) {
    return (term != nullptr && std::strcmp(term, "xterm-kitty") == 0) ||
           (kittyWindowId != nullptr && *kittyWindowId != '\0');
}

bool NamesKitty(std::string_view xtversion) { return xtversion.starts_with("kitty"); }

bool TakeTerminalName(TerminalInfo& info, std::string_view name) {
    if (!NamesKitty(name) || !info.backColourErase) return false;
    info.backColourErase = false;
    return true;
}
