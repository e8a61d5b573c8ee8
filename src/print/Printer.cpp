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

// One byte: a printer that does not take it at once gets up to 5 s, but no wait while a key
// waits, nor once the printer is not ready.
bool WriteByte(std::uint8_t byte) {
    PrinterWrite result = PrinterWriteByte(byte);
    for (int waited = 0; result == PrinterWrite::kBusy; waited += kPrinterPauseMs) {
        if (waited >= kBusyLimitMs) notReady = true;
        if (notReady || KeyWaiting()) return false;
        PrinterPause();
        result = PrinterWriteByte(byte);
    }
    return result == PrinterWrite::kTaken;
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
    PrinterStartRun();
    for (const TextLine* line = firstLine; line->next != nullptr && !printStopped; line = line->next) {
        SendToPrinter(LineText(*line));
        SendToPrinter(kLineEnd);
    }
    PrinterEndRun();
    // The key that ended the run (or one typed before it) must not act as a command.
    if (KeyWaiting()) lastKey = WaitKey();
}
