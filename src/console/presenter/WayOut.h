#pragma once
// What the terminal is left with at every way out (ESC, Ctrl-C, a signal, a report, a stop): the
// way-out bytes, made here from what the presenter knows of the terminal and from where the ways
// out go, and handed to the terminal, which writes them at the end (TerminalRestore, and the
// handler of a fatal signal, which can make nothing itself).

// What the presenter knows of the terminal after an update.
struct WayOutFacts {
    bool regionEverSet = false;         // a scroll region was set: the whole terminal's comes back
    const char* exitAlternate = nullptr;  // leaves the alternate character set, where it may be in use
    int rows = 25;                      // the terminal's
    int cursorRow = 1, cursorColumn = 1;  // where the shell goes on from the model's cursor, on the terminal
    bool operator==(const WayOutFacts&) const = default;
};

void WayOutInit();  // the ways out go to the model's cursor; facts as at the start
// The page stands: from now on every way out leaves it as it is and the cursor at the start of the
// first free row below it, where the shell's prompt goes.
void WayOutBelowThePage();
bool WayOutGoesBelowThePage();
// The end that leaves the screen as it stands (ESC): on a terminal of 25 rows the legend too,
// which every other end and every stop erase, since the shell's next line goes there.
void WayOutKeepingTheLegend();
// The facts after an update; the bytes are made again only where they or the choices changed.
void WayOutTakeFacts(const WayOutFacts& facts);
