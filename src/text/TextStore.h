#pragma once
// The text in memory: a list of lines in file order closed by an end marker, loaded once.
#include <cstdint>
#include <span>

constexpr int kLineCapacity = 80;
constexpr std::uint8_t kEndMarkerByte = 0xFA;
constexpr int kReadBufferSize = 12800;

// One line: a two-byte head and then its kept bytes. Lines stand one after another in blocks of
// the store, so that a line costs its bytes and two more; the line before and after a line are
// found from where it stands (LineBefore, LineAfter).
struct TextLine {
    std::uint8_t back;    // how far back the line before it starts, in its bytes, or a mark
    std::uint8_t length;  // 0-80 bytes kept; past the last line, a mark
};

// The text file with its read buffer; opened and closed by the program, read by LoadText.
struct TextFile {
    int descriptor = -1;
    int start = 0;  // next unread byte in buffer
    int end = 0;    // one past the last byte read
    bool atEnd = false;    // the file's end or a 0x1A was reached
    bool loading = false;  // LoadTextPart has begun the list from this file
    int error = 0;         // the error code of a failed read
    std::uint8_t buffer[kReadBufferSize];
};

extern const TextLine* firstLine;
extern const TextLine* lastLine;  // the tail while loading; the end marker afterwards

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
