// The printer's own sheet operations of a job: the printer commands and the
// raster encoder applied to the job's parameters, output and send buffer.
#include "filter/filterjob.h"

#include "printlang/commands.h"

namespace {

Status PrinterStartJob(FilterJob& job)
{
    return StartJob(job.params, job.output, job.files.HeaderFilePath());
}

Status PrinterEndPage(FilterJob& job, int16_t last)
{
    return EndPage(job.output.SpoolFile, last);
}

Status PrinterSendBlock(FilterJob& job)
{
    return SendBlock(job.raster, job.sendBuffer, job.output.SpoolFile, job.params);
}

Status PrinterFlushBuffer(FilterJob& job)
{
    return FlushBuffer(job.sendBuffer, job.output.SpoolFile);
}

}  // namespace

SheetOperations PrinterOperations()
{
    return {PrinterStartJob, PrinterEndPage, PrinterSendBlock, PrinterFlushBuffer};
}
