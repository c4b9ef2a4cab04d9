// One run of the LPRng paper size tool: the model, the checks of the label
// against the print head, the record, and the add or remove with its status.
#pragma once

// Returns the exit status: 0 after success, any argument or geometry error,
// an unknown model, or a remove of a label that is not there; 255 when a
// file or the CUPS tool failed.
int RunLprPaperTool(int argc, char** argv);
