// The line list: the store that holds the lines, in blocks of address space the system is asked
// for as the loader fills them, and the way from a line to the next and the one before.
#include "text/TextStore.h"

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstring>
#include <sys/mman.h>
#include <vector>

#include "text/LineHeads.h"
#include "text/device/TextDevice.h"

const TextLine* firstLine = nullptr;
const TextLine* lastLine = nullptr;

namespace {
// Blocks come from regions of address space reserved 64 MB at a time and aligned to 2 MB. The
// first 2 MB of the first region are cut into blocks that grow (64 KB, 64 KB, 128 KB ... 1 MB), so
// a small text takes little; after that every block is 2 MB, a huge page where the kernel gives
// one. A block's pages are asked for a step at a time just ahead of the lines.
constexpr std::size_t kBigBlockBytes = std::size_t{2} << 20;
constexpr std::size_t kFirstBlockBytes = std::size_t{64} << 10;
constexpr std::size_t kRegionBytes = std::size_t{64} << 20;
constexpr std::size_t kPopulateStep = std::size_t{512} << 10;
// The room the system has is asked for before every 32 MB of blocks at the most, and sooner where
// it is short; what must stay free beside them, so that the check fires before the kernel's OOM
// killer does.
constexpr std::int64_t kMostBetweenLooks = std::int64_t{32} << 20;
constexpr std::int64_t kMemoryMargin = std::int64_t{16} << 20;

struct Mapping {
    void* base;
    std::size_t bytes;
};

struct Store {
    std::vector<Mapping> mappings;
    std::uint8_t* regionNext = nullptr;  // the next block not yet cut
    std::uint8_t* regionEnd = nullptr;
    std::size_t nextBlockBytes = kFirstBlockBytes;
    std::size_t smallBlocksTaken = 0;
    std::int64_t allowance = 0;  // bytes that may be cut before the room is asked for again
    std::uint8_t* blockEnd = nullptr;      // the end of the block the lines go into
    std::uint8_t* populatedEnd = nullptr;  // its pages are the program's up to here
    bool populates = true;  // the kernel hands out pages ahead when asked (MADV_POPULATE_WRITE)
};
Store store;

// Address space for blocks, aligned to 2 MB.
bool ReserveRegion(std::size_t bytes) {
    void* memory = mmap(nullptr, bytes + kBigBlockBytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (memory == MAP_FAILED) return false;
    store.mappings.push_back(Mapping{memory, bytes + kBigBlockBytes});
    const auto address = reinterpret_cast<std::uintptr_t>(memory);
    store.regionNext = reinterpret_cast<std::uint8_t*>((address + kBigBlockBytes - 1) & ~(kBigBlockBytes - 1));
    store.regionEnd = store.regionNext + bytes;
#if defined(MADV_HUGEPAGE) && defined(MADV_NOHUGEPAGE)
    // hints: the small blocks never a huge page, every big one a huge page where one is had
    const std::size_t small = store.mappings.size() == 1 ? kBigBlockBytes : 0;
    if (small > 0) madvise(store.regionNext, small, MADV_NOHUGEPAGE);
    madvise(store.regionNext + small, bytes - small, MADV_HUGEPAGE);
#endif
    return true;
}

// The next block, where the system has room for it; null where it has none.
std::uint8_t* CutBlock() {
    const std::size_t bytes = store.nextBlockBytes;
    // Overcommitted memory never fails to allocate; the kernel kills instead. Ask first.
    if (store.allowance < static_cast<std::int64_t>(bytes)) {
        const std::int64_t room = MemoryRoom();
        const std::int64_t spare = room - kMemoryMargin;
        if (room < 0)
            store.allowance = kMostBetweenLooks;  // the room cannot be told
        else if (spare < static_cast<std::int64_t>(bytes))
            return nullptr;
        else
            store.allowance = std::min(kMostBetweenLooks, spare);
    }
    if (static_cast<std::size_t>(store.regionEnd - store.regionNext) < bytes && !ReserveRegion(kRegionBytes) &&
        !ReserveRegion(kBigBlockBytes))
        return nullptr;
    std::uint8_t* block = store.regionNext;
    store.regionNext += bytes;
    store.allowance -= static_cast<std::int64_t>(bytes);
    if (bytes < kBigBlockBytes) {
        store.smallBlocksTaken += bytes;
        // 64 KB twice, then doubling, so that the small blocks fill the first 2 MB exactly
        if (store.smallBlocksTaken > kFirstBlockBytes) store.nextBlockBytes = std::min(bytes * 2, kBigBlockBytes);
    }
    store.blockEnd = block + bytes;
    store.populatedEnd = block;
    return block;
}

// The block's pages up to upTo (or its end) are the program's, asked for in steps rather than
// had one fault at a time. False only where the kernel says memory ran out; where it refuses
// the request otherwise (unknown to an older kernel, or not allowed), pages come by faults.
bool Populate(const std::uint8_t* upTo) {
    while (store.populates && store.populatedEnd < upTo && store.populatedEnd < store.blockEnd) {
        const std::size_t step = std::min(kPopulateStep, static_cast<std::size_t>(store.blockEnd - store.populatedEnd));
#ifdef MADV_POPULATE_WRITE
        int result;
        do result = madvise(store.populatedEnd, step, MADV_POPULATE_WRITE);
        while (result != 0 && errno == EINTR);
        if (result != 0 && errno == ENOMEM) return false;
        store.populates = result == 0;
#else
        store.populates = false;
#endif
        if (store.populates) store.populatedEnd += step;
    }
    if (!store.populates) store.populatedEnd = store.blockEnd;
    return true;
}
}  // namespace

std::span<const std::uint8_t> LineText(const TextLine* line) {
    return std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(line) + kHeadBytes, line->length);
}

const TextLine* LineAfter(const TextLine* line) {
    const auto* after =
        reinterpret_cast<const TextLine*>(reinterpret_cast<const std::uint8_t*>(line) + kHeadBytes + line->length);
    if (after->length == kHeadEnd) return nullptr;
    if (after->length == kHeadJump)
        std::memcpy(&after, reinterpret_cast<const std::uint8_t*>(after) + kHeadBytes, kPointerBytes);
    return after;
}

const TextLine* LineBefore(const TextLine* line) {
    return LineBeforeHead(reinterpret_cast<const std::uint8_t*>(line), line->back);
}

void TextStoreInit() {
    for (const Mapping& mapping : store.mappings) munmap(mapping.base, mapping.bytes);
    store = Store{};
    firstLine = lastLine = nullptr;
}

StoreBlock TextStoreCutBlock() {
    std::uint8_t* const block = CutBlock();
    return StoreBlock{block, block == nullptr ? nullptr : store.blockEnd};
}

const std::uint8_t* TextStorePopulate(const std::uint8_t* upTo) {
    return Populate(upTo) ? store.populatedEnd : nullptr;
}
