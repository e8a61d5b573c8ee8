#pragma once
// Printing the whole text, byte by byte, stoppable from the keyboard.
#include <cstdint>
#include <span>

// The latest printer byte failed (after up to 5 s busy, or at once once the printer is not ready)
// or a key was waiting just after it; also set when a key came while the run waited for the
// previous run's command, and the run sent nothing. Program-wide state the program sets up;
// printing alone sets it.
extern bool printStopped;

// What the printer gets, from LESEMICH_PRINT_CHARSET: unset, "cp437" or any other value the
// text's bytes as they are; "utf-8" (any case) the UTF-8 of the glyph the screen shows for each.
void PrintInit();
// Sends bytes to the printer; after each, printStopped tells whether it failed or a key waits.
void SendToPrinter(std::span<const std::uint8_t> text);
// The same with each byte's screen glyph in UTF-8, one write a glyph.
void SendGlyphsToPrinter(std::span<const std::uint8_t> text);
// F3: every line and its CR LF until the text ends or printStopped; then takes a waiting key.
void PrintDocument();
