// The speed bench's clock of a job: from starting lp to the scheduler
// reporting the job ended, asking the job's state over IPP every 2 ms.
#pragma once

#include <string>
#include <vector>

#include "testkit/cupsdharness.h"

namespace vdbench {

struct TimedJob {
    int id = 0;
    int state = 0;        // the last IPP job-state seen
    double seconds = 0;   // from lp's start to the end seen
    std::string error;    // empty when the job completed
};

// Prints document on queue with lp and waits up to timeoutSeconds for it.
TimedJob TimeJob(const vdtest::PrivateCupsd& cupsd, const std::string& queue, const std::string& document,
                 int timeoutSeconds);

// The median of values (0 for none).
double Median(std::vector<double> values);

}  // namespace vdbench
