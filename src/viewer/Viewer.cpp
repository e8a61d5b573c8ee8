// The view state and the page and line commands on the text window.
#include "viewer/Viewer.h"

#include "console/keyboard/Keyboard.h"
#include "console/screen/Screen.h"

View view{nullptr, nullptr, kPageRows};

namespace {
// A break is acted on after every line written, as on the console it was made for.
void WriteLine(const TextLine* line) {
    ConsoleWrite(LineText(line));
    CheckBreak();
}
}  // namespace

void ViewerInit() {
    view.nextLine = view.topLine = firstLine;
    view.shownCount = kPageRows;
}

void ShowPage() {
    if (LineAfter(view.nextLine) == nullptr || view.shownCount < kPageRows) return;
    ConsoleClear();
    int row = 1;
    view.topLine = view.nextLine;
    while (row <= kPageRows && LineAfter(view.nextLine) != nullptr) {
        WriteLine(view.nextLine);
        view.nextLine = LineAfter(view.nextLine);
        ++row;
        if (row <= kPageRows) ConsoleNewLine();
    }
    view.shownCount = static_cast<std::uint16_t>(row - 1);
}

void PageBack() {
    ConsoleClear();
    int steps = kPageRows;
    view.nextLine = view.topLine;
    while (steps >= 1 && LineBefore(view.nextLine) != nullptr) {
        view.nextLine = LineBefore(view.nextLine);
        view.topLine = LineBefore(view.topLine);
        --steps;
    }
    view.shownCount = kPageRows;  // so that ShowPage is not held back by a part-filled window
    ShowPage();
}

void LineDown() {
    // The end is the end marker itself: a text line holding only its byte 0xFA scrolls like any other.
    if (LineAfter(view.nextLine) == nullptr) return;
    if (view.shownCount < kPageRows) return;
    ConsoleGoto(1, 1);
    ConsoleDeleteLine();
    ConsoleGoto(1, kPageRows);
    WriteLine(view.nextLine);
    view.nextLine = LineAfter(view.nextLine);
    view.topLine = LineAfter(view.topLine);
}

void LineUp() {
    if (view.topLine == firstLine) return;
    ConsoleGoto(1, 1);
    ConsoleInsertLine();
    view.topLine = LineBefore(view.topLine);
    if (view.shownCount < kPageRows)
        ++view.shownCount;  // the window was part-filled and keeps its last line
    else
        view.nextLine = LineBefore(view.nextLine);  // the line pushed off row 23 is the next line again
    WriteLine(view.topLine);
}
