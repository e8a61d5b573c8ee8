#pragma once
// The terminal itself: raw mode, bytes out, bytes in, size and the signals that concern it.
// The program links the real one; tests link a scripted one.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "console/answers/Answers.h"
#include "console/terminal/Terminfo.h"

constexpr int kTimedOut = -1;
constexpr int kEndOfInput = -2;
constexpr int kInterrupted = -3;  // a signal arrived (break, resize, stop, continue); ask TerminalTake*

struct TerminalSize {
    int rows;
    int columns;
};

void TerminalStart();    // raw mode when standard input is a terminal; installs the signal handlers
// Modes and the way-out bytes back to the terminal, once the answers still to come are in (at most
// kEndWaitMs); idempotent, signal-safe.
void TerminalRestore();
// Bytes that put the terminal back as the user had it, written by TerminalRestore and by the
// handlers of fatal signals; the presenter keeps them up to date. At most kMostWayOutBytes (the
// presenter's are under 64); longer ones are refused and the earlier ones kept.
constexpr std::size_t kMostWayOutBytes = 128;
void TerminalSetWayOutBytes(std::string_view bytes);
void TerminalWrite(std::string_view bytes);
// Waits up to timeoutMs (negative: without limit) for input; returns the number of bytes read
// into buffer, or kTimedOut (only once timeoutMs has passed), kEndOfInput or kInterrupted.
int TerminalRead(std::uint8_t* buffer, int capacity, int timeoutMs);
TerminalSize TerminalGetSize();  // 25x80 where it cannot be told
std::int64_t TerminalClockMs();  // a steady clock: when input came, in milliseconds
// Whether a look at the input may find something the last one did not: a signal came, or a
// millisecond has passed since the last read. Costs no system call.
bool TerminalLookDue();
TerminalInfo TerminalDescribe();  // what the terminal named by TERM (and by what it says it is) can do
// What the terminal's answers said of it (its name, GNU screen by its secondary attributes),
// taken into the description from now on; true where that changed it.
bool TerminalTakeAnswers(const AnswerFacts& said);
// Input and output are the one terminal: a question written to it is answered in the input.
bool TerminalCanAsk();
// The question who the terminal is (kTerminalQuestion), written once, where it can be answered
// and an answer may change the description, and told to the answers' room. Nothing waits for the
// answers: they come as input whenever they come. Every way out (TerminalRestore) waits for those
// still to come (AnswersAwaitedUntilMs), at most kEndWaitMs, and takes them out of the input, so
// that they never reach the shell; what they say is taken into the description then too.
void TerminalAsk();
bool TerminalTakeBreak();        // a SIGINT arrived since the last call
bool TerminalTakeResize();       // a SIGWINCH arrived since the last call
bool TerminalTakeStop();         // a SIGTSTP arrived since the last call
bool TerminalTakeContinue();     // a SIGCONT arrived since the last call
// The terminal back as on exit, the program stopped (as by Ctrl-Z in a shell) until it is
// continued, then raw mode again, the modes to restore being those it was continued with. Where
// no shell can continue it (an orphaned process group), it goes on at once.
void TerminalSuspend();
void TerminalResume();  // raw mode again, after a stop the program did not make itself
