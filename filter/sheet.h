// Sheet start and sheet printing: init file and header, blocks of 512 lines,
// later copies replayed from the copy file, split printing into strips.
#pragma once

struct FilterJob;

// Lines of one block of a sheet.
constexpr int kSheetBlockLines = 512;

// Arms the termination handler (the filter program's jobs), writes the init
// file and the sheet header (StartJob). Returns 0 or the failing operation's
// non-zero result, reported.
int BeginSheet(FilterJob& job, int sheet);

// Sends the sheet's raster in blocks through SendBlock: from the input, the
// trim or rotation file for the page's first copy, from the copy file for
// later copies; a medium whose name asks for two to four strips gets one
// further sheet per strip. Returns 0, or 1 when the job must stop.
int PrintSheet(FilterJob& job, int sheet);

// Ends a sheet: flushes the send buffer into the spool file and writes the
// end-of-page command (last 0: more sheets follow). Returns 0, or 1 when a
// write failed. Once a sheet of the filter program has ended, the
// termination signal is ignored until the next sheet starts.
int FinishSheet(FilterJob& job, int last);
