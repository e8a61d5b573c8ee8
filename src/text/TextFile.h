#pragma once
// Finding, opening and closing the text file "lesemich.dat" in the current directory.
#include <cstdint>

constexpr int kLineCapacity = 80;
constexpr int kReadBufferSize = 12800;
// Bytes past a read's end that the loader may copy (and ignore): every line is copied as 80.
constexpr int kReadBufferSlack = kLineCapacity;

// The text file with its read buffer; opened and closed by the program, read by LoadTextPart.
struct TextFile {
    int descriptor = -1;
    bool atEnd = false;    // the file's end or a 0x1A was reached
    bool loading = false;  // LoadTextPart has begun the list from this file
    int error = 0;         // the error code of a failed read
    // Reads go to buffer + kLineCapacity; before them stand the bytes kept so far of a line that
    // began in an earlier read.
    std::uint8_t buffer[kLineCapacity + kReadBufferSize + kReadBufferSlack];
};

// Opens the file read-only, or where there is none, the first name in byte order that differs
// from it only in case. False when none can be opened.
bool OpenTextFile(TextFile& file);
int CloseTextFile(TextFile& file);  // 0, or the error code of a failed close
