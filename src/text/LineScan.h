#pragma once
// Finding where the lines of the text end: CR, LF and 0x1A in a run of bytes. Pure; inline, as
// the loader asks once for every 64 bytes of the text.
#include <cstdint>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

constexpr int kScanBytes = 64;  // the bytes one mask covers
constexpr std::uint8_t kCr = 0x0D;
constexpr std::uint8_t kLf = 0x0A;
constexpr std::uint8_t kEof = 0x1A;  // ends the text

// Bit i set where bytes[i] is a CR, LF or 0x1A, for the 64 bytes from bytes on, and in crs where
// it is a CR: eight bytes at a time in a plain 64-bit word, on any processor.
inline std::uint64_t LineEndMasksPortable(const std::uint8_t* bytes, std::uint64_t& crs) {
    constexpr std::uint64_t kOnes = 0x0101010101010101u;
    constexpr std::uint64_t kLows = 0x7F7F7F7F7F7F7F7Fu;
    // The high bit of each zero byte of a word, and of no other: exact, no borrow between bytes.
    auto zeroBytes = [](std::uint64_t word) { return ~(((word & kLows) + kLows) | word | kLows); };
    // Those high bits as eight bits in the order of the bytes in memory, the first lowest: each
    // high bit is moved down to bit 0 of its byte, and the multiplication sums them into the top byte.
    auto gather = [](std::uint64_t highs) { return ((highs >> 7) * 0x0102040810204080u) >> 56; };
    std::uint64_t mask = 0;
    crs = 0;
    for (int i = 0; i < kScanBytes; i += 8) {
        std::uint64_t word;
        std::memcpy(&word, bytes + i, sizeof word);
#if __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
        word = __builtin_bswap64(word);  // the first byte in the lowest bits
#endif
        const std::uint64_t cr = zeroBytes(word ^ (kOnes * kCr));
        mask |= gather(cr | zeroBytes(word ^ (kOnes * kLf)) | zeroBytes(word ^ (kOnes * kEof))) << i;
        crs |= gather(cr) << i;
    }
    return mask;
}

// The same sixteen bytes at a time with SSE2, where the processor has it (else the portable one).
inline std::uint64_t LineEndMasksSse2(const std::uint8_t* bytes, std::uint64_t& crs) {
#if defined(__SSE2__)
    const __m128i cr = _mm_set1_epi8(static_cast<char>(kCr));
    const __m128i lf = _mm_set1_epi8(static_cast<char>(kLf));
    const __m128i eof = _mm_set1_epi8(static_cast<char>(kEof));
    std::uint64_t mask = 0;
    crs = 0;
#pragma GCC unroll 4
    for (int i = 0; i < kScanBytes; i += 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + i));
        const __m128i isCr = _mm_cmpeq_epi8(v, cr);
        const __m128i ends = _mm_or_si128(_mm_or_si128(isCr, _mm_cmpeq_epi8(v, lf)), _mm_cmpeq_epi8(v, eof));
        mask |= static_cast<std::uint64_t>(static_cast<unsigned>(_mm_movemask_epi8(ends))) << i;
        crs |= static_cast<std::uint64_t>(static_cast<unsigned>(_mm_movemask_epi8(isCr))) << i;
    }
    return mask;
#else
    return LineEndMasksPortable(bytes, crs);
#endif
}

inline std::uint64_t LineEndMasks(const std::uint8_t* bytes, std::uint64_t& crs) {
#if defined(__SSE2__)
    return LineEndMasksSse2(bytes, crs);
#else
    return LineEndMasksPortable(bytes, crs);
#endif
}

// The line ends alone.
inline std::uint64_t LineEndMask(const std::uint8_t* bytes) {
    std::uint64_t crs;
    return LineEndMasks(bytes, crs);
}
