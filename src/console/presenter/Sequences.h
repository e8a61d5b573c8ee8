#pragma once
// The control sequences that both the presenter's updates and the restore bytes are made of.
#include <string>

std::string CursorPosition(int row, int column);  // CUP in its shortest form: 1 is the default
