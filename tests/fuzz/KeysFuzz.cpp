// Random input through the keyboard: no crash, no key that could act as ESC by mistake, and the
// same keys however the bytes are split across reads (the terminal's answers among them too).
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "console/keys/KeyDecoder.h"
#include "console/keyboard/Keyboard.h"
#include "console/presenter/Presenter.h"
#include "console/screen/Screen.h"
#include "console/terminal/Terminal.h"
#include "fake/TerminalFake.h"

namespace {
void Check(bool condition) {
    if (!condition) std::abort();
}

// Every key, the bytes given in reads cut at the cuts; `asked`: the terminal was asked who it is
// and the question is open while they come.
std::vector<int> Keys(const std::string& bytes, const std::vector<std::size_t>& cuts, bool asked) {
    FakeTerminalReset();
    FakeTerminalCanAsk(asked);
    ScreenInit();
    PresenterInit();
    KeyboardInit();
    TerminalAsk();
    std::size_t from = 0;
    for (std::size_t cut : cuts) {
        if (cut <= from || cut >= bytes.size()) continue;
        FakeTerminalFeed(bytes.substr(from, cut - from));
        from = cut;
    }
    FakeTerminalFeed(bytes.substr(from));
    // A last key of its own, not the end of input, whose ESC a WaitKey would get or not as the
    // reads fell (one that began on bytes that were an answer waits for a key): the keys until
    // nothing is left. An answer taken out can leave nothing waiting while more is to come.
    FakeTerminalFeed("\x1b[24~");
    std::vector<int> keys;
    while (KeyWaiting() || FakeTerminalScripted()) keys.push_back(WaitKey());
    return keys;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    // The first byte seeds the cuts; Ctrl-C would end the program, so it stands for itself elsewhere.
    unsigned seed = data[0];
    std::string bytes(reinterpret_cast<const char*>(data + 1), size - 1);
    for (char& c : bytes)
        if (c == 3) c = 4;

    for (std::size_t at = 0; at < bytes.size();) {
        auto rest =
            std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(bytes.data()) + at, bytes.size() - at);
        DecodedKey key = DecodeKey(rest, true);
        Check(key.status == DecodeStatus::kKey);  // whatever came, all taken
        Check(key.length >= 1 && static_cast<std::size_t>(key.length) <= rest.size());
        if (key.status == DecodeStatus::kKey && key.charCode == 27) Check(key.length == 1);
        if (key.status == DecodeStatus::kKey && key.charCode == 0) Check(key.scanCode != 0 && key.scanCode != 27);
        at += static_cast<std::size_t>(key.length);
    }

    std::vector<std::size_t> cuts;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        seed = seed * 1103515245u + 12345u;
        if ((seed >> 16) % 3 == 0) cuts.push_back(i);
    }
    for (bool asked : {false, true}) Check(Keys(bytes, {}, asked) == Keys(bytes, cuts, asked));
    return 0;
}
