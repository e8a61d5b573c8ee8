#pragma once
// Terminal input bytes to PC keys: a character code, or 0 and a scan code. Pure.
#include <cstdint>
#include <span>

#include "console/keys/Keys.h"

// Scan code of a key the PC has no code for: an unknown or broken sequence, Alt with a character.
// Outside the command table and neither 0 nor 27, so it never acts, not even read as a character.
constexpr std::uint8_t kUnknownScanCode = 0xFF;
constexpr std::size_t kLongestAnswer = 256;  // the terminal's answers are cut off at this length

// kAnswer: not a key but the terminal's answer to a question the program asked (who it is:
// XTVERSION's DCS > | name ST, the secondary device attributes, CSI > ... c, and the primary
// ones, CSI ? ... c).
enum class DecodeStatus { kEmpty, kPartial, kKey, kBreak, kAnswer };

struct DecodedKey {
    DecodeStatus status;
    int length;  // bytes used, for kKey, kBreak and kAnswer
    std::uint8_t charCode;
    std::uint8_t scanCode;  // only when charCode is 0
};

// Decodes the first key in bytes. kPartial: the bytes may still become a sequence; once the
// escape wait has passed (expired) they are taken as they stand: a lone ESC is 27, anything
// longer one key without a character code. terminalKeys: the terminal's own key strings, known
// besides the built-in families. ESC before a whole sequence is that key with Alt. An answer
// is told from keys by its form, which no key has; one that is not whole once the wait has passed
// is taken as keys.
DecodedKey DecodeKey(std::span<const std::uint8_t> bytes, bool expired, std::span<const TerminfoKey> terminalKeys = {});
// The same for bytes that came at the times arrivedMs gives, one for each byte. Only bytes that
// came together, each within escapeDelayMs of the one before, are one key: a byte that came later
// than that begins another, and the bytes before it are decoded as once the wait has passed.
DecodedKey DecodeKey(std::span<const std::uint8_t> bytes, std::span<const std::int64_t> arrivedMs, int escapeDelayMs,
                     bool expired, std::span<const TerminfoKey> terminalKeys = {});
// Whether bytes are the start of an answer and no more yet (a lone ESC and ESC [ too): only
// more bytes tell whether they are one or keys.
bool MayBeginAnswer(std::span<const std::uint8_t> bytes);
// Where bytes begin as an answer does (DCS >, CSI ?, CSI >: no key begins so) and a new sequence
// (ESC) breaks it off: how many bytes came of it; else 0.
int BrokenAnswerLength(std::span<const std::uint8_t> bytes);
