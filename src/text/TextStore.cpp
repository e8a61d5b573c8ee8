// The line list and the loader of the text file.
#include "text/TextStore.h"

#include <array>
#include <bit>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <sys/mman.h>
#include <unistd.h>

#include "app/RuntimeError.h"

TextLine* firstLine = nullptr;
TextLine* lastLine = nullptr;

namespace {
constexpr std::uint8_t kCr = 0x0D;
constexpr std::uint8_t kLf = 0x0A;
constexpr std::uint8_t kEof = 0x1A;

// Line records are handed out one by one from blocks of 2 MB, so a record costs its own size
// and no allocator overhead, and the kernel can back a block with one huge page.
constexpr std::size_t kBlockBytes = std::size_t{2} << 20;
constexpr int kLinesPerBlock = static_cast<int>((kBlockBytes - sizeof(void*)) / sizeof(TextLine));
struct LineBlock {
    LineBlock* next;
    TextLine lines[kLinesPerBlock];
};
static_assert(sizeof(LineBlock) <= kBlockBytes);
LineBlock* blocks = nullptr;
int usedInBlock = kLinesPerBlock;

TextLine* NewLine() {
    if (usedInBlock == kLinesPerBlock) {
        void* memory = nullptr;
        if (posix_memalign(&memory, kBlockBytes, kBlockBytes) != 0) RuntimeError(203, ErrorPlace::kLineMemory);
#ifdef MADV_HUGEPAGE
        madvise(memory, kBlockBytes, MADV_HUGEPAGE);  // a hint: fewer page faults on a long text
#endif
        auto* block = static_cast<LineBlock*>(memory);
        block->next = blocks;
        blocks = block;
        usedInBlock = 0;
    }
    TextLine* line = &blocks->lines[usedInBlock++];
    line->prev = line->next = nullptr;
    line->length = 0;
    return line;
}

// True when a byte is in the buffer; reads the next 12,800 bytes when it is empty.
bool Fill(TextFile& file) {
    if (file.start < file.end) return true;
    if (file.atEnd) return false;
    ssize_t got;
    do got = read(file.descriptor, file.buffer, kReadBufferSize);
    while (got < 0 && errno == EINTR);
    if (got < 0) RuntimeError(errno, ErrorPlace::kReadText);
    file.start = 0;
    file.end = static_cast<int>(got);
    if (got == 0) file.atEnd = true;
    return got > 0;
}

// The end of the text: no bytes left, or a 0x1A next.
bool AtEndOfText(TextFile& file) {
    if (!Fill(file)) return true;
    if (file.buffer[file.start] == kEof) {
        file.atEnd = true;
        file.end = file.start;
        return true;
    }
    return false;
}

constexpr std::array<bool, 256> MakeLineEnds() {
    std::array<bool, 256> ends{};
    ends[kCr] = ends[kLf] = ends[kEof] = true;
    return ends;
}
constexpr std::array<bool, 256> kEndsLine = MakeLineEnds();

// The index of the first CR, LF or 0x1A in bytes[0..count), or count; eight bytes at a time.
int FindLineEnd(const std::uint8_t* bytes, int count) {
    constexpr std::uint64_t kOnes = 0x0101010101010101u;
    constexpr std::uint64_t kHighs = 0x8080808080808080u;
    int i = 0;
    for (; i + 8 <= count; i += 8) {
        std::uint64_t word;
        std::memcpy(&word, bytes + i, sizeof word);
        const std::uint64_t cr = word ^ (kOnes * kCr), lf = word ^ (kOnes * kLf), eof = word ^ (kOnes * kEof);
        // A byte of x is zero where (x - 1) sets its high bit and x had it clear.
        const std::uint64_t zero = ((cr - kOnes) & ~cr) | ((lf - kOnes) & ~lf) | ((eof - kOnes) & ~eof);
        if ((zero & kHighs) != 0) {
            // The lowest flagged byte is always a true match; on a little-endian machine it is
            // the first in memory.
            if constexpr (std::endian::native == std::endian::little)
                return i + std::countr_zero(zero & kHighs) / 8;
            break;
        }
    }
    while (i < count && !kEndsLine[bytes[i]]) ++i;
    return i;
}

// One line into line: up to 80 bytes before its CR, LF or the end of the text; then the rest
// of the line and its line end (CR LF, CR or LF) are skipped.
void ReadLine(TextFile& file, TextLine& line) {
    int kept = 0;
    while (Fill(file)) {
        const std::uint8_t* bytes = file.buffer + file.start;
        const int available = file.end - file.start;
        const int n = FindLineEnd(bytes, available);
        const int take = n < kLineCapacity - kept ? n : kLineCapacity - kept;
        // A whole record's worth in one fixed copy where the buffer holds it: cheaper than a copy
        // of the line's own length; the bytes past the length are never looked at.
        if (kept == 0 && available >= kLineCapacity)
            std::memcpy(line.bytes, bytes, kLineCapacity);
        else
            std::memcpy(line.bytes + kept, bytes, static_cast<std::size_t>(take));
        kept += take;
        file.start += n;
        if (n == available) continue;
        std::uint8_t end = file.buffer[file.start];
        if (end == kEof) {
            file.atEnd = true;
            file.end = file.start;
            break;
        }
        ++file.start;
        if (end == kCr && Fill(file) && file.buffer[file.start] == kLf) ++file.start;
        break;
    }
    line.length = static_cast<std::uint8_t>(kept);
}
}  // namespace

std::span<const std::uint8_t> LineText(const TextLine& line) {
    return std::span<const std::uint8_t>(line.bytes, line.length);
}

void TextStoreInit() {
    while (blocks != nullptr) {
        LineBlock* next = blocks->next;
        std::free(blocks);
        blocks = next;
    }
    usedInBlock = kLinesPerBlock;
    firstLine = lastLine = nullptr;
}

void AppendLine(TextLine* line) {
    lastLine->next = line;
    line->prev = lastLine;
    lastLine = line;
    line->next = nullptr;
}

void LoadText(TextFile& file) {
    TextStoreInit();
    TextLine* line = NewLine();
    firstLine = lastLine = line;
    ReadLine(file, *line);
    while (!AtEndOfText(file)) {
        line = NewLine();
        ReadLine(file, *line);
        AppendLine(line);
    }
    TextLine* marker = NewLine();
    marker->length = 1;
    marker->bytes[0] = kEndMarkerByte;
    AppendLine(marker);
}
