#pragma once
// The keyboard: PC keys from the terminal's input, the pending scan code and the break.
#include <cstdint>

void KeyboardInit();  // nothing waiting; the escape wait from ESCDELAY (0-1000 ms), else 100 ms
// Shows the screen and waits for a key: its character code, or 0 and at the next call its scan
// code. At the end of input every call returns 27. A break (Ctrl-C or SIGINT), waiting or
// arriving, writes "^C" and a line end and ends the program with status 255.
std::uint8_t WaitKey();
bool KeyWaiting();  // a key, a pending scan code, a break or any input byte waits
// Acts on a break that has come (SIGINT, or Ctrl-C among the bytes read): called after screen
// output. Looks at nothing that needs a read.
void CheckBreak();
