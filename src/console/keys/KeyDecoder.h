#pragma once
// Terminal input bytes to PC keys: a character code, or 0 and a scan code. Pure.
#include <cstdint>
#include <span>

#include "console/keys/Keys.h"

// Scan code of a key the PC has no code for: an unknown or broken sequence, Alt with a character.
// Outside the command table and neither 0 nor 27, so it never acts, not even read as a character.
constexpr std::uint8_t kUnknownScanCode = 0xFF;
// No key is longer: a sequence that has not ended by then is one unknown key (ESC, ESC [ and
// 32 bytes, with Alt's ESC before them).
constexpr int kLongestKey = 34;

enum class DecodeStatus { kEmpty, kPartial, kKey, kBreak };

struct DecodedKey {
    DecodeStatus status;
    int length;  // bytes used, for kKey and kBreak
    std::uint8_t charCode;
    std::uint8_t scanCode;  // only when charCode is 0
};

// Decodes the first key in bytes. kPartial: the bytes may still become a sequence; once the
// escape wait has passed (expired) they are taken as they stand: a lone ESC is 27, anything
// longer one key without a character code. terminalKeys: the terminal's own key strings, known
// besides the built-in families. ESC before a whole sequence is that key with Alt. The
// terminal's answers never come here (console/answers takes them out first).
DecodedKey DecodeKey(std::span<const std::uint8_t> bytes, bool expired, std::span<const TerminfoKey> terminalKeys = {});
// The same for bytes that came at the times arrivedMs gives, one for each byte. Only bytes that
// came together, each within escapeDelayMs of the one before, are one key: a byte that came later
// than that begins another, and the bytes before it are decoded as once the wait has passed.
DecodedKey DecodeKey(std::span<const std::uint8_t> bytes, std::span<const std::int64_t> arrivedMs, int escapeDelayMs,
                     bool expired, std::span<const TerminfoKey> terminalKeys = {});
// Keeps of a terminal's own key strings those the built-in families do not decode as the same
// key, in order, and returns how many: decoding with the rest gives the same keys, and a key
// costs no look at strings it would find anyway (every one of xterm's).
int KeysOfItsOwn(std::span<TerminfoKey> keys);
