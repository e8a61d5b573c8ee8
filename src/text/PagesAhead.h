#pragma once
// The line store's pages asked for ahead of the lines, on a thread of its own: the kernel's
// handing out and clearing of them then runs beside the reads and the line-finding instead of
// between them. Only ever a help: a page not had ahead is had when it is first written.
#include <cstdint>

// Begins the thread, with every signal blocked in it; false where none can be had.
bool PagesAheadStart();
// Hands the thread [begin, end) to have written in; a ticket, or -1 where it is not running or
// has as many ranges still to do as it takes.
int PagesAheadHand(std::uint8_t* begin, std::uint8_t* end);
enum class PagesAhead { kPending, kDone, kFailed };
PagesAhead PagesAheadState(int ticket);
// Ends the thread and waits for it, at most a step of its work; nothing if it is not running.
void PagesAheadStop();
