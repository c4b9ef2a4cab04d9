// One run of the CUPS paper size tool: the checks of its command line and the
// add or remove of a label in the queue's PPD, ending in the exit status.
#pragma once

// Returns the exit status: 0 after an add, a remove (also of a name that is
// not there) or the usage text; 1 when the PPD could not be edited.
int RunCupsPaperTool(int argc, char** argv);
