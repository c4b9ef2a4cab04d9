// One job's settings for the print filter, whatever the spooler: the model's
// files, the medium and the driver options set on a copy of the model's
// settings, and the job's own rc file that the print filter reads.
#pragma once

#include <string>
#include <string_view>

#include "common/params.h"
#include "common/rcfile.h"
#include "jobdriver/driveroptions.h"

// Paths of a model's files, below VD_SYSROOT when set.
std::string ModelRcPath(const std::string& model);
std::string ModelPaperInfPath(const std::string& model);
std::string ModelPrinterFilterPath(const std::string& model);

// True for a custom label's spec id: "VdL" and 12 hexadecimal digits.
bool IsSpecId(std::string_view keyword);

// Sets MediaSize to a listed media keyword or to a custom label's spec id
// (then listed in labels so that the rc file names it). False when the
// keyword is neither.
bool SetJobMedia(std::string_view keyword, RcInfo* pRcInfo, CustomTapeList& labels);

// Sets the option's settings item from a job value. Returns 0 when set, 1
// when the value leaves the model's own setting (empty or the printer
// default choice), -1 when the value is refused (nothing changed).
int ApplyDriverOption(const DriverOption& option, std::string_view value, RcInfo* pRcInfo);

// The page the print filter reads for the medium the settings select:
// width and length in dots from the model's paper information. Returns 0,
// -1 when the paper information has no entry for it, -2 when its entry
// gives no size. Reads the custom label of the settings into the filter's
// one custom medium record: not for two jobs at once in one process.
int MediaPageSize(const std::string& model, RcInfo& rcInfo, int& width, int& length);

// Writes the settings record to a new rc file (mode 0600; refused when the
// name exists). Returns 0 or -1.
int WriteJobRcFile(const std::string& path, const RcInfo& rcInfo, const CustomTapeList& labels);
