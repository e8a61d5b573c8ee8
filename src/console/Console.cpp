// The end of the program and its stops, for every module that may end or stop it.
#include "console/Console.h"

#include <cstdlib>

#include "console/Presenter.h"
#include "console/Screen.h"
#include "console/Terminal.h"

[[noreturn]] void ConsoleExit(int status) {
    PresentScreen();
    TerminalRestore();
    std::exit(status);
}

[[noreturn]] void ConsoleExitReporting(std::span<const std::uint8_t> report, int status) {
    if (!PresenterEndsBelowScreen()) {
        ConsoleWrite(report);
        ConsoleExit(status);
    }
    PresentScreen();
    TerminalRestore();
    TerminalWrite(std::string_view(reinterpret_cast<const char*>(report.data()), report.size()));
    std::exit(status);
}

void ConsoleSuspend() {
    PresentScreen();  // the restore bytes follow the screen the terminal shows
    TerminalSuspend();
    TerminalTakeContinue();
    PresenterResume();
    PresentScreen();
}

void ConsoleResume() {
    TerminalResume();
    PresenterResume();
    PresentScreen();
}

void ConsoleActOnSignals() {
    if (TerminalTakeStop())
        ConsoleSuspend();
    else if (TerminalTakeContinue())
        ConsoleResume();
    if (TerminalTakeResize()) {
        PresenterRepaint();
        PresentScreen();
    }
}
