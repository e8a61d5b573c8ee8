#pragma once
// Which lines stand in the 23-row text window, and the commands that move them.
#include <cstdint>

#include "text/TextStore.h"

constexpr int kPageRows = 23;

extern const TextLine* topLine;    // the line on row 1
extern const TextLine* nextLine;   // the line below the last one shown; the end marker where the text ends
extern std::uint16_t shownCount;  // window rows in use, 23 when the window is full

void ViewerInit();  // the first line on top, the window counted full
void ShowPage();    // PgDn: the page that begins at nextLine, if the window is full and text is left
void PageBack();    // PgUp: the page that begins 23 lines above topLine, or at the first line
void LineDown();    // Down: the text one row up, the next line on row 23
void LineUp();      // Up: the text one row down, the line above on row 1
