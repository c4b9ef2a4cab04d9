// The raster callbacks of a job: the job's settings file, every page placed
// on the medium's page as the print filter reads it, the print filter run as
// a child, and its output sent to the printer's device.
#pragma once

#include <pappl/pappl.h>

// Puts the five raster callbacks and the device status callback into a
// driver's data.
void SetJobCallbacks(pappl_pr_driver_data_t* data);

// Gives up the job a document filter has started: the reason becomes the
// job's message and the end-of-job callback sends nothing.
void AbandonJob(pappl_job_t* job, const char* reason);

// Widest raster line the print head takes, in dots.
constexpr unsigned kHeadWidthDots = 1280;
