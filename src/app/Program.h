#pragma once
// Program control: start-up, the key-command loop and shutdown.
#include <cstdint>

// Runs the viewer from start-up to its end; never returns.
[[noreturn]] void RunProgram();
