#pragma once
// The text in memory: a doubly linked list of lines closed by an end marker, loaded once.
#include <cstdint>
#include <span>

constexpr int kLineCapacity = 80;
constexpr std::uint8_t kEndMarkerByte = 0xFA;
constexpr int kReadBufferSize = 12800;

struct TextLine {
    TextLine* prev;
    TextLine* next;  // null only for the end marker
    std::uint8_t length;
    std::uint8_t bytes[kLineCapacity];
};

// The text file with its read buffer; opened and closed by the program, read by LoadText.
struct TextFile {
    int descriptor = -1;
    int start = 0;  // next unread byte in buffer
    int end = 0;    // one past the last byte read
    bool atEnd = false;  // the file's end or a 0x1A was reached
    int error = 0;       // the error code of a failed read
    std::uint8_t buffer[kReadBufferSize];
};

extern TextLine* firstLine;
extern TextLine* lastLine;

std::span<const std::uint8_t> LineText(const TextLine& line);
void TextStoreInit();  // gives back the lines of an earlier load
void AppendLine(TextLine* line);
enum class LoadResult { kLoaded, kReadFailed, kNoMemory };
// Reads the whole text into the line list; a break is acted on after every read. kReadFailed
// leaves the error code in file.error; kNoMemory: the system cannot give memory for more lines.
LoadResult LoadText(TextFile& file);
