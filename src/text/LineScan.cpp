// Line ends found a word or a vector at a time, the tail byte by byte.
#include "text/LineScan.h"

#include <array>
#include <bit>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {
constexpr std::uint8_t kCr = 0x0D;
constexpr std::uint8_t kLf = 0x0A;
constexpr std::uint8_t kEof = 0x1A;

constexpr std::array<bool, 256> MakeLineEnds() {
    std::array<bool, 256> ends{};
    ends[kCr] = ends[kLf] = ends[kEof] = true;
    return ends;
}
constexpr std::array<bool, 256> kEndsLine = MakeLineEnds();

int FindInTail(const std::uint8_t* bytes, int i, int count) {
    while (i < count && !kEndsLine[bytes[i]]) ++i;
    return i;
}
}  // namespace

int FindLineEndPortable(const std::uint8_t* bytes, int count) {
    constexpr std::uint64_t kOnes = 0x0101010101010101u;
    constexpr std::uint64_t kHighs = 0x8080808080808080u;
    int i = 0;
    for (; i + 8 <= count; i += 8) {
        std::uint64_t word;
        std::memcpy(&word, bytes + i, sizeof word);
        const std::uint64_t cr = word ^ (kOnes * kCr), lf = word ^ (kOnes * kLf), eof = word ^ (kOnes * kEof);
        // A byte of x is zero where (x - 1) sets its high bit and x had it clear.
        const std::uint64_t zero = ((cr - kOnes) & ~cr) | ((lf - kOnes) & ~lf) | ((eof - kOnes) & ~eof);
        if ((zero & kHighs) != 0) {
            // The lowest flagged byte is always a true match; on a little-endian machine it is
            // the first in memory.
            if constexpr (std::endian::native == std::endian::little) return i + std::countr_zero(zero & kHighs) / 8;
            break;
        }
    }
    return FindInTail(bytes, i, count);
}

int FindLineEndSse2(const std::uint8_t* bytes, int count) {
#if defined(__SSE2__)
    const __m128i cr = _mm_set1_epi8(static_cast<char>(kCr));
    const __m128i lf = _mm_set1_epi8(static_cast<char>(kLf));
    const __m128i eof = _mm_set1_epi8(static_cast<char>(kEof));
    int i = 0;
    for (; i + 16 <= count; i += 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + i));
        const __m128i ends =
            _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, cr), _mm_cmpeq_epi8(v, lf)), _mm_cmpeq_epi8(v, eof));
        if (const int mask = _mm_movemask_epi8(ends); mask != 0)
            return i + std::countr_zero(static_cast<unsigned>(mask));
    }
    return FindInTail(bytes, i, count);
#else
    return FindLineEndPortable(bytes, count);
#endif
}

int FindLineEnd(const std::uint8_t* bytes, int count) {
#if defined(__SSE2__)
    return FindLineEndSse2(bytes, count);
#else
    return FindLineEndPortable(bytes, count);
#endif
}
