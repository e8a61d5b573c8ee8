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
#include "text/Loader.h"
#include "text/TextStore.h"
#include "viewer/Layout.h"
#include "viewer/Viewer.h"

namespace {
// The command loop ends once it is true: set from each character key read (ESC).
bool quitRequested = false;

TextFile textFile;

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

[[noreturn]] void RunProgram() {
    // The printer is opened first; a failure only tells once the screen is cleared.
    ReportMemoryRunningOut();
    PrintInit();
    const int printerError = PrinterOpen();
    TerminalStart();
    ScreenInit();
    PresenterInit();
    KeyboardInit();

    ClearScreen();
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
