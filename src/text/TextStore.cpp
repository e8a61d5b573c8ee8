// The line list and the loader of the text file.
#include "text/TextStore.h"

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstring>
#include <new>
#include <sys/mman.h>
#include <vector>

#include "text/LineScan.h"
#include "text/PagesAhead.h"
#include "text/TextDevice.h"

const TextLine* firstLine = nullptr;
const TextLine* lastLine = nullptr;

namespace {
constexpr std::uint8_t kCtrlCByte = 0x03;

// Marks in a head where a length cannot stand: the line before stands in another block (its
// place is kept in that block's head) or there is none; past the last line of a block, a jump
// to the next block, or the end of the list.
constexpr std::uint8_t kBackInBlockHead = 0xFF;
constexpr std::uint8_t kNoLineBefore = 0xFE;
constexpr std::uint8_t kJump = 0xFF;
constexpr std::uint8_t kEnd = 0xFE;

constexpr std::size_t kHeadBytes = sizeof(TextLine);
constexpr std::size_t kPointerBytes = sizeof(const TextLine*);
// Room kept at a block's end: the longest line, and a jump to the next block after it.
constexpr std::size_t kBlockReserve = kHeadBytes + kLineCapacity + kHeadBytes + kPointerBytes;

// Blocks come from regions of address space reserved 64 MB at a time and aligned to 2 MB. The
// first 2 MB of the first region are cut into blocks that grow (64 KB, 64 KB, 128 KB ... 1 MB), so
// a small text takes little; after that every block is 2 MB, a huge page where the kernel gives
// one. A block's pages are asked for a step at a time as the lines reach them (Populate), where
// the helper thread has not had them ahead.
constexpr std::size_t kBigBlockBytes = std::size_t{2} << 20;
constexpr std::size_t kFirstBlockBytes = std::size_t{64} << 10;
constexpr std::size_t kRegionBytes = std::size_t{64} << 20;
// The room the system has is asked for before every 32 MB of blocks at the most, and sooner where
// it is short; what must stay free beside them, so that the check fires before the kernel's OOM
// killer does.
constexpr std::int64_t kMostBetweenLooks = std::int64_t{32} << 20;
constexpr std::int64_t kMemoryMargin = std::int64_t{16} << 20;
constexpr int kReadWaitMs = 20;  // a read that can wait gives way to the keyboard this often

struct Mapping {
    void* base;
    std::size_t bytes;
};
std::vector<Mapping> mappings;
std::uint8_t* regionNext = nullptr;  // the next block not yet taken
std::uint8_t* regionEnd = nullptr;
std::size_t nextBlockBytes = kFirstBlockBytes;
std::size_t smallBlocksTaken = 0;
std::int64_t allowance = 0;  // bytes that may be taken before the room is asked for again
std::uint8_t* cursor = nullptr;    // where the next line's head goes
std::uint8_t* blockEnd = nullptr;  // the end of the current block
bool blockFresh = false;           // no line has been appended in the current block yet
std::uint8_t* populatedEnd = nullptr;  // the block's pages are the program's up to here
constexpr std::size_t kPopulateStep = std::size_t{128} << 10;
TextLine* openLine = nullptr;      // the line being read, not yet appended
int kept = 0;                      // its bytes so far
bool lineOpen = false;   // a line has begun and has not ended
bool afterCr = false;    // the latest line ended with CR: an LF next belongs to that line end
bool textIsTerminal = false;

// From the first big block on, the block after the current one is cut as the current one is
// begun, out of the room already asked for, and its pages are had meanwhile on the helper thread
// (PagesAhead), which is begun for it.
enum class Helper { kNotBegun, kRunning, kNone };
Helper helper = Helper::kNotBegun;
std::uint8_t* aheadBlock = nullptr;  // a big block cut ahead, or null
int aheadTicket = -1;                // its pages' ticket with the helper, or -1
int blockTicket = -1;                // the same for the current block

// A read is made into the store itself where it can (ReadTarget); after one that left most of its
// bytes to go through the buffer, this many are made into the buffer before that is tried again.
constexpr int kDirectPause = 16;
int directPause = 0;

// The windows looked at ahead of a run's heads: two at first, so that little is lost where a run
// ends soon, twice as many each time after, so that a long run rarely stops to write its heads.
constexpr int kFirstRunWindows = 2;
constexpr int kMostRunWindows = 16;
std::uint16_t crAt[kMostRunWindows * kScanBytes + 4];  // where the CRs stand, ahead of the heads

// Address space for blocks, aligned to 2 MB.
bool ReserveRegion(std::size_t bytes) {
    void* memory = mmap(nullptr, bytes + kBigBlockBytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (memory == MAP_FAILED) return false;
    mappings.push_back(Mapping{memory, bytes + kBigBlockBytes});
    const auto address = reinterpret_cast<std::uintptr_t>(memory);
    regionNext = reinterpret_cast<std::uint8_t*>((address + kBigBlockBytes - 1) & ~(kBigBlockBytes - 1));
    regionEnd = regionNext + bytes;
#if defined(MADV_HUGEPAGE) && defined(MADV_NOHUGEPAGE)
    // hints: the small blocks never a huge page, every big one a huge page where one is had
    const std::size_t small = mappings.size() == 1 ? kBigBlockBytes : 0;
    if (small > 0) madvise(regionNext, small, MADV_NOHUGEPAGE);
    madvise(regionNext + small, bytes - small, MADV_HUGEPAGE);
#endif
    return true;
}

// The next `bytes` of the regions, where the system has room for them: asked for first where the
// room already asked for is not enough and `mayAsk`. Null where there is none.
std::uint8_t* CutBlock(std::size_t bytes, bool mayAsk) {
    // Overcommitted memory never fails to allocate; the kernel kills instead. Ask first.
    if (allowance < static_cast<std::int64_t>(bytes)) {
        if (!mayAsk) return nullptr;
        const std::int64_t room = MemoryRoom();
        const std::int64_t spare = room - kMemoryMargin;
        if (room < 0) allowance = kMostBetweenLooks;  // the room cannot be told
        else if (spare < static_cast<std::int64_t>(bytes)) return nullptr;
        else allowance = std::min(kMostBetweenLooks, spare);
    }
    if (static_cast<std::size_t>(regionEnd - regionNext) < bytes && !ReserveRegion(kRegionBytes) &&
        !ReserveRegion(kBigBlockBytes))
        return nullptr;
    std::uint8_t* block = regionNext;
    regionNext += bytes;
    allowance -= static_cast<std::int64_t>(bytes);
    return block;
}

// A new block for the lines to come; a jump from the current one leads there. The new block's
// head keeps where the latest line stands, for the first line in it to find.
[[gnu::noinline]] bool TakeBlock() {
    std::uint8_t* block = aheadBlock;
    std::size_t bytes = kBigBlockBytes;
    blockTicket = aheadTicket;
    aheadBlock = nullptr;
    aheadTicket = -1;
    if (block == nullptr) {
        bytes = nextBlockBytes;
        block = CutBlock(bytes, true);
        if (block == nullptr) return false;
        if (bytes < kBigBlockBytes) {
            smallBlocksTaken += bytes;
            // 64 KB twice, then doubling, so that the small blocks fill the first 2 MB exactly
            if (smallBlocksTaken > kFirstBlockBytes) nextBlockBytes = std::min(bytes * 2, kBigBlockBytes);
        }
    }
    populatedEnd = block;
    std::memcpy(block, &lastLine, kPointerBytes);
    std::uint8_t* first = block + kPointerBytes;
    if (cursor != nullptr) {  // the jump from the block before
        new (cursor) TextLine{0, kJump};
        std::memcpy(cursor + kHeadBytes, &first, kPointerBytes);
    }
    cursor = first;
    blockEnd = block + bytes;
    blockFresh = true;
    if (bytes == kBigBlockBytes) {
        if (helper == Helper::kNotBegun) helper = PagesAheadStart() ? Helper::kRunning : Helper::kNone;
        if (helper == Helper::kRunning) aheadBlock = CutBlock(kBigBlockBytes, false);
        if (aheadBlock != nullptr) aheadTicket = PagesAheadHand(aheadBlock, aheadBlock + kBigBlockBytes);
    }
    return true;
}

// The block's pages up to at least upTo are the program's: had ahead by the helper thread, or
// else asked for in one call a step at a time, not one fault at a time, and just before they are
// written, while the kernel's clearing of them is still in the cache. False where the system
// cannot give them.
[[gnu::noinline]] bool Populate(const std::uint8_t* upTo) {
    while (populatedEnd < upTo) {
        if (blockTicket >= 0) {
            const PagesAhead state = PagesAheadState(blockTicket);
            if (state == PagesAhead::kDone) {
                populatedEnd = blockEnd;
                return true;
            }
            if (state == PagesAhead::kFailed) blockTicket = -1;  // asked for again here, for the error
        }
        const std::size_t step = std::min<std::size_t>(kPopulateStep, static_cast<std::size_t>(blockEnd - populatedEnd));
#ifdef MADV_POPULATE_WRITE
        // Older kernels do not know it (EINVAL): their pages come one fault at a time instead.
        if (madvise(populatedEnd, step, MADV_POPULATE_WRITE) != 0 && errno != EINVAL) return false;
#endif
        populatedEnd += step;
    }
    return true;
}

// The back of the line to begin at the cursor: the latest line's length, or a mark.
std::uint8_t BackOfNextLine() {
    return lastLine == nullptr ? kNoLineBefore : blockFresh ? kBackInBlockHead : lastLine->length;
}

// Begins a line at the cursor, in a new block where the current one has no room for a whole
// line and a jump after it.
inline TextLine* BeginLine() {
    if (static_cast<std::size_t>(blockEnd - cursor) < kBlockReserve && !TakeBlock()) [[unlikely]]
        return nullptr;
    if (cursor + kBlockReserve > populatedEnd && !Populate(cursor + kBlockReserve)) [[unlikely]]
        return nullptr;
    return new (cursor) TextLine{BackOfNextLine(), 0};
}

// Links a finished line after the tail: its bytes stay where they were read to.
void AppendLine(TextLine* line) {
    if (firstLine == nullptr) firstLine = line;
    lastLine = line;
    cursor += kHeadBytes + line->length;
    blockFresh = false;
}

std::uint8_t* BytesOf(TextLine* line) { return reinterpret_cast<std::uint8_t*>(line) + kHeadBytes; }

static_assert(kReadBufferSize % kScanBytes == 0, "the scan's windows stay inside the buffer");

// Where the next CR, LF or 0x1A at or after `from` stands, or `end`. The buffer is looked at in
// windows of 64 bytes, each one mask of line ends, kept in base and mask between calls.
[[gnu::always_inline]] inline int NextEnd(const std::uint8_t* buffer, int from, int end, int& base,
                                          std::uint64_t& mask) {
    for (;;) {
        // A window afresh where from is past the one kept (or behind it: the scan began anew).
        if (static_cast<unsigned>(from - base) >= static_cast<unsigned>(kScanBytes)) {
            base = from & ~(kScanBytes - 1);
            mask = LineEndMask(buffer + base);  // bytes past `end` are stale: never taken below
        }
        if (const std::uint64_t ahead = mask & (~std::uint64_t{0} << (from - base)); ahead != 0) {
            const int at = base + std::countr_zero(ahead);
            return at < end ? at : end;
        }
        from = base + kScanBytes;
        if (from >= end) return end;
    }
}

// The common case, fast: a run of lines of at most 80 bytes, each ended by CR LF, stands in the
// store as in the text, shifted by two, each CR LF giving way to the head of the line after it.
// So the run's bytes are copied whole (with what follows them: that is only room not yet used)
// or were read to that place already, and then only the heads are written. The CRs are found a
// few windows ahead of the heads and listed without a branch on how many a window has, so that
// the heads are then written in a loop whose tests all go one way until the run ends.

// Lists in crAt from n on the CRs among data[from, limit - 1) (the LF of one at limit - 1 would
// be past limit), window by window from base, a multiple of 64, for at most `windows` windows, up
// to the first LF or 0x1A that does not follow a CR (stopped): the run ends in its line. Returns
// the end of what was looked at.
int ListCrs(const std::uint8_t* data, int base, int from, int limit, int windows, int& n, bool& stopped) {
    std::uint64_t carry = 0;  // a CR in the last place of the window before
    std::uint64_t valid = ~std::uint64_t{0} << (from > base ? from - base : 0);
    for (int window = 0; window < windows && base < limit; ++window, base += kScanBytes) {
        std::uint64_t crs;
        std::uint64_t ends = LineEndMasks(data + base, crs) & valid;
        crs &= valid;
        valid = ~std::uint64_t{0};
        if (limit - base <= kScanBytes) {  // the last window: bytes from limit on are stale
            crs &= ~(~std::uint64_t{0} << (limit - 1 - base));
            if (limit - base < kScanBytes) ends &= ~(~std::uint64_t{0} << (limit - base));
        }
        // An LF or 0x1A that does not follow a CR; one that does is looked at with the CR's line.
        const std::uint64_t stop = ends & ~crs & ~(crs << 1 | carry);
        carry = crs >> 63;
        if (stop != 0) crs &= ~(~std::uint64_t{0} << std::countr_zero(stop));
        // Four places written whatever the count, the next window's overwriting those not used.
        // (The top bit added where none is left only spares the test for a mask of none.)
        std::uint16_t* out = crAt + n;
#pragma GCC unroll 4
        for (int i = 0; i < 4; ++i) {
            out[i] = static_cast<std::uint16_t>(base + std::countr_zero(crs | std::uint64_t{1} << 63));
            n += crs != 0;
            crs &= crs - 1;
        }
        while (crs != 0) [[unlikely]] {
            crAt[n++] = static_cast<std::uint16_t>(base + std::countr_zero(crs));
            crs &= crs - 1;
        }
        if (stop != 0) {
            stopped = true;
            return base + std::countr_zero(stop);
        }
    }
    stopped = false;
    return std::min(base, limit);
}

// Takes the whole lines from pos on, before end, that are so and fit the block; returns where
// the first other one begins (a 0x1A ends every run).
int TakeRun(const std::uint8_t* data, int pos, int end) {
    // No head later than the block's reserve before its end: the line after the run has room.
    const std::ptrdiff_t room =
        blockEnd - cursor - static_cast<std::ptrdiff_t>(kHeadBytes + kBlockReserve);
    if (room <= 0 || pos >= end) return pos;
    const int limit = pos + static_cast<int>(std::min<std::ptrdiff_t>(end - pos, room));
    if (data + pos != cursor + kHeadBytes) {  // else the run was read to its place
        if (cursor + kHeadBytes + (limit - pos) > populatedEnd && !Populate(cursor + kHeadBytes + (limit - pos)))
            return pos;
        std::memcpy(cursor + kHeadBytes, data + pos, static_cast<std::size_t>(limit - pos));
    }
    std::uint8_t* at = cursor;
    const std::uint8_t* tail = nullptr;  // the head of the latest line taken
    std::uint8_t back = BackOfNextLine();
    for (int base = pos & ~(kScanBytes - 1), windows = kFirstRunWindows;; windows = std::min(2 * windows, kMostRunWindows)) {
        int n = 0;
        bool stopped;
        const int looked = ListCrs(data, base, pos, limit, windows, n, stopped);
        int i = 0;
        for (; i < n; ++i) {
            const int ending = crAt[i];
            const int length = ending - pos;
            // a long line, or a CR alone or before a 0x1A
            if (length > kLineCapacity || data[ending + 1] != kLf) break;
            const TextLine head{back, static_cast<std::uint8_t>(length)};
            std::memcpy(at, &head, kHeadBytes);
            tail = at;
            at += kHeadBytes + length;
            back = static_cast<std::uint8_t>(length);
            pos = ending + 2;
        }
        if (i < n || stopped || looked >= limit || looked - pos > kLineCapacity + 1) break;
        base = looked;  // the windows after those looked at
    }
    if (tail != nullptr) {
        if (firstLine == nullptr) firstLine = reinterpret_cast<const TextLine*>(cursor);
        lastLine = reinterpret_cast<const TextLine*>(tail);
        cursor = at;
        blockFresh = false;
    }
    return pos;
}

// Takes in what a read brought: the bytes of open lines, the line ends, the 0x1A that ends all.
// False when memory ran out for a line. The state of the line being read is kept in locals
// while the bytes are taken: the copies into the store could otherwise alias it.
bool TakeBytes(TextFile& file) {
    const std::uint8_t* buffer = file.buffer;
    int pos = file.start;
    const int end = file.end;
    int base = -kScanBytes;
    std::uint64_t mask = 0;
    TextLine* line = openLine;
    int have = kept;
    bool open = lineOpen;
    if (afterCr && pos < end) {  // a CR ended the last read: its LF may begin this one
        afterCr = false;
        if (buffer[pos] == kLf) ++pos;
    }
    bool taken = true;
    while (pos < end) {
        if (!open) {
            pos = TakeRun(buffer, pos, end);  // takes no line that begins with a 0x1A
            if (pos == end) break;
            // The end-of-file test: a 0x1A next ends the text, anything else begins a line.
            if (buffer[pos] == kEof) {
                file.atEnd = true;
                break;
            }
            line = BeginLine();
            if (line == nullptr) {
                taken = false;
                break;
            }
            have = 0;
            open = true;
        }
        const int at = NextEnd(buffer, pos, end, base, mask);
        const int take = std::min(at - pos, kLineCapacity - have);
        // A whole line's worth in one fixed copy where the buffer holds it: cheaper than a copy of
        // the line's own length; the block always has room for it, and the bytes past the
        // length are overwritten by what comes next.
        if (have == 0 && kReadBufferSize - pos >= kLineCapacity)
            std::memcpy(BytesOf(line), buffer + pos, kLineCapacity);
        else
            std::memcpy(BytesOf(line) + have, buffer + pos, static_cast<std::size_t>(take));
        have += take;
        pos = at;
        if (at == end) break;  // the line goes on in the next read
        line->length = static_cast<std::uint8_t>(have);
        AppendLine(line);
        open = false;
        const std::uint8_t ending = buffer[at];
        if (ending == kEof) {
            file.atEnd = true;
            break;
        }
        ++pos;
        if (ending == kCr) {
            if (pos == end) afterCr = true;
            else if (buffer[pos] == kLf) ++pos;
        }
    }
    openLine = line;
    kept = have;
    lineOpen = open;
    file.start = pos;
    return taken;
}

// Where the next read can be made into the store itself: the place its bytes take if they go on
// the open line or begin the next, so that lines of at most 80 bytes ended by CR LF can stay where
// they were read. Null where the read goes to the file's buffer: no room for all it may bring, a
// line end or a long line's rest pending, or a pause after reads that mostly had other lines.
std::uint8_t* ReadTarget() {
    if (directPause > 0) {
        --directPause;
        return nullptr;
    }
    if (afterCr || (lineOpen && kept >= kLineCapacity)) return nullptr;
    std::uint8_t* target = cursor + kHeadBytes + (lineOpen ? kept : 0);
    // room for the whole read, and the reserve after the line it may end in
    if (static_cast<std::size_t>(blockEnd - target) < kReadBufferSize + kBlockReserve) return nullptr;
    if (target + kReadBufferSize > populatedEnd && !Populate(target + kReadBufferSize)) return nullptr;
    return target;
}

// Takes the lines a read into the store brought where they stand: the open line, if it ends
// there with CR LF within its 80 bytes, and a run of such lines after it. Returns how many bytes
// were taken; the rest goes through the buffer.
int TakeInPlace(const std::uint8_t* bytes, int got) {
    int pos = 0;
    if (lineOpen) {
        int base = -kScanBytes;
        std::uint64_t mask = 0;
        const int at = NextEnd(bytes, 0, got, base, mask);
        if (at + 1 >= got || bytes[at] != kCr || bytes[at + 1] != kLf || kept + at > kLineCapacity) return 0;
        openLine->length = static_cast<std::uint8_t>(kept + at);
        AppendLine(openLine);
        lineOpen = false;
        pos = at + 2;
    }
    pos = TakeRun(bytes, pos, got);
    if (pos < got / 2) directPause = kDirectPause;
    return pos;
}

// The end of the text: the last line, if one is open, and the end marker after it.
LoadResult EndText() {
    if (lineOpen) {
        openLine->length = static_cast<std::uint8_t>(kept);
        AppendLine(openLine);
        lineOpen = false;
    }
    TextLine* marker = BeginLine();
    if (marker == nullptr) return LoadResult::kNoMemory;
    marker->length = 1;
    BytesOf(marker)[0] = kEndMarkerByte;
    AppendLine(marker);
    new (cursor) TextLine{0, kEnd};  // BeginLine kept room for it
    return LoadResult::kLoaded;
}

// LoadTextPart but for ending the helper thread, which it does once the text is done or refused.
LoadResult ReadOn(TextFile& file) {
    if (!file.loading) {
        TextStoreInit();
        file.loading = true;
        textIsTerminal = TextDeviceIsTerminal(file.descriptor);
        // The first line is there even for an empty text.
        openLine = BeginLine();
        if (openLine == nullptr) return LoadResult::kNoMemory;
        lineOpen = true;
    }
    if (!file.atEnd) {
        std::uint8_t* const target = ReadTarget();
        std::uint8_t* const bytes = target != nullptr ? target : file.buffer;
        const int got = TextDeviceRead(file.descriptor, bytes, kReadBufferSize, kReadWaitMs);
        if (got == kTextNotReady) return LoadResult::kReading;
        if (got < 0) {
            file.error = errno;
            return LoadResult::kReadFailed;
        }
        // A text that is the terminal itself hands the loader the Ctrl-C meant for the keyboard.
        if (textIsTerminal && std::memchr(bytes, kCtrlCByte, static_cast<std::size_t>(got)) != nullptr)
            return LoadResult::kBreak;
        if (got == 0) file.atEnd = true;
        int taken = 0;
        if (target != nullptr) {  // what the lines in place left goes through the buffer
            taken = TakeInPlace(target, got);
            std::memcpy(file.buffer, target + taken, static_cast<std::size_t>(got - taken));
        }
        file.start = 0;
        file.end = got - taken;
        if (!TakeBytes(file)) return LoadResult::kNoMemory;
        if (!file.atEnd) return LoadResult::kReading;
    }
    return EndText();
}

}  // namespace

std::span<const std::uint8_t> LineText(const TextLine* line) {
    return std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(line) + kHeadBytes, line->length);
}

const TextLine* LineAfter(const TextLine* line) {
    const auto* after = reinterpret_cast<const TextLine*>(reinterpret_cast<const std::uint8_t*>(line) + kHeadBytes +
                                                          line->length);
    if (after->length == kEnd) return nullptr;
    if (after->length == kJump)
        std::memcpy(&after, reinterpret_cast<const std::uint8_t*>(after) + kHeadBytes, kPointerBytes);
    return after;
}

const TextLine* LineBefore(const TextLine* line) {
    const auto* at = reinterpret_cast<const std::uint8_t*>(line);
    if (line->back == kNoLineBefore) return nullptr;
    const TextLine* before;
    if (line->back == kBackInBlockHead)
        std::memcpy(&before, at - kPointerBytes, kPointerBytes);
    else
        before = reinterpret_cast<const TextLine*>(at - kHeadBytes - line->back);
    return before;
}

void TextStoreInit() {
    PagesAheadStop();
    helper = Helper::kNotBegun;
    aheadBlock = nullptr;
    aheadTicket = blockTicket = -1;
    for (const Mapping& mapping : mappings) munmap(mapping.base, mapping.bytes);
    mappings.clear();
    regionNext = regionEnd = nullptr;
    nextBlockBytes = kFirstBlockBytes;
    smallBlocksTaken = 0;
    allowance = 0;
    cursor = blockEnd = populatedEnd = nullptr;
    blockFresh = false;
    openLine = nullptr;
    kept = 0;
    lineOpen = afterCr = false;
    directPause = 0;
    firstLine = lastLine = nullptr;
}

LoadResult LoadTextPart(TextFile& file) {
    const LoadResult result = ReadOn(file);
    if (result != LoadResult::kReading) PagesAheadStop();  // no more pages are wanted for this text
    return result;
}

LoadResult LoadText(TextFile& file) {
    LoadResult result;
    do result = LoadTextPart(file);
    while (result == LoadResult::kReading);
    return result;
}
