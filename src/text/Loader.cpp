// The loader of the text file: the reading of the format that fills the line list, window by
// window of 64 bytes, each read's lines taken in where they stand or copied once.
#include "text/Loader.h"

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstddef>
#include <cstring>
#include <type_traits>

#include "text/LineHeads.h"
#include "text/LineScan.h"
#include "text/device/TextDevice.h"

namespace {
// ---- The reading of the format. CR, LF and CR LF end a line, of which 80 bytes are kept; a
// 0x1A ends the text. A line's bytes stay in the read buffer until its end is found, and are
// then copied once to the line's place, after its head; a line that goes on into the next read
// takes its kept bytes along before the read's place in the buffer. A line is kept at the text's
// end only if it has bytes or is the first: a final line end adds no empty line.

// What must be free at the line's place before a 64-byte window of the text is taken in: the
// line it may end (80 bytes), a line for each of its bytes (a head and the byte), the copy of a
// whole line's worth past the last, and then a jump to the next block or the end marker and the
// list's end.
constexpr std::size_t kWindowRoom = kHeadBytes + kLineCapacity + kScanBytes * (kHeadBytes + 1) + kLineCapacity +
                                    std::max(kHeadBytes + kPointerBytes, 2 * kHeadBytes + 1);
constexpr int kReadWaitMs = 20;  // a read that can wait gives way to the keyboard this often
constexpr std::uint8_t kCtrlCByte = 0x03;

struct Reader {
    std::uint8_t* blockEnd = nullptr;            // the end of the store's block the lines go into
    const std::uint8_t* populatedEnd = nullptr;  // its pages are the program's up to here
    std::uint8_t* line = nullptr;  // the place of the line being read: its head, then its bytes
    unsigned back = kNoLineBefore;  // its head's back
    int carried = 0;       // its bytes kept from earlier reads, waiting in the buffer before the read's place
    bool afterCr = false;  // the last byte read was a CR: an LF first in the next read is its line end
    bool nextInPlace = true;  // the next read may go into the store itself (ReadPlace)
    bool shortLines = true;   // the last read grew the store by more than 3/4 of its bytes: short lines
    bool lfLines = false;     // it grew the store by more than its bytes: short LF lines, taken as runs of them
    bool textIsTerminal = false;
};
Reader reader;

// The block's pages up to upTo are the program's; false only where memory ran out.
bool Populate(const std::uint8_t* upTo) {
    if (upTo <= reader.populatedEnd) return true;
    const std::uint8_t* const populated = TextStorePopulate(upTo);
    if (populated == nullptr) return false;
    reader.populatedEnd = populated;
    return true;
}

// Room at the reader's line's place for one more window, in a new block where this one has too
// little, a jump leading there. False where memory ran out.
[[gnu::noinline]] bool MakeRoom() {
    std::uint8_t*& line = reader.line;
    unsigned& back = reader.back;
    if (line == nullptr || line + kWindowRoom > reader.blockEnd) {
        const TextLine* before = LineBeforeHead(line, back);
        const StoreBlock cut = TextStoreCutBlock();
        std::uint8_t* const block = cut.begin;
        if (block == nullptr) return false;
        reader.blockEnd = cut.end;
        reader.populatedEnd = block;
        std::memcpy(block, &before, kPointerBytes);
        if (line != nullptr) {
            WriteHead(line, 0, kHeadJump);
            std::uint8_t* const first = block + kPointerBytes;
            std::memcpy(line + kHeadBytes, &first, kPointerBytes);
        }
        line = block + kPointerBytes;
        back = before == nullptr ? kNoLineBefore : kBackInBlockHead;
        if (before == nullptr) firstLine = reinterpret_cast<const TextLine*>(line);  // there even for an empty text
    }
    return Populate(line + kWindowRoom);
}

// The format's line ends in a window's masks (FindLineEnds), the one reading every path takes.
// The LFs that end a CR LF: an LF just after a CR (crBefore: a CR ended the window before) is
// that CR's line end, not one of its own.
inline std::uint64_t CrLfEnds(const LineEnds& found, std::uint64_t crBefore) {
    return found.lf & (found.cr << 1 | crBefore);
}
// Where lines end: at each CR and each LF but those of CR LFs.
inline std::uint64_t LineEndsOf(const LineEnds& found, std::uint64_t crLf) { return (found.cr | found.lf) & ~crLf; }
// Where the line after each end begins: after the end, or after the LF of a CR LF; one for each
// end, in order (a start past the window is none: countr_zero gives 64).
inline std::uint64_t LineStartsOf(std::uint64_t ends, std::uint64_t crLf) {
    return ((ends & ~(crLf >> 1)) | (crLf & ~std::uint64_t{1})) << 1;
}

// A line's worth of bytes: 32, 32 and 16, each one move where the processor has AVX (else two).
[[gnu::always_inline]] inline void CopyLineBytes(std::uint8_t* to, const std::uint8_t* from) {
    using Bytes32 = std::uint8_t __attribute__((vector_size(32)));
    using Bytes16 = std::uint8_t __attribute__((vector_size(16)));
    static_assert(kLineCapacity == 2 * sizeof(Bytes32) + sizeof(Bytes16));
    Bytes32 first, second;
    Bytes16 last;
    std::memcpy(&first, from, sizeof first);
    std::memcpy(&second, from + sizeof first, sizeof second);
    std::memcpy(&last, from + 2 * sizeof first, sizeof last);
    std::memcpy(to, &first, sizeof first);
    std::memcpy(to + sizeof first, &second, sizeof second);
    std::memcpy(to + 2 * sizeof first, &last, sizeof last);
}

// The kept bytes of the line [from, to) to its place after its head: a line's worth whatever its
// length, no branch on it, the bytes past it overwritten later.
[[gnu::always_inline]] inline void CopyLine(std::uint8_t* line, const std::uint8_t* from, const std::uint8_t* to) {
    if (to > from) CopyLineBytes(line + kHeadBytes, from);
}

// `chosen` where `choose`, else `other`, with no branch: where the choice goes either way
// window by window, a branch would be mispredicted at every other one.
template <class T>
[[gnu::always_inline]] inline T Pick(bool choose, T chosen, T other) {
    const auto all = static_cast<std::uintptr_t>(0) - choose;
    if constexpr (std::is_pointer_v<T>)
        return other + ((chosen - other) & static_cast<std::ptrdiff_t>(all));
    else
        return other ^ ((other ^ chosen) & static_cast<T>(all));
}

// The line of the bytes [from, to) ends, its kept bytes in place: its head written, the next
// line's place after them.
[[gnu::always_inline]] inline void EndLine(std::uint8_t*& line, unsigned& back, const std::uint8_t* from,
                                           const std::uint8_t* to) {
    const std::size_t kept = std::min<std::size_t>(static_cast<std::size_t>(to - from), kLineCapacity);
    WriteHead(line, back, static_cast<unsigned>(kept));
    back = static_cast<unsigned>(kept);
    line += kHeadBytes + kept;
}

// One read being taken in, window by window: where its bytes are, the line whose head is written
// next and the line being read.
struct Taking {
    std::uint8_t* bytes;       // the read's bytes: in the store at the line's bytes, or in the buffer
    int got;                   // how many
    bool inPlace;              // bytes stands in the store, where lines may stay as they were read
    std::uint8_t* buffer;      // where the rest of the read goes once a line cannot stay
    std::uint8_t* line;        // where the next head goes
    unsigned back;             // the kept length of the line before, for that head
    const std::uint8_t* from;  // where the line being read begins
};

// A line copied from the buffer in the general way: the next of a window, ending at its lowest
// end. Its head is written, its bytes copied after it, and the next line's place is after them.
// Where the line may not be there (`surely` false: no end left, and countr_zero gives 64), its
// head and bytes go where the next line's will, and nothing moves on; so the first lines of a
// window are taken whatever the count, with no branch on it: a loop that ended at a different
// count in each window would be mispredicted.
[[gnu::always_inline]] inline void TakeLine(Taking& t, std::uint8_t* window, std::uint64_t& ends, std::uint64_t& starts,
                                            bool surely) {
    std::uint8_t* const to = window + std::countr_zero(ends);
    const auto kept = static_cast<unsigned>(std::min<std::ptrdiff_t>(to - t.from, kLineCapacity));
    std::uint8_t* const next = t.line + kHeadBytes + kept;
    CopyLineBytes(t.line + kHeadBytes, t.from);
    if (surely) {
        // the head in halves: its length, and the back of the next one (this one's was written
        // by the line before), with no combining of the two
        t.line[1] = static_cast<std::uint8_t>(kept);
        next[0] = static_cast<std::uint8_t>(kept);
        t.line = next;
        t.back = kept;
    } else {
        WriteHead(t.line, t.back, kept);
        const bool has = ends != 0;
        // as the compiler makes these selects (with Pick it laid this loop out in more instructions)
        t.line = has ? next : t.line;
        t.back = has ? kept : t.back;
    }
    t.from = surely || ends != 0 ? window + std::countr_zero(starts) : t.from;
    ends &= ends - 1;
    starts &= starts - 1;
}

// A window's lines after those taken whatever the count: the ones there surely are, one by one.
[[gnu::always_inline]] inline void TakeTheRest(Taking& t, std::uint8_t* window, std::uint64_t ends,
                                               std::uint64_t starts) {
    if (ends == 0) return;
    t.line[0] = static_cast<std::uint8_t>(t.back);  // the head's back, which TakeLine leaves to the line before
    do TakeLine(t, window, ends, starts, true);
    while (ends != 0);
}

// The line ends at bytes + at: its bytes copied where they are not in place already. The first
// line that cannot stay where it was read sends the rest of the read to the buffer.
[[gnu::always_inline]] inline void EndLineAt(Taking& t, std::ptrdiff_t at) {
    if (t.from != t.line + kHeadBytes) [[unlikely]] {
        if (t.inPlace) {
            std::memcpy(t.buffer + (t.from - t.bytes), t.from,
                        static_cast<std::size_t>(t.bytes + t.got + kScanBytes - t.from));
            t.from = t.buffer + (t.from - t.bytes);
            t.bytes = t.buffer;
            t.inPlace = false;
        }
        CopyLine(t.line, t.from, t.bytes + at);
    }
    EndLine(t.line, t.back, t.from, t.bytes + at);
}

// A line of a staying run ends at the window's lowest CR where it has one: its length goes into
// the second byte of its head, just before it, and into the first of the next head, over its CR.
// Where it has none (countr_zero gives 64) both go to that second byte, which the line's end
// writes again, and nothing moves on: so the second line of a window is taken whatever the count
// (kSurely: the window surely has this line's end). The selects are arithmetic: as cmov the stores
// behind them took longer here.
template <bool kSurely>
[[gnu::always_inline]] inline void StayLine(std::uint8_t*& from, std::uint8_t* window, std::uint64_t& crs) {
    std::uint8_t* const end = window + std::countr_zero(crs);
    const auto kept = static_cast<std::uint8_t>(end - from);
    const bool has = kSurely || crs != 0;
    from[-1] = kept;
    *Pick(has, end, from - 1) = kept;
    from = Pick(has, end + kHeadBytes, from);
    crs &= crs - 1;
}

constexpr std::uint64_t kEveryOtherBit = 0x5555555555555555u;

// A window's lines after the first two, in a staying run. Where the rest of the window is empty
// lines alone (a CR at every other byte from the line being read on) every head there is {0, 0}:
// the bytes are cleared at once rather than line by line.
[[gnu::noinline]] void StayTheRest(std::uint8_t*& from, std::uint8_t* window, std::uint64_t crs) {
    const std::ptrdiff_t at = from - window;  // at least 4: two lines ended in the window
    if (at <= 33 && crs == kEveryOtherBit << at) {
        std::memset(from - 1, 0, static_cast<std::size_t>(window + kScanBytes - (from - 1)));  // its length, and on
        from = window + kScanBytes + (crs >> 63);  // after the LF that begins the next window, if so
        return;
    }
    do {
        std::uint8_t* const end = window + std::countr_zero(crs);
        const auto kept = static_cast<std::uint8_t>(end - from);
        from[-1] = kept;
        end[0] = kept;
        from = end + kHeadBytes;
        crs &= crs - 1;
    } while (crs != 0);
}

// In place, from the window at `base` on (no CR just before it): the windows where every line
// ends with CR LF, whose LF may begin the next window, and the first line (the only one that can
// have begun before the window) is at most 80 bytes; `crBefore` then says whether the window the
// run stops at begins with such an LF. Each line stays: its length goes into its head, which
// stands over the CR LF of the line before. Returns the first window not taken. Each window's
// masks are found before the lines of the one before are written (loads behind those stores would
// wait for them), the read's end not minded: its place in the store has a window's room more, and
// had room for every line the read can bring, so none is asked for.
template <LineEnds (*FindEnds)(const std::uint8_t*)>
[[gnu::always_inline]] inline std::ptrdiff_t StayRun(Taking& t, std::ptrdiff_t base, std::uint64_t& crBefore) {
    std::uint8_t* from = t.line + kHeadBytes;  // where the line being read begins
    t.line[0] = static_cast<std::uint8_t>(t.back);  // each line writes the length and the next head's back
    LineEnds next = FindEnds(t.bytes + base);
    std::uint64_t crLast = 0;  // a CR last in the window before, whose LF begins this one
    for (; base < t.got; base += kScanBytes) {
        std::uint8_t* const window = t.bytes + base;
        const LineEnds found = next;
        next = FindEnds(window + kScanBytes);
        std::uint64_t crs = found.cr;
        if (((crs << 1 ^ found.lf ^ crLast) | (crs >> 63 & ~next.lf) | found.eof) != 0 ||
            window + std::countr_zero(crs) - from > kLineCapacity)
            break;
        crLast = crs >> 63;
        if (crs == 0) [[unlikely]]
            continue;  // the line goes on past the window
        StayLine<true>(from, window, crs);
        StayLine<false>(from, window, crs);
        if (crs != 0) [[unlikely]]
            StayTheRest(from, window, crs);
    }
    t.line = from - kHeadBytes;
    t.back = t.line[0];  // the length of the last line taken, or the back it had
    t.from = from;
    crBefore = crLast;
    return base;
}

// A line of a run of LF lines copied from the buffer, ending at the window's lowest LF where it
// has one: its bytes and the length in its head, the back of the next head after them. Where it has
// none, they go where the line's end writes them again, and nothing moves on.
[[gnu::always_inline]] inline void CopyLfLine(std::uint8_t*& line, const std::uint8_t*& from,
                                              const std::uint8_t* window, std::uint64_t& lfs) {
    const std::uint8_t* const end = window + std::countr_zero(lfs);
    const auto kept = static_cast<std::uint8_t>(std::min<std::ptrdiff_t>(end - from, kLineCapacity));
    std::uint8_t* const next = line + kHeadBytes + kept;
    CopyLineBytes(line + kHeadBytes, from);
    line[1] = kept;
    next[0] = kept;
    const bool has = lfs != 0;
    line = Pick(has, next, line);
    from = Pick(has, end + 1, from);
    lfs &= lfs - 1;
}

// From the buffer, from the window at `base` on (no CR just before it): the windows whose only
// line ends are LFs, while the block has room. The first two lines of a window are taken whatever
// the count, then the rest one by one. Returns the first window not taken.
template <LineEnds (*FindEnds)(const std::uint8_t*)>
[[gnu::always_inline]] inline std::ptrdiff_t CopyRun(Taking& t, std::ptrdiff_t base) {
    std::uint8_t* line = t.line;
    const std::uint8_t* from = t.from;
    line[0] = static_cast<std::uint8_t>(t.back);  // each line writes the next head's back
    for (; base < t.got; base += kScanBytes) {
        if (line + kWindowRoom > reader.populatedEnd) break;
        const std::uint8_t* const window = t.bytes + base;
        const LineEnds found = FindEnds(window);
        if ((found.cr | found.eof) != 0) break;
        std::uint64_t lfs = found.lf;
        CopyLfLine(line, from, window, lfs);
        CopyLfLine(line, from, window, lfs);
        while (lfs != 0) CopyLfLine(line, from, window, lfs);
    }
    t.line = line;
    t.back = line[0];
    t.from = from;
    return base;
}

// A window's lines copied from the buffer: each its bytes and its head, the next line's place
// after them. Where lines are short, several to a window, the first two are taken whatever the
// count, then the rest one by one. After a read of long lines they are taken one by one: there a
// window has one end or none, and the writes for a line not there cost more than the branch.
[[gnu::always_inline]] inline void CopyWindowLines(Taking& t, std::uint8_t* window, std::uint64_t ends,
                                                   std::uint64_t starts, bool shortLines) {
    if (shortLines) {
        TakeLine(t, window, ends, starts, false);
        TakeLine(t, window, ends, starts, false);
    }
    TakeTheRest(t, window, ends, starts);
}

// A window's lines read in place: each stays where it can, or goes on from the buffer.
[[gnu::always_inline]] inline void EndWindowLines(Taking& t, std::ptrdiff_t base, std::uint64_t ends,
                                                  std::uint64_t starts) {
    while (ends != 0) {
        EndLineAt(t, base + std::countr_zero(ends));
        t.from = t.bytes + base + std::countr_zero(starts);
        ends &= ends - 1;
        starts &= starts - 1;
    }
}

// Takes in the bytes [0, got) of one read, window by window: read into the buffer, or into the
// store itself at the line's bytes (`inPlace`), where lines of at most 80 bytes ended by CR LF
// stay as they were read, each CR LF giving way to the head of the line after it. The first line
// that cannot stay sends what is left of the read to the buffer, to be taken from there. True
// where a 0x1A ended the text; false in `roomy` where memory ran out.
template <LineEnds (*FindEnds)(const std::uint8_t*)>
[[gnu::always_inline]] inline bool TakeReadWith(std::uint8_t* bytes, int got, bool inPlace, std::uint8_t* buffer,
                                                bool& roomy) {
    Taking t{bytes, got, inPlace, buffer, reader.line, reader.back, bytes - reader.carried};
    std::uint64_t crBefore = reader.afterCr;  // a CR just before the window
    const std::uint8_t* const lineBefore = t.line;
    const bool endsOnCr = got > 0 && bytes[got - 1] == kCr;
    const bool pairedLf = reader.afterCr && got > 0 && bytes[0] == kLf;  // the LF of the CR that ended the read before
    bool ended = false;
    roomy = true;
    // The last window's bytes past the read end no line: what stood there from before is cleared.
    static_assert(kReadBufferSlack >= kScanBytes);
    std::memset(bytes + got, 0, kScanBytes);
    // After a read of short LF lines the next is taken as a run of them as far as it goes.
    std::ptrdiff_t base = reader.lfLines && !t.inPlace && crBefore == 0 ? CopyRun<FindEnds>(t, 0) : 0;
    for (; base < got; base += kScanBytes) {
        // (after a CR that ended the window before, its LF is looked at the general way)
        if (t.inPlace && crBefore == 0 && t.from == t.line + kHeadBytes) {
            base = StayRun<FindEnds>(t, base, crBefore);
            if (base >= got) break;
        }
        if (t.line + kWindowRoom > reader.populatedEnd) [[unlikely]] {
            reader.line = t.line;
            reader.back = t.back;
            roomy = MakeRoom();
            t.line = reader.line;
            t.back = reader.back;
            if (!roomy) break;
        }
        LineEnds found = FindEnds(t.bytes + base);
        auto None = [](const LineEnds& masks) { return (masks.cr | masks.lf | masks.eof) == 0; };
        if (None(found)) [[unlikely]] {  // within a line: on to the next window with an end
            crBefore = 0;
            do base += kScanBytes;
            while (base < got && None(found = FindEnds(t.bytes + base)));
            if (base >= got) break;
        }
        const std::uint64_t crLf = CrLfEnds(found, crBefore);
        crBefore = found.cr >> 63;
        if (crLf & 1) t.from = t.bytes + base + 1;  // after a CR that ended the window before
        std::uint64_t ends = LineEndsOf(found, crLf);
        if (found.eof != 0) [[unlikely]] {
            ends &= (found.eof & -found.eof) - 1;  // none from the first 0x1A on
            ended = true;
        }
        const std::uint64_t starts = LineStartsOf(ends, crLf);
        if (!t.inPlace)
            CopyWindowLines(t, t.bytes + base, ends, starts, reader.shortLines);
        else
            EndWindowLines(t, base, ends, starts);
        if (ended) {
            const std::ptrdiff_t eof = base + std::countr_zero(found.eof);
            if (t.bytes + eof > t.from || t.back == kNoLineBefore) EndLineAt(t, eof);
            break;
        }
    }
    // What there is of the line that goes on waits in the buffer, before the next read's place.
    const int carried =
        ended || !roomy ? 0 : static_cast<int>(std::min<std::ptrdiff_t>(t.bytes + got - t.from, kLineCapacity));
    std::memmove(buffer - carried, t.from, static_cast<std::size_t>(carried));
    // Whether the next read can go to the store: this one added as much to it as it took.
    // (the head over a CR LF that two reads share counts to the first of them)
    const std::ptrdiff_t took = got + reader.carried - carried + endsOnCr - pairedLf;
    reader.nextInPlace = t.line - lineBefore == took;
    reader.shortLines = (t.line - lineBefore) * 4 > got * 3;
    reader.lfLines = t.line - lineBefore > took;
    reader.line = t.line;
    reader.back = t.back;
    reader.carried = carried;
    reader.afterCr = endsOnCr;
    return ended;
}

#if defined(LESEMICH_SCAN_AVX2)
[[gnu::target("avx2,bmi,bmi2"), gnu::noinline]] bool TakeReadAvx2(std::uint8_t* bytes, int got, bool inPlace,
                                                                  std::uint8_t* buffer, bool& roomy) {
    return TakeReadWith<LineEndsAvx2>(bytes, got, inPlace, buffer, roomy);
}
#endif

// TakeReadWith built twice: for every processor, and for those with AVX2, asked once.
bool TakeRead(std::uint8_t* bytes, int got, bool inPlace, std::uint8_t* buffer, bool& roomy) {
#if defined(LESEMICH_SCAN_AVX2)
    static const bool avx2 = HaveAvx2();
    if (avx2) return TakeReadAvx2(bytes, got, inPlace, buffer, roomy);
#endif
    return TakeReadWith<FindLineEnds>(bytes, got, inPlace, buffer, roomy);
}

// The end of the text: the last line where it is kept, and the end marker after it. The bytes of
// the last line wait before `buffer`.
LoadResult EndText(std::uint8_t* buffer) {
    if (!MakeRoom()) return LoadResult::kNoMemory;
    if (reader.carried > 0 || reader.back == kNoLineBefore) {
        CopyLine(reader.line, buffer - reader.carried, buffer);
        EndLine(reader.line, reader.back, buffer - reader.carried, buffer);
    }
    lastLine = reinterpret_cast<const TextLine*>(reader.line);
    buffer[0] = kEndMarkerByte;
    CopyLine(reader.line, buffer, buffer + 1);
    EndLine(reader.line, reader.back, buffer, buffer + 1);
    WriteHead(reader.line, 0, kHeadEnd);
    return LoadResult::kLoaded;
}

// Where the next read goes: into the store at the line's bytes, after those it has so far, where
// the reads before stayed there and the block has room for all a read may add; else the buffer.
std::uint8_t* ReadPlace(std::uint8_t* buffer) {
    // After a CR that ended the read before, the LF that may follow goes into the second byte of
    // the next line's head, which stands over that CR and the LF.
    std::uint8_t* const place = reader.afterCr ? reader.line + 1 : reader.line + kHeadBytes + reader.carried;
    if (!reader.nextInPlace || (reader.afterCr && reader.carried != 0) ||
        place + kReadBufferSize + kReadBufferSlack + kWindowRoom > reader.blockEnd ||
        !Populate(place + kReadBufferSize + kReadBufferSlack + kWindowRoom))
        return buffer;
    std::memcpy(reader.line + kHeadBytes, buffer - reader.carried, static_cast<std::size_t>(reader.carried));
    return place;
}
}  // namespace

LoadResult LoadTextPart(TextFile& file) {
    std::uint8_t* const buffer = file.buffer + kLineCapacity;
    if (!file.loading) {
        TextStoreInit();
        reader = Reader{};
        file.loading = true;
        reader.textIsTerminal = TextDeviceIsTerminal(file.descriptor);
        if (!MakeRoom()) return LoadResult::kNoMemory;
    }
    if (!file.atEnd) {
        std::uint8_t* const bytes = ReadPlace(buffer);
        const int got = TextDeviceRead(file.descriptor, bytes, kReadBufferSize, kReadWaitMs);
        if (got == kTextNotReady) return LoadResult::kReading;
        if (got < 0) {
            file.error = errno;
            return LoadResult::kReadFailed;
        }
        // A text that is the terminal itself hands the loader the Ctrl-C meant for the keyboard.
        if (reader.textIsTerminal && std::memchr(bytes, kCtrlCByte, static_cast<std::size_t>(got)) != nullptr)
            return LoadResult::kBreak;
        bool roomy = true;
        file.atEnd = got == 0 || TakeRead(bytes, got, bytes != buffer, buffer, roomy);
        if (!roomy) return LoadResult::kNoMemory;
        if (!file.atEnd) return LoadResult::kReading;
    }
    return EndText(buffer);
}

LoadResult LoadText(TextFile& file) {
    LoadResult result;
    do result = LoadTextPart(file);
    while (result == LoadResult::kReading);
    return result;
}
