// The run-time error report and its fixed places.
#include "app/RuntimeError.h"

#include <cstdint>
#include <cstdio>

#include "console/Console.h"
#include "console/Screen.h"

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
};
}  // namespace

[[noreturn]] void RuntimeError(int code, ErrorPlace place) {
    const Place where = kPlaces[static_cast<int>(place)];
    char report[48];
    int length = std::snprintf(report, sizeof report, "Runtime error %03d at %04X:%04X.\r\n", code & 0xFF,
                               where.segment, where.offset);
    ConsoleExitReporting(std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(report),
                                                       static_cast<std::size_t>(length)),
                         code & 0xFF);
}
