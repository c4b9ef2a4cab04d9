// Times one job through the private scheduler: lp, then the job's state
// asked over one IPP connection until it ends.
#include "bench/cups/jobclock.h"

#include <cups/cups.h>

#include <algorithm>
#include <chrono>
#include <thread>

namespace vdbench {

namespace {

// TimeJob connects before it starts the clock, which keeps the connection's cost out of the
// result, then submits the job and polls AskJobState until the job ends or the limit passes.
// Failures come back in the result's error text. Median condenses the times of repeated jobs.
int AskJobState(http_t* http, const std::string& jobUri)
{
    ipp_t* request = ippNewRequest(IPP_OP_GET_JOB_ATTRIBUTES);
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "job-uri", nullptr, jobUri.c_str());
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr, cupsUser());
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes", nullptr, "job-state");
    // cupsDoRequest frees the request, so only the response is deleted here. Without a job-state
    // in the reply the result stays 0, which TimeJob takes as not ended yet.
    ipp_t* response = cupsDoRequest(http, request, "/");
    int state = 0;
    if (ipp_attribute_t* attr = ippFindAttribute(response, "job-state", IPP_TAG_ENUM))
        state = ippGetInteger(attr, 0);
    ippDelete(response);
    return state;
}

}  // namespace

TimedJob TimeJob(const vdtest::PrivateCupsd& cupsd, const std::string& queue, const std::string& document,
                 int timeoutSeconds)
{
    using Clock = std::chrono::steady_clock;
    TimedJob job;
    http_t* http = httpConnect2("127.0.0.1", cupsd.Port(), nullptr, AF_INET, HTTP_ENCRYPTION_NEVER, 1, 10000,
                                nullptr);
    if (http == nullptr) {
        job.error = "no connection to the scheduler";
        return job;
    }
    const Clock::time_point start = Clock::now();
    job.id = cupsd.Print(queue, document, {}, job.error);
    // Id 0 leaves nothing to poll: seconds stays 0 and error is what Print left there.
    if (job.id != 0) {
        const std::string uri = "ipp://127.0.0.1:" + std::to_string(cupsd.Port()) + "/jobs/" + std::to_string(job.id);
        const Clock::time_point limit = start + std::chrono::seconds(timeoutSeconds);
        // The state is asked at least once, even past the limit. A job still unfinished at the
        // limit leaves the loop too, and the check for kJobCompleted turns it into an error.
        while ((job.state = AskJobState(http, uri)) < vdtest::kJobStopped && Clock::now() < limit)
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        job.seconds = std::chrono::duration<double>(Clock::now() - start).count();
        if (job.state != vdtest::kJobCompleted)
            job.error = "job " + std::to_string(job.id) + " ended in state " + std::to_string(job.state) + ":\n" +
                        cupsd.JobLog(job.id);
    }
    httpClose(http);
    return job;
}

double Median(std::vector<double> values)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    const size_t mid = values.size() / 2;
    // With an even count the two middle values are averaged: 1, 2, 4, 9 gives 3.
    return values.size() % 2 != 0 ? values[mid] : (values[mid - 1] + values[mid]) / 2;
}

}  // namespace vdbench
