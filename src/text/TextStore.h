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
    std::uint8_t buffer[kReadBufferSize];
};

extern TextLine* firstLine;
extern TextLine* lastLine;

std::span<const std::uint8_t> LineText(const TextLine& line);
void TextStoreInit();  // gives back the lines of an earlier load
void AppendLine(TextLine* line);
void LoadText(TextFile& file);  // read errors and memory that runs out end the program
