// The CUPS paper size tool's command line: option pairs into a label
// request and geometry, and its usage text.
#pragma once

#include "papertool/ppdedit.h"
#include "printlang/labelrecord.h"

constexpr size_t kMaxQueueName = 1005;

// Everything one run of the CUPS tool was asked for.
struct CupsCommand {
    LabelRequest request;
    LabelGeometry geometry{};  // resolution and head width stay 0 here
    bool show = true;          // usage and error texts are printed
    bool hasPrinter = false;
    bool hasAdd = false;
    bool hasRemove = false;
    bool hasWidth = false;
    bool hasLength = false;
};

// Reads the option pairs after the program name (argc must be odd). Stops at
// the first argument that is no option or value that is refused and returns
// false; the show value read so far stays in the command.
bool ReadCupsOptions(int argc, char** argv, CupsCommand& command);

// The usage text, on standard output.
void DisplayHelp();
