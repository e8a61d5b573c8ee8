#pragma once
// The control sequences that both the presenter's updates and the way-out bytes are made of.
#include <string>

std::string CursorPosition(int row, int column);  // CUP in its shortest form: 1 is the default
std::string Csi(int n, char final);               // CSI n final, n left out where it is 1
std::string ScrollRegion(int top, int bottom);    // DECSTBM

constexpr const char* kWholeRegion = "\x1b[r";       // DECSTBM of the whole terminal
constexpr const char* kColoursReset = "\x1b[0m";     // the terminal's own colours
constexpr const char* kCursorShown = "\x1b[?25h";
constexpr const char* kAutowrapOn = "\x1b[?7h";
constexpr const char* kInsertModeOff = "\x1b[4l";
