#pragma once
// Finding, opening and closing the text file "lesemich.dat" in the current directory.
#include "text/TextStore.h"

// Opens the file read-only, or where there is none, the first name in byte order that differs
// from it only in case. False when none can be opened.
bool OpenTextFile(TextFile& file);
int CloseTextFile(TextFile& file);  // 0, or the error code of a failed close
