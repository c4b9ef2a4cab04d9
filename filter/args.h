// The filter's entry: command line parsing into FilterArgs and the start-up
// order of the program.
#pragma once

#include "common/status.h"
#include "filter/records.h"

// Parses the command line into args. Ok, or the failure with its fixed text
// (DriverError: kErrInvalidOption, or kErrCannotOpen for an input or output
// file that cannot be opened); the program says it and exits with its code.
Status ParseCommandLine(int argc, char** argv, FilterArgs& args);

// The whole program: returns the exit status.
int FilterMain(int argc, char** argv);
