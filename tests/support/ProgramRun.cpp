// The whole program run in a directory of its own, on the scripted terminal: the one fixture that
// needs the program's control, kept apart so that the others need nothing of it.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

#include "app/Program.h"
#include "fake/PrinterDeviceFake.h"
#include "fake/TerminalFake.h"
#include "support/Fixtures.h"

namespace {
void ReportAtExit() {
    std::string printed;
    for (char c : FakePrinterOutput()) printed += c == '\r' ? "\\r" : c == '\n' ? "\\n" : std::string(1, c);
    std::fprintf(stderr, "printed:%s\nsuspended:%d\n", printed.c_str(), FakeTerminalSuspensions());
}
}  // namespace

void ProgramDirectory::Run(std::string_view keys) const {
    if (chdir(path_.c_str()) != 0) std::abort();
    FakeTerminalReset();
    FakeTerminalEchoOutputAtRestore();
    FakeTerminalFeed(keys);
    std::atexit(ReportAtExit);
    RunProgram();
}
