// The spooler input filter: a PostScript or PDF job rendered by Ghostscript
// into page images of the selected medium's size and printed through the
// print filter, for LPRng and any spooler that runs an input filter.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace vdlpr {

// Exit statuses as LPRng reads them from an input filter.
constexpr int kJobDone = 0;       // JSUCC
constexpr int kJobRetry = 1;      // JFAIL: a passing trouble, try again later
constexpr int kJobAbort = 2;      // JABORT: the model's installation is broken
constexpr int kJobRemove = 3;     // JREMOVE: this job cannot be printed

// The model whose number the program's own file name (without its directory)
// carries, in the order of the settings tool's model table; "" when none.
std::string_view ModelFromProgramName(std::string_view programPath);

struct PageSize {
    int widthDots = 0;
    int lengthDots = 0;
};

// The page size of the model's current medium: the rc file's MediaSize
// looked up in the model's paper information, as the print filter does it,
// custom labels included. Returns 0, or the reported DriverErrorCode.
int FindPageSize(std::string_view model, PageSize& size);

enum class JobKind { kUnknown, kPostScript, kPdf };

// Tells PostScript ("%!") from PDF ("%PDF-") by the job's first bytes; a
// leading Ctrl-D, which some applications send, is passed over.
JobKind DetectJobKind(std::span<const uint8_t> head);

// The Ghostscript command line that renders jobPath into binary colour page
// images of exactly the page size at 300 dpi on standard output.
std::vector<std::string> GhostscriptArguments(const PageSize& size, const std::string& jobPath);

// The whole run: standard input is the job, standard output the printer.
// Returns the exit status.
int RunInputFilter(const char* programPath);

}  // namespace vdlpr
