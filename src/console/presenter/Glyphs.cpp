// Code page 437 glyphs in what the terminal takes: UTF-8, an 8-bit set, its line drawing.
#include "console/presenter/Glyphs.h"

#include <array>
#include <cstring>

#include "text/CodePage437.h"

namespace {
// Where ISO-8859-15 differs from ISO-8859-1: the code points of Latin-1 it gives up.
constexpr char32_t kNotInLatin9[] = {0xA4, 0xA6, 0xA8, 0xB4, 0xB8, 0xBC, 0xBD, 0xBE};

bool InLatin1(char32_t c) { return c < 0x80 || (c >= 0xA0 && c <= 0xFF); }

bool InLatin9(char32_t c) {
    if (!InLatin1(c)) return false;
    for (char32_t gone : kNotInLatin9)
        if (c == gone) return false;
    return true;
}

// The VT100 alternate-set letter that draws a glyph, or 0. Double lines are drawn single.
char AlternateLetter(char32_t c) {
    // clang-format off
    switch (c) {
    case 0x2500: case 0x2550: return 'q';  // horizontal
    case 0x2502: case 0x2551: return 'x';  // vertical
    case 0x250C: case 0x2552: case 0x2553: case 0x2554: return 'l';
    case 0x2510: case 0x2555: case 0x2556: case 0x2557: return 'k';
    case 0x2514: case 0x2558: case 0x2559: case 0x255A: return 'm';
    case 0x2518: case 0x255B: case 0x255C: case 0x255D: return 'j';
    case 0x251C: case 0x255E: case 0x255F: case 0x2560: return 't';
    case 0x2524: case 0x2561: case 0x2562: case 0x2563: return 'u';
    case 0x252C: case 0x2564: case 0x2565: case 0x2566: return 'w';
    case 0x2534: case 0x2567: case 0x2568: case 0x2569: return 'v';
    case 0x253C: case 0x256A: case 0x256B: case 0x256C: return 'n';
    case 0x2591: case 0x2592: case 0x2593: return 'a';  // shades: the checker board
    case 0x2588: case 0x25A0: return '0';               // solid block
    case 0x2666: return '`';                            // diamond
    case 0x2022: case 0x2219: case 0x00B7: return '~';  // bullet
    case 0x00B0: return 'f';                            // degree
    case 0x00B1: return 'g';                            // plus-minus
    case 0x2264: return 'y';
    case 0x2265: return 'z';
    case 0x03C0: return '{';  // pi
    case 0x00A3: return '}';  // pound
    case 0x2192: case 0x25BA: return '+';  // right arrows
    case 0x2190: case 0x25C4: return ',';  // left arrows
    case 0x2193: case 0x25BC: return '.';  // down arrows
    case 0x2191: case 0x25B2: return '-';  // up arrows
    default: return 0;
    }
    // clang-format on
}

// Plain ASCII stand-ins for the glyphs outside ASCII, by byte: a look-alike letter or sign.
constexpr char kStandIn[] =
    " oOv+++*oOomfdd*><|!PS_|^v><L-^v"                  // 0x00-0x1F
    "CueaaaaceeeiiiAAEaAooouuyOUcLYPfaiounNao?--%%!<>"  // 0x80-0xAF
    "###|++++++|+++++++++-++++++++=+++++++++++++#_||-"  // 0xB0-0xDF
    "aBGpSsutFOOd8fen=+><()/~o..vn2# ";                 // 0xE0-0xFF
static_assert(sizeof kStandIn == 32 + 128 + 1);

char StandIn(std::uint8_t byte) {
    if (byte < 0x20) return kStandIn[byte];
    if (byte == 0x7F) return '^';  // the house
    if (byte < 0x80) return static_cast<char>(byte);
    return kStandIn[32 + (byte - 0x80)];
}

}  // namespace

TerminalGlyph GlyphFor(std::uint8_t byte, Charset charset, const char* acs) {
    TerminalGlyph glyph{};
    if (charset == Charset::kUtf8) {
        const std::string_view utf8 = CodePage437Utf8(byte);
        std::memcpy(glyph.bytes, utf8.data(), utf8.size());
        glyph.length = static_cast<std::uint8_t>(utf8.size());
        return glyph;
    }
    glyph.length = 1;
    const char32_t c = CodePage437CodePoint(byte);
    if ((charset == Charset::kLatin1 && InLatin1(c)) || (charset == Charset::kLatin9 && InLatin9(c)) || c < 0x80) {
        glyph.bytes[0] = static_cast<char>(c);
        return glyph;
    }
    if (const char letter = AlternateLetter(c); acs != nullptr && letter != 0 && acs[static_cast<int>(letter)] != 0) {
        glyph.bytes[0] = acs[static_cast<int>(letter)];
        glyph.alternate = true;
        return glyph;
    }
    glyph.bytes[0] = StandIn(byte);
    return glyph;
}
