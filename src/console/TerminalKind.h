#pragma once
// Which terminal it is, beyond what TERM names: kitty erases in its own colours whatever TERM says
// (xterm-256color, as users set it over ssh where the host lacks kitty's own entry). Pure.
#include <string_view>

#include "console/Terminfo.h"

// Known by TERM=xterm-kitty or KITTY_WINDOW_ID where they are set.
bool IsKitty(const char* term, const char* kittyWindowId);
// The name the terminal answers when asked who it is (XTVERSION): "kitty(0.26.5)".
bool NamesKitty(std::string_view xtversion);
// What the name the terminal gives itself changes in its description; true where it did.
bool TakeTerminalName(TerminalInfo& info, std::string_view name);
