// The screen's layout: where the legend and the text window stand, in which colours.
#include "viewer/Layout.h"

#include <cstdint>

#include "console/keyboard/Keyboard.h"
#include "console/screen/Screen.h"
#include "viewer/Viewer.h"

namespace {
// "[ESC] ENDE  [PgDn] SEITE VOR  [PgUp] SEITE ZURÜCK  ↓ ↑ ZEILE  [F3] DRUCKEN" in code page 437.
// clang-format off
constexpr std::uint8_t kLegend[] = {
    '[', 'E', 'S', 'C', ']', ' ', 'E', 'N', 'D', 'E', ' ', ' ', '[', 'P', 'g', 'D', 'n', ']', ' ',
    'S', 'E', 'I', 'T', 'E', ' ', 'V', 'O', 'R', ' ', ' ', '[', 'P', 'g', 'U', 'p', ']', ' ', 'S',
    'E', 'I', 'T', 'E', ' ', 'Z', 'U', 'R', 0x9A, 'C', 'K', ' ', ' ', 0x19, ' ', 0x18, ' ', 'Z',
    'E', 'I', 'L', 'E', ' ', ' ', '[', 'F', '3', ']', ' ', 'D', 'R', 'U', 'C', 'K', 'E', 'N'};
// clang-format on
static_assert(sizeof kLegend == 74);
}  // namespace

void ClearScreen() { ConsoleClear(); }

void DrawLayout() {
    ConsoleSetBackground(7);
    ConsoleSetForeground(4);
    ConsoleWindow(1, 25, 80, 25);
    ConsoleClear();
    ConsoleWrite(kLegend);
    CheckBreak();
    ConsoleWindow(1, 1, 80, kPageRows);
    ConsoleSetBackground(3);
    ConsoleSetForeground(0);
    ConsoleClear();
}

void SetCursorShape(int mode) {
    if (mode == 0)
        ConsoleCursorShape(14, 0);
    else
        ConsoleCursorShape(6, 7);
}
