// Random Console operations: the cursor and a held wrap stay inside the window, cells outside
// it never change, and what the presenter sends makes a terminal show the model exactly.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "console/presenter/Presenter.h"
#include "console/screen/Screen.h"
#include "fake/TerminalFake.h"
#include "fake/VirtualTerminal.h"

namespace {
// Aborts instead of using assert, so the checks also hold where NDEBUG is defined, and the fuzzer
// sees a failure as a crash.
void Check(bool condition) {
    if (!condition) std::abort();
}

// The window's edges belong to it, so a cell on an edge is not outside.
bool Outside(int row, int column) {
    return row < ScreenWindowTop() || row > ScreenWindowBottom() || column < ScreenWindowLeft() ||
           column > ScreenWindowRight();
}

// A wrap can be held only while the cursor is in the window's last column.
void CheckCursor() {
    Check(ScreenCursorRow() >= ScreenWindowTop() && ScreenCursorRow() <= ScreenWindowBottom());
    Check(ScreenCursorColumn() >= ScreenWindowLeft() && ScreenCursorColumn() <= ScreenWindowRight());
    if (ScreenWrapHeld()) Check(ScreenCursorColumn() == ScreenWindowRight());
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    static const int kSizes[][2] = {{25, 80}, {24, 80}, {30, 100}, {20, 60}};
    // The first byte picks the whole set-up. With 200: 200 % 4 = 0 gives 25x80; 200 / 4 = 50, 50 %
    // 3 = 2, background colour erase without ECH; 200 / 12 = 16, 16 % 3 = 1, a scroll region
    // alone; and 200 >= 128, 24-bit colours.
    const int* terminal = kSizes[data[0] % 4];
    // With and without background colour erase and ECH, as terminfo tells them; rows moved with
    // IL and DL, with a scroll region alone (a VT100), or written; the palette or 24-bit colours.
    TerminalInfo info;
    info.backColourErase = (data[0] / 4) % 3 != 1;
    info.eraseCharacters = (data[0] / 4) % 3 == 0;
    const int moves = (data[0] / 12) % 3;
    info.insertDeleteLines = moves == 0;
    info.scrollRegion = moves != 2;
    info.vgaColours = data[0] >= 128;
    // The order matters: each reset restores the defaults, so the description and the missing
    // abilities are set after it. Both fakes get the same abilities, or the virtual terminal would
    // judge the output by other rules than the presenter was told.
    FakeTerminalReset(terminal[0], terminal[1]);
    FakeTerminalDescribeAs(info);
    VirtualTerminalReset(terminal[0], terminal[1], info.backColourErase, info.vgaColours);
    VirtualTerminalLacks(info.insertDeleteLines, info.scrollRegion);
    ScreenInit();
    PresenterInit();
    std::size_t i = 1;
    // Gives 0 once the input is used up, so an operation cut short still runs, with zeros for the
    // rest of its arguments.
    auto next = [&]() -> int { return i < size ? data[i++] : 0; };
    std::vector<Cell> before(kScreenRows * kScreenColumns);
    while (i < size) {
        const int op = next() % 12;
        // The model as it was before the operation, for the check of the cells outside the window.
        for (int r = 1; r <= kScreenRows; ++r)
            for (int c = 1; c <= kScreenColumns; ++c) before[(r - 1) * kScreenColumns + c - 1] = ScreenCell(r, c);
        switch (op) {
        case 0: {
            // Runs from 0 to 81 and 0 to 26, one past the 80x25 screen on either side, so windows
            // out of range or upside down are tried too.
            int x1 = next() % 82, y1 = next() % 27, x2 = next() % 82, y2 = next() % 27;
            ConsoleWindow(x1, y1, x2, y2);
            break;
        }
        case 1: ConsoleClear(); break;
        case 2: {
            // Read in a statement of its own: the order in which arguments are evaluated is
            // unspecified, and the same input must mean the same operation with every compiler.
            int x = next() % 82;
            ConsoleGoto(x, next() % 27);
            break;
        }
        case 3: ConsoleInsertLine(); break;
        case 4: ConsoleDeleteLine(); break;
        case 5: ConsoleSetForeground(next() % 32); break;
        case 6: ConsoleSetBackground(next() % 16); break;
        case 7:
        case 8: {
            std::vector<std::uint8_t> bytes(static_cast<std::size_t>(next() % 100));
            for (auto& b : bytes) b = static_cast<std::uint8_t>(next());
            ConsoleWrite(bytes);
            break;
        }
        case 9: ConsoleNewLine(); break;
        case 10: {
            int first = next() % 32;
            ConsoleCursorShape(first, next() % 16);
            break;
        }
        case 11:
            // Only the bytes since the last take are fed, so the virtual terminal goes on from
            // what it already shows, and partial updates are tested as well as full ones.
            PresentScreen();
            VirtualTerminalFeed(FakeTerminalTakeOutput());
            Check(VirtualTerminalErrors().empty());
            Check(VirtualTerminalDifferences().empty());
            break;
        }
        CheckCursor();
        // Setting the window is left out because Outside already goes by the new window then,
        // while the copy was taken under the old one.
        if (op != 0)
            for (int r = 1; r <= kScreenRows; ++r)
                for (int c = 1; c <= kScreenColumns; ++c)
                    if (Outside(r, c)) Check(ScreenCell(r, c) == before[(r - 1) * kScreenColumns + c - 1]);
    }
    // Operations after the last presenting one have not been compared yet, so the screen is
    // presented and checked once more.
    PresentScreen();
    VirtualTerminalFeed(FakeTerminalTakeOutput());
    Check(VirtualTerminalErrors().empty());
    Check(VirtualTerminalDifferences().empty());
    ScreenTakeBells();
    return 0;
}
