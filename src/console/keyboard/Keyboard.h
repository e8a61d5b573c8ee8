#pragma once
// The keyboard: PC keys from the terminal's input, the pending scan code and the break.
#include <cstdint>

#include "console/keys/Keys.h"

// Nothing waiting, nothing asked; the escape wait from ESCDELAY (0-1000 ms), else 100 ms. The
// queue holds 64 KB typed ahead; what comes while it is full is dropped in whole keys.
void KeyboardInit();
// The last key code read: program-wide state of the command loop, which a print run also stores
// into (the key its end takes away). It sits here, with the keys, so that printing needs nothing
// of the program's control above it.
extern std::uint8_t lastKey;
// Shows the screen and waits for a key: its character code, or 0 and at the next call its scan
// code. At the end of input, once the keys that came before it are taken, every call returns 27. A break (Ctrl-C or
// SIGINT), waiting or arriving before the key is returned, writes "^C" and a line end and ends the program with status
// 255. The terminal's answers to the start's question are never keys, whenever they come and however the link cut them
// (console/answers): bytes that may begin one (a lone ESC too) wait until they are known to be keys.
std::uint8_t WaitKey();
// What the terminal has is taken in, each byte with the time it came, so that keys typed while
// the viewer is busy stay the keys typed; looked at only where a look is due (a signal came, or a
// millisecond passed since the last), so a look after every printer byte costs no system call
// while nothing is typed. Acts on nothing.
void TakeInKeys();
// A key, a pending scan code, a break or any input byte waits, but for bytes that may yet be an
// answer; takes in what has come first.
bool KeyWaiting();
// The same, once bytes that may yet be an answer are told (waiting for that, at most
// kQuestionOpenMs): at a print run's end, a key that came during it is the key that stopped it.
bool KeyWaitingOnceTold();
// Acts on a break that has come (SIGINT, or Ctrl-C among the bytes read): called after screen
// output. Looks at nothing that needs a read.
void CheckBreak();
// While loading: takes in what the terminal has, where a look is due, and acts on a break; a
// Ctrl-Z among the keys stops the viewer until it is continued, as SIGTSTP does.
void LookAtKeysWhileLoading();
[[noreturn]] void ActOnBreak();  // "^C" and a line end, then the end with status 255
