#pragma once
// The console's ways of giving the terminal back: for good at the end, or for a while when the
// program is stopped.
#include <cstdint>
#include <span>

// Where the ways out leave the cursor, chosen as the program goes on: once the page stands (and
// a shell writes its prompt where the cursor stands, with no line end first) below it; before
// that at the model's cursor. The presenter keeps the bytes that do it ready.
void EndsBelowThePage();
// The end that leaves the screen as it stands (ESC): on a terminal of 25 rows the legend too,
// which every other end and every stop erase, since the shell's next line goes there.
void EndsKeepingTheLegend();
// Presents the screen, puts the terminal back as the user had it, and ends the program.
[[noreturn]] void EndsExit(int status);
// The same, with the ending's own words (a report, "^C"): once the page stands they go below it,
// where the cursor is left; before that they are written at the cursor, in the screen.
[[noreturn]] void EndsExitReporting(std::span<const std::uint8_t> report, int status);
// Ctrl-Z or SIGTSTP: the terminal back as on exit, the program stopped; once continued, raw mode
// again and the whole screen drawn anew from the model.
void EndsStop();
void EndsResume();  // continued after a stop from outside: raw mode again, the screen drawn anew
// What the stop signals that came ask of the console: a stop (SIGTSTP), or the terminal taken
// again after one from outside (SIGCONT). The keyboard calls it when a read is cut short by a
// signal.
void EndsActOnStops();
