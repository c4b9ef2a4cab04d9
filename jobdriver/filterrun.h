// The print filter's work for one spooler job, run in the caller's process
// on the caller's thread: the placed pages (P5 or P6, as the filter program
// reads them) gathered in the job's page file as the front end makes them,
// then the printer language run over them with the job's own settings
// record, its stream going to the job's output. Jobs share nothing, so the
// jobs of different printers run at the same time.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "common/params.h"
#include "common/status.h"
#include "jobdriver/pagefile.h"

struct FilterRunSetup {
    RcInfo settings;           // the model's settings with the job's choices applied
    std::string paperInfPath;  // the model's paper information
    std::string directory;     // the job's private work directory: page file and messages
    std::string tag;           // names the job's work files; unique among the jobs running
    int output = -1;           // where the printer's stream goes; -1: standard output
    long endWaitMs = -1;       // the wait after the output; -1: as the filter program waits
    bool handlesTermination = false;  // SIGTERM ends the job as it ends the filter program
    bool streamSheets = false;        // each sheet goes out once complete, not all at the end
    // The caller's cancel: asked before each page and before the job is
    // sent; true stops the job, and the printer gets nothing of it.
    bool (*stopRequested)(void* context) = nullptr;
    void* stopContext = nullptr;
    // A page file the caller keeps from job to job (open, and not used by
    // another job meanwhile); nullptr: the job makes its own in directory.
    PageFile* pageFile = nullptr;
};

// Runs the printer language over the page images of pages (read to their
// end) with the setup's settings, its stream to the setup's output and its
// messages to messages. Returns what FilterRun::Finish returns.
Status RunFilterJob(const FilterRunSetup& setup, FILE* pages, FILE* messages);

class FilterRun {
public:
    FilterRun();
    FilterRun(const FilterRun&) = delete;
    FilterRun& operator=(const FilterRun&) = delete;
    ~FilterRun();

    // Makes the job's page file (unless the setup lends one) and its
    // messages file. 0, or -1 with errno.
    [[nodiscard]] int Start(const FilterRunSetup& setup);

    // Hands page bytes to the job; false when the page file does not take
    // them.
    [[nodiscard]] bool Write(std::span<const uint8_t> bytes);

    // Writes what Write gathered into the page file. False on a failure.
    [[nodiscard]] bool Flush();

    // Prints the page written since the last PageDone (one whole page) at
    // once; with streamSheets, the sheets that are complete go out. 1 the
    // page printed, 0 there was none, -1 the job stopped or failed (Finish
    // says how).
    [[nodiscard]] int PageDone();

    // Runs the printer language over the pages and sends its stream to the
    // output. The status's code is the filter program's exit status for the
    // same job (0 printed, 1 no page, a settings failure's code; -1 when
    // nothing could be run: the page file failed or the job was stopped),
    // its message the job's first failure. Ok when the job printed.
    Status Finish();

    // Gives the job up before it runs: nothing is sent.
    void Stop();

    // The job's messages, as the filter program writes them on its
    // standard error.
    const std::string& MessagesPath() const { return messagesPath_; }

private:
    bool Begin(FILE* pages);
    FILE* WrittenPages();

    FilterRunSetup setup_;
    std::string messagesPath_;
    PageFile ownPages_;          // the job's own page file, when the caller keeps none
    PageFile* pages_ = nullptr;  // the page file in use
    FILE* messages_ = nullptr;
    std::unique_ptr<class LibraryJob> job_;
    Status begun_;         // how the job's start went, once it was made
    std::string failure_;  // a failure of the page file: the job ends with it
    bool stopped_ = false;
};
