// The texts of job control's failures.
#include "filter/jobfailures.h"

#include "common/messages.h"

// Covers more than a failed write: SendSheets also returns it when the stream cannot be flushed,
// the copy buffer cannot be allocated or a work file cannot be read.
Status SendDataFailure()
{
    return Failure(kErrSendData, "ERROR: Send data failed.\n");
}

Status SpoolFileFailure()
{
    return Failure(kErrWorkFile, "ERROR: Unable to create the spool file for the next sheet.\n");
}

Status SheetStartFailure()
{
    return Failure(kErrWorkFile, "ERROR: Initializing printer for new job failed.\n");
}

Status BlockMemoryFailure()
{
    return Failure(kErrNoMemory, "ERROR: Allocate memory failed.\n");
}

Status TrimFileFailure()
{
    return Failure(kErrWorkFile, "ERROR: Could not open the temporary file for  \n");
}

Status TemporaryFileFailure()
{
    return Failure(kErrWorkFile, "Error: Failed to  open the temporary file \n");
}

// PrintPageCopies returns this only at copy 0 of several; a single copy needs no file.
Status CopyFileFailure()
{
    return Failure(kErrWorkFile, "ERROR: Unable to create a temporay file\n");
}

Status CopyFileWriteFailure()
{
    return Failure(kErrWorkFile, "ERROR: Writing raster data to temporary file failed,just ONE copy will be printed!\n");
}

// Also returned before a later copy starts, when the descriptor is negative or cannot be rewound.
Status CopyFileReadFailure()
{
    return Failure(kErrWorkFile, "ERROR: Reading raster data from temporary file failed!\n");
}

Status SplitFailure()
{
    // Other work file failures share this code, so only the text tells them apart.
    return Failure(kErrWorkFile, "ERROR: Failed to continue split printing!\n");
}
