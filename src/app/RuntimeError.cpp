// The run-time error report and its fixed places.
#include "app/RuntimeError.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <new>

#include "console/ends/Ends.h"
#include "console/terminal/Terminal.h"

namespace {
struct Place {
    std::uint16_t segment;
    std::uint16_t offset;
};

// One fixed place per failing operation, in the order of ErrorPlace.
constexpr Place kPlaces[] = {
    {0x0002, 0x0001},  // reading the text file
    {0x0002, 0x0002},  // a line record
    {0x0001, 0x0003},  // closing the text file
    {0x0001, 0x0001},  // opening the printer
    {0x0001, 0x0004},  // memory for anything but a line
};

bool memoryRanOut = false;

[[noreturn]] void OnMemoryRunningOut() {
    // The report itself may need memory: a second failure only puts the terminal back.
    if (memoryRanOut) {
        TerminalRestore();
        std::_Exit(203);
    }
    memoryRanOut = true;
    RuntimeError(203, ErrorPlace::kOtherMemory);
}
}  // namespace

[[noreturn]] void RuntimeError(int code, ErrorPlace place) {
    const Place where = kPlaces[static_cast<int>(place)];
    char report[48];
    int length = std::snprintf(report, sizeof report, "Runtime error %03d at %04X:%04X.\r\n", code & 0xFF,
                               where.segment, where.offset);
    EndsExitReporting(
        std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(report), static_cast<std::size_t>(length)),
        code & 0xFF);
}

void ReportMemoryRunningOut() {
    memoryRanOut = false;
    std::set_new_handler(OnMemoryRunningOut);
}
