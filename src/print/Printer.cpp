// Printing: the stop flag, the wait for a busy printer and the print run.
#include "print/Printer.h"

#include <cstdlib>
#include <string_view>
#include <strings.h>

#include "console/keyboard/Keyboard.h"
#include "print/device/PrinterDevice.h"
#include "text/CodePage437.h"
#include "text/TextStore.h"

bool printStopped = false;

namespace {
constexpr int kBusyLimitMs = 5000;
bool printGlyphsAsUtf8 = false;  // LESEMICH_PRINT_CHARSET=utf-8: the screen's glyphs, not the bytes
// A byte of this run waited the full time: the printer is taken for not ready until the run ends,
// so a stuck printer stops the run at that line's end, not after 5 s for every byte of it.
bool notReady = false;

// One byte, or one glyph's bytes in one write: a printer that does not take them at once gets up
// to 5 s, a key waiting or not (the line being sent goes out whole), but no wait once the
// printer is not ready. What a write leaves of a glyph is waited for as a busy printer.
bool WriteBytes(std::span<const std::uint8_t> bytes) {
    int waited = 0;
    while (!bytes.empty()) {
        const int taken = PrinterWriteBytes(bytes);
        if (taken < 0) return false;
        if (taken > 0) {
            bytes = bytes.subspan(static_cast<std::size_t>(taken));
            continue;
        }
        if (waited >= kBusyLimitMs) notReady = true;
        if (notReady) return false;
        TakeInKeys();  // keys typed meanwhile keep the time they came
        PrinterPause();
        waited += kPrinterPauseMs;
    }
    return true;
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

void PrintInit() {
    const char* setting = std::getenv("LESEMICH_PRINT_CHARSET");
    printGlyphsAsUtf8 = setting != nullptr && strcasecmp(setting, "utf-8") == 0;
}

void SendToPrinter(std::span<const std::uint8_t> text) {
    for (const std::uint8_t& byte : text) printStopped = !WriteBytes(std::span(&byte, 1)) || KeyWaiting();
}

void SendGlyphsToPrinter(std::span<const std::uint8_t> text) {
    for (std::uint8_t byte : text) {
        const std::string_view glyph = CodePage437Utf8(byte);
        printStopped =
            !WriteBytes(std::span(reinterpret_cast<const std::uint8_t*>(glyph.data()), glyph.size())) || KeyWaiting();
    }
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
        for (const TextLine* line = firstLine; LineAfter(line) != nullptr && !printStopped; line = LineAfter(line)) {
            if (printGlyphsAsUtf8)
                SendGlyphsToPrinter(LineText(line));
            else
                SendToPrinter(LineText(line));
            SendToPrinter(kLineEnd);
        }
        if (started) PrinterEndRun();
    }
    // The key that ended the run (or one typed before it, or during it where only the end of the
    // run could tell it from the terminal's answer) must not act as a command.
    if (KeyWaitingOnceTold()) lastKey = WaitKey();
}
