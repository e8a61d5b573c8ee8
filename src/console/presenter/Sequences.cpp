// ECMA-48 sequences in their shortest forms.
#include "console/presenter/Sequences.h"

std::string CursorPosition(int row, int column) {
    std::string cup = "\x1b[";
    if (row != 1 || column != 1) cup += std::to_string(row);
    if (column != 1) cup += ';' + std::to_string(column);
    cup += 'H';
    return cup;
}
