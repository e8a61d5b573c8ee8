#pragma once
// Finding where a line of the text ends: the first CR, LF or 0x1A in a run of bytes. Pure.
#include <cstdint>

// The index of the first CR, LF or 0x1A in bytes[0..count), or count.
int FindLineEnd(const std::uint8_t* bytes, int count);
// The same eight bytes at a time in a plain 64-bit word, on any processor.
int FindLineEndPortable(const std::uint8_t* bytes, int count);
// The same sixteen bytes at a time with SSE2, where the processor has it (else the portable one).
int FindLineEndSse2(const std::uint8_t* bytes, int count);
