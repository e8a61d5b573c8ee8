// Start-up, the key-command loop and shutdown.
#include "app/Program.h"

#include "app/RuntimeError.h"
#include "console/keyboard/Keyboard.h"
#include "console/ends/Ends.h"
#include "console/presenter/Presenter.h"
#include "console/screen/Screen.h"
#include "console/terminal/Terminal.h"
#include "print/Printer.h"
#include "print/device/PrinterDevice.h"
#include "text/TextFile.h"
#include "text/TextStore.h"
#include "viewer/Viewer.h"

bool quitRequested = false;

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

TextFile textFile;

void SetCursorShape(int mode) {
    if (mode == 0)
        ConsoleCursorShape(14, 0);
    else
        ConsoleCursorShape(6, 7);
}

void DispatchCommand(std::uint8_t scanCode) {
    switch (scanCode) {
    case kScanF3: PrintDocument(); break;
    case kScanPageUp: PageBack(); break;
    case kScanPageDown: ShowPage(); break;
    case kScanDown: LineDown(); break;
    case kScanUp: LineUp(); break;
    default: break;
    }
}
}  // namespace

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

[[noreturn]] void RunProgram() {
    // The printer is opened first; a failure only tells once the screen is cleared.
    ReportMemoryRunningOut();
    PrintInit();
    const int printerError = PrinterOpen();
    TerminalStart();
    ScreenInit();
    PresenterInit();
    KeyboardInit();

    ConsoleClear();
    quitRequested = false;
    printStopped = false;
    if (printerError != 0) RuntimeError(printerError, ErrorPlace::kOpenPrinter);
    if (!OpenTextFile(textFile)) EndsExit(0);
    // Asked once the page is sure to come: the answers come as input while the text loads and
    // after; nothing waits for them.
    TerminalAsk();
    PrinterRefuseIfSameAs(textFile.descriptor);
    // A break ends the load after every read at the latest, even of a text that never ends.
    LoadResult loaded;
    while ((loaded = LoadTextPart(textFile)) == LoadResult::kReading) LookAtKeysWhileLoading();
    switch (loaded) {
    case LoadResult::kLoaded: break;
    case LoadResult::kReading: break;  // not left by the loop above
    case LoadResult::kBreak: ActOnBreak();
    case LoadResult::kReadFailed: RuntimeError(textFile.error, ErrorPlace::kReadText);
    case LoadResult::kNoMemory: RuntimeError(203, ErrorPlace::kLineMemory);
    }
    ViewerInit();
    DrawLayout();
    EndsBelowThePage();
    SetCursorShape(0);
    ShowPage();

    while (!quitRequested) {
        lastKey = WaitKey();
        if (lastKey == kCtrlZ) {
            EndsStop();  // as users of terminal programs expect; the PC had no job control
        } else if (lastKey != 0) {
            quitRequested = lastKey == kEsc;
        } else {
            lastKey = WaitKey();
            DispatchCommand(lastKey);
        }
    }

    if (int error = CloseTextFile(textFile); error != 0) RuntimeError(error, ErrorPlace::kCloseText);
    SetCursorShape(1);
    EndsKeepingTheLegend();  // the screen stays as it is
    EndsExit(0);
}
