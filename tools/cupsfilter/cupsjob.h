// The CUPS filter's job: command line and PPD, the job's settings file, the
// pages for the print filter, and the outcome for CUPS.
#pragma once

#include <string>

// The copy count of the command line: a whole number from 1 to 9999.
bool ParseCopies(const char* text, int& copies);

// The whole program (job-id user title copies options [file], PPD in the
// environment): returns the exit status.
int CupsFilterMain(int argc, char** argv);
