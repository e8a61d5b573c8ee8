// Both line-end scanners, the word one and the vector one, on every place in a block.
#include <gtest/gtest.h>

#include <vector>

#include "text/LineScan.h"

namespace {
using Scanner = int (*)(const std::uint8_t*, int);

TEST(FindLineEnd, EachScannerFindsTheFirstEndAtEveryPlace) {
    const std::pair<const char*, Scanner> scanners[] = {
        {"portable", FindLineEndPortable}, {"sse2", FindLineEndSse2}, {"chosen", FindLineEnd}};
    for (auto [name, scan] : scanners) {
        for (int end : {0x0D, 0x0A, 0x1A}) {
            for (int at = 0; at < 40; ++at) {  // both lanes of two 16-byte blocks, and the tail
                SCOPED_TRACE(std::string(name) + " end " + std::to_string(end) + " at " + std::to_string(at));
                std::vector<std::uint8_t> bytes(48, 'a');
                bytes[static_cast<std::size_t>(at)] = static_cast<std::uint8_t>(end);
                if (at + 3 < 48) bytes[static_cast<std::size_t>(at) + 3] = 0x0D;  // a later end is not the first
                EXPECT_EQ(scan(bytes.data(), 48), at);
                EXPECT_EQ(scan(bytes.data(), at), at);  // not found within the count: the count
            }
        }
    }
}

TEST(FindLineEnd, NoOtherByteEndsALine) {
    std::vector<std::uint8_t> bytes;
    for (int byte = 0; byte < 256; ++byte)
        if (byte != 0x0D && byte != 0x0A && byte != 0x1A) bytes.push_back(static_cast<std::uint8_t>(byte));
    const int count = static_cast<int>(bytes.size());
    EXPECT_EQ(FindLineEndPortable(bytes.data(), count), count);
    EXPECT_EQ(FindLineEndSse2(bytes.data(), count), count);
    EXPECT_EQ(FindLineEnd(bytes.data(), count), count);
}
}  // namespace
