#pragma once
// Printing the whole text, byte by byte, stoppable from the keyboard.
#include <cstdint>
#include <span>

extern bool printStopped;  // the latest printer byte failed, or a key was waiting just after it

// Sends bytes to the printer; after each, printStopped tells whether it failed or a key waits.
void SendToPrinter(std::span<const std::uint8_t> text);
// F3: every line and its CR LF until the text ends or printStopped; then takes a waiting key.
void PrintDocument();
