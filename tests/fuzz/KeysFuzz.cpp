// Random input through the answers' room and the keyboard: no crash and no write past a buffer
// (the sanitizers watch), no ESC made of bytes that held none, and the same keys however reads
// cut bytes that came together (but in a flood, where the reads decide what is dropped). Each piece also comes at a
// time of its own (splits, stalls of up to 2 s, answers among keys), and one input in sixteen is a flood past the
// queue's 64 KB, typed while the text loads.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "console/keyboard/Keyboard.h"
#include "console/keys/KeyDecoder.h"
#include "console/presenter/Presenter.h"
#include "console/screen/Screen.h"
#include "console/terminal/Terminal.h"
#include "fake/TerminalFake.h"

namespace {
void Check(bool condition) {
    if (!condition) std::abort();
}

// A link's delays between pieces, ms: none, within and past the escape wait, and the stalls the
// answers must outlast.
constexpr int kDelays[] = {0, 0, 0, 1, 30, 99, 101, 150, 300, 900, 1200, 1900, 2100};

struct Piece {
    std::int64_t at;
    std::string bytes;
};

unsigned Next(unsigned& seed) {
    seed = seed * 1103515245u + 12345u;
    return seed >> 16;
}

// Every key the pieces give, the terminal asked who it is or not; flood: typed while loading.
std::vector<int> Keys(const std::vector<Piece>& pieces, bool asked, bool flood) {
    FakeTerminalReset();
    FakeTerminalCanAsk(asked);
    ScreenInit();
    PresenterInit();
    KeyboardInit();
    TerminalAsk();
    std::size_t typed = 0;
    for (const Piece& piece : pieces) {
        FakeTerminalFeedAt(piece.at, piece.bytes);
        typed += piece.bytes.size();
    }
    if (flood)
        for (int look = 0; look < 64; ++look) LookAtKeysWhileLoading();
    // A last key of its own, not the end of input, whose ESC a WaitKey would get or not as the
    // reads fell: the keys until nothing is left.
    FakeTerminalFeedAt(pieces.empty() ? 0 : pieces.back().at, "\x1b[24~");
    std::vector<int> keys;
    while (KeyWaiting() || FakeTerminalScripted()) {
        keys.push_back(WaitKey());
        Check(keys.size() <= 2 * typed + 16);  // every key is made of bytes that came
    }
    return keys;
}

bool HasEscape(const std::string& bytes) { return bytes.find('\x1b') != std::string::npos; }
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    // The first byte seeds the cuts and the times; Ctrl-C would end the program, so it stands for
    // itself elsewhere.
    unsigned seed = data[0];
    const bool flood = data[0] % 16 == 15;
    std::string bytes(reinterpret_cast<const char*>(data + 1), size - 1);
    for (char& c : bytes)
        if (c == 3) c = 4;
    if (flood && !bytes.empty())
        while (bytes.size() < 70000) bytes += bytes;

    for (std::size_t at = 0; at < bytes.size();) {
        auto rest =
            std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(bytes.data()) + at, bytes.size() - at);
        DecodedKey key = DecodeKey(rest, true);
        Check(key.status == DecodeStatus::kKey);  // whatever came, all taken
        Check(key.length >= 1 && static_cast<std::size_t>(key.length) <= rest.size());
        if (key.charCode == 27) Check(key.length == 1);
        if (key.charCode == 0) Check(key.scanCode != 0 && key.scanCode != 27);
        at += static_cast<std::size_t>(key.length);
    }

    // The same bytes all at once, in reads cut anywhere, and in pieces that come apart.
    std::vector<Piece> whole{{0, bytes}}, cut, timed;
    std::int64_t clock = 0;
    std::size_t from = 0;
    for (std::size_t i = 1; i < bytes.size(); ++i) {
        if (Next(seed) % 3 != 0) continue;
        cut.push_back({0, bytes.substr(from, i - from)});
        timed.push_back({clock, bytes.substr(from, i - from)});
        clock += kDelays[Next(seed) % std::size(kDelays)];
        from = i;
    }
    cut.push_back({0, bytes.substr(from)});
    timed.push_back({clock, bytes.substr(from)});
    for (bool asked : {false, true}) {
        // (a flood's reads decide what the full queue drops: there the keys may differ)
        const std::vector<int> keys = Keys(whole, asked, flood);
        if (!flood) Check(Keys(cut, asked, flood) == keys);
        const std::vector<int> apart = Keys(timed, asked, flood);
        // The end of input (27) never comes before the last key; no other ESC without one typed.
        if (!HasEscape(bytes))
            for (std::size_t i = 0; i + 1 < apart.size(); ++i) Check(apart[i] != 27);
    }
    return 0;
}
