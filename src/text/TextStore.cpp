// The line list and the loader of the text file.
#include "text/TextStore.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cerrno>
#include <cstring>
#include <sys/mman.h>
#include <vector>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "console/Keyboard.h"
#include "text/TextDevice.h"

TextLine* firstLine = nullptr;
TextLine* lastLine = nullptr;

namespace {
constexpr std::uint8_t kCr = 0x0D;
constexpr std::uint8_t kLf = 0x0A;
constexpr std::uint8_t kEof = 0x1A;
constexpr std::uint8_t kCtrlCByte = 0x03;

// Line records are handed out one by one from blocks of 2 MB, so a record costs its own size
// and no allocator overhead. Address space is reserved 64 MB at a time; each block's pages are
// asked for in one call when the block is taken (a huge page where the kernel gives one), not
// one fault at a time.
constexpr std::size_t kBlockBytes = std::size_t{2} << 20;
constexpr std::size_t kRegionBytes = std::size_t{64} << 20;
constexpr int kLinesPerBlock = static_cast<int>(kBlockBytes / sizeof(TextLine));
// The room the system has is asked for before every 32 MB of blocks at the most, and sooner where
// it is short; what must stay free beside them, so that the check fires before the kernel's OOM
// killer does.
constexpr int kBlocksPerCheck = 16;
constexpr std::int64_t kMemoryMargin = std::int64_t{16} << 20;
constexpr int kReadWaitMs = 20;  // a read that can wait gives way to the keyboard this often

struct Mapping {
    void* base;
    std::size_t bytes;
};
std::vector<Mapping> mappings;
std::uint8_t* regionNext = nullptr;  // the next block not yet taken
std::uint8_t* regionEnd = nullptr;
TextLine* block = nullptr;
int usedInBlock = kLinesPerBlock;
int blocksUntilCheck = 0;
LoadResult failure = LoadResult::kLoaded;
bool textIsTerminal = false;

// Address space for blocks, aligned to their size.
bool ReserveRegion(std::size_t bytes) {
    void* memory = mmap(nullptr, bytes + kBlockBytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (memory == MAP_FAILED) return false;
    mappings.push_back(Mapping{memory, bytes + kBlockBytes});
    const auto address = reinterpret_cast<std::uintptr_t>(memory);
    regionNext = reinterpret_cast<std::uint8_t*>((address + kBlockBytes - 1) & ~(kBlockBytes - 1));
    regionEnd = regionNext + bytes;
#ifdef MADV_HUGEPAGE
    madvise(regionNext, bytes, MADV_HUGEPAGE);  // a hint: one fault per block where it is taken
#endif
    return true;
}

bool TakeBlock() {
    // Overcommitted memory never fails to allocate; the kernel kills instead. Ask first.
    if (blocksUntilCheck == 0) {
        // The blocks taken before the next look: at most 32 MB, and no more than the room allows.
        const std::int64_t spare = MemoryRoom() - kMemoryMargin;
        constexpr auto kBlock = static_cast<std::int64_t>(kBlockBytes);
        if (spare + kMemoryMargin < 0) blocksUntilCheck = kBlocksPerCheck;  // the room cannot be told
        else if (spare < kBlock) return false;
        else blocksUntilCheck = static_cast<int>(std::min<std::int64_t>(kBlocksPerCheck, spare / kBlock));
    }
    --blocksUntilCheck;
    if (regionNext == regionEnd && !ReserveRegion(kRegionBytes) && !ReserveRegion(kBlockBytes)) return false;
    block = reinterpret_cast<TextLine*>(regionNext);
    regionNext += kBlockBytes;
#ifdef MADV_POPULATE_WRITE
    // Older kernels do not know it (EINVAL): their pages come one fault at a time instead.
    if (madvise(block, kBlockBytes, MADV_POPULATE_WRITE) != 0 && errno != EINVAL) return false;
#endif
    usedInBlock = 0;
    return true;
}

TextLine* NewLine() {
    if (usedInBlock == kLinesPerBlock && !TakeBlock()) {
        failure = LoadResult::kNoMemory;
        return nullptr;
    }
    TextLine* line = &block[usedInBlock++];
    line->prev = line->next = nullptr;
    line->length = 0;
    return line;
}

// True when a byte is in the buffer; reads the next 12,800 bytes when it is empty. A read that
// waits, and every read, lets a break be acted on; a failed read ends the text.
bool FillBuffer(TextFile& file) {
    if (file.start < file.end) return true;
    if (file.atEnd) return false;
    int got;
    for (;;) {
        got = TextDeviceRead(file.descriptor, file.buffer, kReadBufferSize, kReadWaitMs);
        LookForBreak();
        if (got != kTextNotReady) break;
    }
    if (got < 0) {
        file.error = errno;
        failure = LoadResult::kReadFailed;
        got = 0;
    }
    // A text that is the terminal itself hands the loader the Ctrl-C meant for the keyboard.
    if (textIsTerminal && std::memchr(file.buffer, kCtrlCByte, static_cast<std::size_t>(got)) != nullptr)
        ActOnBreak();
    file.start = 0;
    file.end = got;
    if (got == 0) file.atEnd = true;
    return got > 0;
}

// The end of the text: no bytes left, or a 0x1A next.
bool AtEndOfText(TextFile& file) {
    if (!FillBuffer(file)) return true;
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

// The index of the first CR, LF or 0x1A in bytes[0..count), or count; sixteen bytes at a time
// where the processor compares so (SSE2), else eight.
int FindLineEnd(const std::uint8_t* bytes, int count) {
    int i = 0;
#if defined(__SSE2__)
    const __m128i cr = _mm_set1_epi8(static_cast<char>(kCr));
    const __m128i lf = _mm_set1_epi8(static_cast<char>(kLf));
    const __m128i eof = _mm_set1_epi8(static_cast<char>(kEof));
    for (; i + 16 <= count; i += 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + i));
        const __m128i ends =
            _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, cr), _mm_cmpeq_epi8(v, lf)), _mm_cmpeq_epi8(v, eof));
        if (const int mask = _mm_movemask_epi8(ends); mask != 0)
            return i + std::countr_zero(static_cast<unsigned>(mask));
    }
#else
    constexpr std::uint64_t kOnes = 0x0101010101010101u;
    constexpr std::uint64_t kHighs = 0x8080808080808080u;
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
#endif
    while (i < count && !kEndsLine[bytes[i]]) ++i;
    return i;
}

// One line into line: up to 80 bytes before its CR, LF or the end of the text; then the rest
// of the line and its line end (CR LF, CR or LF) are skipped.
void ReadLine(TextFile& file, TextLine& line) {
    int kept = 0;
    while (FillBuffer(file)) {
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
        if (end == kCr && FillBuffer(file) && file.buffer[file.start] == kLf) ++file.start;
        break;
    }
    line.length = static_cast<std::uint8_t>(kept);
}
}  // namespace

std::span<const std::uint8_t> LineText(const TextLine& line) {
    return std::span<const std::uint8_t>(line.bytes, line.length);
}

void TextStoreInit() {
    for (const Mapping& mapping : mappings) munmap(mapping.base, mapping.bytes);
    mappings.clear();
    regionNext = regionEnd = nullptr;
    block = nullptr;
    usedInBlock = kLinesPerBlock;
    blocksUntilCheck = 0;
    firstLine = lastLine = nullptr;
}

void AppendLine(TextLine* line) {
    lastLine->next = line;
    line->prev = lastLine;
    lastLine = line;
    line->next = nullptr;
}

LoadResult LoadText(TextFile& file) {
    TextStoreInit();
    failure = LoadResult::kLoaded;
    textIsTerminal = TextDeviceIsTerminal(file.descriptor);
    TextLine* line = NewLine();
    if (line == nullptr) return failure;
    firstLine = lastLine = line;
    ReadLine(file, *line);
    while (failure == LoadResult::kLoaded && !AtEndOfText(file)) {
        line = NewLine();
        if (line == nullptr) return failure;
        ReadLine(file, *line);
        AppendLine(line);
    }
    if (failure != LoadResult::kLoaded) return failure;
    TextLine* marker = NewLine();
    if (marker == nullptr) return failure;
    marker->length = 1;
    marker->bytes[0] = kEndMarkerByte;
    AppendLine(marker);
    return LoadResult::kLoaded;
}
