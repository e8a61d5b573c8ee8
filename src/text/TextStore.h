#pragma once
// The text in memory: a list of lines in file order closed by an end marker, loaded once.
#include <cstdint>
#include <span>

#include "text/TextFile.h"

constexpr std::uint8_t kEndMarkerByte = 0xFA;

// One line: a two-byte head and then its kept bytes. Lines stand one after another in blocks of
// the store, so that a line costs its bytes and two more; the line before and after a line are
// found from where it stands (LineBefore, LineAfter).
struct TextLine {
    std::uint8_t back;    // the length of the line before it, which starts that and a head back; or a mark
    std::uint8_t length;  // 0-80 bytes kept; past the last line, a mark
};

extern const TextLine* firstLine;
extern const TextLine* lastLine;  // the end marker, once the text is loaded

std::span<const std::uint8_t> LineText(const TextLine* line);
const TextLine* LineAfter(const TextLine* line);   // null only after the end marker
const TextLine* LineBefore(const TextLine* line);  // null only before the first line
void TextStoreInit();  // gives back the lines of an earlier load

// kReading: a read request was made and more may follow (a break can be looked for meanwhile);
// kBreak: the text is the terminal itself and a Ctrl-C came in among its bytes.
enum class LoadResult { kLoaded, kReading, kReadFailed, kNoMemory, kBreak };
// Reads the text on, up to one read request of 12,800 bytes, into the line list; the first call
// for a file begins the list afresh. kReadFailed leaves the error code in file.error;
// kNoMemory: the system cannot give memory for more lines.
LoadResult LoadTextPart(TextFile& file);
// The whole text, acting on nothing between the reads: LoadTextPart until it is done.
LoadResult LoadText(TextFile& file);
