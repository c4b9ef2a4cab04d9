// Paused printers noted as they are paused and resumed, and taken out of the
// state text before PAPPL loads it.
#include "printerapp/pausestate.h"

#include <cstdlib>
#include <mutex>
#include <set>

namespace {

std::mutex g_PausedMutex;
std::set<int> g_Paused;

}  // namespace

void NotePrinterPaused(int printerId, bool paused)
{
    std::lock_guard<std::mutex> lock(g_PausedMutex);
    if (paused)
        g_Paused.insert(printerId);
    else
        g_Paused.erase(printerId);
}

bool PrinterNotedPaused(int printerId)
{
    std::lock_guard<std::mutex> lock(g_PausedMutex);
    return g_Paused.count(printerId) != 0;
}

PausedPrinters TakePausedPrinters(std::string_view text)
{
    PausedPrinters out;
    out.text.reserve(text.size());
    int printerId = 0;  // of the block the line is in; 0 outside blocks
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        end = end == std::string_view::npos ? text.size() : end + 1;
        const std::string_view line = text.substr(start, end - start);
        start = end;
        if (line.starts_with("<Printer ")) {
            const size_t id = line.find(" id=\"");
            printerId = id == std::string_view::npos ? 0 : std::atoi(std::string(line.substr(id + 5, 12)).c_str());
        } else if (line.starts_with("</Printer>")) {
            printerId = 0;
        } else if (line.substr(0, line.size() - (line.ends_with('\n') ? 1 : 0)) == kPausedLine) {
            if (printerId > 0)
                out.ids.push_back(printerId);
            continue;
        }
        out.text.append(line);
    }
    return out;
}
