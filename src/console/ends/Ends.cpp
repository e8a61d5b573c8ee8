// The end of the program and its stops, for every module that may end or stop it.
#include "console/ends/Ends.h"

#include <cstdlib>

#include "console/presenter/Presenter.h"
#include "console/presenter/WayOut.h"
#include "console/screen/Screen.h"
#include "console/terminal/Terminal.h"

void EndsBelowThePage() { WayOutBelowThePage(); }

void EndsKeepingTheLegend() { WayOutKeepingTheLegend(); }

[[noreturn]] void EndsExit(int status) {
    PresentScreen();
    TerminalRestore();
    std::exit(status);
}

[[noreturn]] void EndsExitReporting(std::span<const std::uint8_t> report, int status) {
    if (!WayOutGoesBelowThePage()) {
        ConsoleWrite(report);
        EndsExit(status);
    }
    PresentScreen();
    TerminalRestore();
    TerminalWrite(std::string_view(reinterpret_cast<const char*>(report.data()), report.size()));
    std::exit(status);
}

void EndsStop() {
    PresentScreen();  // the way-out bytes follow the screen the terminal shows
    TerminalSuspend();
    TerminalTakeContinue();
    PresenterLearnTheTerminal();  // the stop's wait may have taken answers that say more of it
    PresenterResume();
    PresentScreen();
}

void EndsResume() {
    TerminalResume();
    PresenterResume();
    PresentScreen();
}

void EndsActOnStops() {
    if (TerminalTakeStop())
        EndsStop();
    else if (TerminalTakeContinue())
        EndsResume();
}
