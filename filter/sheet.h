// Sheet start and sheet printing: init file and header, blocks of 512 lines,
// later copies replayed from the copy file, split printing into strips.
#pragma once

#include "filter/records.h"

// Lines of one block of a sheet.
constexpr int kSheetBlockLines = 512;

// Arms the termination handler, writes the init file and the sheet header
// (StartJob) and starts the page (StartPage). Returns 0 or the failing
// operation's non-zero result, reported.
int BeginSheet(FilterArgs& args, int sheet);

// Sends the sheet's raster in blocks through SendBlock: from the input, the
// trim or rotation file for the page's first copy, from the copy file for
// later copies; a medium whose name asks for two to four strips gets one
// further sheet per strip. Returns 0, or 1 when the job must stop.
int PrintSheet(FilterArgs& args, int sheet);

// Ends a sheet: flushes the send buffer into the spool file and writes the
// end-of-page command (last 0: more sheets follow). Once a sheet has ended,
// the termination signal is ignored until the next sheet starts.
int FinishSheet(int last);

// Which copy of the page the next sheet is (0 first); set by the job loop.
extern int g_CopyIndex;
