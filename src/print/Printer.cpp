// Printing: the stop flag, the wait for a busy printer and the print run.
#include "print/Printer.h"

#include "app/Program.h"
#include "console/Keyboard.h"
#include "print/PrinterDevice.h"
#include "text/TextStore.h"

bool printStopped = false;

namespace {
constexpr int kBusyLimitMs = 5000;

// One byte: a printer that does not take it at once gets up to 5 s, but no wait while a key waits.
bool WriteByte(std::uint8_t byte) {
    PrinterWrite result = PrinterWriteByte(byte);
    for (int waited = 0; result == PrinterWrite::kBusy; waited += kPrinterPauseMs) {
        if (waited >= kBusyLimitMs || KeyWaiting()) return false;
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
    for (const TextLine* line = firstLine; line->next != nullptr && !printStopped; line = line->next) {
        SendToPrinter(LineText(*line));
        SendToPrinter(kLineEnd);
    }
    // The key that ended the run (or one typed before it) must not act as a command.
    if (KeyWaiting()) lastKey = WaitKey();
}
