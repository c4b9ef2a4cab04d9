// Short human-readable descriptions of a checked printer command stream: the
// job's label record and one line per sheet.
#pragma once

#include <string>

#include "tools/vdstreaminspect/streamparse.h"

namespace vdinspect {

std::string DescribeLabelRecord(const LabelRecordInfo& label);
std::string DescribeSheet(size_t index, const SheetInfo& sheet);

}  // namespace vdinspect
