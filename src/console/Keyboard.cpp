// Keys from terminal bytes: reading, the escape wait, the pending scan code and the break.
#include "console/Keyboard.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <span>
#include <string>

#include "console/KeyDecoder.h"
#include "console/Console.h"
#include "console/Presenter.h"
#include "console/Screen.h"
#include "console/Terminal.h"

namespace {
constexpr int kBufferSize = 4096;
constexpr int kDefaultEscapeDelayMs = 100;
constexpr int kAnswerWaitMs = 100;  // the most the start waits for the terminal to say who it is

std::uint8_t buffer[kBufferSize];
std::int64_t arrived[kBufferSize];  // when each byte came (TerminalClockMs)
int head = 0;   // first unread byte
int count = 0;  // bytes waiting from head on
bool inputEnded = false;
bool breakWaiting = false;
int pendingScanCode = -1;
int escapeDelayMs = kDefaultEscapeDelayMs;
TerminalInfo terminal;  // its key strings, besides the built-in families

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

DecodedKey Decode(bool expired);

// Takes length bytes at buffer + at out of the queue, with their times.
void RemoveWaiting(int at, int length) {
    const auto after = static_cast<std::size_t>(head + count - at - length);
    std::memmove(buffer + at, buffer + at + length, after);
    std::memmove(arrived + at, arrived + at + length, after * sizeof arrived[0]);
    count -= length;
}

// The terminal's answers among the bytes waiting are no keys: they are taken out, wherever they
// stand among the keys, as far as the keys can be told apart yet; the XTVERSION name is kept.
std::string answeredName;
bool attributesAnswered = false;  // the primary device attributes came: no answer is left to come
int keysKnown = 0;  // the bytes from head on already told to be whole keys, no answer among them

// Whether an answer may begin among buffer[at, end): each begins ESC P or ESC [ ?, and an ESC or
// ESC [ at the end may yet become one. Where none can, the keys need no decoding to be sure.
bool AnswerMayBeginIn(int at, int end) {
    for (const std::uint8_t* esc = buffer + at;
         (esc = static_cast<const std::uint8_t*>(std::memchr(esc, kEsc, static_cast<std::size_t>(buffer + end - esc)))) !=
         nullptr;
         ++esc) {
        const int i = static_cast<int>(esc - buffer);
        if (i + 1 == end || buffer[i + 1] == 'P' || (buffer[i + 1] == '[' && (i + 2 == end || buffer[i + 2] == '?')))
            return true;
    }
    return false;
}

void TakeOutAnswers() {
    if (!AnswerMayBeginIn(head + keysKnown, head + count)) return;
    const int first = head;
    int at = head + keysKnown;
    while (at < first + count) {
        const int end = first + count;
        head = at;  // decoded from here, as it will be once the keys before are taken
        count = end - at;
        const DecodedKey key = Decode(false);
        head = first;
        count = end - first;
        if (key.status == DecodeStatus::kPartial || key.status == DecodeStatus::kEmpty) break;
        if (key.status != DecodeStatus::kAnswer) {
            at += key.length;
            continue;
        }
        if (buffer[at + 1] == 'P') answeredName.assign(reinterpret_cast<const char*>(buffer + at + 4), key.length - 6);
        else attributesAnswered = true;
        RemoveWaiting(at, key.length);
    }
    keysKnown = at - head;
}

// Reads what the terminal has within timeoutMs, each byte with the time it came; returns
// TerminalRead's answer. With the buffer full, what comes is only looked through for a break and
// then dropped (the terminal's own queue holds no more than this either): a Ctrl-C must always be
// seen.
int ReadTerminal(int timeoutMs) {
    if (head > 0) {
        std::memmove(buffer, buffer + head, static_cast<std::size_t>(count));
        std::memmove(arrived, arrived + head, static_cast<std::size_t>(count) * sizeof arrived[0]);
        head = 0;
    }
    static std::uint8_t overflow[kBufferSize];
    const bool full = count == kBufferSize;
    int got = full ? TerminalRead(overflow, kBufferSize, timeoutMs)
                   : TerminalRead(buffer + count, kBufferSize - count, timeoutMs);
    if (got > 0) {
        if (!full) {
            std::fill(arrived + count, arrived + count + got, TerminalClockMs());
            count += got;
            TakeOutAnswers();
        } else if (std::memchr(overflow, kCtrlC, static_cast<std::size_t>(got)) != nullptr) breakWaiting = true;
    } else if (got == kEndOfInput) {
        inputEnded = true;
    } else if (got == kInterrupted) {
        if (TerminalTakeBreak()) breakWaiting = true;
        ConsoleActOnSignals();
    }
    return got;
}

// Takes in everything the terminal already has, so a break typed ahead is seen; with the buffer
// full, one more read's worth is looked through each time.
void TakeInAvailable() {
    while (!inputEnded && !breakWaiting) {
        const int room = count == kBufferSize ? kBufferSize : kBufferSize - count;
        const int got = ReadTerminal(0);
        // A read that did not fill the room took all there was.
        if (got <= 0 || got < room || count == kBufferSize) return;
    }
}

std::span<const std::uint8_t> Waiting() {
    return std::span<const std::uint8_t>(buffer + head, static_cast<std::size_t>(count));
}

DecodedKey Decode(bool expired) {
    return DecodeKey(Waiting(), std::span<const std::int64_t>(arrived + head, static_cast<std::size_t>(count)),
                     escapeDelayMs, expired,
                     std::span<const TerminfoKey>(terminal.keys, static_cast<std::size_t>(terminal.keyCount)));
}

// The escape wait left for the bytes waiting: it counts from the last that came.
int EscapeWaitLeft() {
    const std::int64_t left = arrived[head + count - 1] + escapeDelayMs - TerminalClockMs();
    return static_cast<int>(std::clamp<std::int64_t>(left, 0, escapeDelayMs));
}

bool BreakWaiting() {
    return breakWaiting || std::memchr(buffer + head, kCtrlC, static_cast<std::size_t>(count)) != nullptr;
}

std::uint8_t Take(const DecodedKey& key) {
    head += key.length;
    count -= key.length;
    keysKnown = std::max(0, keysKnown - key.length);
    if (key.status == DecodeStatus::kBreak) ActOnBreak();
    if (key.charCode == 0) pendingScanCode = key.scanCode;
    return key.charCode;
}
}  // namespace

[[noreturn]] void ActOnBreak() {
    head = count = keysKnown = 0;
    pendingScanCode = -1;
    static constexpr std::uint8_t kReport[] = {'^', 'C', 13, 10};
    ConsoleExitReporting(kReport, 255);
}

void KeyboardInit() {
    head = count = keysKnown = 0;
    inputEnded = breakWaiting = false;
    pendingScanCode = -1;
    escapeDelayMs = EscapeDelayFromEnvironment();
    terminal = TerminalDescribe();
    answeredName.clear();
    attributesAnswered = false;
}

std::string KeyboardAskTerminalName() {
    if (!TerminalCanAsk()) return "";
    // XTVERSION, then the primary device attributes, which every terminal answers, last
    TerminalWrite("\x1b[>0q\x1b[c");
    const std::int64_t until = TerminalClockMs() + kAnswerWaitMs;
    for (std::int64_t now = TerminalClockMs(); !attributesAnswered && !inputEnded && !breakWaiting && now < until;
         now = TerminalClockMs())
        ReadTerminal(static_cast<int>(until - now));
    return answeredName;
}

std::uint8_t WaitKey() {
    if (TerminalLookDue()) TakeInAvailable();
    if (BreakWaiting()) ActOnBreak();
    if (pendingScanCode >= 0) {
        auto scan = static_cast<std::uint8_t>(pendingScanCode);
        pendingScanCode = -1;
        return scan;
    }
    for (;;) {
        DecodedKey key = Decode(inputEnded);
        if (key.status == DecodeStatus::kAnswer) {  // came whole only now
            keysKnown = 0;
            TakeOutAnswers();
            continue;
        }
        if (key.status == DecodeStatus::kKey || key.status == DecodeStatus::kBreak) return Take(key);
        if (inputEnded) return kEsc;
        PresentScreen();
        const bool partial = key.status == DecodeStatus::kPartial;
        int got = ReadTerminal(partial ? EscapeWaitLeft() : -1);
        if (breakWaiting) ActOnBreak();
        if (got == kTimedOut && partial) return Take(Decode(true));
    }
}

void TakeInKeys() {
    if (TerminalLookDue()) TakeInAvailable();
}

bool KeyWaiting() {
    TakeInKeys();
    return pendingScanCode >= 0 || breakWaiting || count > 0;
}

void CheckBreak() {
    if (TerminalTakeBreak()) breakWaiting = true;
    if (BreakWaiting()) ActOnBreak();
}

void LookAtKeysWhileLoading() {
    TakeInKeys();
    CheckBreak();
    // Ctrl-Z stops the viewer as SIGTSTP does; the keys around it stay as they came.
    if (auto* stop = static_cast<std::uint8_t*>(std::memchr(buffer + head, kCtrlZ, static_cast<std::size_t>(count)))) {
        RemoveWaiting(static_cast<int>(stop - buffer), 1);
        keysKnown = 0;  // told anew: the keys around it may join
        ConsoleSuspend();
    }
}
