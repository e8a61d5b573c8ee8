#pragma once
// What a terminal can do and which keys send what, as its terminfo description says.
#include <cstdint>

constexpr int kMostTerminfoKeys = 24;

struct TerminfoKey {
    char sequence[16];     // NUL-terminated
    std::uint8_t scanCode;  // the PC key it stands for
};

struct TerminalInfo {
    bool described = false;       // terminfo knows the terminal; else the defaults below hold
    bool backColourErase = true;  // erased, inserted and scrolled-in cells take the current background
    bool eraseCharacters = true;  // ECH (CSI n X)
    int keyCount = 0;
    TerminfoKey keys[kMostTerminfoKeys] = {};
};

// The description of the terminal type `name` (TERM); null, empty or unknown: the defaults.
TerminalInfo DescribeTerminal(const char* name);
