// Random files through the loader: the list's shape holds, and the lines are those a plain
// byte-by-byte reading of the format gives.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "support/Fixtures.h"
#include "text/TextStore.h"

namespace {
// The format read one byte at a time: CR, LF or CR LF end a line, 80 bytes kept, 0x1A ends all.
std::vector<std::string> Expected(const std::uint8_t* data, std::size_t size) {
    std::vector<std::string> lines;
    std::size_t end = 0;
    while (end < size && data[end] != 0x1A) ++end;
    std::size_t i = 0;
    do {
        std::string line;
        while (i < end && data[i] != 13 && data[i] != 10) {
            if (line.size() < 80) line += static_cast<char>(data[i]);
            ++i;
        }
        if (i < end) {
            if (data[i] == 13 && i + 1 < end && data[i + 1] == 10) ++i;
            ++i;
        }
        lines.push_back(line);
    } while (i < end);
    return lines;
}

void Check(bool condition) {
    if (!condition) std::abort();
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    LoadTextFrom(std::string_view(reinterpret_cast<const char*>(data), size));

    std::vector<std::string> want = Expected(data, size);
    Check(firstLine != nullptr && LineBefore(firstLine) == nullptr);
    std::size_t n = 0;
    const TextLine* line = firstLine;
    for (; LineAfter(line) != nullptr; line = LineAfter(line), ++n) {
        Check(LineBefore(LineAfter(line)) == line);
        const std::span<const std::uint8_t> text = LineText(line);
        Check(text.size() <= kLineCapacity);
        Check(n < want.size());
        Check(std::string(reinterpret_cast<const char*>(text.data()), text.size()) == want[n]);
    }
    Check(n == want.size() && n >= 1);
    Check(line == lastLine && LineText(line).size() == 1 && LineText(line)[0] == kEndMarkerByte);
    return 0;
}
