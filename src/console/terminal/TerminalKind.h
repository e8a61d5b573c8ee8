#pragma once
// Which terminal it is, beyond what TERM names, and what its answers to the start's question say:
// kitty erases in its own colours whatever TERM says (xterm-256color, as users set it over ssh
// where the host lacks kitty's own entry); GNU screen does no back-colour erase unless told to and
// drops 24-bit colours, whatever TERM and COLORTERM say. Pure.
#include <string_view>

#include "console/answers/Answers.h"
#include "console/terminal/Terminfo.h"

// Known by TERM=xterm-kitty or KITTY_WINDOW_ID where they are set.
bool IsKitty(const char* term, const char* kittyWindowId);
// The set a locale names: setlocale's answer (null where it failed) and its codeset. The C and
// POSIX locales, a failed one and UTF-8 keep UTF-8, since the terminal is nearly always UTF-8;
// ISO-8859-1 and -15 are those; any other set is plain ASCII.
Charset CharsetOfLocale(const char* locale, const char* codeset);
// Known by STY, which GNU screen sets in its windows, where no tmux stands between (TMUX unset):
// with both set either may be the inner one, and the answer to the question tells.
bool IsGnuScreen(const char* sty, const char* tmux);
// The name the terminal answers when asked who it is (XTVERSION): "kitty(0.26.5)".
bool NamesKitty(std::string_view xtversion);
// The description of GNU screen: no back-colour erase, and no 24-bit colours unless the user
// chose them (LESEMICH_COLOURS=vga).
void ApplyGnuScreen(TerminalInfo& info);
// What the name the terminal gives itself changes in its description; true where it did.
bool ApplyTerminalName(TerminalInfo& info, std::string_view name);
// What the first parameter of the secondary device attributes (83: GNU screen) changes in the
// description; true where it did.
bool ApplySecondaryAttributes(TerminalInfo& info, int firstParameter);
// What the answers said changes in the description (the name, the secondary attributes); true
// where it did. Taking the same facts again changes nothing.
bool ApplyAnswers(TerminalInfo& info, const AnswerFacts& said);
// Whether an answer to the question could change the description: where it claims back-colour
// erase, or 24-bit colours the user did not choose.
bool AnswerMayTell(const TerminalInfo& info);
