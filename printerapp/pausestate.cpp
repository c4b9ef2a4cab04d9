// Paused printers noted as they are paused and resumed, and taken out of the
// state text before PAPPL loads it.
#include "printerapp/pausestate.h"

#include <cstdlib>
#include <mutex>
#include <set>

#include "printerapp/statelines.h"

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
    ForEachStateLine(text, [&](std::string_view line, int printerId) {
        if (line.substr(0, line.size() - (line.ends_with('\n') ? 1 : 0)) == kPausedLine) {
            if (printerId > 0)
                out.ids.push_back(printerId);
            return;
        }
        out.text.append(line);
    });
    return out;
}
