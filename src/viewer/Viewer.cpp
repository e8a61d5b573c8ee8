// The view state and the page and line commands on the text window.
#include "viewer/Viewer.h"

#include "console/keyboard/Keyboard.h"
#include "console/screen/Screen.h"

const TextLine* topLine = nullptr;
const TextLine* nextLine = nullptr;
std::uint16_t shownCount = kPageRows;

namespace {
// A break is acted on after every line written, as on the console it was made for.
void WriteLine(const TextLine* line) {
    ConsoleWrite(LineText(line));
    CheckBreak();
}
}  // namespace

void ViewerInit() {
    nextLine = topLine = firstLine;
    shownCount = kPageRows;
}

void ShowPage() {
    if (LineAfter(nextLine) == nullptr || shownCount < kPageRows) return;
    ConsoleClear();
    int row = 1;
    topLine = nextLine;
    while (row <= kPageRows && LineAfter(nextLine) != nullptr) {
        WriteLine(nextLine);
        nextLine = LineAfter(nextLine);
        ++row;
        if (row <= kPageRows) ConsoleNewLine();
    }
    shownCount = static_cast<std::uint16_t>(row - 1);
}

void PageBack() {
    ConsoleClear();
    int steps = kPageRows;
    nextLine = topLine;
    while (steps >= 1 && LineBefore(nextLine) != nullptr) {
        nextLine = LineBefore(nextLine);
        topLine = LineBefore(topLine);
        --steps;
    }
    shownCount = kPageRows;  // so that ShowPage is not held back by a part-filled window
    ShowPage();
}

void LineDown() {
    // The end is the end marker itself: a text line holding only its byte 0xFA scrolls like any other.
    if (LineAfter(nextLine) == nullptr) return;
    if (shownCount < kPageRows) return;
    ConsoleGoto(1, 1);
    ConsoleDeleteLine();
    ConsoleGoto(1, kPageRows);
    WriteLine(nextLine);
    nextLine = LineAfter(nextLine);
    topLine = LineAfter(topLine);
}

void LineUp() {
    if (topLine == firstLine) return;
    ConsoleGoto(1, 1);
    ConsoleInsertLine();
    topLine = LineBefore(topLine);
    if (shownCount < kPageRows)
        ++shownCount;  // the window was part-filled and keeps its last line
    else
        nextLine = LineBefore(nextLine);  // the line pushed off row 23 is the next line again
    WriteLine(topLine);
}
