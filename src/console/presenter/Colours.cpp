// The PC's colours as the terminal takes them.
#include "console/presenter/Colours.h"

#include <cstdint>

namespace {
// PC colour numbers to ANSI ones: the PC has blue and red where ANSI has red and blue.
constexpr int kAnsiColour[8] = {0, 4, 2, 6, 1, 5, 3, 7};
// The PC's own colours, as its VGA text mode showed them, for terminals that take 24-bit colour.
constexpr std::uint32_t kVgaColour[16] = {0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA,
                                          0xAA5500, 0xAAAAAA, 0x555555, 0x5555FF, 0x55FF55, 0x55FFFF,
                                          0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF};

void AppendColourParameter(std::string& params, std::string_view value) {
    if (!params.empty()) params += ';';
    params += value;
}

// "38;2;r;g;b" or "48;2;r;g;b": introducer 38 for the foreground, 48 for the background.
std::string Rgb(int introducer, std::uint32_t rgb) {
    return std::to_string(introducer) + ";2;" + std::to_string(rgb >> 16) + ';' + std::to_string((rgb >> 8) & 0xFF) +
           ';' + std::to_string(rgb & 0xFF);
}

std::string ForegroundParameter(int fg, bool vga) {
    if (fg == kStartupColour) return "39";
    if (vga) return Rgb(38, kVgaColour[fg & 15]);
    return std::to_string(fg < 8 ? 30 + kAnsiColour[fg] : 90 + kAnsiColour[fg - 8]);
}
std::string BackgroundParameter(int bg, bool vga) {
    if (bg == kStartupColour) return "49";
    if (vga) return Rgb(48, kVgaColour[bg & 7]);
    return std::to_string(40 + kAnsiColour[bg & 7]);
}
}  // namespace

std::string ColourSequence(const Cell& want, const Cell* current, bool vga) {
    std::string fresh;
    if (want.blink) AppendColourParameter(fresh, "5");
    if (want.foreground != kStartupColour) AppendColourParameter(fresh, ForegroundParameter(want.foreground, vga));
    if (want.background != kStartupColour) AppendColourParameter(fresh, BackgroundParameter(want.background, vga));
    std::string best = "\x1b[" + (fresh.empty() ? "" : "0;" + fresh) + "m";
    if (current == nullptr) return best;
    std::string changes;
    if (want.blink != current->blink) AppendColourParameter(changes, want.blink ? "5" : "25");
    if (want.foreground != current->foreground)
        AppendColourParameter(changes, ForegroundParameter(want.foreground, vga));
    if (want.background != current->background)
        AppendColourParameter(changes, BackgroundParameter(want.background, vga));
    std::string shorter = "\x1b[" + changes + "m";
    return shorter.size() < best.size() ? shorter : best;
}
