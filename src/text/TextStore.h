#pragma once
// The text in memory: a list of lines in file order closed by an end marker, loaded once.
#include <cstdint>
#include <span>

#include "text/LineHeads.h"
#include "text/TextFile.h"

constexpr std::uint8_t kEndMarkerByte = 0xFA;

extern const TextLine* firstLine;
extern const TextLine* lastLine;  // the end marker, once the text is loaded

std::span<const std::uint8_t> LineText(const TextLine* line);
const TextLine* LineAfter(const TextLine* line);   // null only after the end marker
const TextLine* LineBefore(const TextLine* line);  // null only before the first line
void TextStoreInit();  // gives back the lines of an earlier load

// A block of the store for lines, [begin, end), taken by the loader as it needs room; begin null
// where the system has no room for one.
struct StoreBlock {
    std::uint8_t* begin;
    std::uint8_t* end;
};
StoreBlock TextStoreCutBlock();
// The latest block's pages up to upTo are the program's, asked for in steps rather than had one
// fault at a time: how far they are now (the block's end where the kernel will not be asked);
// null only where it says memory ran out.
const std::uint8_t* TextStorePopulate(const std::uint8_t* upTo);
