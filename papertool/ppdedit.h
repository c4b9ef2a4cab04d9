// The custom label edits of a CUPS queue's PPD: adding a label as a new page
// size with its areas and margin constraints, removing it, finding it by name.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "papertool/linefile.h"
#include "printlang/labelrecord.h"

constexpr size_t kMaxCupsLabelName = 32;
constexpr size_t kMaxCupsSpecId = 32;

// One run's request of the CUPS paper size tool.
struct LabelRequest {
    std::string ppdPath;    // the queue's PPD
    std::string labelName;  // 1 to 32 bytes
    std::string specId;     // empty: a new one is made
    int32_t nWidth = 0;     // whole millimetres
    int32_t nLength = 0;    // whole millimetres
    int32_t nMediaType = 0; // carried along; the PPD does not use it
};

// The PPD of a queue.
std::string QueuePpdPath(std::string_view queue);

namespace ppd {

// Adds the label's page size and page region choices, imageable area, paper
// dimension and margin constraints. Returns 0, or -1 (errno set) when the
// PPD cannot be read or rewritten; the PPD is then unchanged.
int AddLabel(const LabelRequest& request, const LabelGeometry& geometry);

// Removes every line of the label named in the request; a default that
// pointed at it falls back to 102x152. Returns 0 removed, 1 no such label
// (nothing changed), -1 (errno set) when the PPD cannot be read or rewritten.
int RemoveLabel(const LabelRequest& request);

// Appends the margin constraint lines of a label of this whole-millimetre
// length. Returns 0, or -1 when the output can no longer be written.
int SetConstraints(LineWriter& out, std::string_view specId, long long wholeLength);

// Finds a label by name among the "*PageSize" lines. Returns 1 found, 0 not
// found, -1 (errno set) when the PPD cannot be read.
int Lookup_Label(const std::string& ppdPath, std::string_view name, SpecId& specId);

}  // namespace ppd
