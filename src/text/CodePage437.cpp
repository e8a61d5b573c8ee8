// Code page 437 to Unicode, with the classic pictures for the control range.
#include "text/CodePage437.h"

#include <array>

namespace {
// clang-format off
constexpr char16_t kLow[32] = {
    u' ',    u'\u263A', u'\u263B', u'\u2665', u'\u2666', u'\u2663', u'\u2660', u'\u2022',
    u'\u25D8', u'\u25CB', u'\u25D9', u'\u2642', u'\u2640', u'\u266A', u'\u266B', u'\u263C',
    u'\u25BA', u'\u25C4', u'\u2195', u'\u203C', u'\u00B6', u'\u00A7', u'\u25AC', u'\u21A8',
    u'\u2191', u'\u2193', u'\u2192', u'\u2190', u'\u221F', u'\u2194', u'\u25B2', u'\u25BC'};
// clang-format on

// clang-format off
constexpr char16_t kHigh[128] = {
    u'\u00C7', u'\u00FC', u'\u00E9', u'\u00E2', u'\u00E4', u'\u00E0', u'\u00E5', u'\u00E7',
    u'\u00EA', u'\u00EB', u'\u00E8', u'\u00EF', u'\u00EE', u'\u00EC', u'\u00C4', u'\u00C5',
    u'\u00C9', u'\u00E6', u'\u00C6', u'\u00F4', u'\u00F6', u'\u00F2', u'\u00FB', u'\u00F9',
    u'\u00FF', u'\u00D6', u'\u00DC', u'\u00A2', u'\u00A3', u'\u00A5', u'\u20A7', u'\u0192',
    u'\u00E1', u'\u00ED', u'\u00F3', u'\u00FA', u'\u00F1', u'\u00D1', u'\u00AA', u'\u00BA',
    u'\u00BF', u'\u2310', u'\u00AC', u'\u00BD', u'\u00BC', u'\u00A1', u'\u00AB', u'\u00BB',
    u'\u2591', u'\u2592', u'\u2593', u'\u2502', u'\u2524', u'\u2561', u'\u2562', u'\u2556',
    u'\u2555', u'\u2563', u'\u2551', u'\u2557', u'\u255D', u'\u255C', u'\u255B', u'\u2510',
    u'\u2514', u'\u2534', u'\u252C', u'\u251C', u'\u2500', u'\u253C', u'\u255E', u'\u255F',
    u'\u255A', u'\u2554', u'\u2569', u'\u2566', u'\u2560', u'\u2550', u'\u256C', u'\u2567',
    u'\u2568', u'\u2564', u'\u2565', u'\u2559', u'\u2558', u'\u2552', u'\u2553', u'\u256B',
    u'\u256A', u'\u2518', u'\u250C', u'\u2588', u'\u2584', u'\u258C', u'\u2590', u'\u2580',
    u'\u03B1', u'\u00DF', u'\u0393', u'\u03C0', u'\u03A3', u'\u03C3', u'\u00B5', u'\u03C4',
    u'\u03A6', u'\u0398', u'\u03A9', u'\u03B4', u'\u221E', u'\u03C6', u'\u03B5', u'\u2229',
    u'\u2261', u'\u00B1', u'\u2265', u'\u2264', u'\u2320', u'\u2321', u'\u00F7', u'\u2248',
    u'\u00B0', u'\u2219', u'\u00B7', u'\u221A', u'\u207F', u'\u00B2', u'\u25A0', u'\u00A0'};
// clang-format on

struct Utf8 {
    // Filled from the front, with unused places left 0. A three-byte glyph fills it entirely, so
    // there is no terminating zero to rely on and length must go along with it.
    char bytes[3];
    std::uint8_t length;
};

// Picks the shortest UTF-8 form by the size of c. There is no four-byte form: the tables hold
// char16_t values, none of them a surrogate, so three bytes are enough.
constexpr Utf8 Encode(char32_t c) {
    if (c < 0x80) return Utf8{{static_cast<char>(c), 0, 0}, 1};
    // Byte 0x80 is U+00C7: 0xC0 | 3 and 0x80 | 0x07 give C3 87.
    if (c < 0x800) return Utf8{{static_cast<char>(0xC0 | (c >> 6)), static_cast<char>(0x80 | (c & 0x3F)), 0}, 2};
    // Byte 0xB0 is U+2591: the top 4 bits, then 6 and 6, give E2 96 91.
    return Utf8{{static_cast<char>(0xE0 | (c >> 12)), static_cast<char>(0x80 | ((c >> 6) & 0x3F)),
                 static_cast<char>(0x80 | (c & 0x3F))},
                3};
}

// byte must be 0-255, as nothing here checks it; both callers keep to that.
constexpr char32_t CodePoint(int byte) {
    // Byte 0 becomes a space here, so it gives the same glyph as 0x20 and the mapping cannot be
    // reversed.
    if (byte < 0x20) return kLow[byte];
    if (byte < 0x7F) return static_cast<char32_t>(byte);
    if (byte == 0x7F) return U'\u2302';
    return kHigh[byte - 0x80];
}

constexpr std::array<Utf8, 256> MakeTable() {
    std::array<Utf8, 256> table{};
    // The counter is an int because a std::uint8_t would wrap from 255 to 0 and the loop would not
    // end.
    for (int byte = 0; byte < 256; ++byte) table[byte] = Encode(CodePoint(byte));
    return table;
}

// Built at compile time, so it is ready before any static initializer runs, and a bad table index
// would stop the build.
constexpr std::array<Utf8, 256> kUtf8 = MakeTable();
}  // namespace

char32_t CodePage437CodePoint(std::uint8_t byte) { return CodePoint(byte); }

// The view points into kUtf8, so it stays valid for the whole run.
std::string_view CodePage437Utf8(std::uint8_t byte) { return std::string_view(kUtf8[byte].bytes, kUtf8[byte].length); }
