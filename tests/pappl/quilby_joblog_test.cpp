// What quilby tells about jobs and printers: one log line per job with its
// printer, pages, medium, time and the reason of a failure; the message of a
// page larger than its medium; "offline" for a device that cannot be opened.
#include <unistd.h>

#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <vector>

#include "testkit/quilbyserver.h"
#include "tests/pappl/rasterfile.h"

namespace vdtest {
namespace {

const char* const kModel = "kx7620em";
const char* const kLabel = "om_60x80_59.94x80.01mm";  // 708 x 945 dots

// The text after "Job <id> on "label": " of each job end line in log, its
// time ("0.42 s") written "T s".
std::vector<std::string> JobEndLines(const std::string& log)
{
    const std::string marker = " on \"label\": ";
    std::vector<std::string> lines;
    for (size_t at = log.find(marker); at != std::string::npos; at = log.find(marker, at + 1)) {
        const size_t start = log.rfind('\n', at) + 1;
        if (log.compare(log.find("] ", start) + 2, 4, "Job ") != 0)
            continue;
        std::string line = log.substr(at + marker.size(), log.find('\n', at) - at - marker.size());
        for (size_t i = 0; i + 5 < line.size(); ++i) {
            size_t end = i;
            while (end < line.size() && std::isdigit(static_cast<unsigned char>(line[end])))
                ++end;
            if (end > i && line.compare(end, 1, ".") == 0 && end + 5 <= line.size() && std::isdigit(line[end + 1]) &&
                std::isdigit(line[end + 2]) && line.compare(end + 3, 2, " s") == 0) {
                line = line.substr(0, i).append("T").append(line, end + 3);
                break;
            }
            i = end > i ? end : i;
        }
        lines.push_back(line);
    }
    return lines;
}

TEST(QuilbyJobLog, OneLinePerJobWithPrinterPagesMediumTimeAndReason)
{
    QuilbyServer server;
    ASSERT_TRUE(server.Running());
    ASSERT_EQ(server.AddPrinter("label", kModel).status, 0);
    struct Case {
        const char* name;
        unsigned width, height, pages;
        const char* test;  // print-job.test (media by name) or print-job-size.test (by size)
        const char* state;
        std::string line;  // after "Job <id> on "label": ", the time as T
    } cases[] = {
        {"one_label", 708, 945, 1, "print-job.test", "completed", "completed, 1 page, om_60x80_59.94x80.01mm, T s"},
        {"three_labels", 708, 945, 3, "print-job.test", "completed", "completed, 3 pages, om_60x80_59.94x80.01mm, T s"},
        {"page_wider_than_head", 1400, 300, 1, "print-job.test", "aborted",
         "aborted, 1 page, om_60x80_59.94x80.01mm, T s; Page 1 is 1400 dots wide; the print head is 1280 dots wide."},
        // PAPPL escapes the quote inside the reason.
        {"no_such_medium", 708, 945, 1, "print-job-size.test", "aborted",
         "aborted, 0 pages, custom_70x50.8mm_70x50.8mm, T s; The medium custom_70x50.8mm_70x50.8mm is not one of "
         "this printer\\'s media."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string file = server.Root() / (std::string(c.name) + ".pwg");
        ASSERT_TRUE(WriteGreyRaster(file, c.width, c.height, c.pages));
        const size_t logStart = server.Log().size();
        const RunResult run =
            server.IppTool(server.PrinterUri("label"), c.test,
                           {{"filename", file}, {"format", "image/pwg-raster"}, {"media", kLabel}, {"jobname", c.name},
                            {"quality", "4"}, {"darkness", "50"}, {"content", "auto"}, {"width", "7000"},
                            {"length", "5080"}});
        EXPECT_EQ(JobEndOf(run).state, c.state) << run.out << run.err;
        const std::string log = server.Log().substr(logStart);
        EXPECT_EQ(JobEndLines(log), std::vector<std::string>{c.line}) << log;
    }
}

TEST(QuilbyJobLog, PageLargerThanTheMediumIsCutAndSaysSo)
{
    QuilbyServer server;
    ASSERT_TRUE(server.Running());
    ASSERT_EQ(server.AddPrinter("label", kModel).status, 0);
    struct Case {
        const char* name;
        unsigned width, height;
        std::string message;
    } cases[] = {
        {"sheet_size", 708, 945, "Job completed."},
        {"within_rounding", 716, 952, "Job completed."},
        {"too_wide", 1000, 945,
         "Page 1 (1000x945 dots) is larger than the medium om_60x80_59.94x80.01mm (708x945 dots): it is cut at the "
         "medium's edges."},
        {"too_long", 708, 1800,
         "Page 1 (708x1800 dots) is larger than the medium om_60x80_59.94x80.01mm (708x945 dots): it is cut at the "
         "medium's edges."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string file = server.Root() / (std::string(c.name) + ".pwg");
        ASSERT_TRUE(WriteGreyRaster(file, c.width, c.height));
        const RunResult run = server.IppTool(server.PrinterUri("label"), "print-job.test",
                                             {{"filename", file}, {"format", "image/pwg-raster"}, {"media", kLabel},
                                              {"jobname", c.name}, {"quality", "4"}, {"darkness", "50"},
                                              {"content", "auto"}});
        const JobEnd end = JobEndOf(run);
        EXPECT_EQ(end.state, "completed") << run.out;
        EXPECT_EQ(end.message, c.message) << run.out;
        EXPECT_TRUE(FileExists(server.DeviceDir("label") + "/" + c.name + ".prn"));
    }
}

// PAPPL refuses to add a file: printer whose folder is missing, and a
// missing file in a folder that exists is made: the folder and the one
// above it go away later, as a USB printer is unplugged.
TEST(QuilbyJobLog, DeviceThatCannotBeOpenedIsOffline)
{
    QuilbyServer server;
    ASSERT_TRUE(server.Running());
    ASSERT_EQ(server.AddPrinter("label", kModel).status, 0);
    const std::string folder = server.DeviceDir("label");
    auto reasons = [&] {
        const RunResult state = server.IppTool(server.PrinterUri("label"), "printer-state.test", {}, 10);
        const size_t at = state.out.find("printer-state-reasons (keyword) = ");
        return at == std::string::npos ? state.out : state.out.substr(at + 34, state.out.find('\n', at) - at - 34);
    };
    struct Step {
        const char* name;
        bool folderThere;
        std::string reasons;
    } steps[] = {
        {"folder_present", true, "none"},
        {"folder_removed", false, "offline"},
        {"folder_back", true, "none"},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        if (step.folderThere) {
            MakeDirs(folder);
        } else {
            ASSERT_EQ(rmdir(folder.c_str()), 0);
            ASSERT_EQ(rmdir((server.Root() / "devices").c_str()), 0);
        }
        // PAPPL asks the driver for the status at most once a second.
        std::string seen;
        EXPECT_TRUE(WaitUntil([&] { return (seen = reasons()) == step.reasons; }, 5000)) << seen;
    }
    const std::string log = server.Log();
    EXPECT_NE(log.find("[Printer label] The printer is not connected (offline)."), std::string::npos) << log;
    EXPECT_NE(log.find("[Printer label] The printer is connected again."), std::string::npos) << log;
}

}  // namespace
}  // namespace vdtest
