// The view state and the page and line commands on the text window.
#include "viewer/Viewer.h"

#include "console/Screen.h"

TextLine* topLine = nullptr;
TextLine* nextLine = nullptr;
std::uint16_t shownCount = kPageRows;

void ViewerInit() {
    nextLine = topLine = firstLine;
    shownCount = kPageRows;
}

void ShowPage() {
    if (nextLine->next == nullptr || shownCount < kPageRows) return;
    ConsoleClear();
    int row = 1;
    topLine = nextLine;
    while (row <= kPageRows && nextLine->next != nullptr) {
        ConsoleWrite(LineText(*nextLine));
        nextLine = nextLine->next;
        ++row;
        if (row <= kPageRows) ConsoleNewLine();
    }
    shownCount = static_cast<std::uint16_t>(row - 1);
}

void PageBack() {}
void LineDown() {}
void LineUp() {}
