// A terminal made of a script of input steps and a record of the output.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <deque>
#include <string>

#include "console/terminal/Terminal.h"
#include "console/terminal/TerminalKind.h"
#include "fake/TerminalFake.h"

namespace {
// What the next read meets. kBytes delivers input, kGap lets a wait run out and kEnd closes the
// input for good. The others interrupt the read and leave a flag for the matching TerminalTake
// function to collect.
enum class Step { kBytes, kGap, kEnd, kBreak, kResize, kStop, kContinue };
struct Event {
    Step step;
    std::string bytes;
    TerminalSize size;
    std::int64_t at = 0;  // bytes: the clock from which they can be read
};
// The front is the next step. Bytes that did not fit a read's buffer stay there for the following
// read.
std::deque<Event> script;
std::string output;
std::size_t taken = 0;
int writes = 0;
int reads = 0;
TerminalSize size{25, 80};
std::string restoreBytes;
bool restored = false;
bool ended = false;
bool breakArrived = false;
bool resizeArrived = false;
bool stopArrived = false;
bool continueArrived = false;
int suspensions = 0;
int looksAsked = 0;
int lookEvery = 0;
int resumptions = 0;
int lastTimeout = 0;
bool echoAtRestore = false;
// No real time passes: the clock moves when a read waits or a test advances it, so timeouts are
// exact and cost nothing.
std::int64_t clockMs = 0;
bool canAsk = false;
TerminalInfo description;
bool asked = false;
}  // namespace

// The answer state is kept outside these variables, so AnswersInit has to clear it along with
// them.
void FakeTerminalReset(int rows, int columns) {
    script.clear();
    output.clear();
    taken = 0;
    writes = reads = 0;
    size = TerminalSize{rows, columns};
    restoreBytes.clear();
    restored = ended = breakArrived = resizeArrived = stopArrived = continueArrived = echoAtRestore = false;
    suspensions = resumptions = looksAsked = lookEvery = 0;
    clockMs = 0;
    canAsk = false;
    description = TerminalInfo{};
    asked = false;
    AnswersInit();
}

void FakeTerminalDescribeAs(const TerminalInfo& info) { description = info; }
void FakeTerminalCanAsk(bool can) { canAsk = can; }
bool TerminalCanAsk() { return canAsk; }
bool TerminalTakeAnswers(const AnswerFacts& said) { return ApplyAnswers(description, said); }
// Asks at most once per reset, and not at all if an answer could tell nothing new about the
// description. The question goes through TerminalWrite, so it shows in the recorded output and in
// the write count.
void TerminalAsk() {
    if (asked || !canAsk || !AnswerMayTell(description)) return;
    asked = true;
    AnswersAsked(clockMs);
    TerminalWrite(kTerminalQuestion);
}

void FakeTerminalFeed(std::string_view bytes) { script.push_back(Event{Step::kBytes, std::string(bytes), {}}); }
void FakeTerminalGap() { script.push_back(Event{Step::kGap, {}, {}}); }
void FakeTerminalAdvance(int ms) { clockMs += ms; }
// ms is a time on the fake clock, not a delay. Steps are read in order, so whatever is queued
// after this waits behind it.
void FakeTerminalFeedAt(std::int64_t ms, std::string_view bytes) {
    script.push_back(Event{Step::kBytes, std::string(bytes), {}, ms});
}
std::int64_t TerminalClockMs() { return clockMs; }
void FakeTerminalEnd() { script.push_back(Event{Step::kEnd, {}, {}}); }
bool FakeTerminalScripted() { return !ended && !script.empty(); }
void FakeTerminalBreak() { script.push_back(Event{Step::kBreak, {}, {}}); }
// Raises the flag at once, without a read, for code that looks for a break while it is drawing.
// FakeTerminalBreak instead waits its turn in the script.
void FakeTerminalSignalBreak() { breakArrived = true; }
void FakeTerminalStop() { script.push_back(Event{Step::kStop, {}, {}}); }
void FakeTerminalContinue() { script.push_back(Event{Step::kContinue, {}, {}}); }
int FakeTerminalSuspensions() { return suspensions; }
void FakeTerminalLookDueEvery(int n) {
    lookEvery = n;
    looksAsked = 0;
}
int FakeTerminalReads() { return reads; }
int FakeTerminalResumptions() { return resumptions; }
void FakeTerminalResize(int rows, int columns) { script.push_back(Event{Step::kResize, {}, {rows, columns}}); }
const std::string& FakeTerminalOutput() { return output; }
int FakeTerminalWrites() { return writes; }
// Gives what was written since the last call. The full record stays in output, and only the mark
// moves.
std::string FakeTerminalTakeOutput() {
    std::string since = output.substr(taken);
    taken = output.size();
    return since;
}
const std::string& FakeTerminalWayOutBytes() { return restoreBytes; }
bool FakeTerminalRestored() { return restored; }
int FakeTerminalLastTimeout() { return lastTimeout; }
void FakeTerminalEchoOutputAtRestore() { echoAtRestore = true; }

void TerminalStart() {}
// Acts once, so a second call adds no bytes. The echo lets a death test see the output, as the
// child's memory is gone after its exit.
void TerminalRestore() {
    if (restored) return;
    restored = true;
    output += restoreBytes;
    if (echoAtRestore) std::fwrite(output.data(), 1, output.size(), stderr);
}
void TerminalSetWayOutBytes(std::string_view bytes) { restoreBytes = bytes; }
void TerminalWrite(std::string_view bytes) {
    output += bytes;
    ++writes;
    // The restore has already echoed everything before this, so later writes are passed on one by
    // one.
    if (echoAtRestore && restored) std::fwrite(bytes.data(), 1, bytes.size(), stderr);
}

// A negative timeout waits without limit, 0 only looks, and a positive one waits that many
// milliseconds. The result is a byte count or one of the k codes.
int TerminalRead(std::uint8_t* buffer, int capacity, int timeoutMs) {
    ++reads;
    lastTimeout = timeoutMs;
    if (ended) return kEndOfInput;
    if (script.empty()) {
        if (timeoutMs > 0) clockMs += timeoutMs;  // the wait passed
        // An unlimited wait on an empty script could never finish, so it reports the end of input
        // rather than hang the test.
        return timeoutMs < 0 ? kEndOfInput : kTimedOut;
    }
    Event& event = script.front();
    switch (event.step) {
    case Step::kBytes: {
        if (event.at > clockMs) {  // not yet come
            // For bytes due at 500 with the clock at 300, a read of 100 ms times out at 400. The
            // next such read reaches 500 exactly and gets them.
            if (timeoutMs >= 0 && clockMs + timeoutMs < event.at) {
                clockMs += timeoutMs;
                return kTimedOut;
            }
            clockMs = event.at;
        }
        int n = static_cast<int>(event.bytes.size()) < capacity ? static_cast<int>(event.bytes.size()) : capacity;
        std::memcpy(buffer, event.bytes.data(), static_cast<std::size_t>(n));
        event.bytes.erase(0, static_cast<std::size_t>(n));
        if (event.bytes.empty()) script.pop_front();
        return n;
    }
    case Step::kGap:
        // A look that does not wait lets no time pass: the gap is still ahead.
        if (timeoutMs != 0) {
            // Goes one millisecond past the wait, so a 50 ms timeout moves the clock by 51 and a
            // limit of 50 has clearly passed. An unlimited wait counts as 1000.
            clockMs += (timeoutMs > 0 ? timeoutMs : 1000) + 1;
            script.pop_front();
        }
        return kTimedOut;

    case Step::kEnd: ended = true; return kEndOfInput;
    case Step::kBreak:
        script.pop_front();
        breakArrived = true;
        return kInterrupted;
    case Step::kStop:
    case Step::kContinue:
        (event.step == Step::kStop ? stopArrived : continueArrived) = true;
        // event refers to the front of the deque, so its step has to be read before this removes
        // it.
        script.pop_front();
        return kInterrupted;
    case Step::kResize:
        // The new size takes effect when the read reaches this step. Until then TerminalGetSize
        // gives the old one.
        size = event.size;
        script.pop_front();
        resizeArrived = true;
        return kInterrupted;
    }
    return kEndOfInput;
}

TerminalSize TerminalGetSize() { return size; }
// With lookEvery 3, the third, sixth and ninth looks are due. With 0 every look is.
bool TerminalLookDue() {
    ++looksAsked;
    return lookEvery == 0 || looksAsked % lookEvery == 0;
}
TerminalInfo TerminalDescribe() { return description; }

// Taking the flag clears it, so a break is reported once, and several that come before a look
// count as one.
bool TerminalTakeBreak() {
    bool arrived = breakArrived;
    breakArrived = false;
    return arrived;
}

bool TerminalTakeStop() {
    bool arrived = stopArrived;
    stopArrived = false;
    return arrived;
}

bool TerminalTakeContinue() {
    bool arrived = continueArrived;
    continueArrived = false;
    return arrived;
}

// A stop writes what an exit writes and, continued at once, raw mode is back.
void TerminalSuspend() {
    ++suspensions;
    // restored stays false here, so the real restore at exit still writes these bytes again.
    output += restoreBytes;
    continueArrived = true;
}

void TerminalResume() { ++resumptions; }

bool TerminalTakeResize() {
    bool arrived = resizeArrived;
    resizeArrived = false;
    return arrived;
}
