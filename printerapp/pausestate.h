// Which printers are paused, kept in quilby's state file: PAPPL 1.3.1 writes
// no paused state and counts no pause or resume as a change, so a paused
// printer would be idle again after any restart.
#pragma once

#include <string>
#include <string_view>
#include <vector>

// The line a paused printer's block carries in the state file; PAPPL never
// reads it (it is taken out before PAPPL loads the state).
inline constexpr std::string_view kPausedLine = "quilby-paused yes";

// Notes a printer (by ID) paused or resumed; thread-safe.
void NotePrinterPaused(int printerId, bool paused);

// Whether the printer was last noted paused.
bool PrinterNotedPaused(int printerId);

// A state text without its paused lines, and the IDs of the printers whose
// blocks had one.
struct PausedPrinters {
    std::string text;
    std::vector<int> ids;
};
PausedPrinters TakePausedPrinters(std::string_view text);
