// Terminal bytes to PC keys: the sequences of xterm, VT220, the linux console, rxvt, tmux and
// screen and the terminal's own key strings as scan codes.
#include "console/keys/KeyDecoder.h"

#include <algorithm>
#include <string>

#include "console/keys/Keys.h"

namespace {
constexpr int kLongestSequence = 32;

struct ScanCodes {
    std::uint8_t plain, shift, ctrl, alt;
};

// Cursor and paging keys: with Shift they are the plain key.
// clang-format off
constexpr ScanCodes kHome{kScanHome, kScanHome, 0x77, 0x97};
constexpr ScanCodes kUp{kScanUp, kScanUp, 0x8D, 0x98};
constexpr ScanCodes kPageUp{kScanPageUp, kScanPageUp, 0x84, 0x99};
constexpr ScanCodes kLeft{kScanLeft, kScanLeft, 0x73, 0x9B};
constexpr ScanCodes kCenter{kScanCenter, kScanCenter, 0x8F, kUnknownScanCode};
constexpr ScanCodes kRight{kScanRight, kScanRight, 0x74, 0x9D};
constexpr ScanCodes kEnd{kScanEnd, kScanEnd, 0x75, 0x9F};
constexpr ScanCodes kDown{kScanDown, kScanDown, 0x91, 0xA0};
constexpr ScanCodes kPageDown{kScanPageDown, kScanPageDown, 0x76, 0xA1};
constexpr ScanCodes kInsert{kScanInsert, kScanInsert, 0x92, 0xA2};
constexpr ScanCodes kDelete{kScanDelete, kScanDelete, 0x93, 0xA3};
constexpr ScanCodes kBackTab{kScanBackTab, kScanBackTab, kUnknownScanCode, kUnknownScanCode};
// clang-format on
constexpr ScanCodes kNone{kUnknownScanCode, kUnknownScanCode, kUnknownScanCode, kUnknownScanCode};

constexpr ScanCodes FunctionKey(int n) {  // n 1-12
    // Shift, Ctrl and Alt with F1-F10 and with F11-F12 each follow on from their first code.
    if (n <= 10) {
        auto i = static_cast<std::uint8_t>(n - 1);
        return ScanCodes{FunctionKeyScanCode(n), static_cast<std::uint8_t>(0x54 + i),
                         static_cast<std::uint8_t>(0x5E + i), static_cast<std::uint8_t>(0x68 + i)};
    }
    auto i = static_cast<std::uint8_t>(n - 11);
    return ScanCodes{FunctionKeyScanCode(n), static_cast<std::uint8_t>(0x87 + i), static_cast<std::uint8_t>(0x89 + i),
                     static_cast<std::uint8_t>(0x8B + i)};
}

// xterm's modifier parameter is 1 + a bit set: 1 Shift, 2 Alt, 4 Ctrl, 8 Meta.
constexpr int kShift = 1, kAlt = 2, kCtrl = 4, kMeta = 8;

DecodedKey Key(int length, ScanCodes codes, int modifiers) {
    std::uint8_t scan = codes.plain;
    if (modifiers & (kAlt | kMeta))
        scan = codes.alt;
    else if (modifiers & kCtrl)
        scan = codes.ctrl;
    else if (modifiers & kShift)
        scan = codes.shift;
    return DecodedKey{DecodeStatus::kKey, length, 0, scan};
}

DecodedKey Unknown(int length) { return DecodedKey{DecodeStatus::kKey, length, 0, kUnknownScanCode}; }
DecodedKey Partial() { return DecodedKey{DecodeStatus::kPartial, 0, 0, 0}; }

ScanCodes CursorKey(std::uint8_t final) {
    switch (final) {
    case 'A': return kUp;
    case 'B': return kDown;
    case 'C': return kRight;
    case 'D': return kLeft;
    case 'E': return kCenter;
    case 'F': return kEnd;
    case 'H': return kHome;
    case 'P': return FunctionKey(1);
    case 'Q': return FunctionKey(2);
    case 'R': return FunctionKey(3);
    case 'S': return FunctionKey(4);
    default: return kNone;
    }
}

// The number in CSI n ~ (and rxvt's CSI n $, ^, @).
ScanCodes NumberedKey(int n) {
    // clang-format off
    switch (n) {
    case 1: case 7: return kHome;  // rxvt: 7 and 8
    case 2: return kInsert;
    case 3: return kDelete;
    case 4: case 8: return kEnd;
    case 5: return kPageUp;
    case 6: return kPageDown;
    case 11: case 12: case 13: case 14: case 15: return FunctionKey(n - 10);
    case 17: case 18: case 19: case 20: case 21: return FunctionKey(n - 11);
    case 23: case 24: return FunctionKey(n - 12);
    default: return kNone;
    }
    // clang-format on
}

// SS3 finals: the cursor keys, and the keypad in application mode with NumLock off.
ScanCodes SingleShiftKey(std::uint8_t final) {
    switch (final) {
    case 'p': return kInsert;
    case 'q': return kEnd;
    case 'r': return kDown;
    case 's': return kPageDown;
    case 't': return kLeft;
    case 'u': return kCenter;
    case 'v': return kRight;
    case 'w': return kHome;
    case 'x': return kUp;
    case 'y': return kPageUp;
    case 'n': return kDelete;
    default: return CursorKey(final);
    }
}

// The codes of the key whose plain scan code is `plain`, for the terminal's own key strings.
ScanCodes CodesOf(std::uint8_t plain) {
    for (const ScanCodes& codes :
         {kHome, kUp, kPageUp, kLeft, kCenter, kRight, kEnd, kDown, kPageDown, kInsert, kDelete, kBackTab})
        if (codes.plain == plain) return codes;
    for (int n = 1; n <= 12; ++n)
        if (FunctionKey(n).plain == plain) return FunctionKey(n);
    return kNone;
}

bool IsControl(std::uint8_t byte) { return byte < 0x20 || byte == 0x7F; }

// Parameters "p1;p2": p1 the key number, p2 the modifier; absent ones are 1.
struct Parameters {
    int values[2] = {1, 1};
    bool valid = true;
};

Parameters ReadParameters(std::span<const std::uint8_t> bytes) {
    Parameters p;
    int index = 0;
    bool any = false;
    int value = 0;
    for (std::uint8_t byte : bytes) {
        if (byte >= '0' && byte <= '9') {
            if (value <= 9999) value = value * 10 + (byte - '0');
            if (value > 9999) p.valid = false;  // no key has such a number; and no overflow
            any = true;
        } else if (byte == ';') {
            if (index < 2 && any) p.values[index] = value;
            ++index;
            value = 0;
            any = false;
        } else {
            p.valid = false;  // private markers, sub-parameters, intermediates: no key of ours
        }
    }
    if (index < 2 && any) p.values[index] = value;
    if (index > 1) p.valid = false;
    return p;
}

// `prefix`: modifiers an ESC before the sequence adds (Alt).
DecodedKey ControlSequence(std::span<const std::uint8_t> bytes, bool expired, int prefix) {
    const int size = static_cast<int>(bytes.size());
    int i = 2;
    if (i < size && bytes[i] == '[') {  // linux console: F1-F5 come as CSI [ A..E
        if (i + 1 == size) return expired ? Unknown(size) : Partial();
        std::uint8_t final = bytes[i + 1];
        if (IsControl(final)) return Unknown(i + 1);
        if (final >= 'A' && final <= 'E') return Key(i + 2, FunctionKey(final - 'A' + 1), prefix);
        return Unknown(i + 2);
    }
    for (; i < size; ++i) {
        std::uint8_t byte = bytes[i];
        if (i >= kLongestSequence) return Unknown(i);
        if (IsControl(byte) || byte >= 0x80) return Unknown(i);  // broken off: the byte starts anew
        if (byte >= 0x30 && byte <= 0x3F) continue;
        // rxvt ends modified keys with $, ^ or @; $ is an intermediate byte anywhere else
        if (byte == '$' || byte >= 0x40) {
            Parameters p = ReadParameters(bytes.subspan(2, static_cast<std::size_t>(i - 2)));
            const int length = i + 1;
            if (!p.valid) return Unknown(length);
            const int modifiers = p.values[1] - 1;
            switch (byte) {
            case '~': return Key(length, NumberedKey(p.values[0]), modifiers | prefix);
            case '$': return Key(length, NumberedKey(p.values[0]), kShift | prefix);
            case '^': return Key(length, NumberedKey(p.values[0]), kCtrl | prefix);
            case '@': return Key(length, NumberedKey(p.values[0]), (kCtrl | kShift) | prefix);
            case 'Z': return Key(length, kBackTab, modifiers | prefix);
            case 'a': return Key(length, kUp, kShift | prefix);  // rxvt: Shift with the arrows
            case 'b': return Key(length, kDown, kShift | prefix);
            case 'c': return Key(length, kRight, kShift | prefix);
            case 'd': return Key(length, kLeft, kShift | prefix);
            default: return Key(length, CursorKey(byte), modifiers | prefix);
            }
        }
        // any other intermediate byte: keep reading to the final byte
    }
    return expired ? Unknown(size) : Partial();
}

DecodedKey SingleShift(std::span<const std::uint8_t> bytes, bool expired, int prefix) {
    const int size = static_cast<int>(bytes.size());
    int modifiers = 0;
    for (int i = 2; i < size; ++i) {
        std::uint8_t byte = bytes[i];
        if (byte >= '0' && byte <= '9' && i == 2) {  // older xterm: SS3 2 R is Shift-F3
            modifiers = byte - '1';
            continue;
        }
        if (IsControl(byte) || byte >= 0x80) return Unknown(i);
        switch (byte) {
        case 'a': return Key(i + 1, kUp, kCtrl | prefix);  // rxvt: Ctrl with the arrows
        case 'b': return Key(i + 1, kDown, kCtrl | prefix);
        case 'c': return Key(i + 1, kRight, kCtrl | prefix);
        case 'd': return Key(i + 1, kLeft, kCtrl | prefix);
        default: return Key(i + 1, SingleShiftKey(byte), (modifiers < 0 ? 0 : modifiers) | prefix);
        }
    }
    return expired ? Unknown(size) : Partial();
}
// The terminal's own key strings (terminfo): the longest one the bytes begin with; kPartial
// while the bytes are still the start of one; kEmpty for none.
DecodedKey TerminalKey(std::span<const std::uint8_t> bytes, bool expired, std::span<const TerminfoKey> keys,
                       int prefix) {
    DecodedKey found{DecodeStatus::kEmpty, 0, 0, 0};
    for (const TerminfoKey& key : keys) {
        // compared byte by byte: most strings differ from the bytes within their first three
        std::size_t same = 0;
        while (key.sequence[same] != 0 && same < bytes.size() &&
               static_cast<std::uint8_t>(key.sequence[same]) == bytes[same])
            ++same;
        if (key.sequence[same] == 0) {
            if (static_cast<int>(same) > found.length)
                found = Key(static_cast<int>(same), CodesOf(key.scanCode), prefix);
        } else if (same == bytes.size() && !expired) {
            return Partial();
        }
    }
    return found;
}

// The key sequence bytes begin with (bytes[0] is ESC, and a byte follows); kEmpty for none.
DecodedKey Sequence(std::span<const std::uint8_t> bytes, bool expired, std::span<const TerminfoKey> keys, int prefix) {
    if (DecodedKey key = TerminalKey(bytes, expired, keys, prefix); key.status != DecodeStatus::kEmpty) return key;
    if (bytes[1] == '[') return ControlSequence(bytes, expired, prefix);
    if (bytes[1] == 'O') return SingleShift(bytes, expired, prefix);
    return DecodedKey{DecodeStatus::kEmpty, 0, 0, 0};
}

DecodedKey LoneEscape() { return DecodedKey{DecodeStatus::kKey, 1, kEsc, 0}; }

}  // namespace

DecodedKey DecodeKey(std::span<const std::uint8_t> bytes, bool expired, std::span<const TerminfoKey> terminalKeys) {
    if (bytes.empty()) return DecodedKey{DecodeStatus::kEmpty, 0, 0, 0};
    const std::uint8_t first = bytes[0];
    if (first == kCtrlC) return DecodedKey{DecodeStatus::kBreak, 1, 0, 0};
    if (first == 0) return DecodedKey{DecodeStatus::kKey, 1, 0, 0x03};  // Ctrl-@, as on the PC
    if (first != kEsc) return DecodedKey{DecodeStatus::kKey, 1, first, 0};
    if (bytes.size() == 1) return expired ? LoneEscape() : Partial();
    const std::uint8_t second = bytes[1];
    // ESC Ctrl-C is a lone ESC first, so the break is never swallowed
    if (second == kCtrlC) return LoneEscape();
    if (second == kEsc) {
        // ESC and at once a whole key sequence: that key with Alt. ESC ESC and nothing within the
        // wait, or anything but a sequence: a lone ESC first.
        if (bytes.size() == 2) return expired ? LoneEscape() : Partial();
        DecodedKey key = Sequence(bytes.subspan(1), expired, terminalKeys, kAlt);
        if (key.status == DecodeStatus::kEmpty) return LoneEscape();
        if (key.status == DecodeStatus::kKey) ++key.length;
        return key;
    }
    DecodedKey key = Sequence(bytes, expired, terminalKeys, 0);
    return key.status == DecodeStatus::kEmpty ? Unknown(2) : key;  // else Alt with a character
}

int KeysOfItsOwn(std::span<TerminfoKey> keys) {
    int kept = 0;
    for (const TerminfoKey& key : keys) {
        const auto* bytes = reinterpret_cast<const std::uint8_t*>(key.sequence);
        const std::size_t length = std::char_traits<char>::length(key.sequence);
        const DecodedKey builtIn = DecodeKey(std::span<const std::uint8_t>(bytes, length), true);
        const bool same = builtIn.status == DecodeStatus::kKey && static_cast<std::size_t>(builtIn.length) == length &&
                          builtIn.charCode == 0 && builtIn.scanCode == CodesOf(key.scanCode).plain;
        if (!same) keys[static_cast<std::size_t>(kept++)] = key;
    }
    return kept;
}

DecodedKey DecodeKey(std::span<const std::uint8_t> bytes, std::span<const std::int64_t> arrivedMs, int escapeDelayMs,
                     bool expired, std::span<const TerminfoKey> terminalKeys) {
    // No key is longer than kLongestKey: the times past that do not count.
    const std::size_t looked = std::min(bytes.size(), static_cast<std::size_t>(kLongestKey) + 1);
    std::size_t together = bytes.empty() ? 0 : 1;
    while (together < looked && arrivedMs[together] - arrivedMs[together - 1] <= escapeDelayMs) ++together;
    if (together == looked) return DecodeKey(bytes, expired, terminalKeys);
    return DecodeKey(bytes.first(together), true, terminalKeys);
}
