// One print job of the filter: everything job control and the printer
// language change while the job runs, owned by the job and passed to every
// step explicitly. Jobs share nothing, so several may run at once in one
// process, each on its own thread.
#pragma once

#include <cstdint>
#include <string>

#include "filter/blockbuffer.h"
#include "filter/records.h"
#include "filter/workfiles.h"
#include "printlang/raster.h"
#include "printlang/sendbuffer.h"

struct FilterJob;

// The printer language as job control drives it, sheet by sheet: a job starts
// with the printer's own operations (PrinterOperations); tests put recording
// ones in their place.
struct SheetOperations {
    int (*StartJob)(FilterJob& job);                // init file and sheet header
    int (*EndPage)(FilterJob& job, int16_t last);   // end-of-sheet byte
    int (*SendBlock)(FilterJob& job);               // the block's raster lines
    int (*FlushBuffer)(FilterJob& job);             // the send buffer into the spool file
};

SheetOperations PrinterOperations();

struct FilterJob {
    // tag names the job's work files (see WorkFileNames).
    explicit FilterJob(const std::string& tag) : files(tag) { args.pJobParams = &params; }
    ~FilterJob() { FreeSendBuffer(sendBuffer); }
    FilterJob(const FilterJob&) = delete;
    FilterJob& operator=(const FilterJob&) = delete;

    FilterArgs args{};
    PrintJobParams params{};
    JobOutputState output{nullptr, 0, 0, nullptr, -1, {}};
    SendBuffer sendBuffer{};
    SheetOperations operations = PrinterOperations();
    bool handlesTermination = false;  // the filter program's job: SIGTERM cancels it
    int copyIndex = 0;             // which copy of the page the sheet is (0 first)
    uint16_t untrimmedLength = 0;  // the page length before trimming, from sheet 1
    WorkFileNames files;
    BlockBuffer blocks;
    RasterState raster;
};
