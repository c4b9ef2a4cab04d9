// Pictures of what printed on quilby's web page: in headless Chromium
// (quilby_pictures.py) the last job's labels and the test label's match,
// pixel for pixel, vdstreaminspect's pictures of the device's files; without
// the administrator's login nothing is shown; only the last jobs keep
// pictures, privately, in the spool directory, across restarts, and a
// deleted printer's go.
#include <cups/cups.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <sstream>

#include "testkit/quilbyserver.h"
#include "tests/pappl/rasterfile.h"
#include "tools/vdstreaminspect/sheetpng.h"

using namespace vdtest;

namespace {

constexpr const char* kModel = "kx7510e";
// The sizes agree at 300 dots per inch: 59.94 / 25.4 * 300 is 708 dots and 80.01 / 25.4 * 300 is
// 945. The raster that PrintLabels writes and the outline check both repeat these dots, so a new
// medium means changing all three.
constexpr const char* kLabel = "om_60x80_59.94x80.01mm";  // 708 x 945 dots
// The restart test prints two jobs more than this and spells out the surviving folders "3", "4"
// and "5", so a new value here needs new job numbers there.
constexpr int kKeptJobs = 3;                               // the server's kept number

// When the connection or the request fails, status stays 0, which equals none of the expected
// statuses, so the comparison in the test fails.
struct HttpAnswer {
    int status = 0;
    std::string type;
    std::string body;
};

// One GET on the server, with HTTP Basic credentials when user is given.
HttpAnswer HttpGet(int port, const std::string& path, const std::string& user = {}, const std::string& password = {})
{
    HttpAnswer answer;
    // A blocking connection with a limit of 10000 ms, plain HTTP over the loopback address.
    http_t* http = httpConnect2("127.0.0.1", port, nullptr, AF_INET, HTTP_ENCRYPTION_NEVER, 1, 10000, nullptr);
    if (http == nullptr)
        return answer;
    httpClearFields(http);  // and sets the Host field PAPPL asks for
    if (!user.empty()) {
        const std::string pair = user + ":" + password;
        // Base64 turns 3 bytes into 4, so user, colon and password may have 189 bytes together: 63
        // * 4 = 252 characters and the closing NUL.
        char encoded[256];
        httpEncode64_2(encoded, sizeof encoded, pair.c_str(), static_cast<int>(pair.size()));
        httpSetField(http, HTTP_FIELD_AUTHORIZATION, (std::string("Basic ") + encoded).c_str());
    }
    if (httpGet(http, path.c_str()) == 0) {
        http_status_t status;
        // httpUpdate answers CONTINUE while header lines are still coming in; the loop ends with
        // the final status or an error, and only then are the fields and the body read.
        while ((status = httpUpdate(http)) == HTTP_STATUS_CONTINUE) {
        }
        answer.status = status;
        answer.type = httpGetField(http, HTTP_FIELD_CONTENT_TYPE);
        char buffer[8192];
        ssize_t got;
        // Reading stops at 0 for the end of the body or at a negative value for an error. The
        // bytes are appended by count because a PNG contains NUL bytes.
        while ((got = httpRead2(http, buffer, sizeof buffer)) > 0)
            answer.body.append(buffer, static_cast<size_t>(got));
    }
    httpClose(http);
    return answer;
}

// Prints a grey raster of labels as job jobName and waits for its end.
std::string PrintLabels(QuilbyServer& server, const std::string& jobName, unsigned labels)
{
    const std::string file = server.Root() / (jobName + ".pwg");
    // The message is returned in place of a job state, so a caller's comparison with "completed"
    // fails and shows it.
    if (!WriteGreyRaster(file, 708, 945, labels))
        return "cannot write " + file;
    // The job name matters beyond this call: the first test finds the output of job "three" as
    // three.prn in the device's directory.
    const RunResult run = server.IppTool(server.PrinterUri("labels"), "print-job.test",
                                         {{"filename", file}, {"format", "image/pwg-raster"}, {"media", kLabel},
                                          {"jobname", jobName}, {"quality", "4"}, {"darkness", "50"},
                                          {"content", "auto"}});
    return JobEndOf(run).state;
}

// Pixels lie row by row, one byte each, 0 for black and 255 for white. The defaulted comparison
// includes width and height, so equal bytes in another shape do not count as equal pictures.
struct Picture {
    int width = 0;
    int height = 0;
    std::vector<unsigned char> pixels;
    bool operator==(const Picture&) const = default;
};

Picture ReadPicture(const std::string& path)
{
    Picture picture;
    vdinspect::ReadSheetPng(path, picture.width, picture.height, picture.pixels);
    return picture;
}

// vdstreaminspect's pictures of a device file, label by label.
std::vector<Picture> InspectorPictures(const std::string& stream, const std::string& prefix)
{
    const RunResult run = Run(VD_STREAMINSPECT_BIN, {"--png", prefix, stream});
    EXPECT_EQ(run.status, 0) << run.out << run.err;
    std::vector<Picture> pictures;
    // Labels are numbered from 1 and the first missing file ends the list. Files left by an
    // earlier run under the same prefix would be counted as labels, so the prefix must be a fresh
    // one.
    for (int n = 1; FileExists(prefix + "-" + std::to_string(n) + ".png"); ++n)
        pictures.push_back(ReadPicture(prefix + "-" + std::to_string(n) + ".png"));
    return pictures;
}

// "picture J N PATH" lines of the browser script: job -> pictures in order.
std::map<int, std::vector<Picture>> BrowserPictures(const std::string& out)
{
    std::map<int, std::vector<Picture>> pictures;
    std::istringstream in(out);
    std::string word, path;
    int job = 0, number = 0;
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        // A line of another shape fails the extraction or the word check and is skipped, so the
        // script may print other output too. Extraction stops at white space, so the path must not
        // contain any. Pictures are kept in the order of the lines; the number itself is not used.
        if (fields >> word >> job >> number >> path && word == "picture")
            pictures[job].push_back(ReadPicture(path));
    }
    return pictures;
}

// Where the browser drew the medium on a picture, in picture pixels.
struct Box {
    int left = 0, top = 0, width = 0, height = 0;
};

// "outline J N LEFT TOP WIDTH HEIGHT" lines of the browser script.
std::map<int, std::vector<Box>> BrowserOutlines(const std::string& out)
{
    std::map<int, std::vector<Box>> outlines;
    std::istringstream in(out);
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        std::string word;
        int job = 0, number = 0;
        Box box;
        // As with the pictures, entries follow the order of the lines, which lets the outline at
        // index i be held against the picture at index i.
        if (fields >> word >> job >> number >> box.left >> box.top >> box.width >> box.height && word == "outline")
            outlines[job].push_back(box);
    }
    return outlines;
}

// The smallest box around a picture's black dots.
Box InkOf(const Picture& picture)
{
    // The edges start inside out so that the first black dot sets all four. A picture of 708 x 945
    // without black gives left 708, top 945, width -708 and height -945, so the result describes
    // ink only if there is some.
    int left = picture.width, right = -1, top = picture.height, bottom = -1;
    for (int y = 0; y < picture.height; ++y) {
        for (int x = 0; x < picture.width; ++x) {
            // Only the exact value 0 counts as ink. The index is computed in size_t so that row
            // times width cannot overflow an int.
            if (picture.pixels[static_cast<size_t>(y) * static_cast<size_t>(picture.width) + static_cast<size_t>(x)] == 0) {
                left = std::min(left, x), right = std::max(right, x);
                top = std::min(top, y), bottom = std::max(bottom, y);
            }
        }
    }
    return {left, top, right - left + 1, bottom - top + 1};
}

// The outline is the medium's size, and every dot lies on the medium (a
// border of one screen pixel is two picture pixels).
void ExpectOutlineHoldsTheInk(const std::vector<Picture>& pictures, const std::vector<Box>& outlines, int widthDots,
                              int lengthDots)
{
    constexpr int kSlack = 2;
    // The sizes must match before the loop indexes both vectors. A failed ASSERT leaves this
    // function only; the calling test goes on.
    ASSERT_EQ(outlines.size(), pictures.size());
    for (size_t i = 0; i < pictures.size(); ++i) {
        SCOPED_TRACE("label " + std::to_string(i + 1));
        const Box& m = outlines[i];
        const Box ink = InkOf(pictures[i]);
        EXPECT_NEAR(m.width, widthDots, kSlack);
        EXPECT_NEAR(m.height, lengthDots, kSlack);
        EXPECT_GE(ink.left, m.left - kSlack);
        EXPECT_GE(ink.top, m.top - kSlack);
        // Left plus width is one past the last column on both sides, so the two ends compare
        // directly. With an outline at 0 of width 708, ink may end at 710 at most.
        EXPECT_LE(ink.left + ink.width, m.left + m.width + kSlack);
        EXPECT_LE(ink.top + ink.height, m.top + m.height + kSlack);
    }
}

// The device files other than PAPPL's status polls, by name.
std::vector<std::string> DeviceFiles(const std::string& dir)
{
    std::vector<std::string> files;
    for (const std::string& name : ListDirectory(dir)) {
        if (name != "printer.prn")
            files.push_back(name);
    }
    return files;
}

// The printer's folder is found as the only entry, without assuming its name. With none or
// several, the returned path names the problem, and the caller's comparison of the listing shows
// it.
std::string PrinterPictureFolder(const QuilbyServer& server)
{
    const std::string root = server.Root() / "state/spool/labels";
    const std::vector<std::string> printers = ListDirectory(root);
    return printers.size() == 1 ? root + "/" + printers[0] : root + "/(not one printer)";
}

}  // namespace

// One print job and one test label are each compared twice: the browser's pictures with the
// inspector's pictures of the device file, and the drawn outline with the medium's size in dots.
TEST(QuilbyPictures, BrowserShowsTheLastJobAndTheTestLabelAsTheDeviceGotThem)
{
    QuilbyServer server;
    ASSERT_TRUE(server.Running());
    ASSERT_EQ(server.AddPrinter("labels", kModel).status, 0);
    // A fresh server numbers its jobs from 1.
    ASSERT_EQ(PrintLabels(server, "three", 3), "completed");
    const std::string artifacts = std::string(VD_ARTIFACT_DIR) + "/pictures";
    // Cleared before the browser and the inspector write here, since InspectorPictures counts
    // whatever numbered files it finds.
    std::filesystem::remove_all(artifacts);
    const RunResult web =
        vdtest::Run("/usr/bin/python3", {VD_PAPPL_TEST_DIR "/quilby_pictures.py", "--port", std::to_string(server.Port()),
                                 "--printer", "labels", "--user", "admin", "--password",
                                 QuilbyServer::kAdminPassword, "--job", "1", "--artifacts", artifacts});
    std::cout << web.out << web.err;
    ASSERT_EQ(web.status, 0) << web.out << web.err << server.Log();

    const std::map<int, std::vector<Picture>> shown = BrowserPictures(web.out);
    // Two jobs are expected, the printed one as number 1 and the test label under a higher number.
    // The map is sorted by job, so rbegin() below is the test label.
    ASSERT_EQ(shown.size(), 2u) << web.out;
    const std::vector<Picture> job = InspectorPictures(server.DeviceDir("labels") + "/three.prn", artifacts + "/three");
    ASSERT_EQ(job.size(), 3u);
    EXPECT_TRUE(shown.at(1) == job) << "the last job's pictures differ from the device's stream";
    EXPECT_NE(job[0].pixels, std::vector<unsigned char>(job[0].pixels.size(), 255)) << "a blank label proves nothing";

    // The label of 59.94 x 80.01 mm, and the test label on the loaded
    // medium, 101.6 x 152.4 mm.
    const std::map<int, std::vector<Box>> outlines = BrowserOutlines(web.out);
    ASSERT_EQ(outlines.size(), 2u) << web.out;
    ExpectOutlineHoldsTheInk(shown.at(1), outlines.at(1), 708, 945);
    // At 300 dots per inch, 101.6 mm is 1200 dots and 152.4 mm is 1800.
    ExpectOutlineHoldsTheInk(shown.rbegin()->second, outlines.rbegin()->second, 1200, 1800);

    std::vector<std::string> files = DeviceFiles(server.DeviceDir("labels"));
    // DeviceFiles has already dropped the status polls, so without the job's own file just the
    // test label's remains, whatever its name.
    std::erase(files, "three.prn");
    ASSERT_EQ(files.size(), 1u) << "the test label's device file";
    const std::vector<Picture> test = InspectorPictures(server.DeviceDir("labels") + "/" + files[0], artifacts + "/test");
    ASSERT_FALSE(test.empty());
    EXPECT_TRUE(shown.rbegin()->second == test) << "the test label's pictures differ from the device's stream";
}

TEST(QuilbyPictures, OnlyTheAdministratorSeesThemAndPicturesAreNamedByNumbersOnly)
{
    QuilbyServer server;
    ASSERT_TRUE(server.Running());
    ASSERT_EQ(server.AddPrinter("labels", kModel).status, 0);
    ASSERT_EQ(PrintLabels(server, "one", 1), "completed");
    const std::string admin = "admin", password = QuilbyServer::kAdminPassword;
    // The expected statuses fall into three refusals: 401 without the right login, 404 for
    // well-formed numbers that have no picture, 400 for a query that is not exactly one job and
    // one label in plain digits. In the sign case %2B decodes to a plus, and 99999999999 exceeds
    // the largest 32-bit int, 2147483647.
    struct Case {
        const char* name;
        std::string path;
        std::string user, password;
        int status;
    } cases[] = {
        {"page_without_login", "/labels/labels", "", "", 401},
        {"picture_without_login", "/labels/label.png?job=1&label=1", "", "", 401},
        {"picture_with_wrong_password", "/labels/label.png?job=1&label=1", admin, "wrong", 401},
        {"picture_of_unknown_user", "/labels/label.png?job=1&label=1", "guest", password, 401},
        {"page_with_login", "/labels/labels", admin, password, 200},
        {"picture_with_login", "/labels/label.png?job=1&label=1", admin, password, 200},
        {"label_the_job_lacks", "/labels/label.png?job=1&label=2", admin, password, 404},
        {"job_never_printed", "/labels/label.png?job=7&label=1", admin, password, 404},
        {"no_label_number", "/labels/label.png?job=1", admin, password, 400},
        {"no_query", "/labels/label.png", admin, password, 400},
        {"path_for_a_job", "/labels/label.png?job=../1&label=1", admin, password, 400},
        {"leading_zero", "/labels/label.png?job=01&label=1", admin, password, 400},
        {"sign", "/labels/label.png?job=%2B1&label=1", admin, password, 400},
        {"beyond_int", "/labels/label.png?job=99999999999&label=1", admin, password, 400},
        {"other_field", "/labels/label.png?job=1&label=1&file=x", admin, password, 400},
        {"field_twice", "/labels/label.png?job=1&job=1&label=1", admin, password, 400},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const HttpAnswer answer = HttpGet(server.Port(), c.path, c.user, c.password);
        EXPECT_EQ(answer.status, c.status) << answer.body;
        if (c.status != 200) {
            // The hex escape ends before the P, which is no hex digit, so the literal is the PNG
            // signature's first four bytes.
            EXPECT_EQ(answer.body.find("\x89PNG"), std::string::npos);
        }
    }
    const HttpAnswer page = HttpGet(server.Port(), "/labels/labels", admin, password);
    // The page is HTML, so the ampersand in the picture's address appears escaped.
    EXPECT_NE(page.body.find("label.png?job=1&amp;label=1"), std::string::npos) << page.body;
    const HttpAnswer picture = HttpGet(server.Port(), "/labels/label.png?job=1&label=1", admin, password);
    EXPECT_EQ(picture.type, "image/png");
    EXPECT_EQ(picture.body.substr(0, 4), "\x89PNG");
}

TEST(QuilbyPictures, OnlyTheLastJobsKeepPicturesPrivatelyAcrossRestartsAndADeletedPrintersGo)
{
    QuilbyServer server;
    ASSERT_TRUE(server.Running());
    ASSERT_EQ(server.AddPrinter("labels", kModel).status, 0);
    // Five jobs of two labels each: jobs 1 and 2 must lose their pictures, 3 to 5 keep them.
    const int jobs = kKeptJobs + 2;
    for (int job = 1; job <= jobs; ++job)
        ASSERT_EQ(PrintLabels(server, "job" + std::to_string(job), 2), "completed") << job;

    const std::string spool = server.Root() / "state/spool";
    const std::string folder = PrinterPictureFolder(server);
    std::vector<std::string> kept = ListDirectory(folder);
    // The names are sorted as text, which matches the numeric order only while job numbers have a
    // single digit.
    std::sort(kept.begin(), kept.end());
    EXPECT_EQ(kept, (std::vector<std::string>{"3", "4", "5"})) << "the pictures of the last jobs only";
    // The mask removes the file type and keeps the permission, set-id and sticky bits, so 0700
    // means that none of the others is set.
    EXPECT_EQ(FileMode(spool + "/labels") & 07777, 0700u);
    EXPECT_EQ(FileMode(folder) & 07777, 0700u);
    for (const std::string& job : kept) {
        EXPECT_EQ(FileMode(folder + "/" + job) & 07777, 0700u) << job;
        for (const std::string& file : ListDirectory(folder + "/" + job))
            EXPECT_EQ(FileMode(folder + "/" + job + "/" + file) & 07777, 0600u) << job << "/" << file;
    }
    const std::string password = QuilbyServer::kAdminPassword;
    EXPECT_EQ(HttpGet(server.Port(), "/labels/label.png?job=2&label=1", "admin", password).status, 404);
    EXPECT_EQ(HttpGet(server.Port(), "/labels/label.png?job=5&label=2", "admin", password).status, 200);

    // The jobs stay in the history across a restart, and their pictures.
    server.Stop();
    ASSERT_TRUE(server.Start()) << server.Log();
    EXPECT_EQ(HttpGet(server.Port(), "/labels/label.png?job=5&label=2", "admin", password).status, 200)
        << server.Log();

    // Jobs 3 and 4 leave the history (as PAPPL's cleaning of old jobs drops
    // them): their pictures go.
    server.Stop();
    // The state file is edited between Stop and Start, so the next start reads the shortened
    // history.
    std::istringstream state(ReadFile(server.StateFile()));
    std::string line, kept5;
    while (std::getline(state, line)) {
        // Every line that is no job is kept. The leading space and the closing quote make the
        // match exact: id="15" or id="50" would not pass for job 5.
        if (!line.starts_with("Job ") || line.find(" id=\"5\"") != std::string::npos)
            kept5 += line + "\n";
    }
    WriteFile(server.StateFile(), kept5, 0600);
    ASSERT_TRUE(server.Start()) << server.Log();
    // The removal is waited for, as it need not be finished when Start returns. The folder's path,
    // taken before the restarts, still holds because the server keeps its root.
    EXPECT_TRUE(WaitUntil([&] { return ListDirectory(folder) == std::vector<std::string>{"5"}; }, 30000))
        << "pictures of jobs gone from the history stay";

    const RunResult removed = server.IppTool(server.AdminSystemUri(), "delete-printer.test", {{"id", "1"}});
    ASSERT_EQ(removed.status, 0) << removed.out << removed.err;
    // The parent directory is checked, so the printer's own folder has to go too, not just the
    // pictures in it.
    EXPECT_TRUE(WaitUntil([&] { return ListDirectory(spool + "/labels").empty(); }, 30000))
        << "the deleted printer's pictures stay";
}
