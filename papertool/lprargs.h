// The LPRng paper size tool's command line: the model from the program name,
// option pairs into a label request and geometry, and its texts.
#pragma once

#include <string_view>

#include "papertool/lprupdate.h"
#include "printlang/labelrecord.h"

// A model the tool can be installed for, found by its number in the name.
struct ModelName {
    const char* number;   // what the program name contains
    const char* model;    // the name of its installation directory
    const char* display;  // as the usage text shows it
};

// The first model, in table order, whose number the program name contains;
// nullptr when there is none.
const ModelName* FindModel(std::string_view programName);

// Everything one run of the LPRng tool was asked for.
struct LprCommand {
    LprLabelRequest request;
    LabelGeometry geometry{};
    bool hasPrinter = false;
    bool hasAdd = false;
    bool hasRemove = false;
    bool hasWidth = false;
    bool hasLength = false;
};

// Reads the option pairs after the program name (argc must be odd). Returns
// false at the first argument that is no option or value that is refused.
bool ReadLprOptions(int argc, char** argv, LprCommand& command);

// The usage text with the model's names (empty when not known yet).
void DisplayLprHelp(const char* model, const char* display);

// The refusal of a label whose margins do not keep it on the head, with the
// allowed margin range in millimetres.
void ShowMarginError(double lowest, double highest);

// The refusal of a label too short for its media type.
void ShowLengthError(int mediaType);
