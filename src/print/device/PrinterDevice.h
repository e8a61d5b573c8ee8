#pragma once
// The printer device: opened once at start, written one byte at a time without blocking.
// The program links the real one; tests link a scripted one.
#include <cstdint>
#include <span>

// Opens the printer that LESEMICH_PRINTER names: a path, "|command" (checked that /bin/sh can be
// run; started by each run), or when unset the first parallel port, which where it cannot be had
// is a printer that fails every byte.
// Returns 0, or the error code of a failure to open.
int PrinterOpen();
// Where the printer is the file behind descriptor (the text itself), it fails every byte.
void PrinterRefuseIfSameAs(int descriptor);
// A print run's start and end. A command printer is started afresh for each run and gets the end
// of its input when the run ends, so that a spooler makes one job per run; a command that cannot
// be started fails the run's bytes. Files and devices stay open from start to end. A run starts
// only once the one before is done (PrinterPreviousRunDone).
void PrinterStartRun();
void PrinterEndRun();
// False while the command of an earlier run still runs (it may still write to a shared sink);
// true for files and devices. Never waits.
bool PrinterPreviousRunDone();
// One write() of the bytes (one byte, or one glyph's 2-3): how many it took, 0 when the printer
// is busy and took none, -1 when the write failed.
int PrinterWriteBytes(std::span<const std::uint8_t> bytes);
void PrinterPause();                               // the short wait before a busy printer is tried again
constexpr int kPrinterPauseMs = 10;
