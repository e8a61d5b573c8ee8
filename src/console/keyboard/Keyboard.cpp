// Keys from terminal bytes: reading, the queue of keys typed ahead, the escape wait, the pending
// scan code and the break. What is read goes through the answers' room first: only keys come here.
#include "console/keyboard/Keyboard.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <span>
#include <string_view>

#include "console/answers/Answers.h"
#include "console/ends/Ends.h"
#include "console/keys/KeyDecoder.h"
#include "console/presenter/Presenter.h"
#include "console/terminal/Terminal.h"

std::uint8_t lastKey = 0;

namespace {
constexpr int kQueueSize = 1 << 16;  // what a user can type ahead while the viewer is busy
constexpr int kReadSize = 4096;      // read at a time
constexpr int kRoomToResume = 1024;  // free in a queue that ran full before what comes joins it again
constexpr int kDefaultEscapeDelayMs = 100;

// The key bytes read and not yet taken as keys, each with the time it came; never an answer.
struct Queue {
    std::uint8_t bytes[kQueueSize];
    std::int64_t arrived[kQueueSize];  // TerminalClockMs when the byte's read returned
    int head = 0;                      // first byte not taken
    int count = 0;                     // bytes waiting from head on, head + count <= kQueueSize
};

// A read's bytes, and its key bytes once the answers are out (with bytes held before them).
struct Incoming {
    std::uint8_t read[kReadSize];
    std::uint8_t keys[kReadSize + kLongestAnswer];
    std::int64_t keyTimes[kReadSize + kLongestAnswer];
};

struct Keyboard {
    int keysKnown = 0;  // bytes from the queue's head on told to be whole keys
    bool inputEnded = false;
    bool breakWaiting = false;  // a SIGINT came, or a Ctrl-C was read: it ends the program before any key
    int pendingScanCode = -1;   // the scan code WaitKey returns next, after the 0
    int escapeDelayMs = kDefaultEscapeDelayMs;
    TerminalInfo description;  // the terminal's key strings, besides the built-in families
    int answersSeen = 0;    // the answers handed on to the terminal's description so far
    // Once the queue ran full, what comes is dropped in whole keys until there is room again: the
    // bytes of the key being dropped wait here (no key is longer than kLongestKey).
    bool dropping = false;
    std::uint8_t dropped[2 * kLongestKey];
    std::int64_t droppedAt[2 * kLongestKey];
    int droppedCount = 0;
};

Queue queue;
Incoming incoming;
Keyboard keyboard;

int EscapeDelayFromEnvironment() {
    const char* value = std::getenv("ESCDELAY");
    if (value == nullptr || *value == '\0') return kDefaultEscapeDelayMs;
    int ms = 0;
    for (const char* p = value; *p != '\0'; ++p) {
        if (*p < '0' || *p > '9') return kDefaultEscapeDelayMs;
        ms = ms * 10 + (*p - '0');
        if (ms > kLongestEscapeDelayMs) return kDefaultEscapeDelayMs;
    }
    return ms;
}

std::span<const TerminfoKey> TerminalKeys() {
    return {keyboard.description.keys, static_cast<std::size_t>(keyboard.description.keyCount)};
}

// The first key of bytes, as the times they came tell them apart.
DecodedKey DecodeTimed(const std::uint8_t* bytes, const std::int64_t* arrived, int length, bool expired) {
    const auto size = static_cast<std::size_t>(length);
    return DecodeKey(std::span<const std::uint8_t>(bytes, size), std::span<const std::int64_t>(arrived, size),
                     keyboard.escapeDelayMs, expired, TerminalKeys());
}

// The first key of the queue's bytes [from, end).
DecodedKey DecodeAt(int from, int end, bool expired) {
    return DecodeTimed(queue.bytes + from, queue.arrived + from, end - from, expired);
}

// What the terminal's answers said goes into its description; the presenter draws again what it
// drew relying on what that no longer claims.
void HandOnAnswers() {
    const AnswerFacts& said = AnswersSaid();
    if (said.count == keyboard.answersSeen) return;
    keyboard.answersSeen = said.count;
    if (TerminalTakeAnswers(said)) PresenterLearnTheTerminal();
}

// The queue is full: the key its last bytes only begin goes to be dropped with the rest of it, so
// that no key is ever made of a cut one (a cut PgDn is no ESC).
void CutTheLastKey() {
    const int end = queue.head + queue.count;
    int at = queue.head + keyboard.keysKnown;
    for (DecodedKey key; at < end && (key = DecodeAt(at, end, false)).status != DecodeStatus::kPartial;)
        at += key.length;
    keyboard.keysKnown = at - queue.head;
    const int cut = std::min(end - at, static_cast<int>(sizeof keyboard.dropped));
    std::memcpy(keyboard.dropped, queue.bytes + end - cut, static_cast<std::size_t>(cut));
    std::memcpy(keyboard.droppedAt, queue.arrived + end - cut, static_cast<std::size_t>(cut) * sizeof(std::int64_t));
    keyboard.droppedCount = cut;
    queue.count -= end - at;
    keyboard.dropping = true;
}

// Drops key bytes in whole keys while the queue has no room; returns how many of them it took. It
// stops at the first key's end once there is room again (kRoomToResume).
int DropWholeKeys(const std::uint8_t* bytes, const std::int64_t* arrived, int length) {
    for (int i = 0; i < length; ++i) {
        if (keyboard.droppedCount == 0 && kQueueSize - queue.count >= kRoomToResume) {  // at a key's start
            keyboard.dropping = false;
            return i;
        }
        if (keyboard.droppedCount == static_cast<int>(sizeof keyboard.dropped)) keyboard.droppedCount = 0;
        keyboard.dropped[keyboard.droppedCount] = bytes[i];
        keyboard.droppedAt[keyboard.droppedCount] = arrived[i];
        ++keyboard.droppedCount;
        // whole keys at the front go; a key the new byte came apart from is whole before it
        for (DecodedKey key;
             keyboard.droppedCount > 0 &&
             (key = DecodeTimed(keyboard.dropped, keyboard.droppedAt, keyboard.droppedCount, false)).status !=
                 DecodeStatus::kPartial;) {
            keyboard.droppedCount -= key.length;
            std::memmove(keyboard.dropped, keyboard.dropped + key.length,
                         static_cast<std::size_t>(keyboard.droppedCount));
            std::memmove(keyboard.droppedAt, keyboard.droppedAt + key.length,
                         static_cast<std::size_t>(keyboard.droppedCount) * sizeof(std::int64_t));
        }
        if (kQueueSize - queue.count < kRoomToResume) continue;  // still no room
        if (keyboard.droppedCount == 0) {
            keyboard.dropping = false;
            return i + 1;
        }
        if (keyboard.droppedCount == 1) {  // the bytes before it were whole keys: it begins the next
            keyboard.dropping = false;
            keyboard.droppedCount = 0;
            return i;
        }
    }
    return length;
}

// Key bytes join the queue, as many as it has room for; a queue they fill cuts its last key, and
// what follows is dropped in whole keys.
void TakeIntoQueue(const std::uint8_t* bytes, const std::int64_t* arrived, int length) {
    if (keyboard.dropping) {
        const int dropped = DropWholeKeys(bytes, arrived, length);
        bytes += dropped;
        arrived += dropped;
        length -= dropped;
    }
    if (length <= 0) return;
    // The waiting bytes go to the front only where the room behind them runs short: a queue of
    // many keys is not moved for every key taken.
    if (queue.head > 0 && (queue.count == 0 || kQueueSize - queue.head - queue.count < length)) {
        std::memmove(queue.bytes, queue.bytes + queue.head, static_cast<std::size_t>(queue.count));
        std::memmove(queue.arrived, queue.arrived + queue.head,
                     static_cast<std::size_t>(queue.count) * sizeof(std::int64_t));
        queue.head = 0;
    }
    const int end = queue.head + queue.count;
    const int fits = std::min(length, kQueueSize - end);
    std::memcpy(queue.bytes + end, bytes, static_cast<std::size_t>(fits));
    std::memcpy(queue.arrived + end, arrived, static_cast<std::size_t>(fits) * sizeof(std::int64_t));
    queue.count += fits;
    if (fits == length) return;
    CutTheLastKey();
    DropWholeKeys(bytes + fits, arrived + fits, length - fits);
}

// Held bytes whose time has come join the keys, or go where they came of an answer.
void DecideHeld() {
    if (AnswersDecideAtMs() < 0) return;
    const std::int64_t now = keyboard.inputEnded ? std::numeric_limits<std::int64_t>::max() : TerminalClockMs();
    const int keys = AnswersDecide(now, incoming.keys, incoming.keyTimes, kReadSize + kLongestAnswer);
    TakeIntoQueue(incoming.keys, incoming.keyTimes, keys);
}

// Bytes just read: a break among them is noted at once, wherever it stands.
void LookForBreak(const std::uint8_t* bytes, int length) {
    if (std::memchr(bytes, kCtrlC, static_cast<std::size_t>(length)) != nullptr) keyboard.breakWaiting = true;
}

// Reads what the terminal has within timeoutMs; the answers go out of it, the keys into the queue
// with the times they came. Returns TerminalRead's answer.
int ReadTerminal(int timeoutMs) {
    const int got = TerminalRead(incoming.read, kReadSize, timeoutMs);
    if (got > 0) {
        LookForBreak(incoming.read, got);
        const int keys = AnswersTake(std::span<const std::uint8_t>(incoming.read, static_cast<std::size_t>(got)),
                                     TerminalClockMs(), incoming.keys, incoming.keyTimes, kReadSize + kLongestAnswer);
        HandOnAnswers();
        TakeIntoQueue(incoming.keys, incoming.keyTimes, keys);
    } else if (got == kEndOfInput) {
        keyboard.inputEnded = true;
        DecideHeld();  // nothing more can come: what is held is told now
    } else if (got == kInterrupted) {
        if (TerminalTakeBreak()) keyboard.breakWaiting = true;
        EndsActOnStops();
        if (TerminalTakeResize()) {  // drawn anew at the new size at once, a print run or not
            PresenterRepaint();
            PresentScreen();
        }
    }
    return got;
}

// Takes in everything the terminal already has, so a break typed ahead is seen.
void TakeInAvailable() {
    while (!keyboard.inputEnded && !keyboard.breakWaiting) {
        const int got = ReadTerminal(0);
        if (got < kReadSize) break;  // a read that did not fill its room took all there was
    }
    DecideHeld();
}

// The escape wait left for the first keys bytes waiting: it counts from the last that came.
int EscapeWaitLeft(int keys) {
    const std::int64_t left = queue.arrived[queue.head + keys - 1] + keyboard.escapeDelayMs - TerminalClockMs();
    return static_cast<int>(std::clamp<std::int64_t>(left, 0, keyboard.escapeDelayMs));
}

// How long a wait for input may last: until a partial key's escape wait is over, or held bytes
// are to be told; -1: for as long as it takes.
int WaitFor(bool partial) {
    int wait = partial ? EscapeWaitLeft(queue.count) : -1;
    if (const std::int64_t decideAt = AnswersDecideAtMs(); decideAt >= 0) {
        const auto left = static_cast<int>(std::clamp<std::int64_t>(decideAt - TerminalClockMs(), 0, kQuestionOpenMs));
        wait = wait < 0 ? left : std::min(wait, left);
    }
    return wait;
}

std::uint8_t Take(const DecodedKey& key) {
    queue.head += key.length;
    queue.count -= key.length;
    keyboard.keysKnown = std::max(0, keyboard.keysKnown - key.length);
    if (key.status == DecodeStatus::kBreak) ActOnBreak();
    if (key.charCode == 0) keyboard.pendingScanCode = key.scanCode;
    return key.charCode;
}
}  // namespace

[[noreturn]] void ActOnBreak() {
    queue.head = queue.count = 0;
    keyboard.keysKnown = 0;
    keyboard.pendingScanCode = -1;
    static constexpr std::uint8_t kReport[] = {'^', 'C', 13, 10};
    EndsExitReporting(kReport, 255);
}

void KeyboardInit() {
    queue.head = queue.count = 0;  // the bytes and their times are read before they are looked at
    keyboard = {};
    keyboard.escapeDelayMs = EscapeDelayFromEnvironment();
    keyboard.description = TerminalDescribe();
    keyboard.description.keyCount = KeysOfItsOwn(
        std::span<TerminfoKey>(keyboard.description.keys, static_cast<std::size_t>(keyboard.description.keyCount)));
    AnswersSetEscapeDelay(keyboard.escapeDelayMs);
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
        DecideHeld();
        const DecodedKey key = DecodeAt(queue.head, queue.head + queue.count, keyboard.inputEnded);
        if (key.status == DecodeStatus::kKey || key.status == DecodeStatus::kBreak) return Take(key);
        const bool partial = key.status == DecodeStatus::kPartial;
        // Decided by the clock, not by how the last wait ended: a signal may have cut it short.
        if (partial && EscapeWaitLeft(queue.count) == 0)
            return Take(DecodeAt(queue.head, queue.head + queue.count, true));
        if (keyboard.inputEnded) return kEsc;
        PresentScreen();
        ReadTerminal(WaitFor(partial));
        if (keyboard.breakWaiting) ActOnBreak();  // a Ctrl-C that came with or after the key wins over it
    }
}

void TakeInKeys() {
    if (TerminalLookDue()) TakeInAvailable();
}

bool KeyWaiting() {
    TakeInKeys();
    return keyboard.pendingScanCode >= 0 || keyboard.breakWaiting || queue.count > 0;
}

bool KeyWaitingOnceTold() {
    TakeInKeys();
    while (queue.count == 0 && keyboard.pendingScanCode < 0 && !keyboard.breakWaiting && !keyboard.inputEnded &&
           AnswersDecideAtMs() >= 0) {
        ReadTerminal(WaitFor(false));
        DecideHeld();
    }
    return KeyWaiting();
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
        const auto at = static_cast<std::size_t>(stop - queue.bytes);
        const auto after = static_cast<std::size_t>(queue.head + queue.count) - at - 1;
        std::memmove(queue.bytes + at, queue.bytes + at + 1, after);
        std::memmove(queue.arrived + at, queue.arrived + at + 1, after * sizeof(std::int64_t));
        --queue.count;
        keyboard.keysKnown = 0;  // told anew: the keys around it may join
        EndsStop();
    }
}
