#pragma once
// How the lines stand in the store's blocks: a line's two-byte head (TextLine), the marks a head
// may hold instead of a length, and the pointers that link the blocks. The line list reads them,
// the loader writes them.
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

// One line: a two-byte head and then its kept bytes. Lines stand one after another in blocks of
// the store, so that a line costs its bytes and two more; the line before and after a line are
// found from where it stands (LineBefore, LineAfter).
struct TextLine {
    std::uint8_t back;    // the length of the line before it, which starts that and a head back; or a mark
    std::uint8_t length;  // 0-80 bytes kept; past the last line, a mark
};

// Marks in a head where a length cannot stand: the line before stands in another block (its
// place is kept in the pointer that begins this block) or there is none; in the place of the
// head after a block's last line, a jump to the next block (a pointer after the head), or the
// end of the list.
constexpr std::uint8_t kBackInBlockHead = 0xFF;
constexpr std::uint8_t kNoLineBefore = 0xFE;
constexpr std::uint8_t kHeadJump = 0xFF;
constexpr std::uint8_t kHeadEnd = 0xFE;

constexpr std::size_t kHeadBytes = sizeof(TextLine);
constexpr std::size_t kPointerBytes = sizeof(const TextLine*);

inline void WriteHead(std::uint8_t* at, unsigned back, unsigned length) {
    // as TextLine{back, length}, in one store
    const auto head = static_cast<std::uint16_t>(std::endian::native == std::endian::little ? back | length << 8
                                                                                            : length | back << 8);
    static_assert(sizeof head == kHeadBytes && offsetof(TextLine, back) == 0 && offsetof(TextLine, length) == 1);
    std::memcpy(at, &head, kHeadBytes);
}

// The line whose head would stand at `at` with `back`: the line before it, or null.
inline const TextLine* LineBeforeHead(const std::uint8_t* at, unsigned back) {
    if (back == kNoLineBefore) return nullptr;
    const TextLine* before;
    if (back == kBackInBlockHead)
        std::memcpy(&before, at - kPointerBytes, kPointerBytes);
    else
        before = reinterpret_cast<const TextLine*>(at - kHeadBytes - back);
    return before;
}
