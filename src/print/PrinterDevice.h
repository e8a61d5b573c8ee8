#pragma once
// The printer device: opened once at start, written one byte at a time without blocking.
// The program links the real one; tests link a scripted one.
#include <cstdint>

enum class PrinterWrite { kTaken, kFailed, kBusy };

// Opens the printer that LESEMICH_PRINTER names: a path, "|command", or when unset the first
// parallel port, which where it cannot be had is a printer that fails every byte.
// Returns 0, or the error code of a failure to open.
int PrinterOpen();
// Where the printer is the file behind descriptor (the text itself), it fails every byte.
void PrinterRefuseIfSameAs(int descriptor);
PrinterWrite PrinterWriteByte(std::uint8_t byte);  // one write() of one byte
void PrinterPause();                               // the short wait before a busy printer is tried again
constexpr int kPrinterPauseMs = 10;
