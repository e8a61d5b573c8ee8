// The line-end scanners, the word one and the vector ones, on every place of a 64-byte window.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "text/LineScan.h"

namespace {
using Scanner = LineEnds (*)(const std::uint8_t*);
// The scanners this processor can run.
std::vector<std::pair<const char*, Scanner>> Scanners() {
    std::vector<std::pair<const char*, Scanner>> scanners = {
        {"portable", LineEndsPortable}, {"sse2", LineEndsSse2}, {"chosen", FindLineEnds}};
#if defined(LESEMICH_SCAN_AVX2)
    if (HaveAvx2()) scanners.emplace_back("avx2", LineEndsAvx2);
#endif
    return scanners;
}
const std::vector<std::pair<const char*, Scanner>> kScanners = Scanners();

// The mask a scanner gives for one of the three bytes.
std::uint64_t MaskOf(const LineEnds& ends, int byte) {
    return byte == kCr ? ends.cr : byte == kLf ? ends.lf : ends.eof;
}

TEST(LineEndMask, EachScannerMarksEveryEndAtEveryPlace) {
    for (auto [name, scan] : kScanners) {
        for (int end : {0x0D, 0x0A, 0x1A}) {
            for (int at = 0; at < kScanBytes; ++at) {  // every lane of each 16-byte block and word
                SCOPED_TRACE(std::string(name) + " end " + std::to_string(end) + " at " + std::to_string(at));
                std::vector<std::uint8_t> bytes(kScanBytes, 'a');
                bytes[static_cast<std::size_t>(at)] = static_cast<std::uint8_t>(end);
                const LineEnds one = scan(bytes.data());
                EXPECT_EQ(MaskOf(one, end), std::uint64_t{1} << at);
                EXPECT_EQ(one.cr | one.lf | one.eof, std::uint64_t{1} << at);
                // with every other place an end too: a place next to an end is not taken for one
                std::vector<std::uint8_t> many(kScanBytes, 'a');
                std::uint64_t want = 0;
                for (int i = at % 2; i < kScanBytes; i += 2) {
                    many[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(end);
                    want |= std::uint64_t{1} << i;
                }
                const LineEnds every = scan(many.data());
                EXPECT_EQ(MaskOf(every, end), want);
                EXPECT_EQ(every.cr | every.lf | every.eof, want);
            }
        }
    }
}

TEST(LineEndMask, EachEndIsMarkedApartFromTheOthers) {
    for (auto [name, scan] : kScanners) {
        SCOPED_TRACE(name);
        // CR, LF, 0x1A and another byte in turn, shifted by one in each 16-byte block: each of
        // the four stands in every lane of a block once
        std::vector<std::uint8_t> bytes(kScanBytes);
        LineEnds want{0, 0, 0};
        for (int i = 0; i < kScanBytes; ++i) {
            const std::uint8_t byte = "\r\n\x1A" "a"[(i + i / 16) % 4];
            bytes[static_cast<std::size_t>(i)] = byte;
            if (byte == '\r') want.cr |= std::uint64_t{1} << i;
            if (byte == '\n') want.lf |= std::uint64_t{1} << i;
            if (byte == 0x1A) want.eof |= std::uint64_t{1} << i;
        }
        const LineEnds got = scan(bytes.data());
        EXPECT_EQ(got.cr, want.cr);
        EXPECT_EQ(got.lf, want.lf);
        EXPECT_EQ(got.eof, want.eof);
    }
}

TEST(LineEndMask, NoOtherByteEndsALine) {
    for (auto [name, scan] : kScanners) {
        SCOPED_TRACE(name);
        for (int first = 0; first < 256; first += kScanBytes) {
            std::vector<std::uint8_t> bytes;
            for (int byte = first; byte < first + kScanBytes; ++byte)
                bytes.push_back(byte == 0x0D || byte == 0x0A || byte == 0x1A ? 'a' : static_cast<std::uint8_t>(byte));
            const LineEnds got = scan(bytes.data());
            EXPECT_EQ(got.cr | got.lf | got.eof, 0u) << first;
        }
    }
}
}  // namespace
