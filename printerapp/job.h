// The raster callbacks of a job: the job's settings file, every page placed
// on the medium's page as the print filter reads it, the print filter run as
// a child, and its output sent to the printer's device.
#pragma once

#include <pappl/pappl.h>

#include <chrono>

#include "printlang/printhead.h"

// Puts the five raster callbacks and the device status callback into a
// driver's data.
void SetJobCallbacks(pappl_pr_driver_data_t* data);

// Logs how a job ended that a document filter refused before it started,
// with the job's message as the reason.
void LogJobRefused(pappl_job_t* job, const char* medium, std::chrono::steady_clock::time_point started);
// Gives up the job a document filter has started: the reason becomes the
// job's message and the end-of-job callback sends nothing.
void AbandonJob(pappl_job_t* job, const char* reason);

// Widest raster line the print head takes, in dots (unsigned, as a page
// header's width).
constexpr unsigned kHeadWidthDots = kHeadDots;
