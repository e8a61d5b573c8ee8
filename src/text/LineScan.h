#pragma once
// Finding where the lines of the text end: CR, LF and 0x1A in a run of bytes. Pure; inline, as
// the loader asks once for every 64 bytes of the text.
#include <cstdint>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif
// Built for every x86-64, the loader asks the processor at run time whether it has AVX2 (a test
// build of the loader defines LESEMICH_SCAN_NO_AVX2 to take the other way on any processor).
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__)) && !defined(LESEMICH_SCAN_NO_AVX2)
#define LESEMICH_SCAN_AVX2 1
#include <immintrin.h>
#endif

constexpr int kScanBytes = 64;  // the bytes one mask covers
constexpr std::uint8_t kCr = 0x0D;
constexpr std::uint8_t kLf = 0x0A;
constexpr std::uint8_t kEof = 0x1A;  // ends the text

// Bit i of each mask set where bytes[i] is that byte, for the 64 bytes from bytes on.
struct LineEnds {
    std::uint64_t cr;
    std::uint64_t lf;
    std::uint64_t eof;
};

// Eight bytes at a time in a plain 64-bit word, on any processor.
inline LineEnds LineEndsPortable(const std::uint8_t* bytes) {
    constexpr std::uint64_t kOnes = 0x0101010101010101u;
    constexpr std::uint64_t kLows = 0x7F7F7F7F7F7F7F7Fu;
    // The high bit of each zero byte of a word, and of no other: exact, no borrow between bytes.
    auto zeroBytes = [](std::uint64_t word) { return ~(((word & kLows) + kLows) | word | kLows); };
    // Those high bits as eight bits in the order of the bytes in memory, the first lowest: each
    // high bit is moved down to bit 0 of its byte, and the multiplication sums them into the top byte.
    auto gather = [](std::uint64_t highs) { return ((highs >> 7) * 0x0102040810204080u) >> 56; };
    LineEnds ends{0, 0, 0};
    for (int i = 0; i < kScanBytes; i += 8) {
        std::uint64_t word;
        std::memcpy(&word, bytes + i, sizeof word);
#if __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
        word = __builtin_bswap64(word);  // the first byte in the lowest bits
#endif
        ends.cr |= gather(zeroBytes(word ^ (kOnes * kCr))) << i;
        ends.lf |= gather(zeroBytes(word ^ (kOnes * kLf))) << i;
        ends.eof |= gather(zeroBytes(word ^ (kOnes * kEof))) << i;
    }
    return ends;
}

// The same sixteen bytes at a time with SSE2, where the processor has it (else the portable one).
// The 0x1A that ends the text is rare: its mask is made only where the window has one.
inline LineEnds LineEndsSse2(const std::uint8_t* bytes) {
#if defined(__SSE2__)
    const __m128i cr = _mm_set1_epi8(static_cast<char>(kCr));
    const __m128i lf = _mm_set1_epi8(static_cast<char>(kLf));
    const __m128i eof = _mm_set1_epi8(static_cast<char>(kEof));
    auto bits = [](__m128i lanes, int at) {
        return static_cast<std::uint64_t>(static_cast<unsigned>(_mm_movemask_epi8(lanes))) << at;
    };
    __m128i v[4];
    for (int i = 0; i < 4; ++i) v[i] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + 16 * i));
    std::uint64_t crs = 0, crsOrLfs = 0;
    __m128i anyEof = _mm_setzero_si128();
#pragma GCC unroll 4
    for (int i = 0; i < 4; ++i) {
        const __m128i isCr = _mm_cmpeq_epi8(v[i], cr);
        crs |= bits(isCr, 16 * i);
        crsOrLfs |= bits(_mm_or_si128(isCr, _mm_cmpeq_epi8(v[i], lf)), 16 * i);
        anyEof = _mm_or_si128(anyEof, _mm_cmpeq_epi8(v[i], eof));
    }
    std::uint64_t eofs = 0;
    if (_mm_movemask_epi8(anyEof) != 0) [[unlikely]] {
        for (int i = 0; i < 4; ++i) eofs |= bits(_mm_cmpeq_epi8(v[i], eof), 16 * i);
    }
    return LineEnds{crs, crsOrLfs & ~crs, eofs};
#else
    return LineEndsPortable(bytes);
#endif
}

#if defined(LESEMICH_SCAN_AVX2)
// The same thirty-two bytes at a time, for processors with AVX2 (HaveAvx2).
[[gnu::target("avx2")]] inline LineEnds LineEndsAvx2(const std::uint8_t* bytes) {
    const __m256i cr = _mm256_set1_epi8(static_cast<char>(kCr));
    const __m256i lf = _mm256_set1_epi8(static_cast<char>(kLf));
    const __m256i eof = _mm256_set1_epi8(static_cast<char>(kEof));
    auto bits = [](__m256i lanes, int at) __attribute__((target("avx2"))) {
        return static_cast<std::uint64_t>(static_cast<std::uint32_t>(_mm256_movemask_epi8(lanes))) << at;
    };
    const __m256i low = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(bytes));
    const __m256i high = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(bytes + 32));
    const __m256i crLow = _mm256_cmpeq_epi8(low, cr), crHigh = _mm256_cmpeq_epi8(high, cr);
    const std::uint64_t crs = bits(crLow, 0) | bits(crHigh, 32);
    const std::uint64_t crsOrLfs = bits(_mm256_or_si256(crLow, _mm256_cmpeq_epi8(low, lf)), 0) |
                                   bits(_mm256_or_si256(crHigh, _mm256_cmpeq_epi8(high, lf)), 32);
    const __m256i eofLow = _mm256_cmpeq_epi8(low, eof), eofHigh = _mm256_cmpeq_epi8(high, eof);
    const __m256i anyEof = _mm256_or_si256(eofLow, eofHigh);
    std::uint64_t eofs = 0;
    if (!_mm256_testz_si256(anyEof, anyEof)) [[unlikely]]
        eofs = bits(eofLow, 0) | bits(eofHigh, 32);
    return LineEnds{crs, crsOrLfs & ~crs, eofs};
}

// AVX2, with the bit instructions every processor that has it has too (BMI1 and BMI2: one
// instruction for countr_zero and for clearing the lowest bit, which the loader does for each line).
inline bool HaveAvx2() {
    __builtin_cpu_init();  // may be asked before the constructor that reads the processor has run
    return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("bmi") && __builtin_cpu_supports("bmi2");
}
#endif

inline LineEnds FindLineEnds(const std::uint8_t* bytes) {
#if defined(__SSE2__)
    return LineEndsSse2(bytes);
#else
    return LineEndsPortable(bytes);
#endif
}
