// A printer that keeps what it takes and fails, or is busy, where the test says.
#include <map>
#include <set>
#include <string>

#include "fake/PrinterDeviceFake.h"
#include "fake/TerminalFake.h"
#include "print/device/PrinterDevice.h"

namespace {
std::string output;
// Counts each call, repeated tries included. FakePrinterFailWrite picks by this number,
// FakePrinterBusy by offered.
int writes = 0;
int pauses = 0;
int openError = 0;
bool failEvery = false;
std::set<int> failing;
std::map<int, int> busy;  // byte number -> tries refused
std::map<int, std::pair<std::string, std::string>> keys;  // bytes at once, bytes after a pause
int offered = 0;        // bytes offered; a write after a pause tries the same byte again
bool retrying = false;
int runsStarted = 0;
int runsEnded = 0;
bool command = false;
int previousRunning = 0;
}  // namespace

// These variables outlive a single test, so without this call a test starts with the faults and
// counts of the one before.
void FakePrinterReset() {
    output.clear();
    writes = pauses = openError = offered = runsStarted = runsEnded = 0;
    retrying = false;
    failEvery = command = false;
    previousRunning = 0;
    failing.clear();
    busy.clear();
    keys.clear();
}
void FakePrinterOpenFails(int error) { openError = error; }
void FakePrinterFailWrite(int n) { failing.insert(n); }
void FakePrinterFailEveryWrite() { failEvery = true; }
void FakePrinterBusy(int n, int tries) { busy[n] = tries; }
void FakePrinterKeyAfterByte(int n, std::string_view bytes, std::string_view later) {
    keys[n] = {std::string(bytes), std::string(later)};
}
const std::string& FakePrinterOutput() { return output; }
int FakePrinterWrites() { return writes; }
int FakePrinterPauses() { return pauses; }

void FakePrinterPreviousCommandRuns(int checks) {
    command = true;
    previousRunning = checks;
}
int FakePrinterRunsStarted() { return runsStarted; }
int FakePrinterRunsEnded() { return runsEnded; }

int PrinterOpen() { return openError; }
void PrinterStartRun() { ++runsStarted; }
void PrinterEndRun() { ++runsEnded; }
void PrinterRefuseIfSameAs(int) {}
// Counts down per look: with 2 checks the answers are false, false, true.
bool PrinterPreviousRunDone() {
    if (previousRunning == 0) return true;
    --previousRunning;
    return false;
}

// Returns 0 for busy, -1 for failure, otherwise the number of bytes, which are always taken whole.
// With FakePrinterBusy(3, 2) the third write is refused twice. If PrinterPause follows each
// refusal, offered stays 3 and the bytes get in on the fifth call.
int PrinterWriteBytes(std::span<const std::uint8_t> bytes) {
    ++writes;
    if (!retrying) ++offered;
    retrying = false;
    if (auto it = busy.find(offered); it != busy.end() && it->second > 0) {
        --it->second;
        return 0;
    }
    if (failEvery || failing.count(writes) != 0 || (command && runsStarted == runsEnded)) return -1;
    for (std::uint8_t byte : bytes) {
        output += static_cast<char>(byte);
        // Looked up after each byte, so keys can arrive in the middle of a longer write.
        if (auto it = keys.find(static_cast<int>(output.size())); it != keys.end()) {
            FakeTerminalFeed(it->second.first);
            if (!it->second.second.empty()) {
                FakeTerminalGap();
                FakeTerminalFeed(it->second.second);
            }
        }
    }
    return static_cast<int>(bytes.size());
}

// Marks the next write as a repeat. Without the mark it would count as a new one and shift the
// numbers given to FakePrinterBusy.
void PrinterPause() {
    ++pauses;
    retrying = true;
    FakeTerminalAdvance(kPrinterPauseMs);  // the keyboard's clock goes on meanwhile
}
