#pragma once
// The run-time error report: "Runtime error NNN at SSSS:OOOO." at the cursor, then the exit.

// Where the failing operation stands; each has a fixed place in the report.
enum class ErrorPlace { kReadText, kLineMemory, kCloseText, kOpenPrinter, kOtherMemory };

[[noreturn]] void RuntimeError(int code, ErrorPlace place);
// From now on memory that runs out anywhere (a new that fails) is run-time error 203.
void ReportMemoryRunningOut();
