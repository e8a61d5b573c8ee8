#pragma once
// Loading the text file into the line list, a read at a time.
#include "text/TextFile.h"
#include "text/TextStore.h"

// kReading: a read request was made and more may follow (a break can be looked for meanwhile);
// kBreak: the text is the terminal itself and a Ctrl-C came in among its bytes.
enum class LoadResult { kLoaded, kReading, kReadFailed, kNoMemory, kBreak };
// Reads the text on, up to one read request of 12,800 bytes, into the line list; the first call
// for a file begins the list afresh. kReadFailed leaves the error code in file.error;
// kNoMemory: the system cannot give memory for more lines.
LoadResult LoadTextPart(TextFile& file);
// The whole text, acting on nothing between the reads: LoadTextPart until it is done.
LoadResult LoadText(TextFile& file);
