// ECMA-48 sequences in their shortest forms.
#include "console/presenter/Sequences.h"

// The row is left out only when the column is too: (1, 1) gives ESC[H, (5, 1) ESC[5H, but (1, 7)
// needs ESC[1;7H.
std::string CursorPosition(int row, int column) {
    std::string cup = "\x1b[";
    if (row != 1 || column != 1) cup += std::to_string(row);
    if (column != 1) cup += ';' + std::to_string(column);
    cup += 'H';
    return cup;
}

// Only 1 is dropped; 0 is still written out.
std::string Csi(int n, char final) {
    std::string bytes = "\x1b[";
    if (n != 1) bytes += std::to_string(n);
    bytes += final;
    return bytes;
}

std::string ScrollRegion(int top, int bottom) {
    return "\x1b[" + std::to_string(top) + ';' + std::to_string(bottom) + 'r';
}
