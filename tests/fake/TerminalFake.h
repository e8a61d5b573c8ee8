#pragma once
// Controls of the scripted terminal that tests link in place of the real one.
#include <string>
#include <string_view>

#include "console/terminal/Terminfo.h"

// A new terminal of the given size: nothing written, nothing to read, not ended, described as
// TerminalInfo{} has it (background colour erase, ECH), and not to be asked who it is.
void FakeTerminalReset(int rows = 25, int columns = 80);
void FakeTerminalDescribeAs(const TerminalInfo& info);  // what TerminalDescribe answers from now on
// TerminalCanAsk's answer; false after a reset. TerminalAsk writes the question where it can be
// asked and an answer may change the description, and tells the answers' room (as the real one
// does) at the terminal's clock.
void FakeTerminalCanAsk(bool can);
// Input, answered one step per read: bytes as one read; a gap answers one read that waits
// with a timeout (a read that does not wait leaves it ahead); then the end of input. With
// nothing scripted a read that may wait is at the end of input and one that may not has timed
// out.
void FakeTerminalFeed(std::string_view bytes);
void FakeTerminalGap();
// The terminal's clock (TerminalClockMs) starts at 0 and moves only as told: a gap moves it on by
// the timeout of the read that waits through it, and 1 ms; FakeTerminalAdvance by ms.
void FakeTerminalAdvance(int ms);
// Bytes that come once the clock is at ms: a read before then finds nothing, or waits for them
// within its timeout (the clock then at ms).
void FakeTerminalFeedAt(std::int64_t ms, std::string_view bytes);
void FakeTerminalEnd();
bool FakeTerminalScripted();  // steps of the script not yet read, the end of input included
void FakeTerminalBreak();              // a SIGINT, reported at the next read
void FakeTerminalSignalBreak();        // a SIGINT arriving now
void FakeTerminalResize(int rows, int columns);  // a SIGWINCH, reported at the next read
void FakeTerminalStop();       // a SIGTSTP, reported at the next read
void FakeTerminalContinue();   // a SIGCONT after a stop from outside, reported at the next read
// TerminalSuspend writes the way-out bytes to the output and counts; continued at once.
int FakeTerminalSuspensions();
int FakeTerminalResumptions();  // TerminalResume calls
// From now on (counting afresh) a look at the input is due only at every n-th asking (0: always),
// as if that much time had passed between.
void FakeTerminalLookDueEvery(int n);
int FakeTerminalReads();  // TerminalRead calls
const std::string& FakeTerminalOutput();  // every byte written so far
int FakeTerminalWrites();                 // the number of writes
std::string FakeTerminalTakeOutput();     // the output since the last take
const std::string& FakeTerminalWayOutBytes();
int FakeTerminalLastTimeout();  // the timeout of the latest read
// From now on TerminalRestore also copies the whole output to standard error, and every write
// after it goes there too, where a death test can match what the program wrote before it ended.
void FakeTerminalEchoOutputAtRestore();
bool FakeTerminalRestored();
