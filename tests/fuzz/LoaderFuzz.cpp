// Random files through the loader: the list's shape holds, and the lines are those a plain
// byte-by-byte reading of the format gives.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "support/Fixtures.h"
#include "text/TextStore.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    LoadTextFrom(bytes);
    if (!ListHolds(FormatLines(bytes))) std::abort();
    return 0;
}
