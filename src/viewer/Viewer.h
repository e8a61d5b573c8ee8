#pragma once
// Which lines stand in the 23-row text window, and the commands that move them.
#include <cstdint>

#include "text/TextStore.h"

constexpr int kPageRows = 23;

// The view state: which lines stand in the window. The viewer's own; the tests read it.
struct View {
    const TextLine* topLine = nullptr;   // the line on row 1
    const TextLine* nextLine = nullptr;  // the line below the last one shown; the end marker where the text ends
    std::uint16_t shownCount = 0;        // window rows in use, 23 when the window is full
};
extern View view;

void ViewerInit();  // the first line on top, the window counted full
void ShowPage();    // PgDn: the page that begins at view.nextLine, if the window is full and text is left
void PageBack();    // PgUp: the page that begins 23 lines above view.topLine, or at the first line
void LineDown();    // Down: the text one row up, the next line on row 23
void LineUp();      // Up: the text one row down, the line above on row 1
