// Printing: the stop flag, the wait for a busy printer and the print run.
#include "print/Printer.h"

#include "app/Program.h"
#include "console/Keyboard.h"
#include "print/PrinterDevice.h"
#include "text/TextStore.h"

bool printStopped = false;

namespace {
constexpr int kBusyLimitMs = 5000;
// A byte of this run waited the full time: the printer is taken for not ready until the run ends,
// so a stuck printer stops the run at that line's end, not after 5 s for every byte of it.
bool notReady = false;

// One byte: a printer that does not take it at once gets up to 5 s, a key waiting or not (the
// line being sent goes out whole), but no wait once the printer is not ready.
bool WriteByte(std::uint8_t byte) {
    PrinterWrite result = PrinterWriteByte(byte);
    for (int waited = 0; result == PrinterWrite::kBusy; waited += kPrinterPauseMs) {
        if (waited >= kBusyLimitMs) notReady = true;
        if (notReady) return false;
        PrinterPause();
        result = PrinterWriteByte(byte);
    }
    return result == PrinterWrite::kTaken;
}

// The printer command of the previous run may still be at work: a run starts only once it has
// ended, so that runs never cross in a shared sink. Waited for as for a busy byte; false when a
// key gave the viewer back first. A command that does not end in time leaves the printer not
// ready for this run.
bool WaitForThePreviousRun() {
    for (int waited = 0; !PrinterPreviousRunDone(); waited += kPrinterPauseMs) {
        if (KeyWaiting()) return false;
        if (waited >= kBusyLimitMs) {
            notReady = true;
            return true;
        }
        PrinterPause();
    }
    return true;
}
}  // namespace

void SendToPrinter(std::span<const std::uint8_t> text) {
    for (std::uint8_t byte : text) printStopped = !WriteByte(byte) || KeyWaiting();
}

void PrintDocument() {
    static constexpr std::uint8_t kLineEnd[] = {13, 10};
    // Each F3 is a run of its own: a run that stopped must not stop every later one.
    printStopped = false;
    notReady = false;
    if (!WaitForThePreviousRun()) {
        printStopped = true;  // a key came first: this run sends nothing
    } else {
        const bool started = !notReady;  // not ready: no command of its own, every byte fails
        if (started) PrinterStartRun();
        for (const TextLine* line = firstLine; line->next != nullptr && !printStopped; line = line->next) {
            SendToPrinter(LineText(*line));
            SendToPrinter(kLineEnd);
        }
        if (started) PrinterEndRun();
    }
    // The key that ended the run (or one typed before it) must not act as a command.
    if (KeyWaiting()) lastKey = WaitKey();
}
