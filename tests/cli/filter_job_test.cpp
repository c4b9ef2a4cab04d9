// Black-box tests of the print filter's jobs on a private root: pages and
// copies into sheets, the order of the output, trimming, rotation, custom and
// split media, termination, and the work files left behind.
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <map>
#include <string>
#include <vector>

#include "testkit/cli.h"
#include "tests/support/filter_rc.h"
#include "tests/support/p6.h"

using namespace vdtest;

namespace {

// Feeds P6 pages to the filter, splits what it prints into an init block and sheets with ParseJob,
// and compares the structure and the raster lines. Many expected rasters come from the filter
// itself: SheetsOf prints a page as a job of its own and its sheets become the reference. The
// fixture keeps the settings and paper information in the root, and a test must change them before
// it starts the run they are meant for. Tests that step in during a job use StartJob, feed the
// input in parts and follow progress through work files whose names carry the process id.
const std::string kModel = "kx7620em";
// 350 zero bytes, 6 command bytes and a 132-byte media record: 350 + 6 + 132 = 488.
constexpr size_t kInitSize = 488;
constexpr size_t kSheetHeaderSize = 32;
// A replayed header lacks the "\x1b\x69\x41" command at offset 17; ParseJob tells the two sizes
// apart by it.
constexpr size_t kReplayedHeaderSize = 24;
// Three command bytes and 160 data bytes, whatever the page width: the 16-dot pages here also give
// lines of this size.
constexpr size_t kRasterCommandSize = 163;

// One sheet on the output: its header, its raster line commands and the
// end-of-page byte.
struct Sheet {
    std::string header;
    // Each entry is a whole command including its three leading bytes, so comparing two lists also
    // compares the line sizes.
    std::vector<std::string> lines;
    char end = 0;

    // The raster line count the header announces.
    uint32_t AnnouncedLines() const
    {
        // The count is stored low byte first in header bytes 7 to 10, so the loop starts at the
        // highest. For 401 the bytes are 91 01 00 00: count goes 0, 0, 1, then 1 * 256 + 0x91 =
        // 401. Without the cast to uint8_t a byte such as 0x91 could be sign-extended where char
        // is signed and spoil the upper bits.
        uint32_t count = 0;
        for (int i = 3; i >= 0; --i)
            count = count << 8 | static_cast<uint8_t>(header[7 + static_cast<size_t>(i)]);
        return count;
    }
    // Byte 11 directly follows the line count. It is 1 for each sheet after the job's first,
    // including further copies and strips.
    bool LaterPage() const { return header[11] == 1; }
};

struct JobOutput {
    std::string init;
    std::vector<Sheet> sheets;
    // Check this before using the sheets: after a failure the list still holds those parsed up to
    // that point.
    std::string problem;  // empty when the stream has the expected structure
};

// Data that ends within the compared range counts as a mismatch, since compare shortens the range
// to what is there. pos itself must not lie beyond the end of data.
bool At(const std::string& data, size_t pos, const std::string& bytes)
{
    return data.compare(pos, bytes.size(), bytes) == 0;
}

// Splits the printer command stream: the 488-byte init block, then per sheet
// a 32-byte header (24 bytes when replayed for a further strip), raster line
// commands "g" 00 n + n bytes, and the end byte 0C or 1A.
JobOutput ParseJob(const std::string& out)
{
    JobOutput job;
    // The zeros come from the count constructor because a string literal would end at its first
    // zero byte. The last six bytes are already the start of the media record.
    const std::string initStart = std::string(350, '\0') + "\x1b\x40\x1b\x69\x61\x01\x1b\x69\x55\x77\x01\x3f";
    // The size is tested first, so the later substr is sure to yield a full block.
    if (out.size() < kInitSize || !At(out, 0, initStart)) {
        job.problem = "no init block";
        return job;
    }
    job.init = out.substr(0, kInitSize);
    size_t pos = kInitSize;
    // Output that ends right after the init block is accepted with no sheets, so callers also
    // check the number of sheets.
    while (pos < out.size()) {
        Sheet sheet;
        if (!At(out, pos, "\x1b\x69\x7a") || !At(out, pos + 13, "\x1b\x69\x4d")) {
            job.problem = "no sheet header at " + std::to_string(pos);
            return job;
        }
        // The header has no length field; the command found at offset 17 decides how far to
        // advance. A wrong choice would leave pos off the first "g" and the sheet would be
        // reported without an end.
        size_t headerSize = At(out, pos + 17, "\x1b\x69\x41") ? kSheetHeaderSize : kReplayedHeaderSize;
        sheet.header = out.substr(pos, headerSize);
        pos += headerSize;
        // Three bytes must remain before the length byte at pos + 2 may be read.
        while (pos + 3 <= out.size() && out[pos] == 'g') {
            // The cast matters: a length of 160 is -96 as a signed char and would give a
            // nonsensical size. With it the result is 3 + 160 = 163.
            size_t size = 3 + static_cast<uint8_t>(out[pos + 2]);
            sheet.lines.push_back(out.substr(pos, size));
            pos += size;
        }
        // A raster line cut off by the end of the output moves pos past the end, so truncation is
        // reported here as a missing sheet end.
        if (pos >= out.size() || (out[pos] != '\x0c' && out[pos] != '\x1a')) {
            job.problem = "no sheet end at " + std::to_string(pos);
            return job;
        }
        sheet.end = out[pos++];
        job.sheets.push_back(sheet);
    }
    return job;
}

struct MediumLine {
    std::string key;      // paperinf entry name
    int width;
    int length;
};

// A model installation on a private root, with an rc file and a paper
// information file the filter is pointed at.
class FilterJob : public ::testing::Test {
protected:
    // The filter puts its work files in var/tmp and its copy file in tmp. Both start empty, so
    // whatever a test lists there afterwards was left by a run.
    void SetUp() override
    {
        MakeDirs(root_ / "var/tmp");
        MakeDirs(root_ / "tmp");
        WritePaperInf({{"102X1/102mm", 16, 20}, {"102x152/102mm x 152mm", 16, 20}});
        WriteSettings({});
    }

    std::string InfPath(const std::string& name) const
    {
        return root_ / ("opt/vandrel/Quilby/" + kModel + "/inf/" + name);
    }

    // The rc file: every item at a plain value, binary halftoning so that
    // black and white pages print exactly, continuous 102 mm tape.
    void WriteSettings(const std::map<std::string, std::string>& changes)
    {
        // Writes the whole file from the given changes alone, so a second call drops the changes
        // of the first; settings needed together must be passed together.
        WriteFile(root_ / "rc", FilterRcText(changes, kModel));
    }

    // Replaces the earlier media. A medium {"102X1/102mm", 16, 20} becomes the line
    // "102X1/102mm:\t16\t20".
    void WritePaperInf(const std::vector<MediumLine>& media)
    {
        std::string paperinf;
        for (const auto& medium : media)
            paperinf += medium.key + ":\t" + std::to_string(medium.width) + "\t" + std::to_string(medium.length) + "\n";
        WriteFile(root_ / "paperinf", paperinf);
    }

    // A custom label under its spec id: paper information, printable area,
    // label size, its name in the definition file and its label record.
    void InstallCustomLabel(const std::string& specId, const std::string& name, int width, int length,
                            const std::string& imagingArea, const std::string& paperDimension,
                            const std::string& record)
    {
        // Leaves this label as the only medium, so the standard tapes written by SetUp are no
        // longer found.
        WritePaperInf({{specId + "/" + name, width, length}});
        WriteFile(InfPath("ImagingArea"), "*ImagingArea\n" + specId + ":\t" + imagingArea + "\n");
        WriteFile(InfPath("PaperDimension"), "*PaperDimension\n" + specId + ":\t" + paperDimension + "\n");
        WriteFile(InfPath("vd" + kModel + "func"), "[SelectionItem]\n[CustomTape]\n" + specId + "/" + name + "\n");
        // The record is filed under the label's name, while the settings select the label by its
        // spec id; the definition file written above links the two.
        WriteFile(InfPath("customtape/" + name + ".bin"), record);
        // Resets the other settings to their plain values, so a test that wants more changes has
        // to make them after this call and repeat the MediaSize.
        WriteSettings({{"MediaSize", specId}});
    }

    std::vector<std::string> Args() const { return {"-pi", root_ / "paperinf", "-rc", root_ / "rc"}; }

    // The input argument replaces any input already set in options.
    RunResult RunJob(const std::string& input, RunOptions options = {})
    {
        options.input = input;
        // Keeps a TMPDIR of the test's own environment from moving the copy file out of the root's
        // tmp, where the tests look for leftovers.
        options.unsetEnv.push_back("TMPDIR");
        return RunOnRoot(root_, kFilterBin, Args(), options);
    }

    // The job with its output going to the file named with -out.
    RunResult RunJobTo(const std::string& outPath, const std::string& input)
    {
        std::vector<std::string> args = Args();
        args.insert(args.end(), {"-out", outPath});
        RunOptions options;
        options.input = input;
        return RunOnRoot(root_, kFilterBin, args, options);
    }

    // Sets no input: the caller feeds the pages in parts and then calls Wait for the result.
    std::unique_ptr<AsyncRun> StartJob(RunOptions options = {})
    {
        options.unsetEnv.push_back("TMPDIR");
        return StartOnRoot(root_, kFilterBin, Args(), options);
    }

    // The sheets one page gives as a job of its own, for comparison.
    std::vector<Sheet> SheetsOf(const std::string& page)
    {
        // Runs under the settings and paper information of the moment, so a reference has to be
        // taken before a test turns on what it examines. A stream that does not parse fails the
        // test but still returns, which is why callers check the number of sheets before indexing.
        RunResult run = RunJob(page);
        JobOutput job = ParseJob(run.out);
        EXPECT_EQ(job.problem, "") << run.err;
        return job.sheets;
    }

    // The format has one or two %d; printf ignores the surplus argument when there is one. With
    // "quilbybak_KX6130M_%d_%d", pid 500 and number 2 the result ends in
    // var/tmp/quilbybak_KX6130M_500_2.
    std::string WorkFile(const char* format, pid_t pid, int number = 0) const
    {
        char name[128];
        std::snprintf(name, sizeof name, format, static_cast<int>(pid), number);
        return root_ / ("var/tmp/" + std::string(name));
    }

    TempRoot root_;
};

std::string Page(int width, int lines, const InkRule& inked)
{
    return P6Page(width, lines, inked);
}

const InkRule kFirstPage = [](int line, int dot) { return dot == line % 16; };
const InkRule kSecondPage = [](int line, int dot) { return dot == 15 - line % 16; };

TEST_F(FilterJob, PagesBecomeSheetsAfterTheInitBlockAndNoWorkFileStays)
{
    struct Case {
        const char* name;
        int pages;
        std::vector<char> ends;
    } cases[] = {
        {"one page ends with the last-sheet byte", 1, {'\x1a'}},
        {"two pages: the first ends with the more-sheets byte", 2, {'\x0c', '\x1a'}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Pages follow each other without a separator; the filter finds the next header right
        // after the last sample.
        std::string input = Page(16, 20, kFirstPage);
        if (c.pages == 2)
            input += Page(16, 20, kSecondPage);

        RunResult run = RunJob(input);

        EXPECT_EQ(run.status, 0);
        EXPECT_EQ(run.err, "");
        JobOutput job = ParseJob(run.out);
        ASSERT_EQ(job.problem, "");
        ASSERT_EQ(job.sheets.size(), c.ends.size());
        for (size_t i = 0; i < job.sheets.size(); ++i) {
            const Sheet& sheet = job.sheets[i];
            EXPECT_EQ(sheet.end, c.ends[i]);
            EXPECT_EQ(sheet.header.size(), kSheetHeaderSize);
            EXPECT_EQ(sheet.LaterPage(), i > 0);
            EXPECT_EQ(sheet.AnnouncedLines(), 20u);
            ASSERT_EQ(sheet.lines.size(), 20u);
            for (const auto& line : sheet.lines)
                EXPECT_EQ(line.size(), kRasterCommandSize);
        }
        if (c.pages == 2) {
            // The counts above would also hold if the first page were printed twice; this
            // comparison rules that out.
            EXPECT_NE(job.sheets[0].lines, job.sheets[1].lines);
        }
        // Checked after each case because the cases share the root: leftovers of the first would
        // be blamed on the second.
        EXPECT_TRUE(ListDirectory(root_ / "var/tmp").empty());
        EXPECT_TRUE(ListDirectory(root_ / "tmp").empty());
    }
}

TEST_F(FilterJob, OutputFileReceivesTheSameBytesAsStandardOutput)
{
    const std::string input = Page(16, 20, kFirstPage) + Page(16, 20, kSecondPage);
    RunResult toStdout = RunJob(input);
    RunResult toFile = RunJobTo(root_ / "job.out", input);

    EXPECT_EQ(toFile.status, 0);
    EXPECT_EQ(toFile.out, "");
    // Compared inside EXPECT_TRUE, so a mismatch does not dump two binary streams into the test
    // log.
    EXPECT_TRUE(ReadFile(root_ / "job.out") == toStdout.out);
}

TEST_F(FilterJob, CopiesFollowCollation)
{
    // Both references are printed before Copies and Collate change, one sheet each.
    const std::vector<Sheet> first = SheetsOf(Page(16, 20, kFirstPage));
    const std::vector<Sheet> second = SheetsOf(Page(16, 20, kSecondPage));
    ASSERT_EQ(first.size(), 1u);
    ASSERT_EQ(second.size(), 1u);
    struct Case {
        const char* name;
        const char* collate;
        // Pointers to the references in the order in which their sheets must come out.
        std::vector<const std::vector<Sheet>*> order;
    } cases[] = {
        {"collate off: each page three times in a row", "OFF", {&first, &first, &first, &second, &second, &second}},
        {"collate on: each page once", "ON", {&first, &second}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        WriteSettings({{"Copies", "3"}, {"Collate", c.collate}});

        RunResult run = RunJob(Page(16, 20, kFirstPage) + Page(16, 20, kSecondPage));

        EXPECT_EQ(run.status, 0);
        EXPECT_EQ(run.err, "");
        JobOutput job = ParseJob(run.out);
        ASSERT_EQ(job.problem, "");
        ASSERT_EQ(job.sheets.size(), c.order.size());
        for (size_t i = 0; i < job.sheets.size(); ++i) {
            SCOPED_TRACE("sheet " + std::to_string(i));
            // Only the raster lines are compared with the reference; the headers differ because
            // each reference was the first sheet of its own job.
            EXPECT_EQ(job.sheets[i].lines, c.order[i]->front().lines);
            // The last-sheet byte belongs to the end of the whole job, not to the end of each page
            // or group of copies.
            EXPECT_EQ(job.sheets[i].end, i + 1 < job.sheets.size() ? '\x0c' : '\x1a');
            EXPECT_EQ(job.sheets[i].LaterPage(), i > 0);
        }
        EXPECT_TRUE(ListDirectory(root_ / "var/tmp").empty());
        EXPECT_TRUE(ListDirectory(root_ / "tmp").empty()) << "the copy file is gone";
    }
}

TEST_F(FilterJob, TrimmedCopiesOfAPageShareItsTrimmedLength)
{
    WritePaperInf({{"102X1/102mm", 16, 1000}});
    WriteSettings({{"Trimtape", "ON"}, {"Copies", "3"}});
    auto first = [](int line, int dot) { return line >= 300 && line <= 700 && dot == line % 16; };
    // A single inked line, yet 141 lines are expected: trimming does not shorten this page to its
    // ink.
    auto second = [](int line, int dot) { return line == 0 && dot == 3; };

    RunResult run = RunJob(Page(16, 1000, first) + Page(16, 1000, second));

    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.err, "");
    JobOutput job = ParseJob(run.out);
    ASSERT_EQ(job.problem, "");
    ASSERT_EQ(job.sheets.size(), 6u);
    const size_t lengths[] = {401, 401, 401, 141, 141, 141};
    for (size_t i = 0; i < 6; ++i) {
        SCOPED_TRACE("sheet " + std::to_string(i));
        EXPECT_EQ(job.sheets[i].lines.size(), lengths[i]);
        EXPECT_EQ(job.sheets[i].AnnouncedLines(), lengths[i]);
        // Each copy is compared with the first of its group: sheets 0 to 2 with sheet 0, sheets 3
        // to 5 with sheet 3.
        EXPECT_EQ(job.sheets[i].lines, job.sheets[i < 3 ? 0 : 3].lines);
    }
    EXPECT_NE(job.sheets[3].lines[0], job.sheets[3].lines[1]) << "the second page keeps its inked first line";
    EXPECT_TRUE(ListDirectory(root_ / "var/tmp").empty());
}

TEST_F(FilterJob, RotatedPagePrintsAsThePageTurnedBy180Degrees)
{
    auto topLeft = [](int line, int dot) { return line == 0 && dot < 3; };
    auto bottomRight = [](int line, int dot) { return line == 19 && dot >= 13; };
    // Printed while rotation is still off; taken after the settings change, the reference would be
    // turned as well.
    const std::vector<Sheet> turned = SheetsOf(Page(16, 20, bottomRight));
    WriteSettings({{"RotatePrinting", "ON"}, {"Copies", "2"}});

    RunResult run = RunJob(Page(16, 20, topLeft));

    JobOutput job = ParseJob(run.out);
    ASSERT_EQ(job.problem, "") << run.err;
    ASSERT_EQ(job.sheets.size(), 2u);
    ASSERT_EQ(turned.size(), 1u);
    EXPECT_EQ(job.sheets[0].lines, turned[0].lines);
    EXPECT_EQ(job.sheets[1].lines, turned[0].lines) << "the second copy is turned too";
    EXPECT_TRUE(ListDirectory(root_ / "var/tmp").empty());
}

TEST_F(FilterJob, CustomLabelSelectedByItsSpecIdSendsItsStoredRecord)
{
    // Six command bytes and 126 different values, 132 bytes in all. Because no value repeats, a
    // shifted or shortened record cannot pass as the right one.
    std::string record = "\x1b\x69\x55\x77\x01\x3f";
    for (int i = 0; i < 126; ++i)
        record.push_back(static_cast<char>(i + 1));
    InstallCustomLabel("VdL0B1E01E73A5C", "Test Label1", 16, 20, "4.25\t8.50\t80.79\t76.54", "85.04\t85.04", record);

    RunResult run = RunJob(Page(16, 20, kFirstPage));

    EXPECT_EQ(run.status, 0);
    JobOutput job = ParseJob(run.out);
    ASSERT_EQ(job.problem, "") << run.err;
    // The record must fill the tail of the init block, from byte 488 - 132 = 356 to its end.
    EXPECT_TRUE(job.init.substr(kInitSize - record.size()) == record);
    ASSERT_EQ(job.sheets.size(), 1u);
    EXPECT_EQ(job.sheets[0].lines.size(), 20u);
}

// A label 1280 dots wide with a printable width of 600 dots, on a medium
// whose name asks for two strips; the page is 1000 dots wide.
TEST_F(FilterJob, SplitMediumPrintsEachStripAsASheetWithTheReplayedHeader)
{
    const std::string record = std::string("\x1b\x69\x55\x77\x01\x3f", 6) + std::string(126, '\x05');
    // The widths here are not in dots: 144.00 stands for the 600 printable dots and 307.20 for the
    // 1280 of the label, the same ratio of about 4.17 in both.
    InstallCustomLabel("VdL05X200001234", "Split", 1000, 3, "0.00\t0.00\t144.00\t7.20", "307.20\t7.20", record);
    auto rightPart = [](int, int dot) { return dot >= 600; };
    auto leftPart = [](int, int dot) { return dot < 400; };
    auto blank = [](int, int) { return false; };
    // The second strip must look like a page whose first 400 dots carry the
    // ink of dots 600..999.
    const std::vector<Sheet> moved = SheetsOf(Page(1000, 3, leftPart));
    const std::vector<Sheet> empty = SheetsOf(Page(1000, 3, blank));

    RunResult run = RunJob(Page(1000, 3, rightPart));

    EXPECT_EQ(run.status, 0);
    JobOutput job = ParseJob(run.out);
    ASSERT_EQ(job.problem, "") << run.err;
    ASSERT_EQ(job.sheets.size(), 2u);
    // Fatal checks, because both references are indexed below.
    ASSERT_EQ(moved.size(), 2u);
    ASSERT_EQ(empty.size(), 2u);
    EXPECT_EQ(job.sheets[0].header.size(), kSheetHeaderSize);
    EXPECT_FALSE(job.sheets[0].LaterPage());
    // Strips count as sheets of the job: the first strip ends with the more-sheets byte even
    // though the input has a single page.
    EXPECT_EQ(job.sheets[0].end, '\x0c');
    EXPECT_EQ(job.sheets[0].lines, empty[0].lines) << "the first strip holds dots 0..599";
    EXPECT_EQ(job.sheets[1].header.size(), kReplayedHeaderSize);
    EXPECT_TRUE(job.sheets[1].LaterPage());
    // Bytes 0 to 10, which include the line count, are repeated unchanged; byte 11 is left out
    // because it is the later-page flag and differs.
    EXPECT_EQ(job.sheets[1].header.substr(0, 11), job.sheets[0].header.substr(0, 11));
    EXPECT_EQ(job.sheets[1].end, '\x1a');
    EXPECT_EQ(job.sheets[1].lines, moved[0].lines) << "dots 600..999 move to the line start";
    EXPECT_TRUE(ListDirectory(root_ / "var/tmp").empty());
}

TEST_F(FilterJob, TerminationDuringASheetSendsExactly600ZeroBytes)
{
    auto filter = StartJob();
    const std::string page = Page(16, 20, kFirstPage);
    // With half a page the filter has to wait for more input, so the job cannot finish before the
    // signal arrives.
    ASSERT_TRUE(filter->Feed(page.substr(0, page.size() / 2)));
    const pid_t pid = filter->Pid();
    const std::string init = WorkFile("quilbyinitVDLM_%d", pid);
    // The init work file shows that the sheet has begun. Signalling without this wait could hit
    // the filter during its start-up and test something else.
    ASSERT_TRUE(WaitUntil([&] { return FileExists(init); })) << "the sheet has started";

    filter->Signal(SIGTERM);
    RunResult run = filter->Wait();

    EXPECT_EQ(run.status, 0);
    // Neither the init block nor any part of the sheet may appear; the zeros are the entire
    // output.
    EXPECT_TRUE(run.out == std::string(600, '\0'));
    // A cancelled job leaves no work file behind.
    for (const std::string& name : ListDirectory(root_ / "var/tmp"))
        EXPECT_EQ(name.find(std::to_string(pid)), std::string::npos) << name << " left behind";
}

TEST_F(FilterJob, EmptyInputSendsNothing)
{
    RunResult run = RunJob("");

    // An empty job ends with status 1, while the failures in the middle of a job further down end
    // with status 0.
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "ERROR: Send data failed.\n");
    EXPECT_EQ(run.out, "");
}

TEST_F(FilterJob, SpoolFileDeletedBeforeTheCopyEndsTheOutputThere)
{
    auto filter = StartJob();
    const std::string page = Page(16, 20, kFirstPage);
    // Two complete pages and the first 40 bytes of a third: enough to open the third page's spool
    // file, but the job stays blocked until the rest is fed.
    ASSERT_TRUE(filter->Feed(page + page + page.substr(0, 40)));
    const pid_t pid = filter->Pid();
    // Spool files are numbered from 0, so file 2 is the third page's. Once it exists, file 1 is no
    // longer the one being filled and can be deleted.
    ASSERT_TRUE(WaitUntil([&] { return FileExists(WorkFile("quilbybak_KX6130M_%d_%d", pid, 2)); }));
    ASSERT_EQ(unlink(WorkFile("quilbybak_KX6130M_%d_%d", pid, 1).c_str()), 0);
    ASSERT_TRUE(filter->Feed(page.substr(40)));

    RunResult run = filter->Wait();

    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.err, "ERROR: Send data failed.\n");
    JobOutput job = ParseJob(run.out);
    ASSERT_EQ(job.problem, "");
    ASSERT_EQ(job.sheets.size(), 1u) << "the spool file before it was sent";
    // The sheet was spooled when more were known to follow, so it keeps the more-sheets byte
    // although the output stops after it.
    EXPECT_EQ(job.sheets[0].end, '\x0c');
    EXPECT_TRUE(FileExists(WorkFile("quilbybak_KX6130M_%d_%d", pid, 2))) << "the one after it stays";
    // A spool file is gone once it has been sent; the files behind the point of failure are not
    // cleared away.
    EXPECT_FALSE(FileExists(WorkFile("quilbybak_KX6130M_%d_%d", pid, 0)));
}

// A step that fails half-way through the job stops it and says why: nothing
// reaches the output, the status is 0 and the files written so far stay.
TEST_F(FilterJob, FailureHalfWayThroughTheJobSendsNothing)
{
    struct Case {
        const char* name;
        // The first format takes the process id and a number, the second only the id.
        const char* blocked;   // a directory where this work file must go
        std::string message;
    } cases[] = {
        {"next spool file cannot be created", "quilbybak_KX6130M_%d_%d",
         "ERROR: Unable to create the spool file for the next sheet.\n"},
        {"sheet header cannot be written", "quilbybak_header_%d",
         "ERROR: Send command failed.\nERROR: Initializing printer for new job failed.\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto filter = StartJob();
        const pid_t pid = filter->Pid();
        // The name needs the process id, so the directory can be made only after the start.
        // Nothing has been fed yet, so the filter cannot have reached this file.
        MakeDirs(WorkFile(c.blocked, pid, 1));
        const std::string page = Page(16, 20, kFirstPage);
        ASSERT_TRUE(filter->Feed(page + page));

        RunResult run = filter->Wait();

        EXPECT_EQ(run.status, 0);
        EXPECT_EQ(run.err, c.message);
        EXPECT_EQ(run.out, "");
        // File 0 belongs to the first page; that it stays while the output is empty shows that the
        // pages are spooled before any is sent.
        EXPECT_TRUE(FileExists(WorkFile("quilbybak_KX6130M_%d_%d", pid, 0)));
    }
}

// Eight hexadecimal digits of seconds and five of microseconds.
bool IsTimeName(const std::string& name)
{
    // Five digits are enough for microseconds: 999999 is f423f. Smaller values must be padded with
    // zeros to keep the length at 13, and capital letters are refused.
    return name.size() == 13 && name.find_first_not_of("0123456789abcdef") == std::string::npos;
}

TEST_F(FilterJob, CopyFileIsMadeInTmpdirWithATimeName)
{
    WriteSettings({{"Copies", "2"}});
    struct Case {
        const char* name;
        std::string tmpdir;   // empty: not set
        std::string directory;
    } cases[] = {
        {"TMPDIR unset: /tmp", "", root_ / "tmp"},
        {"TMPDIR set", root_ / "spooltmp", root_ / "spooltmp"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The directory must exist before the start; the next test shows that a missing one stops
        // the job.
        MakeDirs(c.directory);
        RunOptions options;
        if (!c.tmpdir.empty())
            options.env["TMPDIR"] = c.tmpdir;
        // StartJob would remove TMPDIR again, so the case that sets it starts the filter directly.
        auto filter = c.tmpdir.empty() ? StartJob(options) : StartOnRoot(root_, kFilterBin, Args(), options);
        const std::string page = Page(16, 20, kFirstPage);
        // Only part of the page is fed, so the copy file can be examined while the job waits; it
        // is gone when the job ends.
        ASSERT_TRUE(filter->Feed(page.substr(0, 100)));
        ASSERT_TRUE(WaitUntil([&] { return !ListDirectory(c.directory).empty(); }));

        const std::vector<std::string> names = ListDirectory(c.directory);
        ASSERT_EQ(names.size(), 1u);
        EXPECT_TRUE(IsTimeName(names[0])) << names[0];
        EXPECT_EQ(FileMode(c.directory + "/" + names[0]), 0600u);
        ASSERT_TRUE(filter->Feed(page.substr(100)));
        RunResult run = filter->Wait();
        EXPECT_EQ(run.status, 0);
        EXPECT_EQ(ParseJob(run.out).sheets.size(), 2u);
        EXPECT_TRUE(ListDirectory(c.directory).empty());
    }
}

TEST_F(FilterJob, CopyFileThatCannotBeMadeStopsTheJobAtTheSecondCopy)
{
    WriteSettings({{"Copies", "2"}});
    RunOptions options;
    options.input = Page(16, 20, kFirstPage);
    // This directory is never created, so the copy file cannot be made there.
    options.env["TMPDIR"] = root_ / "missing";

    RunResult run = RunOnRoot(root_, kFilterBin, Args(), options);

    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.err, "ERROR: Unable to create a temporay file\n");
    // Not even the first copy is sent: the failure comes before the output begins.
    EXPECT_EQ(run.out, "");
}

TEST_F(FilterJob, OutputThatTakesNoBytesEndsTheCopyWithAMessage)
{
    // On Linux /dev/full can be opened, but writes to it fail with ENOSPC, so the error arises in
    // the copy and not when the output file is opened.
    RunResult run = RunJobTo("/dev/full", Page(16, 20, kFirstPage));

    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.err, "ERROR: Send data failed.\n");
}

TEST_F(FilterJob, FilterWaitsTheGivenTimeAfterItsOutput)
{
    RunOptions options;
    options.input = Page(16, 20, kFirstPage);
    options.env["VD_END_WAIT_MS"] = "400";
    // A steady clock, since a change of the system time must not affect the measured wait.
    const auto start = std::chrono::steady_clock::now();

    RunResult run = RunOnRoot(root_, kFilterBin, Args(), options);

    const auto elapsed = std::chrono::steady_clock::now() - start;
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(ParseJob(run.out).sheets.size(), 1u);
    // Only a lower bound: start-up and printing add a time that depends on the machine.
    EXPECT_GE(elapsed, std::chrono::milliseconds(400));
}

}  // namespace
