// Cancelled jobs: once Cancel-Job is answered, nothing more of the job
// reaches the printer's device beyond the one piece being written at that
// moment, whenever the cancel comes (while the image is spooled, converted,
// filtered or sent), and the job ends canceled.
#include <cups/cups.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "testkit/quilbyserver.h"

namespace vdtest {
namespace {

const char* const kModel = "kx7620em";
const char* const kMedia = "om_102x152_101.6x152.4mm";
// What the job writes to the device between two checks for a cancel.
constexpr off_t kPieceBytes = 16 * 1024;

const char* AdminPassword(const char*, http_t*, const char*, const char*, void*)
{
    return QuilbyServer::kAdminPassword;
}

ipp_t* NewRequest(ipp_op_t op, const std::string& printerUri)
{
    ipp_t* request = ippNewRequest(op);
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr, printerUri.c_str());
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr, "admin");
    return request;
}

// Print-Job of a PNG, sent again while the printer answers busy; the job ID
// or 0.
int PrintPng(http_t* http, const std::string& printerUri, const std::string& file, const std::string& jobName)
{
    for (int attempt = 0; attempt < 600; ++attempt) {
        ipp_t* request = NewRequest(IPP_OP_PRINT_JOB, printerUri);
        ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "job-name", nullptr, jobName.c_str());
        ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_MIMETYPE, "document-format", nullptr, "image/png");
        ippAddString(request, IPP_TAG_JOB, IPP_TAG_KEYWORD, "media", nullptr, kMedia);
        ipp_t* response = cupsDoFileRequest(http, request, "/", file.c_str());
        const ipp_status_t status = cupsLastError();
        const int id = ippGetInteger(ippFindAttribute(response, "job-id", IPP_TAG_INTEGER), 0);
        ippDelete(response);
        if (status != IPP_STATUS_ERROR_BUSY)
            return status <= IPP_STATUS_OK_EVENTS_COMPLETE ? id : 0;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return 0;
}

ipp_status_t CancelJob(http_t* http, const std::string& printerUri, int id)
{
    ipp_t* request = NewRequest(IPP_OP_CANCEL_JOB, printerUri);
    ippAddInteger(request, IPP_TAG_OPERATION, IPP_TAG_INTEGER, "job-id", id);
    ippDelete(cupsDoRequest(http, request, "/"));
    return cupsLastError();
}

int JobState(http_t* http, const std::string& printerUri, int id)
{
    ipp_t* request = NewRequest(IPP_OP_GET_JOB_ATTRIBUTES, printerUri);
    ippAddInteger(request, IPP_TAG_OPERATION, IPP_TAG_INTEGER, "job-id", id);
    ipp_t* response = cupsDoRequest(http, request, "/");
    const int state = ippGetInteger(ippFindAttribute(response, "job-state", IPP_TAG_ENUM), 0);
    ippDelete(response);
    return state;
}

// The server's log lines of one job.
std::string JobLog(const QuilbyServer& server, int id)
{
    const std::string tag = "[Job " + std::to_string(id) + "]";
    std::string lines;
    std::istringstream log(server.Log());
    for (std::string line; std::getline(log, line);)
        if (line.find(tag) != std::string::npos)
            lines += line + "\n";
    return lines;
}

off_t DeviceSize(const std::string& file)
{
    struct stat info {};
    return stat(file.c_str(), &info) == 0 ? info.st_size : 0;
}

TEST(QuilbyCancel, NothingReachesTheDeviceAfterTheCancelIsAnswered)
{
    QuilbyServer server;
    ASSERT_TRUE(server.Running());
    ASSERT_EQ(server.AddPrinter("label", kModel).status, 0);
    TempRoot work;
    const std::string png = work / "label.png";
    ASSERT_EQ(vdtest::Run("/usr/bin/convert", {"-size", "1100x1600", "xc:white", "-fill", "black", "-draw",
                                       "rectangle 100,100 1000,1500", png})
                  .status,
              0);
    cupsSetPasswordCB2(AdminPassword, nullptr);
    cupsSetUser("admin");
    http_t* http = httpConnect2("127.0.0.1", server.Port(), nullptr, AF_INET, HTTP_ENCRYPTION_NEVER, 1, 30000, nullptr);
    ASSERT_NE(http, nullptr);
    const std::string uri = server.PrinterUri("label");

    // Delays between the job's acceptance and the cancel, each four times:
    // from the spooled file to the bytes on their way to the device (a PNG
    // label takes some 15 ms from acceptance to its last byte).
    const int delaysMs[] = {0, 1, 3, 5, 8, 12};
    int cancelled = 0, partlySent = 0;
    for (int round = 0; round < 4; ++round) {
        for (const int delay : delaysMs) {
            const std::string name = "cancel_" + std::to_string(round) + "_" + std::to_string(delay);
            SCOPED_TRACE(name);
            const std::string device = server.DeviceDir("label") + "/" + name + ".prn";
            const int id = PrintPng(http, uri, png, name);
            ASSERT_GT(id, 0) << cupsLastErrorString();
            std::this_thread::sleep_for(std::chrono::milliseconds(delay));
            const ipp_status_t answer = CancelJob(http, uri, id);
            const off_t atAnswer = DeviceSize(device);
            int state = 0;
            EXPECT_TRUE(WaitUntil([&] { return (state = JobState(http, uri, id)) >= IPP_JSTATE_CANCELED; }, 30000))
                << "the job did not end";
            // Time for a late write to land. The state is read again then:
            // PAPPL 1.3.1 can show a cancelled job aborted for a moment while
            // a second thread it started for the job ends, before the job
            // settles as canceled.
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            const int firstEnd = state;
            state = JobState(http, uri, id);
            if (state != firstEnd)
                std::printf("%s: ended %d, then %d\n", name.c_str(), firstEnd, state);
            if (answer > IPP_STATUS_OK_EVENTS_COMPLETE) {
                // Too late: the job had completed.
                EXPECT_EQ(state, IPP_JSTATE_COMPLETED) << ippErrorString(answer);
                continue;
            }
            ++cancelled;
            partlySent += atAnswer > 0;
            EXPECT_EQ(state, IPP_JSTATE_CANCELED) << JobLog(server, id);
            // The one piece the job was writing when the cancel came may
            // land after the answer; nothing after it may.
            EXPECT_LE(DeviceSize(device) - atAnswer, kPieceBytes)
                << "more than the piece in flight reached the device after the cancel was answered";
        }
    }
    httpClose(http);
    std::printf("cancels answered successful-ok: %d, of which %d after some bytes were sent\n", cancelled, partlySent);
    EXPECT_GT(cancelled, 12) << "too few cancels came in time to test anything";
    EXPECT_EQ(server.Log().find("second time"), std::string::npos);
}

}  // namespace
}  // namespace vdtest
