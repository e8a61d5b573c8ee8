#pragma once
// The text's own characters: code page 437, each byte as Unicode (the classic pictures for the
// control range, 0x7F the house), for the screen and for printing alike.
#include <cstdint>
#include <string_view>

char32_t CodePage437CodePoint(std::uint8_t byte);
std::string_view CodePage437Utf8(std::uint8_t byte);  // 1-3 bytes, never a control character
