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

// Bit i set where bytes[i] is a CR, LF or 0x1A, for the 64 bytes from bytes on: eight bytes at a
// time in a plain 64-bit word, on any processor.
inline std::uint64_t LineEndMaskPortable(const std::uint8_t* bytes) {
    constexpr std::uint64_t kOnes = 0x0101010101010101u;
    constexpr std::uint64_t kLows = 0x7F7F7F7F7F7F7F7Fu;
    // The high bit of each zero byte of a word, and of no other: exact, no borrow between bytes.
    auto zeroBytes = [](std::uint64_t word) { return ~(((word & kLows) + kLows) | word | kLows); };
    std::uint64_t mask = 0;
    for (int i = 0; i < kScanBytes; i += 8) {
        std::uint64_t word;
        std::memcpy(&word, bytes + i, sizeof word);
        const std::uint64_t ends =
            zeroBytes(word ^ (kOnes * kCr)) | zeroBytes(word ^ (kOnes * kLf)) | zeroBytes(word ^ (kOnes * kEof));
        // The high bits in the order of the bytes in memory, the first lowest.
        std::uint8_t flags[8];
        std::memcpy(flags, &ends, sizeof flags);
        for (int b = 0; b < 8; ++b) mask |= static_cast<std::uint64_t>(flags[b] >> 7) << (i + b);
    }
    return mask;
}

// The same sixteen bytes at a time with SSE2, where the processor has it (else the portable one).
inline std::uint64_t LineEndMaskSse2(const std::uint8_t* bytes) {
#if defined(__SSE2__)
    const __m128i cr = _mm_set1_epi8(static_cast<char>(kCr));
    const __m128i lf = _mm_set1_epi8(static_cast<char>(kLf));
    const __m128i eof = _mm_set1_epi8(static_cast<char>(kEof));
    std::uint64_t mask = 0;
    for (int i = 0; i < kScanBytes; i += 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + i));
        const __m128i ends =
            _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, cr), _mm_cmpeq_epi8(v, lf)), _mm_cmpeq_epi8(v, eof));
        mask |= static_cast<std::uint64_t>(static_cast<unsigned>(_mm_movemask_epi8(ends))) << i;
    }
    return mask;
#else
    return LineEndMaskPortable(bytes);
#endif
}

inline std::uint64_t LineEndMask(const std::uint8_t* bytes) {
#if defined(__SSE2__)
    return LineEndMaskSse2(bytes);
#else
    return LineEndMaskPortable(bytes);
#endif
}
