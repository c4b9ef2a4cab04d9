// The failures of the print filter's job control, each a Status with the
// code of its kind and the text the filter has always said for it, byte for
// byte (the spelling and the blanks of the texts are the filter program's,
// which spoolers' logs and the tests know). A step that fails returns one
// of them; the job says it once, where the failure arrives (NoteFailure in
// filter/job.h). The printer language's own failures are in
// printlang/sendbuffer.h (the spool file's) and printlang/commands.h (the
// sheet header's).
#pragma once

#include "common/status.h"

// The output did not take the job: "ERROR: Send data failed." (kErrSendData).
Status SendDataFailure();

// The spool file for the next sheet cannot be made: "ERROR: Unable to
// create the spool file for the next sheet." (kErrWorkFile).
Status SpoolFileFailure();

// The init file cannot be made or closed, or the sheet header failed:
// "ERROR: Initializing printer for new job failed." (kErrWorkFile).
Status SheetStartFailure();

// Memory for a block of the page: "ERROR: Allocate memory failed."
// (kErrNoMemory).
Status BlockMemoryFailure();

// The trim file cannot be made or written whole: "ERROR: Could not open the
// temporary file for  " (kErrWorkFile).
Status TrimFileFailure();

// The rotation file cannot be made, written whole or opened, or the trim
// file cannot be opened for reading: "Error: Failed to  open the temporary
// file " (kErrWorkFile).
Status TemporaryFileFailure();

// The copy file cannot be made: "ERROR: Unable to create a temporay file"
// (kErrWorkFile).
Status CopyFileFailure();

// The copy file cannot take the page: "ERROR: Writing raster data to
// temporary file failed,just ONE copy will be printed!" (kErrWorkFile). The
// text is the filter's of old: in fact the job stops, and no copy is printed.
Status CopyFileWriteFailure();

// A later copy cannot be read from the copy file: "ERROR: Reading raster
// data from temporary file failed!" (kErrWorkFile).
Status CopyFileReadFailure();

// The split file cannot take or give back the page's lines: "ERROR: Failed
// to continue split printing!" (kErrWorkFile).
Status SplitFailure();
