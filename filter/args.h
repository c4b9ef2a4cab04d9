// The filter's entry: command line parsing into FilterArgs and the start-up
// order of the program.
#pragma once

#include "filter/records.h"

// Parses the command line into args; returns 0 or a reported DriverErrorCode.
int ParseCommandLine(int argc, char** argv, FilterArgs& args);

// The whole program: returns the exit status.
int FilterMain(int argc, char** argv);
