#pragma once
// The PC's key codes: the character codes and the scan codes of the keys the program knows, and a
// terminal's own key strings for them.
#include <cstdint>

constexpr std::uint8_t kEsc = 27;
constexpr std::uint8_t kCtrlC = 3;  // the break, as ISIG off lets it through
constexpr std::uint8_t kCtrlZ = 26;
// Scan codes of the command keys.
constexpr std::uint8_t kScanF3 = 0x3D;
constexpr std::uint8_t kScanUp = 0x48;
constexpr std::uint8_t kScanPageUp = 0x49;
constexpr std::uint8_t kScanDown = 0x50;
constexpr std::uint8_t kScanPageDown = 0x51;

// A key string a terminal's description gives, and the PC key it stands for.
struct TerminfoKey {
    char sequence[16];      // NUL-terminated
    std::uint8_t scanCode;  // the PC key it stands for
};
