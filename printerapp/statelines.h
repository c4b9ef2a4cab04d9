// PAPPL's state file read line by line: each line with the ID of the
// printer block it stands in.
#pragma once

#include <cstdlib>
#include <string>
#include <string_view>

// The ID of a "<Printer ... id="N" ...>" line; 0 when it names none.
inline int PrinterIdOfLine(std::string_view line)
{
    const size_t id = line.find(" id=\"");
    return id == std::string_view::npos ? 0 : std::atoi(std::string(line.substr(id + 5, 12)).c_str());
}

// Calls take(line, printerId) for each line of text, its line feed kept;
// printerId is the ID of the printer block the line stands in, its opening
// and closing lines included, and 0 outside a block.
template <typename Take>
void ForEachStateLine(std::string_view text, Take take)
{
    int printerId = 0;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        end = end == std::string_view::npos ? text.size() : end + 1;
        const std::string_view line = text.substr(start, end - start);
        start = end;
        if (line.starts_with("<Printer "))
            printerId = PrinterIdOfLine(line);
        take(line, printerId);
        if (line.starts_with("</Printer>"))
            printerId = 0;
    }
}
