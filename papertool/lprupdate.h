// The LPRng paper size tool's add and remove of a custom label: the custom
// label file, the model's data files, and the CUPS tool started for the PPD.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "printlang/labelrecord.h"

constexpr size_t kMaxLprLabelName = 99;
constexpr size_t kMaxPrinterName = 2047;

// One run's request of the LPRng paper size tool.
struct LprLabelRequest {
    std::string model;        // model name, e.g. kx7620em
    std::string printerName;  // the queue, 1 to 2047 bytes
    std::string labelName;    // 1 to 99 bytes
    int64_t nWidth = 0;       // whole millimetres
    int64_t nLength = 0;      // whole millimetres
    int32_t nMediaType = 0;   // 0 continuous tape, 1 die-cut labels, 2 media with marks
    int32_t energyRank = 0;
    int8_t st = 0;
    int8_t sd = 0;
    bool hasEnergy = false;
    bool hasMark = false;
    bool hasMarkOffset = false;
    CustomLabelRecord record{};
    LabelRecordHeader header = kLabelRecordHeader;
};

// The model's data files.
struct ModelDataFiles {
    std::string definition;
    std::string paperInf;
    std::string rc;
    std::string imagingArea;
    std::string paperDimension;
};
ModelDataFiles DataFilesOf(const std::string& model);
std::string CustomLabelFilePath(const std::string& model, const std::string& labelName);

// Writes the custom label file (header and record, 132 bytes) whole or not
// at all. Returns 0, or -1 with errno.
int WriteCustomLabelFile(const LprLabelRequest& request);

// Starts the model's CUPS tool with these arguments (each exactly one
// argument, no shell), on this program's standard output, and waits for it.
// Returns 0 when it ran and ended with status 0, -1 otherwise.
int StartCupsTool(const std::string& model, const std::vector<std::string>& arguments);

namespace lpr {

// Adds the label to the PPD (through the CUPS tool) and to the data files
// under a new spec id. Returns 0, -2 when the CUPS tool failed (no data file
// changed), -1 (errno set) when a data file could not be rewritten.
int AddLabel(const LprLabelRequest& request, const LabelGeometry& geometry);

// Removes the label from the PPD (through the CUPS tool) and the data files;
// the rc file's selection of it falls back to 102x152. Returns 0 removed, 1
// not in the definition file or paperinf, -2 when the CUPS tool failed, -1
// (errno set) when a data file could not be rewritten.
int RemoveLabel(const LprLabelRequest& request);

}  // namespace lpr
