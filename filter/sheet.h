// Sheet start and sheet printing: init file and header, blocks of 512 lines,
// later copies replayed from the copy file, split printing into strips.
#pragma once

#include "common/status.h"

struct FilterJob;

// Lines of one block of a sheet.
constexpr int kSheetBlockLines = 512;

// Arms the termination handler (the filter program's jobs), writes the init
// file and the sheet header (StartJob). Ok, or the failure: StartJob's,
// followed by "ERROR: Initializing printer for new job failed.", which is
// also the failure when the init file cannot be made or closed.
Status BeginSheet(FilterJob& job, int sheet);

// Sends the sheet's raster in blocks through SendBlock: from the input, the
// trim or rotation file for the page's first copy, from the copy file for
// later copies; a medium whose name asks for two to four strips gets one
// further sheet per strip. Ok also when the input's page ends early (the
// sheet ends there); otherwise the failure that ends the sheet, and with it
// the job: a work file that cannot be made, written or read back, memory,
// or the failure of a sheet operation.
Status PrintSheet(FilterJob& job, int sheet);

// Ends a sheet: flushes the send buffer into the spool file and writes the
// end-of-page command (last 0: more sheets follow). Ok, or the spool write
// failure; the spool file's error indicator is then set, so that its close
// fails too. Once a sheet of the filter program has ended, the termination
// signal is ignored until the next sheet starts.
Status FinishSheet(FilterJob& job, int last);

// Ends the sheet (FinishSheet, last 0) and starts the next one's spool file
// (StartNextSpoolFile). Ok, or the first failure: a sheet end that failed
// leaves its spool file broken, whose close then fails the same way, and the
// failure is said once.
Status StartNextSheet(FilterJob& job);

// Ends the job's last sheet (FinishSheet, last 1), closes its spool file and
// counts it in SpoolFileCount. Ok, or the first failure, as StartNextSheet.
Status FinishLastSheet(FilterJob& job);
