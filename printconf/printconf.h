// The settings tool: the model chosen from the program name, the usage texts,
// and the run that applies option pairs to a model's rc file.
#pragma once

#include <cstdio>

#include "common/params.h"
#include "common/rcfile.h"

// Source module name handed to the function-entry hook.
inline constexpr const char* kPrintconfModule = "vdprintconf.cpp";

// The model whose number the program name (directory part included) holds;
// the numbers are tried in the table's order and the first found decides.
// nullptr when the name holds none of them.
const char* FindModelByProgramName(const char* programName);

// Prints the usage text on out. printerName nullptr gives the form for a run
// without arguments. The full form lists the items with their values or
// ranges and the custom label formats.
void VdCaption(FILE* out, const char* programName, const char* printerName, bool full, const RcInfo& rcInfo,
               const CustomTapeList& list);

// Applies the option pairs from argv[3] on with validation. Returns 0, or the
// code of the first refused pair after reporting it.
int ApplyCommandParameters(int argc, char** argv, RcInfo& rcInfo, CustomTapeList& list);

// The whole run of the tool; returns the exit status.
int PrintconfMain(int argc, char** argv);
