// The end of the program and its stops, for every module that may end or stop it.
#include "console/Console.h"

#include <cstdlib>

#include "console/Presenter.h"
#include "console/Terminal.h"

[[noreturn]] void ConsoleExit(int status) {
    PresentScreen();
    TerminalRestore();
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
