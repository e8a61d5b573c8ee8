#pragma once
// Helpers shared by the unit tests: texts from byte strings, rows of the screen model as text.
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "text/Loader.h"
#include "text/TextStore.h"

// Through a file descriptor, as the program reads it; what the load came to. Given read lengths,
// the reads come as FakeTextDeviceReadLengths has them.
LoadResult LoadTextFrom(std::string_view bytes);
LoadResult LoadTextFrom(std::string_view bytes, std::vector<int> readLengths);
std::vector<std::string> StoredLines();     // the line list's texts, the end marker left out
// The lines of a text as a plain byte-by-byte reading of the format gives them: CR, LF or CR LF
// end a line, 80 bytes are kept, 0x1A ends all.
std::vector<std::string> FormatLines(std::string_view bytes);
// Whether the line list holds exactly those lines, linked both ways, closed by the end marker.
bool ListHolds(const std::vector<std::string>& lines);
// Lines "L<first>".."L<first+lines-1>", each ended by CR LF.
std::string NumberedText(int lines, int first = 1);
std::string ModelRow(int row);  // the row's bytes in the model, trailing blanks dropped
// The screen as the program lays it out (legend, text window), the view on the first line,
// then the first page.
void StartViewer(std::string_view text);
const TextLine* LineNumber(int n);  // 1-based

// A directory of its own holding the text, for a run of the whole program; removed afterwards.
// Made, it also sets the scripted printer and the text device as new, for the test to arrange.
class ProgramDirectory {
public:
    explicit ProgramDirectory(std::string_view text);
    ~ProgramDirectory();
    // The whole program there, on a scripted terminal and printer, in a death test's child. At
    // its end standard error gets the terminal's output, then "printed:" and the printer's
    // output with CR and LF shown as \r and \n, then "suspended:" and the number of stops.
    [[noreturn]] void Run(std::string_view keys) const;

private:
    std::filesystem::path path_;
};
