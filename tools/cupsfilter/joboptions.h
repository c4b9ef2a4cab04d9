// A CUPS job's options turned into the settings of the driver: copies,
// collation, the medium and the driver's own PPD options.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/params.h"
#include "common/rcfile.h"
#include "jobdriver/driveroptions.h"
#include "jobdriver/jobsettings.h"
#include "jobdriver/printcontent.h"
#include "tools/cupsfilter/ppdinfo.h"

// The options of one job, as CUPS passes them ("name=value name2=value2").
class JobOptions {
public:
    explicit JobOptions(const char* text);

    // The job's value of the option (names compare without regard to case,
    // as CUPS compares them), or nullptr.
    const char* Get(std::string_view name) const;

private:
    std::vector<std::pair<std::string, std::string>> options_;
};

// The value of an option for this job: the job's own, else the PPD's default
// (an empty view when neither has one).
std::string_view OptionValue(const JobOptions& job, const PpdInfo& ppd, std::string_view name);

// The medium of the job, a PageSize choice of the PPD: the page size the
// raster was made for, else the job's PageSize, PageRegion or media option
// (the first entry of the media list that is a choice), else the PPD's
// default. Empty when none of them is a choice of the PPD.
std::string SelectPageSize(const JobOptions& job, const PpdInfo& ppd, std::string_view rasterPageSize);

// Collation asked by the job or the PPD: 1 collated, 0 not, -1 not said.
int JobCollation(const JobOptions& job, const PpdInfo& ppd);

// Applies copies, collation, the medium and every driver option to the
// settings record. Refused values and forbidden margins are left out, each
// with a line in warnings. Returns 0, or -1 with a reason in error when the
// medium cannot be set or the copy count is out of range.
int ApplyJobSettings(const JobOptions& job, const PpdInfo& ppd, int copies, std::string_view pageSize,
                     RcInfo* pRcInfo, CustomTapeList& labels, std::vector<std::string>& warnings, std::string& error);

// The page content of the job: the job's VdPrintContent, else its
// print-content-optimize, else the PPD's default, else the driver's
// default. A value that is no choice is left out with a line in warnings.
const PrintContentChoice& JobPrintContent(const JobOptions& job, const PpdInfo& ppd,
                                          std::vector<std::string>& warnings);
