#pragma once
// The run-time error report: "Runtime error NNN at SSSS:OOOO." at the cursor, then the exit.

// Where the failing operation stands; each has a fixed place in the report.
enum class ErrorPlace { kReadText, kLineMemory, kCloseText, kOpenPrinter };

[[noreturn]] void RuntimeError(int code, ErrorPlace place);
