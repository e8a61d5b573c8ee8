#pragma once
// What a terminal can do and which keys send what, as its terminfo description says.
#include <cstdint>

#include "console/keys/Keys.h"

constexpr int kMostTerminfoKeys = 24;

// The characters a terminal takes, as its locale says.
enum class Charset { kUtf8, kLatin1, kLatin9, kAscii };

struct TerminalInfo {
    bool described = false;       // terminfo knows the terminal; else the defaults below hold
    bool backColourErase = true;  // erased, inserted and scrolled-in cells take the current background
    bool eraseCharacters = true;  // ECH (CSI n X)
    bool insertDeleteLines = true;  // IL and DL (CSI n L, CSI n M)
    bool scrollRegion = true;       // DECSTBM (CSI t ; b r), with LF and RI scrolling inside it
    bool vgaColours = false;      // draw in the PC's own 24-bit colours, not the terminal's palette
    bool coloursChosen = false;   // the user chose the colours (LESEMICH_COLOURS): kept whatever comes
    bool gnuScreen = false;       // GNU screen, known by STY or by its answer
    bool multiplexer = false;     // tmux or GNU screen: its answers are its own, never its terminal's
    bool trueColourNamed = false;  // the entry says the terminal takes 24-bit colour (RGB, Tc, setrgbf/b)
    Charset charset = Charset::kUtf8;  // what the locale says the terminal takes
    // The alternate character set (line drawing): its letters by VT100 letter (acsc), and the
    // strings that enter and leave it; hasAlternate only where terminfo gives all three.
    bool hasAlternate = false;
    char alternate[128] = {};
    char enterAlternate[16] = {};
    char exitAlternate[16] = {};
    int keyCount = 0;
    TerminfoKey keys[kMostTerminfoKeys] = {};
};

// The description of the terminal type `name` (TERM); null, empty or unknown: the defaults, but
// without back-colour erase, which such a terminal may not do.
TerminalInfo TerminfoDescribe(const char* name);
