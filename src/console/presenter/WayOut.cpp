// The way-out bytes: one rule for every way out.
#include "console/presenter/WayOut.h"

#include <string>

#include "console/presenter/Sequences.h"
#include "console/screen/Screen.h"
#include "console/terminal/Terminal.h"

namespace {
struct WayOut {
    bool belowPage = false;   // the ways out go below the page, not to the model's cursor
    bool keepLegend = false;  // the way out keeps the legend row even where it is the terminal's last
    WayOutFacts facts;       // the latest, from the presenter
    bool made = false;        // bytes were made for these facts and choices
    WayOutFacts madeFor;
    bool madeBelowPage = false, madeKeepingLegend = false;
    std::string bytes;  // kept from the start: a report still has them when memory runs out
};
WayOut wayOut;

// The restore moves the cursor to where the shell may write: the start of the first free row
// below the page (row 24 on 25 rows, which the screen never uses; row 26 on taller terminals;
// on 24 rows or fewer the terminal scrolls up one row for it), or before the page is drawn,
// where the next byte goes. On exactly 25 rows the shell's next line comes on row 25, over the
// legend: the legend row is erased first, in the terminal's own colours, but at the end that
// keeps the screen. Below the page the model's cursor does not count.
void MakeBytes() {
    WayOutFacts facts = wayOut.facts;
    if (wayOut.belowPage) facts.cursorRow = facts.cursorColumn = 0;
    if (wayOut.made && facts == wayOut.madeFor && wayOut.madeBelowPage == wayOut.belowPage &&
        wayOut.madeKeepingLegend == wayOut.keepLegend)
        return;
    wayOut.made = true;
    wayOut.madeFor = facts;
    wayOut.madeBelowPage = wayOut.belowPage;
    wayOut.madeKeepingLegend = wayOut.keepLegend;
    std::string& bytes = wayOut.bytes;
    bytes.clear();
    if (facts.regionEverSet) bytes += kWholeRegion;
    bytes += kColoursReset;
    if (!wayOut.belowPage) {
        bytes += CursorPosition(facts.cursorRow, facts.cursorColumn);
    } else if (facts.rows > kScreenRows) {
        bytes += CursorPosition(kScreenRows + 1, 1);
    } else if (facts.rows == kScreenRows) {
        if (!wayOut.keepLegend) bytes += CursorPosition(kScreenRows, 1) + "\x1b[2K";
        bytes += CursorPosition(kScreenRows - 1, 1);
    } else {
        bytes += CursorPosition(facts.rows, 1) + "\n";  // raw mode: LF alone, column 1 stays
    }
    bytes += kAutowrapOn;
    bytes += kCursorShown;
    // Where the update may enter the line drawing set, a signal may end it there, whatever set it
    // was to end in.
    if (facts.exitAlternate != nullptr) bytes += facts.exitAlternate;
    TerminalSetWayOutBytes(bytes);
}
}  // namespace

void WayOutInit() {
    std::string kept = std::move(wayOut.bytes);
    wayOut = {};
    wayOut.bytes = std::move(kept);
    wayOut.bytes.reserve(64);
}

void WayOutBelowThePage() {
    wayOut.belowPage = true;
    MakeBytes();
}

bool WayOutGoesBelowThePage() { return wayOut.belowPage; }

void WayOutKeepingTheLegend() {
    wayOut.keepLegend = true;
    MakeBytes();
}

void WayOutTakeFacts(const WayOutFacts& facts) {
    wayOut.facts = facts;
    MakeBytes();
}
