#pragma once
// Program control: start-up, the key-command loop and shutdown.
#include <cstdint>

extern bool quitRequested;

// The key legend on row 25 and the empty text window, which stays the active window.
void DrawLayout();
// Runs the viewer from start-up to its end; never returns.
[[noreturn]] void RunProgram();
