#pragma once
// Code page 437 glyphs as Unicode: how every byte of the text shows on a UTF-8 terminal.
#include <cstdint>
#include <string_view>

char32_t GlyphCodePoint(std::uint8_t byte);
std::string_view GlyphUtf8(std::uint8_t byte);  // 1-3 bytes, never a control character
