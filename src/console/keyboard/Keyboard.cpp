// Keys from terminal bytes: reading, the escape wait, the pending scan code and the break; the
// terminal's answers to the start's question taken out wherever they come.
#include "console/keyboard/Keyboard.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <span>
#include <string_view>

#include "console/ends/Ends.h"
#include "console/keys/KeyDecoder.h"
#include "console/presenter/Presenter.h"
#include "console/terminal/Terminal.h"
#include "console/terminal/TerminalKind.h"

std::uint8_t lastKey = 0;

namespace {
constexpr int kQueueSize = 1 << 16;  // what a user can type ahead while the viewer is busy
constexpr int kSpillRead = 4096;     // read at a time while the queue is full
constexpr int kDefaultEscapeDelayMs = 100;

// The bytes read and not yet taken as keys, each with the time it came.
struct Queue {
    std::uint8_t bytes[kQueueSize];
    std::int64_t arrived[kQueueSize];  // TerminalClockMs when the byte's read returned
    int head = 0;                      // first byte not taken
    int count = 0;                     // bytes waiting from head on
};

struct Keyboard {
    int keysKnown = 0;  // bytes from head on told to be whole keys, no answer among them
    int held = 0;       // bytes at the queue's end that may begin an answer: no key while the question is open
    bool walkStopped = false;  // the last look for answers stopped at keysKnown, short of the end
    bool inputEnded = false;
    bool breakWaiting = false;  // a SIGINT came, or a Ctrl-C was read: it ends the program before any key
    int pendingScanCode = -1;   // the scan code WaitKey returns next, after the 0
    int escapeDelayMs = kDefaultEscapeDelayMs;
    TerminalInfo terminal;  // its key strings, besides the built-in families
    int lastReadRoom = 0;   // what the latest read could take: one that took less took all there was
    // While the queue is full what comes is dropped in whole keys: a key it cut off waits here
    // (spill's first cutLength bytes) to be dropped with the rest of it, and what is read while
    // the queue is full comes after it.
    std::uint8_t spill[kLongestAnswer + kSpillRead];
    int cutLength = 0;
    bool filled = false;  // the queue ran full, and no key has been taken since
    bool apartAtEnd = false;  // an answer was taken from the queue's end: what comes next is set apart
};

Queue queue;
Keyboard keyboard;

int EscapeDelayFromEnvironment() {
    const char* value = std::getenv("ESCDELAY");
    if (value == nullptr || *value == '\0') return kDefaultEscapeDelayMs;
    int ms = 0;
    for (const char* p = value; *p != '\0'; ++p) {
        if (*p < '0' || *p > '9') return kDefaultEscapeDelayMs;
        ms = ms * 10 + (*p - '0');
        if (ms > 1000) return kDefaultEscapeDelayMs;
    }
    return ms;
}

std::span<const TerminfoKey> TerminalKeys() {
    return {keyboard.terminal.keys, static_cast<std::size_t>(keyboard.terminal.keyCount)};
}

// The first key of the queue's bytes [from, end), as the times they came tell them apart.
DecodedKey DecodeAt(int from, int end, bool expired) {
    const auto length = static_cast<std::size_t>(end - from);
    return DecodeKey(std::span<const std::uint8_t>(queue.bytes + from, length),
                     std::span<const std::int64_t>(queue.arrived + from, length), keyboard.escapeDelayMs, expired,
                     TerminalKeys());
}

// The same whatever the times: the key bytes begin with once all of them have come.
DecodedKey DecodeWhole(const std::uint8_t* bytes, int length) {
    return DecodeKey(std::span<const std::uint8_t>(bytes, static_cast<std::size_t>(length)), false, TerminalKeys());
}

// The bytes at the queue's end that wait to be told from an answer; none once the question is
// closed or nothing more can come.
int Held() { return keyboard.held > 0 && !keyboard.inputEnded && TerminalQuestionOpen() ? keyboard.held : 0; }

// Takes length bytes at queue.bytes + at out of the queue, with their times.
void RemoveWaiting(int at, int length) {
    const auto after = static_cast<std::size_t>(queue.head + queue.count - at - length);
    std::memmove(queue.bytes + at, queue.bytes + at + length, after);
    std::memmove(queue.arrived + at, queue.arrived + at + length, after * sizeof queue.arrived[0]);
    queue.count -= length;
}

// The byte at `at` counts as come apart from the one before: they are never one key.
void SetApart(int at) {
    queue.arrived[at] = std::max(queue.arrived[at], queue.arrived[at - 1] + keyboard.escapeDelayMs + 1);
}

// Takes an answer out: what came before it and what came after are never one key, as bytes that
// came apart are not (an ESC before it and P after it are ESC and P, not Alt-P), also where what
// comes after it is still to be read.
void RemoveAnswer(int at, int length) {
    RemoveWaiting(at, length);
    if (at == queue.head) return;
    if (at < queue.head + queue.count)
        SetApart(at);
    else
        keyboard.apartAtEnd = true;
}

// The first parameter of CSI > p ; ... c, from its digits on.
int FirstParameter(const std::uint8_t* digits) {
    int value = 0;
    for (; *digits >= '0' && *digits <= '9' && value < 10000; ++digits) value = value * 10 + (*digits - '0');
    return value;
}

// What an answer says of the terminal goes into its description; the presenter draws again what
// it drew relying on what that no longer claims.
void TakeAnswer(const std::uint8_t* answer, int length) {
    bool changed = false;
    if (answer[1] == 'P')
        changed = TerminalTakeName(
            std::string_view(reinterpret_cast<const char*>(answer + 4), static_cast<std::size_t>(length - 6)));
    else if (answer[2] == '>')
        changed = TerminalTakeSecondaryAttributes(FirstParameter(answer + 3));
    if (changed) PresenterLearnTheTerminal();
}

// Whether an answer may begin at queue.bytes[i], before end: each begins ESC P or ESC [ ? (or >),
// and an ESC or ESC [ at the end may yet become one.
bool AnswerMayBeginAt(int i, int end) {
    const std::uint8_t* const bytes = queue.bytes + i;
    return bytes[0] == kEsc && (i + 1 == end || bytes[1] == 'P' ||
                                (bytes[1] == '[' && (i + 2 == end || bytes[2] == '?' || bytes[2] == '>')));
}

// Whether an answer may begin among queue.bytes[at, end). Where none can, the keys need no
// decoding to be sure.
bool AnswerMayBeginIn(int at, int end) {
    for (const std::uint8_t* esc = queue.bytes + at;
         (esc = static_cast<const std::uint8_t*>(
              std::memchr(esc, kEsc, static_cast<std::size_t>(queue.bytes + end - esc)))) != nullptr;
         ++esc)
        if (AnswerMayBeginAt(static_cast<int>(esc - queue.bytes), end)) return true;
    return false;
}

// The terminal's answers among the bytes waiting are no keys: they are taken out, wherever they
// stand among the keys, as far as the keys can be told apart yet. An answer is one whatever the
// link did to its timing; while the question is open, bytes at the end that may still become one
// are held. fresh: the bytes at the end not looked through before.
void TakeOutAnswers(int fresh) {
    keyboard.held = 0;
    const bool open = TerminalQuestionOpen();
    int at = queue.head + keyboard.keysKnown;
    const int last = queue.head + queue.count;
    // Where the walk last stopped short of the end, an answer may begin where it stopped; else
    // only among the fresh bytes, or the two before them.
    const int from = keyboard.walkStopped ? at : std::max(at, last - fresh - 2);
    if (!open && !AnswerMayBeginIn(from, last)) return;
    while (at < queue.head + queue.count) {
        const int end = queue.head + queue.count;
        if (AnswerMayBeginAt(at, end)) {
            const DecodedKey whole = DecodeWhole(queue.bytes + at, end - at);
            if (whole.status == DecodeStatus::kAnswer) {
                TakeAnswer(queue.bytes + at, whole.length);
                RemoveAnswer(at, whole.length);
                continue;
            }
            const std::span<const std::uint8_t> rest(queue.bytes + at, static_cast<std::size_t>(end - at));
            if (open && MayBeginAnswer(rest)) {
                keyboard.held = end - at;
                break;
            }
            // What came of an answer a key broke into (a link that let it overtake) is no key.
            if (const int broken = BrokenAnswerLength(rest); broken > 0) {
                RemoveAnswer(at, broken);
                continue;
            }
        }
        const DecodedKey key = DecodeAt(at, end, false);
        if (key.status != DecodeStatus::kKey && key.status != DecodeStatus::kBreak) break;
        at += key.length;
    }
    keyboard.keysKnown = at - queue.head;
    keyboard.walkStopped = at < queue.head + queue.count;
}

// No room is left, or no key has been taken since there was none.
bool QueueFull() { return keyboard.filled || queue.count == kQueueSize; }

// The queue is full: a key its last bytes only begin goes to the spill, to be dropped whole.
void CutTheLastKey() {
    keyboard.filled = true;
    const int end = queue.head + queue.count;
    int at = queue.head + keyboard.keysKnown;
    // A key that is not whole begins with an ESC at most an answer's length from the end: the
    // keys are told from an ESC a little before that, not from the queue's head.
    if (const int near = end - 2 * static_cast<int>(kLongestAnswer); near > at) {
        const void* esc = std::memchr(queue.bytes + near, kEsc, static_cast<std::size_t>(end - near));
        if (esc == nullptr) return;  // every byte there a key of its own
        at = static_cast<int>(static_cast<const std::uint8_t*>(esc) - queue.bytes);
    }
    for (DecodedKey key; at < end && (key = DecodeWhole(queue.bytes + at, end - at)).status != DecodeStatus::kPartial;)
        at += key.length;
    keyboard.cutLength = end - at;
    std::memcpy(keyboard.spill, queue.bytes + at, static_cast<std::size_t>(keyboard.cutLength));
    queue.count -= keyboard.cutLength;
}

// length bytes just placed behind the waiting ones join them: each with the time it came, the
// first set apart where an answer came just before it; a queue they fill cuts its last key.
void TakeIntoQueue(int length) {
    if (length <= 0) return;
    const int at = queue.head + queue.count;
    std::fill_n(queue.arrived + at, length, TerminalClockMs());
    if (keyboard.apartAtEnd && at > queue.head) SetApart(at);
    keyboard.apartAtEnd = false;
    queue.count += length;
    if (queue.count == kQueueSize) CutTheLastKey();
}

// The spill's cut key and the got bytes read after it: whole keys dropped, answers taken; where
// the queue has room again, what follows the cut key goes into it.
void DropWholeKeys(int got, bool room) {
    const int end = keyboard.cutLength + got;
    keyboard.cutLength = 0;
    int at = 0;
    while (at < end) {
        const DecodedKey key = DecodeWhole(keyboard.spill + at, end - at);
        if (key.status == DecodeStatus::kPartial) break;
        if (key.status == DecodeStatus::kAnswer) TakeAnswer(keyboard.spill + at, key.length);
        at += key.length;
        if (room) break;  // the cut key is gone whole
    }
    if (room && at > 0) {
        // no more than the room: the read took no more
        std::memcpy(queue.bytes + queue.head + queue.count, keyboard.spill + at, static_cast<std::size_t>(end - at));
        TakeIntoQueue(end - at);
        return;
    }
    keyboard.cutLength = end - at;
    std::memmove(keyboard.spill, keyboard.spill + at, static_cast<std::size_t>(keyboard.cutLength));
}

// Bytes just read: a break among them is noted at once, wherever it stands.
void LookForBreak(const std::uint8_t* bytes, int length) {
    if (std::memchr(bytes, kCtrlC, static_cast<std::size_t>(length)) != nullptr) keyboard.breakWaiting = true;
}

// Reads what the terminal has within timeoutMs, each byte with the time it came; returns
// TerminalRead's answer. Where the queue is full, what comes is dropped in whole keys; a break
// among it is still seen.
int ReadTerminal(int timeoutMs) {
    // The waiting bytes go to the front only where the room behind them runs short: a queue of
    // many keys is not moved for every key taken.
    if (queue.head > 0 && (queue.count == 0 || queue.head + queue.count > kQueueSize - kSpillRead)) {
        std::memmove(queue.bytes, queue.bytes + queue.head, static_cast<std::size_t>(queue.count));
        std::memmove(queue.arrived, queue.arrived + queue.head,
                     static_cast<std::size_t>(queue.count) * sizeof queue.arrived[0]);
        queue.head = 0;
    }
    const bool full = QueueFull();
    const int before = queue.count;
    int got;
    if (keyboard.cutLength == 0 && !full) {
        keyboard.lastReadRoom = kQueueSize - queue.head - queue.count;
        std::uint8_t* const into = queue.bytes + queue.head + queue.count;
        got = TerminalRead(into, keyboard.lastReadRoom, timeoutMs);
        if (got > 0) {
            LookForBreak(into, got);
            TakeIntoQueue(got);
        }
    } else {
        // where the queue has room, no more than it: what follows the cut key goes into it
        keyboard.lastReadRoom = full ? kSpillRead : std::min(kSpillRead, kQueueSize - queue.head - queue.count);
        got = TerminalRead(keyboard.spill + keyboard.cutLength, keyboard.lastReadRoom, timeoutMs);
        if (got > 0) {
            LookForBreak(keyboard.spill + keyboard.cutLength, got);
            DropWholeKeys(got, !full);
        }
    }
    if (got > 0) {
        TakeOutAnswers(std::max(0, queue.count - before));
    } else if (got == kEndOfInput) {
        keyboard.inputEnded = true;
    } else if (got == kInterrupted) {
        if (TerminalTakeBreak()) keyboard.breakWaiting = true;
        EndsActOnSignals();
    }
    return got;
}

// Takes in everything the terminal already has, so a break typed ahead is seen.
void TakeInAvailable() {
    while (!keyboard.inputEnded && !keyboard.breakWaiting) {
        const int got = ReadTerminal(0);
        if (got <= 0 || got < keyboard.lastReadRoom) return;  // a read that did not fill its room took all
    }
}

// The escape wait left for the first keys bytes waiting: it counts from the last that came.
int EscapeWaitLeft(int keys) {
    const std::int64_t left = queue.arrived[queue.head + keys - 1] + keyboard.escapeDelayMs - TerminalClockMs();
    return static_cast<int>(std::clamp<std::int64_t>(left, 0, keyboard.escapeDelayMs));
}

std::uint8_t Take(const DecodedKey& key) {
    queue.head += key.length;
    queue.count -= key.length;
    keyboard.filled = false;
    keyboard.keysKnown = std::max(0, keyboard.keysKnown - key.length);
    if (key.status == DecodeStatus::kBreak) ActOnBreak();
    if (key.charCode == 0) keyboard.pendingScanCode = key.scanCode;
    return key.charCode;
}
}  // namespace

[[noreturn]] void ActOnBreak() {
    queue.head = queue.count = 0;
    keyboard.keysKnown = keyboard.held = 0;
    keyboard.walkStopped = false;
    keyboard.pendingScanCode = -1;
    static constexpr std::uint8_t kReport[] = {'^', 'C', 13, 10};
    EndsExitReporting(kReport, 255);
}

void KeyboardInit() {
    queue.head = queue.count = 0;  // the bytes and their times are read before they are looked at
    keyboard = {};
    keyboard.escapeDelayMs = EscapeDelayFromEnvironment();
    keyboard.terminal = TerminalDescribe();
}

std::uint8_t WaitKey() {
    if (TerminalLookDue()) TakeInAvailable();
    if (keyboard.breakWaiting) ActOnBreak();
    if (keyboard.pendingScanCode >= 0) {
        auto scan = static_cast<std::uint8_t>(keyboard.pendingScanCode);
        keyboard.pendingScanCode = -1;
        return scan;
    }
    for (;;) {
        const int keys = queue.count - Held();
        const DecodedKey key = DecodeAt(queue.head, queue.head + keys, keyboard.inputEnded);
        if (key.status == DecodeStatus::kKey || key.status == DecodeStatus::kBreak) return Take(key);
        if (key.status == DecodeStatus::kAnswer) {  // whole at the head: taken out as anywhere else
            TakeAnswer(queue.bytes + queue.head, key.length);
            RemoveAnswer(queue.head, key.length);
            continue;
        }
        if (keyboard.inputEnded) return kEsc;
        PresentScreen();
        const bool partial = key.status == DecodeStatus::kPartial;
        // A partial key waits out its escape wait; held bytes wait for the rest of the answer or
        // for the question to close.
        const int wait = partial ? EscapeWaitLeft(keys) : keys < queue.count ? TerminalQuestionLeftMs() : -1;
        const int got = ReadTerminal(wait);
        if (keyboard.breakWaiting) ActOnBreak();  // a Ctrl-C that came with or after the key wins over it
        if (got == kTimedOut && partial) return Take(DecodeAt(queue.head, queue.head + keys, true));
    }
}

void TakeInKeys() {
    if (TerminalLookDue()) TakeInAvailable();
}

bool KeyWaiting() {
    TakeInKeys();
    return keyboard.pendingScanCode >= 0 || keyboard.breakWaiting || queue.count - Held() > 0;
}

void CheckBreak() {
    if (TerminalTakeBreak()) keyboard.breakWaiting = true;
    if (keyboard.breakWaiting) ActOnBreak();
}

void LookAtKeysWhileLoading() {
    TakeInKeys();
    CheckBreak();
    // Ctrl-Z stops the viewer as SIGTSTP does; the keys around it stay as they came.
    if (auto* stop = static_cast<std::uint8_t*>(
            std::memchr(queue.bytes + queue.head, kCtrlZ, static_cast<std::size_t>(queue.count)))) {
        RemoveWaiting(static_cast<int>(stop - queue.bytes), 1);
        keyboard.keysKnown = 0;  // told anew: the keys around it may join
        TakeOutAnswers(queue.count);
        EndsStop();
    }
}
