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
// Scan codes of the other keys a terminal sends, unmodified (with Shift, Ctrl or Alt: KeyDecoder).
constexpr std::uint8_t kScanF1 = 0x3B;  // F1 to F10 are 0x3B to 0x44
constexpr std::uint8_t kScanF11 = 0x85;
constexpr std::uint8_t kScanF12 = 0x86;
constexpr std::uint8_t kScanHome = 0x47;
constexpr std::uint8_t kScanLeft = 0x4B;
constexpr std::uint8_t kScanCenter = 0x4C;  // keypad 5
constexpr std::uint8_t kScanRight = 0x4D;
constexpr std::uint8_t kScanEnd = 0x4F;
constexpr std::uint8_t kScanInsert = 0x52;
constexpr std::uint8_t kScanDelete = 0x53;
constexpr std::uint8_t kScanBackTab = 0x0F;  // Shift-Tab

constexpr std::uint8_t FunctionKeyScanCode(int n) {  // n 1-12, unmodified
    return n <= 10 ? static_cast<std::uint8_t>(kScanF1 + n - 1) : static_cast<std::uint8_t>(kScanF11 + n - 11);
}

// The terminfo names of the key strings the program knows, and the PC key each stands for.
struct TerminfoKeyName {
    const char* name;
    std::uint8_t scanCode;
};
// clang-format off
constexpr TerminfoKeyName kTerminfoKeyNames[] = {
    {"kcud1", kScanDown},  {"kcuu1", kScanUp},  {"knp", kScanPageDown}, {"kpp", kScanPageUp},  {"kf3", kScanF3},
    {"kf1", kScanF1},      {"kf2", FunctionKeyScanCode(2)},  {"kf4", FunctionKeyScanCode(4)},
    {"kf5", FunctionKeyScanCode(5)},  {"kf6", FunctionKeyScanCode(6)},  {"kf7", FunctionKeyScanCode(7)},
    {"kf8", FunctionKeyScanCode(8)},  {"kf9", FunctionKeyScanCode(9)},  {"kf10", FunctionKeyScanCode(10)},
    {"kf11", kScanF11},    {"kf12", kScanF12},  {"khome", kScanHome},   {"kend", kScanEnd},    {"kcub1", kScanLeft},
    {"kcuf1", kScanRight}, {"kich1", kScanInsert}, {"kdch1", kScanDelete}, {"kb2", kScanCenter}, {"kcbt", kScanBackTab},
};
// clang-format on

// A key string a terminal's description gives, and the PC key it stands for.
struct TerminfoKey {
    char sequence[16];      // NUL-terminated
    std::uint8_t scanCode;  // the PC key it stands for
};
