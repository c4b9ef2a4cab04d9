// One print job of the filter: everything job control and the printer
// language change while the job runs, owned by the job and passed to every
// step explicitly. Jobs share nothing, so several may run at once in one
// process, each on its own thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

#include "common/messages.h"
#include "common/status.h"
#include "filter/blockbuffer.h"
#include "filter/records.h"
#include "filter/workfiles.h"
#include "printlang/raster.h"
#include "printlang/sendbuffer.h"

struct FilterJob;

// The printer language as job control drives it, sheet by sheet: a job starts
// with the printer's own operations (PrinterOperations); tests put recording
// ones in their place. Each gives Ok or its failure, with the message the
// job says for it.
struct SheetOperations {
    Status (*StartJob)(FilterJob& job);                // init file and sheet header
    Status (*EndPage)(FilterJob& job, int16_t last);   // end-of-sheet byte
    Status (*SendBlock)(FilterJob& job);               // the block's raster lines
    Status (*FlushBuffer)(FilterJob& job);             // the send buffer into the spool file
};

SheetOperations PrinterOperations();

struct FilterJob {
    // tag names the job's work files (see WorkFileNames).
    explicit FilterJob(const std::string& tag) : files(tag) { args.pJobParams = &params; }
    // A spool file still open (the job was given up) closes before its
    // stream buffer goes; the file itself is a work file of no use now.
    ~FilterJob()
    {
        if (output.SpoolFile != nullptr)
            (void)std::fclose(output.SpoolFile);
        FreeSendBuffer(sendBuffer);
    }
    FilterJob(const FilterJob&) = delete;
    FilterJob& operator=(const FilterJob&) = delete;

    // Where the job's messages go, and its first failure: every failure of
    // the job's steps travels up to the job loop as a Status and is said
    // there, by NoteFailure (filter/job.h); the steps themselves say nothing.
    MessageSink messages;
    FilterArgs args{};
    PrintJobParams params{};
    JobOutputState output{nullptr, 0, 0, nullptr, -1, {}};
    SendBuffer sendBuffer{};
    SheetOperations operations = PrinterOperations();
    bool handlesTermination = false;  // the filter program's job: SIGTERM cancels it
    long endWaitMs = -1;           // the wait after the output; -1: VD_END_WAIT_MS or the printer's 2 s
    // A caller's cancel, asked before each page and before the job is sent:
    // once it answers true the job stops and sends nothing.
    bool (*stopRequested)(void* context) = nullptr;
    void* stopContext = nullptr;

    bool StopRequested() const { return stopRequested != nullptr && stopRequested(stopContext); }
    // Sheets go to the output as soon as they are complete (a sheet is
    // complete once the next one starts), not all after the last page.
    bool streamSheets = false;
    int pagesRead = 0;             // pages read from the input so far
    int copyCount = 0;             // sheets per page, fixed by the first page
    int sentSheets = 0;            // spool files already sent (streamed jobs)
    bool initSent = false;         // the init file went out with the first sheet
    int copyIndex = 0;             // which copy of the page the sheet is (0 first)
    uint16_t untrimmedLength = 0;  // the page length before trimming, from sheet 1
    WorkFileNames files;
    BlockBuffer blocks;
    // The stream buffer of the spool file being written (one is open at a
    // time): the send buffer's pieces reach the file in large writes.
    static constexpr size_t kSpoolStreamBytes = 64 * 1024;
    std::unique_ptr<char[]> spoolStreamBuffer;
    RasterState raster;
};
