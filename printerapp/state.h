// The Printer Application's state file: loaded through a cleaned copy so that
// a damaged file never stops the server, and saved through a temporary with
// the printer defaults PAPPL 1.3.1 leaves out.
#pragma once

#include <pappl/pappl.h>

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// What was kept of a state file's text and what was skipped, one entry per
// skipped line or printer ("line 7 skipped: not a state line").
struct CleanedState {
    std::string text;
    std::vector<std::string> skipped;
};

// Keeps the well-formed lines of a state file: the system lines PAPPL knows,
// printer blocks with a complete header, their known lines, and job lines
// with their required fields. A block cut short at the end is closed; an
// incomplete last line (no newline) is skipped.
CleanedState CleanStateText(std::string_view raw);

// The defaults a printer has that PAPPL 1.3.1 does not always save.
struct SavedDefaults {
    int darkness = 0;            // print-darkness-default
    int speed = 0;               // print-speed-default
    int darknessConfigured = 0;  // printer-darkness-configured
    bool paused = false;         // a paused printer: kPausedLine (pausestate.h)
};

// Adds each printer's print-darkness-default, print-speed-default and
// printer-darkness-configured lines where its block lacks them, and the
// paused line of a paused printer (PAPPL writes none); lookup gives
// the values of a printer ID, nothing for a printer it does not know.
std::string AddMissingDefaults(std::string_view text,
                               const std::function<std::optional<SavedDefaults>(int printerId)>& lookup);

// A state text whose jobs a killed server left processing (state 5) or
// stopped while processing (6) are made aborted (8) with their end time:
// PAPPL 1.3.1 loads such a job as processing and never runs or ends it, and
// it holds the printer's only active job place. ended names them (printer
// ID, job ID).
struct EndedJobs {
    std::string text;
    std::vector<std::pair<int, int>> ended;
};
EndedJobs EndInterruptedJobs(std::string_view text, long now);

// Loads the state file at path (before the system runs). workDir (the spool
// directory) holds the cleaned copy PAPPL reads. A missing file starts an
// empty system; an unreadable or damaged one starts with what can be read,
// is kept as path + ".damaged", and the log names what was skipped.
void LoadStateSafely(pappl_system_t* system, const std::string& path, const std::string& workDir);

// Writes the system's state to path through a temporary beside it; workDir
// (the spool directory) holds the pipe PAPPL writes the state into. A
// failure is logged.
bool SaveStateSafely(pappl_system_t* system, const std::string& path, const std::string& workDir);

// PAPPL's save callback; data is the system's SystemPlaces (state file and
// spool directory), which outlives the system.
bool SaveStateCallback(pappl_system_t* system, void* data);
