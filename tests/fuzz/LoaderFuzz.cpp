// Random files through the loader, read in pieces the input chooses: the list's shape holds, and
// the lines are those a plain byte-by-byte reading of the format gives.
#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "support/Fixtures.h"
#include "text/device/TextDevice.h"
#include "text/TextStore.h"

// The input's first byte says how many reads (0-7) have a length of their own; each takes the
// next two bytes, a length up to a whole read, 0 standing for a read that finds nothing yet. The
// rest is the text.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::vector<int> reads;
    std::size_t at = 0;
    if (size > 0) {
        const int count = data[at++] % 8;
        for (int i = 0; i < count && at + 2 <= size; ++i, at += 2) {
            const int length = (data[at] | data[at + 1] << 8) % (kReadBufferSize + 1);
            reads.push_back(length == 0 ? kTextNotReady : length);
        }
    }
    const std::string_view bytes(reinterpret_cast<const char*>(data) + at, size - at);
    LoadTextFrom(bytes, reads);
    if (!ListHolds(FormatLines(bytes))) std::abort();
    return 0;
}
