/*
 * Feeds byte strings to the loader through a memory-backed descriptor and reads the results back
 * as plain strings for tests to compare. The line list behind firstLine and lastLine is shared
 * state: loading comes first, and StoredLines, ListHolds and LineNumber then walk what it left.
 * FormatLines works out the expected lines from the bytes alone, so its result can be handed to
 * ListHolds as an independent check.
 */
#include "support/Fixtures.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include "viewer/Layout.h"
#include "console/keyboard/Keyboard.h"
#include "console/screen/Screen.h"
#include "fake/PrinterDeviceFake.h"
#include "fake/TerminalFake.h"
#include "fake/TextDeviceFake.h"
#include "viewer/Viewer.h"

LoadResult LoadTextFrom(std::string_view bytes) {
    int fd = memfd_create("lesemich-text", 0);
    if (fd < 0) std::abort();
    if (write(fd, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size())) std::abort();
    // The write left the offset at the end; without the rewind a read would find no bytes.
    lseek(fd, 0, SEEK_SET);
    static TextFile file;
    // The object is static, so it is set anew lest state from an earlier load carry over.
    file = TextFile{};
    file.descriptor = fd;
    const LoadResult result = LoadText(file);
    close(fd);
    return result;
}

LoadResult LoadTextFrom(std::string_view bytes, std::vector<int> readLengths) {
    FakeTextDeviceReadLengths(std::move(readLengths));
    const LoadResult result = LoadTextFrom(bytes);
    // The list is emptied again so that these lengths are not left set for a later load.
    FakeTextDeviceReadLengths({});
    return result;
}

std::vector<std::string> StoredLines() {
    std::vector<std::string> lines;
    for (const TextLine* line = firstLine; LineAfter(line) != nullptr; line = LineAfter(line))
        lines.emplace_back(reinterpret_cast<const char*>(LineText(line).data()), LineText(line).size());
    return lines;
}

std::vector<std::string> FormatLines(std::string_view bytes) {
    std::vector<std::string> lines;
    // With no 0x1A, find gives npos, the largest size_t, and min picks the text's size.
    const std::size_t end = std::min(bytes.find('\x1A'), bytes.size());
    std::size_t i = 0;
    // The body runs at least once, so empty text gives one empty line, while "a\r\n" gives just
    // "a": the final line end opens no further line.
    do {
        std::string line;
        while (i < end && bytes[i] != '\r' && bytes[i] != '\n') {
            // Bytes past the capacity are dropped but still stepped over, so an overlong line is
            // cut, not split.
            if (line.size() < kLineCapacity) line += bytes[i];
            ++i;
        }
        if (i < end) {
            if (bytes[i] == '\r' && i + 1 < end && bytes[i + 1] == '\n') ++i;
            ++i;
        }
        lines.push_back(line);
    } while (i < end);
    return lines;
}

bool ListHolds(const std::vector<std::string>& lines) {
    if (firstLine == nullptr || LineBefore(firstLine) != nullptr) return false;
    std::size_t n = 0;
    const TextLine* line = firstLine;
    for (const TextLine* after; (after = LineAfter(line)) != nullptr; line = after, ++n) {
        const std::span<const std::uint8_t> text = LineText(line);
        // The count is tested first, which keeps lines[n] in range.
        if (n >= lines.size() || LineBefore(after) != line || text.size() > kLineCapacity ||
            std::string(reinterpret_cast<const char*>(text.data()), text.size()) != lines[n])
            return false;
    }
    // The loop stops on the node without a successor, which must be the end marker and is not
    // counted in n.
    return n == lines.size() && line == lastLine && LineText(line).size() == 1 && LineText(line)[0] == kEndMarkerByte;
}

std::string NumberedText(int lines, int first) {
    std::string text;
    for (int i = first; i < first + lines; ++i) text += "L" + std::to_string(i) + "\r\n";
    return text;
}

std::string ModelRow(int row) {
    std::string text;
    for (int column = 1; column <= kScreenColumns; ++column) text += static_cast<char>(ScreenCell(row, column).glyph);
    // On a blank row the search gives npos, and adding 1 wraps to 0, so the whole text goes.
    text.erase(text.find_last_not_of(' ') + 1);
    return text;
}

void StartViewer(std::string_view text) {
    ScreenInit();
    KeyboardInit();  // no break left over: the viewer acts on one after every line
    LoadTextFrom(text);
    ViewerInit();
    DrawLayout();
    ShowPage();
}

const TextLine* LineNumber(int n) {
    const TextLine* line = firstLine;
    while (--n > 0) line = LineAfter(line);
    return line;
}

ProgramDirectory::ProgramDirectory(std::string_view text) {
    // A writable array, since mkdtemp replaces the X's in place.
    char name[] = "/tmp/lesemich-run-XXXXXX";
    if (mkdtemp(name) == nullptr) std::abort();
    path_ = name;
    int fd = open((path_ / "lesemich.dat").c_str(), O_WRONLY | O_CREAT, 0644);
    if (fd < 0 || write(fd, text.data(), text.size()) != static_cast<ssize_t>(text.size())) std::abort();
    close(fd);
    FakePrinterReset();
    FakeTextDeviceReset();
}

ProgramDirectory::~ProgramDirectory() { std::filesystem::remove_all(path_); }
