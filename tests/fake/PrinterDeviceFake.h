#pragma once
// Controls of the scripted printer that tests link in place of the real one.
#include <string>
#include <string_view>

void FakePrinterReset();               // takes every byte at once
void FakePrinterOpenFails(int error);  // PrinterOpen returns error
void FakePrinterFailWrite(int n);      // the n-th write (1-based, counting every try) fails
void FakePrinterFailEveryWrite();
void FakePrinterBusy(int n, int tries);  // the n-th write offered is refused as busy `tries` times first
// Once n bytes are taken, keys arrive; then, after a pause longer than the escape wait, later.
void FakePrinterKeyAfterByte(int n, std::string_view keys, std::string_view later = {});
const std::string& FakePrinterOutput();  // the bytes taken
int FakePrinterWrites();                 // every write tried (one a byte, or one a glyph)
int FakePrinterPauses();
// A command printer whose previous run's command still runs for `checks` more looks; bytes
// written outside a started run fail, as they do with no command to take them.
void FakePrinterPreviousCommandRuns(int checks);
int FakePrinterRunsStarted();  // PrinterStartRun calls
int FakePrinterRunsEnded();
