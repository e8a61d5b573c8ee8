// How the text's bytes reach terminals that take UTF-8, an ISO-8859 set or ASCII alone.
#include <gtest/gtest.h>

#include <string>

#include "console/presenter/Glyphs.h"
#include "console/terminal/TerminalKind.h"

namespace {
// Checks how one byte of the text becomes what a terminal is sent. The first test covers the
// choice of a Charset from a locale name and a codeset; the other two pass a Charset, with or
// without an alternate-set table, to GlyphFor. One of these runs through all 256 byte values and
// checks only the range of what is sent, the other compares chosen bytes exactly. Bytes turns a
// glyph into a string by its length, so that glyphs of one byte and of several compare alike.
std::string Bytes(const TerminalGlyph& glyph) { return std::string(glyph.bytes, glyph.length); }

// The VT100 alternate set as xterm's terminfo entry maps it: every letter to itself.
struct XtermAlternate {
    // Indexed by the VT100 letter; an entry left at 0 means the terminal has no such glyph, as
    // with the arrows here.
    char letters[128] = {};
    XtermAlternate() {
        for (char c : std::string("``aaffggiijjkkllmmnnooppqqrrssttuuvvwwxxyyzz{{||}}~~"))
            letters[static_cast<int>(c)] = c;
    }
};

TEST(CharsetOfLocale, UtfEightUnlessTheLocaleNamesAnotherSet) {
    struct Case {
        const char* locale;
        const char* codeset;
        Charset charset;
    };
    // The same codeset gives UTF-8 under "C", "POSIX" or a null locale but ASCII under "en_US", so
    // the locale's name counts too. "de_DE@euro" names no set itself: there the codeset decides.
    // KOI8-R, a set not handled, falls back to ASCII.
    const Case cases[] = {
        {"C", "ANSI_X3.4-1968", Charset::kUtf8},         {"POSIX", "ANSI_X3.4-1968", Charset::kUtf8},
        {nullptr, "ANSI_X3.4-1968", Charset::kUtf8},     {"de_DE.UTF-8", "UTF-8", Charset::kUtf8},
        {"de_DE.utf8", "utf8", Charset::kUtf8},          {"de_DE.ISO-8859-1", "ISO-8859-1", Charset::kLatin1},
        {"de_DE@euro", "ISO-8859-15", Charset::kLatin9}, {"ru_RU.KOI8-R", "KOI8-R", Charset::kAscii},
        {"en_US", "ANSI_X3.4-1968", Charset::kAscii},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.locale ? c.locale : "(failed)");
        EXPECT_EQ(CharsetOfLocale(c.locale, c.codeset), c.charset);
    }
}

TEST(GlyphFor, NoByteAnEightBitTerminalObeysAsAControl) {
    const XtermAlternate xterm;
    for (Charset charset : {Charset::kLatin1, Charset::kLatin9, Charset::kAscii}) {
        // The casts give both elements one type, which the braced list needs.
        for (const char* acs : {static_cast<const char*>(nullptr), static_cast<const char*>(xterm.letters)}) {
            // An int, since a std::uint8_t would wrap from 255 to 0 and the loop would never end.
            for (int byte = 0; byte < 256; ++byte) {
                SCOPED_TRACE(byte);
                const TerminalGlyph glyph = GlyphFor(static_cast<std::uint8_t>(byte), charset, acs);
                ASSERT_EQ(glyph.length, 1);
                // Where char is signed, 0xFC would be negative and fail the range check below.
                const auto sent = static_cast<std::uint8_t>(glyph.bytes[0]);
                // Rules out 0x00-0x1F, DEL and 0x80-0x9F, where for example 0x9B starts a control
                // sequence like ESC [.
                EXPECT_TRUE(sent >= 0x20 && sent != 0x7F && (sent < 0x80 || sent >= 0xA0)) << int{sent};
                if (charset == Charset::kAscii) {
                    EXPECT_LT(sent, 0x80);
                }
                EXPECT_TRUE(!glyph.alternate || acs != nullptr);
            }
        }
    }
}

TEST(GlyphFor, EachTerminalGetsTheGlyphsItHasAndStandInsForTheRest) {
    const XtermAlternate xterm;
    struct Case {
        std::uint8_t byte;
        Charset charset;
        bool acs;
        std::string sent;
        bool alternate;
    };
    // The order of choice shows in 0xC9: three bytes in UTF-8, "l" from the alternate set in
    // Latin-1, "+" without that set.
    const Case cases[] = {
        {0x81, Charset::kUtf8, true, "\xc3\xbc", false},   // ü
        {0xC9, Charset::kUtf8, true, "\xe2\x95\x94", false},  // ╔, UTF-8 needs no alternate set
        {0x81, Charset::kLatin1, true, "\xfc", false},     // ü
        {0xE1, Charset::kLatin1, true, "\xdf", false},     // ß
        {0x15, Charset::kLatin1, true, "\xa7", false},     // §
        {0xF1, Charset::kLatin1, true, "\xb1", false},     // ± is Latin-1's before the alternate set's
        {0xAB, Charset::kLatin1, true, "\xbd", false},     // ½
        {0xAB, Charset::kLatin9, true, "%", false},        // Latin-9 has no ½
        {0x84, Charset::kLatin9, true, "\xe4", false},     // ä
        {0xC9, Charset::kLatin1, true, "l", true},         // ╔ drawn as a single corner
        {0xCD, Charset::kLatin1, true, "q", true},         // ═
        {0xB3, Charset::kAscii, true, "x", true},          // │
        {0xB1, Charset::kAscii, true, "a", true},          // ▒
        {0x18, Charset::kLatin1, true, "^", false},        // ↑: xterm's alternate set has no arrows
        {0xC9, Charset::kLatin1, false, "+", false},       // no alternate set: a stand-in
        {0xCD, Charset::kAscii, false, "=", false},
        {0x81, Charset::kAscii, false, "u", false},
        {0x01, Charset::kAscii, false, "o", false},        // ☺
        {0xFA, Charset::kAscii, false, ".", false},        // the middle dot
        {0xFA, Charset::kLatin1, false, "\xb7", false},
        {'A', Charset::kAscii, false, "A", false},
    };
    for (const Case& c : cases) {
        // As an int the byte is traced as a number, not as a raw character.
        SCOPED_TRACE(int{c.byte});
        const TerminalGlyph glyph = GlyphFor(c.byte, c.charset, c.acs ? xterm.letters : nullptr);
        EXPECT_EQ(Bytes(glyph), c.sent);
        // The byte alone is not enough: "l" is a corner in the alternate set and a letter outside
        // it.
        EXPECT_EQ(glyph.alternate, c.alternate);
    }
}
}  // namespace
