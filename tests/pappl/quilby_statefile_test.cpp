// The state file's text: what is kept of a damaged file, the defaults and
// paused printers added to the state PAPPL writes, jobs a killed server left
// processing; and the guard at a job's start with its folder of started jobs.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "printerapp/jobonce.h"
#include "printerapp/pausestate.h"
#include "printerapp/state.h"

namespace {

// These tests give small state-file texts to the four functions that rewrite them and compare the
// returned text byte for byte, along with what was skipped, paused or ended. No server runs: a
// lambda or a fixed number stands in for what one would supply. The job tests then work on a real
// folder under /tmp, where a ledger is pointed at the folder first, claims jobs next, and lists or
// forgets them last. A second ledger on the same folder plays the next server, so the files are
// all that passes between the two.
constexpr const char* kHeader =
    "<Printer did=\"\" driver=\"kx7620em\" id=\"1\" name=\"label\" uri=\"file:///tmp/d?ext=prn\">\n";
// The job line has to stay last: the row that cuts 20 bytes off the end of kPrinter loses the 11
// bytes of the closing line and 9 of this one, so the job is what gets damaged and the five lines
// above survive.
constexpr const char* kBody =
    "Contact\n"
    "MaxActiveJobs 1\n"
    "media-col-ready0 left=\"152\" length=\"4000\" name=\"custom_ready_58x40mm\" width=\"5800\"\n"
    "print-darkness-default 0\n"
    "vd-cut-label-default 3\n"
    "Job id=\"4\" name=\"a\" username=\"u\" format=\"image/pwg-raster\" state=\"9\"\n";
// "Contact" stands here and in kBody too, so it must be accepted both outside and inside a
// printer, while MaxActiveJobs is accepted only inside one.
const std::string kSystem = "DNSSDName Quilby\nContact\nDefaultPrinterID 1\nMaxImageSize 1 2 3\nNextPrinterID 2\n";
// One side has to be a std::string, since two character pointers can't be added. The rows that
// begin with kHeader and a further literal wrap it for the same reason.
const std::string kPrinter = std::string(kHeader) + kBody + "</Printer>\n";

// A damaged value costs its own line, a damaged header costs its whole block up to the closing
// line, and a printer with no closing line is given one. What is kept must therefore be made of
// closed printers, even when the text stops in the middle of one.
TEST(QuilbyStateFile, CleaningKeepsWholePrintersAndSkipsDamage)
{
    struct Case {
        const char* name;
        std::string raw;
        std::string kept;
        // Counts pieces of damage, not lines. The three-line block under the id 0 header counts as
        // 1, an empty file counts as 1 though it has no line, and the file cut inside the job line
        // counts as 2: the broken line and the missing end of the printer.
        size_t skipped;
    } cases[] = {
        {"whole_file_unchanged", kSystem + kPrinter, kSystem + kPrinter, 0},
        {"empty_file", "", "", 1},
        {"cut_inside_a_line", kSystem + kPrinter.substr(0, kPrinter.size() - 20), kSystem + kHeader +
             "Contact\nMaxActiveJobs 1\nmedia-col-ready0 left=\"152\" length=\"4000\" name=\"custom_ready_58x40mm\" "
             "width=\"5800\"\nprint-darkness-default 0\nvd-cut-label-default 3\n</Printer>\n", 2},
        {"cut_after_a_line_closes_the_printer", kSystem + kHeader + "MaxActiveJobs 1\n",
         kSystem + kHeader + "MaxActiveJobs 1\n</Printer>\n", 1},
        {"damaged_header_skips_its_printer_only",
         kSystem + "<Printer id=\"0\" name=\"x\">\nMaxActiveJobs 1\n</Printer>\n" + kPrinter, kSystem + kPrinter, 1},
        {"second_header_closes_the_first", kSystem + kHeader + kHeader + "</Printer>\n",
         kSystem + kHeader + "</Printer>\n" + kHeader + "</Printer>\n", 1},
        {"garbage_and_control_bytes", kSystem + "%%%\nLocation a\x01z\n\xff\xfe\n" + kPrinter, kSystem + kPrinter, 3},
        {"bad_values_in_a_printer",
         kSystem + kHeader + "print-darkness-default 900\nMaxActiveJobs x\nmedia-col-default junk\n"
                             "media-col-ready99 name=\"a\"\nJob id=\"0\" name=\"a\"\nvd-x-default on\n</Printer>\n",
         kSystem + kHeader + "vd-x-default on\n</Printer>\n", 5},
        {"system_line_inside_nothing_else", kSystem + "MaxActiveJobs 1\n</Printer>\n", kSystem, 2},
        {"long_line", kSystem + "Location " + std::string(3000, 'a') + "\n", kSystem, 1},
        {"utf8_names_kept", "Location Zürich Büro\n", "Location Zürich Büro\n", 0},
        {"paused_line_kept", kSystem + kHeader + "quilby-paused yes\n</Printer>\n",
         kSystem + kHeader + "quilby-paused yes\n</Printer>\n", 0},
        {"paused_line_with_another_value_skipped", kSystem + kHeader + "quilby-paused no\n</Printer>\n",
         kSystem + kHeader + "</Printer>\n", 1},
    };
    for (const Case& c : cases) {
        const CleanedState cleaned = CleanStateText(c.raw);
        // The text and the count are both checked without stopping, so a broken row shows the two
        // results together and the later rows still run.
        EXPECT_EQ(cleaned.text, c.kept) << c.name;
        EXPECT_EQ(cleaned.skipped.size(), c.skipped) << c.name;
    }
}

TEST(QuilbyStateFile, SaveAddsTheDefaultsPapplLeavesOut)
{
    // By printer ID: the darkness default, the speed default, the configured darkness and whether
    // the printer is paused. Printers 1 and 2 leave the last one out, and their rows expect no
    // paused line.
    const std::map<int, SavedDefaults> printers = {
        {1, {0, 5080, 40}}, {2, {30, 10160, 50}}, {3, {10, 5080, 30, true}}};
    // An ID that isn't in the map gives nullopt, and the block of that printer must then come back
    // as it was, as for printer 7.
    auto lookup = [&](int id) -> std::optional<SavedDefaults> {
        auto found = printers.find(id);
        return found == printers.end() ? std::nullopt : std::optional<SavedDefaults>(found->second);
    };
    // A value already in the text wins over the one looked up: printer 2 keeps darkness 31
    // although the map says 30, and gets just the speed line it lacks. Added lines go right before
    // the closing line, so the order of the present ones doesn't change.
    struct Case {
        const char* name;
        std::string in;
        std::string out;
    } cases[] = {
        {"all_three_added", "<Printer id=\"1\" name=\"a\">\nMaxActiveJobs 1\n</Printer>\n",
         "<Printer id=\"1\" name=\"a\">\nMaxActiveJobs 1\nprint-darkness-default 0\nprint-speed-default 5080\n"
         "printer-darkness-configured 40\n</Printer>\n"},
        {"saved_values_kept", "<Printer id=\"2\">\nprint-darkness-default 31\nprinter-darkness-configured 50\n</Printer>\n",
         "<Printer id=\"2\">\nprint-darkness-default 31\nprinter-darkness-configured 50\nprint-speed-default 10160\n"
         "</Printer>\n"},
        {"unknown_printer_untouched", "<Printer id=\"7\">\n</Printer>\n", "<Printer id=\"7\">\n</Printer>\n"},
        {"system_lines_untouched", "DefaultPrinterID 1\n", "DefaultPrinterID 1\n"},
        {"paused_printer_gets_its_line",
         "<Printer id=\"3\">\nprint-darkness-default 10\nprint-speed-default 5080\nprinter-darkness-configured 30\n"
         "</Printer>\n",
         "<Printer id=\"3\">\nprint-darkness-default 10\nprint-speed-default 5080\nprinter-darkness-configured 30\n"
         "quilby-paused yes\n</Printer>\n"},
        {"paused_line_not_doubled",
         "<Printer id=\"3\">\nprint-darkness-default 10\nprint-speed-default 5080\nprinter-darkness-configured 30\n"
         "quilby-paused yes\n</Printer>\n",
         "<Printer id=\"3\">\nprint-darkness-default 10\nprint-speed-default 5080\nprinter-darkness-configured 30\n"
         "quilby-paused yes\n</Printer>\n"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(AddMissingDefaults(c.in, lookup), c.out) << c.name;
}

TEST(QuilbyStateFile, PausedLinesAreTakenOutBeforePapplLoads)
{
    // Its ID is 12 although it is the second block, so a result of 2 would show that printers were
    // counted instead of read by their id attribute.
    const std::string second = "<Printer did=\"\" driver=\"kx6020\" id=\"12\" name=\"spare\" uri=\"file:///tmp/e\">\n";
    struct Case {
        const char* name;
        // The paused line comes first, last or outside a printer in these rows. Outside one it is
        // still taken out, but there is no ID to report. In a text that ends without a newline or
        // a closing line it counts all the same.
        std::string in;
        std::string text;      // what PAPPL gets
        std::vector<int> ids;  // printers to pause
    } cases[] = {
        {"no_paused_printer", kSystem + kPrinter, kSystem + kPrinter, {}},
        {"paused_printer_named_by_its_id", kSystem + kHeader + "quilby-paused yes\n" + kBody + "</Printer>\n",
         kSystem + kPrinter, {1}},
        {"two_printers_second_paused",
         kSystem + kPrinter + second + "MaxActiveJobs 1\nquilby-paused yes\n</Printer>\n",
         kSystem + kPrinter + second + "MaxActiveJobs 1\n</Printer>\n", {12}},
        {"paused_line_outside_a_printer_pauses_nothing", kSystem + "quilby-paused yes\n" + kPrinter,
         kSystem + kPrinter, {}},
        {"last_line_without_newline", kSystem + kHeader + "quilby-paused yes", kSystem + kHeader, {1}},
    };
    for (const Case& c : cases) {
        const PausedPrinters taken = TakePausedPrinters(c.in);
        EXPECT_EQ(taken.text, c.text) << c.name;
        EXPECT_EQ(taken.ids, c.ids) << c.name;
    }
}

// The states are IPP's numbers: 5 (processing) and 6 (stopped) become 8 (aborted), while 3
// (pending), 4 (held) and 9 (completed) stay. The state must be read as an attribute of its own,
// since a job's name may hold the same characters between escaped quotes.
TEST(QuilbyStateFile, JobsAKilledServerLeftProcessingEndAborted)
{
    // The rows add the state themselves. The processing time is there even in the pending and held
    // rows, so it must not be what decides that a job was cut off.
    const std::string job = "Job created=\"100\" format=\"image/png\" id=\"7\" name=\"a\" processing=\"101\"";
    struct Case {
        const char* name;
        std::string in;
        std::string out;
        // Pairs of printer ID and job ID, as a job ID alone doesn't name a job: {1, 7} is job 7 in
        // the block of printer 1.
        std::vector<std::pair<int, int>> ended;
    } cases[] = {
        {"processing_job_aborted_with_its_end", kHeader + job + " state=\"5\" username=\"u\"\n</Printer>\n",
         kHeader + job + " state=\"8\" username=\"u\" completed=\"500\"\n</Printer>\n", {{1, 7}}},
        {"stopped_job_aborted", kHeader + job + " state=\"6\"\n</Printer>\n",
         kHeader + job + " state=\"8\" completed=\"500\"\n</Printer>\n", {{1, 7}}},
        {"pending_job_left_to_run", kHeader + job + " state=\"3\"\n</Printer>\n",
         kHeader + job + " state=\"3\"\n</Printer>\n", {}},
        {"held_job_left_alone", kHeader + job + " state=\"4\"\n</Printer>\n",
         kHeader + job + " state=\"4\"\n</Printer>\n", {}},
        {"completed_job_left_alone", kHeader + job + " completed=\"200\" state=\"9\"\n</Printer>\n",
         kHeader + job + " completed=\"200\" state=\"9\"\n</Printer>\n", {}},
        {"end_time_kept_when_there_is_one", kHeader + job + " completed=\"200\" state=\"5\"\n</Printer>\n",
         kHeader + job + " completed=\"200\" state=\"8\"\n</Printer>\n", {{1, 7}}},
        {"a_name_holding_state_5_is_not_the_state",
         std::string(kHeader) + "Job id=\"3\" name=\"x state=\\\"5\\\"\" state=\"9\"\n</Printer>\n",
         std::string(kHeader) + "Job id=\"3\" name=\"x state=\\\"5\\\"\" state=\"9\"\n</Printer>\n", {}},
        {"system_lines_untouched", kSystem, kSystem, {}},
    };
    for (const Case& c : cases) {
        // The 500 is the time given to jobs that end here, fixed so that the text can be compared.
        // It is added at the end of the line as completed="500", unless the job has an end time
        // already: the row with 200 keeps it.
        const EndedJobs ended = EndInterruptedJobs(c.in, 500);
        EXPECT_EQ(ended.text, c.out) << c.name;
        EXPECT_EQ(ended.ended, c.ended) << c.name;
    }
}

// The guard at a job's start, driven directly: which start prints, and what
// the folder of started jobs tells the next server.
TEST(QuilbyJobOnce, EachJobStartsOnceAndAKilledServersJobIsNotStartedAgain)
{
    // mkdtemp writes the name it made over the X's, so this must be a writable array and not a
    // pointer to a literal.
    char pattern[] = "/tmp/quilby-jobonce-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    // A folder below the temporary one, so that each row can delete and make it again while the
    // unique parent stays until the end.
    const std::string folder = std::string(pattern) + "/started";
    using Key = JobStartLedger::JobKey;
    struct Claim {
        Key key;
        // True when the job had already ended as its start was reached. A start seen before
        // outranks it: job 6 gives AlreadyEnded on a first claim, but SecondStart once it has been
        // claimed.
        bool endedBefore;
        JobStart expected;
    };
    struct Case {
        const char* name;             // what is broken when the row fails
        std::vector<Key> earlier;     // files an earlier server left
        std::vector<Claim> claims;
        // Has a default so that rows without such jobs can leave it out.
        std::vector<Key> notLoaded = {};  // of those, jobs the state file did not hold
    } cases[] = {
        {"a job's second start prints nothing", {},
         {{{1, 5}, false, JobStart::First}, {{1, 5}, false, JobStart::SecondStart}}},
        {"the same job ID on another printer is another job", {},
         {{{1, 5}, false, JobStart::First}, {{2, 5}, false, JobStart::First}}},
        {"a job cancelled before its start prints nothing", {}, {{{1, 6}, true, JobStart::AlreadyEnded}}},
        {"a job cancelled before a second start is still a second start", {},
         {{{1, 6}, false, JobStart::First}, {{1, 6}, true, JobStart::SecondStart}}},
        {"a job a killed server started is not printed again", {{1, 7}},
         {{{1, 7}, false, JobStart::Interrupted}, {{1, 7}, false, JobStart::SecondStart}}},
        {"other jobs of that printer print", {{1, 7}}, {{{1, 8}, false, JobStart::First}}},
        {"a new job whose ID a killed server's unsaved job had prints", {{1, 9}},
         {{{1, 9}, false, JobStart::First}}, {{1, 9}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Files of the row before would turn a First into an Interrupted, so each row gets an
        // empty folder as well as a new ledger.
        std::filesystem::remove_all(folder);
        std::filesystem::create_directories(folder);
        for (const Key& key : c.earlier) {
            // The name alone carries the record, as printer ID, dash, job ID: {1, 7} is the empty
            // file "1-7".
            const int fd = open((folder + "/" + std::to_string(key.first) + "-" + std::to_string(key.second)).c_str(),
                                O_CREAT | O_WRONLY, 0600);
            ASSERT_GE(fd, 0);
            close(fd);
        }
        JobStartLedger ledger;
        // Comes after the earlier files are written, the order in which a starting server meets
        // them.
        ledger.UseFolder(folder);
        // Answers true for jobs the state file held. For {1, 9} in the last row it answers false,
        // so the old file no longer counts and a new job with that ID gets First instead of
        // Interrupted.
        ledger.KeepLoadedOnly([&](Key key) { return std::find(c.notLoaded.begin(), c.notLoaded.end(), key) == c.notLoaded.end(); });
        // The order of the claims matters, since each one changes what the next gets: job 7 is
        // Interrupted once and a SecondStart after that.
        for (const Claim& claim : c.claims)
            EXPECT_EQ(static_cast<int>(ledger.Claim(claim.key, claim.endedBefore)), static_cast<int>(claim.expected))
                << "job " << claim.key.second << " on printer " << claim.key.first;
        // Every job that started here or before has its file until it is forgotten.
        for (const Claim& claim : c.claims) {
            // Just the claims that let a job print are checked for a file here.
            if (claim.expected != JobStart::First)
                continue;
            EXPECT_TRUE(std::filesystem::exists(folder + "/" + std::to_string(claim.key.first) + "-" +
                                                std::to_string(claim.key.second)))
                << "a started job left no file for the next server";
        }
        // The next server takes the files left as jobs it must not print.
        std::vector<Key> recorded = ledger.Recorded();
        // Gives back the complete list, so afterwards the folder must hold no record that the next
        // server would take for a cut-off job.
        ledger.Forget(recorded);
        EXPECT_TRUE(ledger.Recorded().empty()) << "forgotten jobs keep their files";
    }
    // A server after a kill: the files of the jobs that had started.
    std::filesystem::remove_all(folder);
    // This ledger is still alive when the next one opens the folder, so nothing done in a
    // destructor can help: the file has to be written by Claim itself, as with a real kill. The
    // folder was just removed, so the ledger also has to make it.
    JobStartLedger killed;
    killed.UseFolder(folder);
    ASSERT_EQ(killed.Claim({3, 1}, false), JobStart::First);
    JobStartLedger next;
    next.UseFolder(folder);
    EXPECT_EQ(next.Claim({3, 1}, false), JobStart::Interrupted) << "the killed server's job starts again";
    // Job 2 has no file, so the record of job 1 must not hold back another job of the same
    // printer.
    EXPECT_EQ(next.Claim({3, 2}, false), JobStart::First);
    std::filesystem::remove_all(pattern);
}

// PAPPL's job checker can start one job on two threads at once, while the
// other printers' jobs start too: of the threads that start the same job
// together, one prints it, and its file is on disk once its start returns.
TEST(QuilbyJobOnce, AJobStartedByThreadsAtOncePrintsOnceWhileOtherPrintersStart)
{
    char pattern[] = "/tmp/quilby-jobonce-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const std::string folder = std::string(pattern) + "/started";
    JobStartLedger ledger;
    ledger.UseFolder(folder);
    // Makes 12 threads and 160 jobs, with 480 claims of which 160 may be First.
    constexpr int kPrinters = 4, kJobs = 40, kThreadsPerJob = 3;
    // One counter for each job, starting at zero. The size is fixed here because atomics can't be
    // moved, so the vector could not grow later.
    std::vector<std::atomic<int>> firsts(kPrinters * kJobs);
    std::atomic<int> startedWithoutFile = 0;
    std::vector<std::thread> threads;
    for (int printer = 1; printer <= kPrinters; ++printer) {
        for (int copy = 0; copy < kThreadsPerJob; ++copy) {
            // The printer is captured by value because the loop changes it while the threads run.
            // The ledger and the counters are shared by reference and outlive the threads, which
            // are joined below.
            threads.emplace_back([&, printer] {
                // The three threads of a printer go through the same jobs in the same order, which
                // makes them meet at the same claim again and again.
                for (int job = 1; job <= kJobs; ++job) {
                    if (ledger.Claim({printer, job}, false) != JobStart::First)
                        continue;
                    // IDs start at 1 and the slots at 0: job 3 on printer 2 is slot 1 * 40 + 2 =
                    // 42.
                    ++firsts[size_t((printer - 1) * kJobs + job - 1)];
                    // Looked up by the winning thread straight after its claim returns. A check
                    // after the join would miss a file that was written late.
                    if (!std::filesystem::exists(folder + "/" + std::to_string(printer) + "-" + std::to_string(job)))
                        ++startedWithoutFile;
                }
            });
        }
    }
    // The counters are read only after every thread has ended, otherwise a job not yet claimed
    // would look like one that didn't print.
    for (std::thread& thread : threads)
        thread.join();
    for (int printer = 1; printer <= kPrinters; ++printer) {
        for (int job = 1; job <= kJobs; ++job)
            EXPECT_EQ(firsts[size_t((printer - 1) * kJobs + job - 1)].load(), 1)
                << "job " << job << " on printer " << printer << " did not print exactly once";
    }
    EXPECT_EQ(startedWithoutFile.load(), 0) << "a job printed before its start was on disk";
    // One record for each of the 160 jobs: the claims that lost must add none, and threads writing
    // at once must lose none.
    EXPECT_EQ(ledger.Recorded().size(), size_t(kPrinters * kJobs));
    std::filesystem::remove_all(pattern);
}

}  // namespace
