// quilby beside LPrint (Debian's lprint with its 4-inch 300 dpi ZPL driver)
// and beside the floor of PAPPL itself (vdbench_pappl_floor: a driver that
// does nothing with its lines): the same 4 x 6 inch label (1200 x 1800 dots,
// PWG raster and PNG), 20 jobs of each sent one after the other to the
// servers in turn; the time from submission until the job is completed
// (median, 90th percentile) and the server's CPU time per job; a 20-page PWG
// raster job (time and CPU per page); the server's peak memory for a 1-page
// and a 20-page job, each on a fresh server. The servers listen on 127.0.0.1
// only, with private state, spool and socket, log at level info, and print
// to a file: device. Then the labels per second of one printer taking
// jobs as fast as it can, and of four printers of one server at once, for
// quilby and LPrint, with each server held to the two least busy CPUs and
// free to use them all. Not a test.
//
//   vdbench_quilby_lprint [--jobs N] [--profile quilby|floor|lprint [--png]]
//                         [--throughput] [--throughput-jobs N]
//
// --profile runs the PWG raster jobs on that one server only, and waits 2 s
// after printing its PID, so that a profiler (perf record -p, strace -c -p)
// can attach before the first job. --throughput runs only the labels per
// second (--throughput-jobs: jobs per printer, 40 unless given); with
// --profile quilby or lprint, only that server's rows, each server's PID
// printed 2 s before its measured jobs.
#include <arpa/inet.h>
#include <cups/cups.h>
#include <cups/raster.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <png.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "bench/labelpage.h"
#include "bench/printerapp/cpupin.h"
#include "printlang/printhead.h"
#include "testkit/quilbyserver.h"

namespace {

using Clock = std::chrono::steady_clock;
// Both document writers take their dimensions from these two constants and index the grey buffer
// by them, so buffer, PWG header and PNG header agree only as long as all of them use the same
// pair.
constexpr int kWidth = 1200;   // 4 inches at 300 dpi
constexpr int kLines = 1800;   // 6 inches

// ---- documents ----------------------------------------------------------

std::vector<uint8_t> GreyLabel()
{
    // The fixed seed gives each run the same picture, which keeps document size and decoding work
    // comparable between runs.
    const std::vector<uint8_t> rgb = vdbench::LabelSamples(kWidth, kLines, 7);
    std::vector<uint8_t> grey(size_t(kWidth) * kLines);
    // The weights add up to 1000, so white stays exactly 255. The blue of the logo (20, 90, 180)
    // gives 79330 / 1000 = 79 and its red ring (200, 30, 30) gives 80, both cut down to whole
    // numbers.
    for (size_t i = 0; i < grey.size(); ++i)
        grey[i] = uint8_t((rgb[3 * i] * 299 + rgb[3 * i + 1] * 587 + rgb[3 * i + 2] * 114) / 1000);
    return grey;
}

bool WritePwg(const std::string& path, const std::vector<uint8_t>& grey, int pages)
{
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0)
        return false;
    cups_raster_t* raster = cupsRasterOpen(fd, CUPS_RASTER_WRITE_PWG);
    cups_page_header2_t header{};
    header.cupsWidth = kWidth;
    header.cupsHeight = kLines;
    header.cupsBitsPerColor = header.cupsBitsPerPixel = 8;
    header.cupsBytesPerLine = kWidth;
    header.cupsColorOrder = CUPS_ORDER_CHUNKED;
    header.cupsColorSpace = CUPS_CSPACE_SW;
    header.cupsNumColors = 1;
    header.HWResolution[0] = header.HWResolution[1] = kHeadDotsPerInch;
    header.PageSize[0] = 288;
    header.PageSize[1] = 432;
    header.cupsInteger[CUPS_RASTER_PWG_TotalPageCount] = unsigned(pages);
    std::snprintf(header.MediaColor, sizeof header.MediaColor, "white");
    bool ok = raster != nullptr;
    for (int page = 0; ok && page < pages; ++page) {
        ok = cupsRasterWriteHeader2(raster, &header) != 0;
        ok = ok && cupsRasterWritePixels(raster, const_cast<uint8_t*>(grey.data()), unsigned(grey.size())) ==
                       grey.size();
    }
    if (raster != nullptr)
        cupsRasterClose(raster);
    return close(fd) == 0 && ok;
}

bool WritePng(const std::string& path, const std::vector<uint8_t>& grey)
{
    FILE* out = std::fopen(path.c_str(), "wb");
    if (out == nullptr)
        return false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // libpng reports errors by jumping back to this point, so a failure in any of the png calls
    // below ends up in this branch, which frees the structures and closes the file.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        std::fclose(out);
        return false;
    }
    png_init_io(png, out);
    png_set_IHDR(png, info, kWidth, kLines, 8, PNG_COLOR_TYPE_GRAY, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    // The PNG unit is pixels per metre: 300 / 0.0254 is about 11811. Without it the image would
    // carry no physical size, only its 1200 x 1800 pixels.
    png_set_pHYs(png, info, 11811, 11811, PNG_RESOLUTION_METER);  // 300 dpi
    png_write_info(png, info);
    for (int y = 0; y < kLines; ++y)
        png_write_row(png, grey.data() + size_t(y) * kWidth);
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    // Buffered data may reach the disk only here, so the result of fclose decides whether the file
    // counts as written.
    return std::fclose(out) == 0;
}

// ---- process figures ----------------------------------------------------

// CPU seconds of the process and its waited-for children (the print filter
// of a quilby job is a child).
double CpuSeconds(pid_t pid)
{
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The second field is the program's name in parentheses and may itself hold spaces or
    // parentheses. Searching for the last closing one finds the true end of the name; the text two
    // characters further on begins with field 3.
    const size_t paren = text.rfind(')');
    if (paren == std::string::npos)
        return 0;
    std::istringstream fields(text.substr(paren + 2));
    std::string field;
    double ticks = 0;
    // Fields 14 to 17 are user and system time of the process, then user and system time of its
    // waited-for children, in clock ticks. A child's time appears only once the server has
    // collected it. A process that is gone yields 0.
    for (int index = 3; fields >> field && index <= 17; ++index)
        if (index >= 14)
            ticks += std::strtod(field.c_str(), nullptr);
    return ticks / double(sysconf(_SC_CLK_TCK));
}

struct Memory {
    long setupPeakKb = -1;  // start and printer set-up
    long idleKb = -1;       // resident once set up
    long jobPeakKb = -1;    // the peak while the job printed
};

// Starts the process's peak resident memory again from its resident memory.
void ResetPeak(pid_t pid)
{
    std::ofstream("/proc/" + std::to_string(pid) + "/clear_refs") << "5";
}

// Peak resident memory in kB (VmHWM).
long PeakKb(pid_t pid)
{
    // The kernel keeps this as a high-water mark for the process itself: it does not fall when
    // memory is released, and children are not part of it. Returns 0 if the entry cannot be read.
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(in, line))
        if (line.starts_with("VmHWM:"))
            return std::strtol(line.c_str() + 6, nullptr, 10);
    return 0;
}

// ---- the servers --------------------------------------------------------

bool Answers(int port)
{
    // Only tests whether something accepts a connection on the loopback port; nothing is sent, and
    // the connection is closed at once. Spawn calls it repeatedly while a server starts up.
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = htons(uint16_t(port));
    const bool ok = connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
    close(fd);
    return ok;
}

// The printers of a server: "label", "label2", "label3", ...
std::string PrinterName(int printer)
{
    return printer == 0 ? "label" : "label" + std::to_string(printer + 1);
}

// One server with one printer (or a few), as the bench sees it.
class Server {
public:
    virtual ~Server() = default;
    virtual pid_t Pid() const = 0;
    virtual int Port() const = 0;
    virtual std::string Media() const = 0;     // the 4 x 6 inch label's name
    virtual std::string Name() const = 0;
    // The printer's path.
    std::string Resource(int printer = 0) const { return "/ipp/print/" + PrinterName(printer); }
};

class Quilby : public Server {
public:
    // As installed: the tests' shortened end wait of the filter is undone.
    explicit Quilby(int printers = 1) : server_(std::map<std::string, std::string>{{"VD_END_WAIT_MS", ""}})
    {
        ok_ = server_.Running();
        for (int printer = 0; ok_ && printer < printers; ++printer)
            ok_ = server_.AddPrinter(PrinterName(printer), "kx7620em").status == 0;
    }
    bool Ok() const { return ok_; }
    pid_t Pid() const override { return server_.Pid(); }
    int Port() const override { return server_.Port(); }
    std::string Media() const override { return "om_102x152_101.6x152.4mm"; }
    std::string Name() const override { return "quilby"; }

private:
    vdtest::QuilbyServer server_;
    bool ok_ = false;
};

// A server program started here with its environment pointed at a private
// folder, stopped by its PID.
class SpawnedServer : public Server {
public:
    ~SpawnedServer() override
    {
        if (pid_ <= 0)
            return;
        kill(pid_, SIGTERM);
        if (!vdtest::WaitUntil([&] { return waitpid(pid_, nullptr, WNOHANG) == pid_; }, 10000)) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
    }
    bool Ok() const { return ok_; }
    pid_t Pid() const override { return pid_; }
    int Port() const override { return port_; }

protected:
    // Starts args (a full path first); true once the port answers.
    bool Spawn(const std::vector<std::string>& args)
    {
        const std::string dir = root_.Path();
        pid_ = fork();
        if (pid_ == 0) {
            // These run in the child alone, so the private folder takes effect for the server
            // while the bench keeps its own environment.
            setenv("HOME", dir.c_str(), 1);
            setenv("TMPDIR", dir.c_str(), 1);
            setenv("SNAP_COMMON", dir.c_str(), 1);
            std::vector<char*> argv;
            for (const std::string& arg : args)
                argv.push_back(const_cast<char*>(arg.c_str()));
            // execv needs a null pointer at the end of the list. The strings belong to args, which
            // stays alive until the program is replaced.
            argv.push_back(nullptr);
            execv(argv[0], argv.data());
            // Reached only if execv failed. _exit leaves without running the destructors and exit
            // handlers copied from the parent, which could otherwise touch the parent's servers
            // and buffered output.
            _exit(127);
        }
        // A program that could not be started shows up only as a port that stays silent, so the
        // call then waits for the whole limit before it returns false.
        return pid_ > 0 && vdtest::WaitUntil([&] { return Answers(port_); }, 20000);
    }

    vdtest::TempRoot root_;
    pid_t pid_ = -1;
    // Chosen when the member is initialised, before the derived constructor's body runs, so that
    // body can already put the number into the server's arguments.
    int port_ = vdtest::FreeLoopbackPort();
    bool ok_ = false;
};

class Lprint : public SpawnedServer {
public:
    explicit Lprint(int printers = 1)
    {
        const std::string dir = root_.Path();
        vdtest::MakeDirs(dir + "/spool");
        if (!Spawn({"/usr/bin/lprint", "server", "-o", "listen-hostname=127.0.0.1", "-o",
                    "server-port=" + std::to_string(port_), "-o", "log-file=" + dir + "/log", "-o", "log-level=info",
                    "-o", "spool-directory=" + dir + "/spool"}))
            return;
        ok_ = true;
        for (int printer = 0; ok_ && printer < printers; ++printer)
            ok_ = AddPrinter(PrinterName(printer));
    }
    std::string Media() const override { return "oe_4x6-label_4x6in"; }
    std::string Name() const override { return "LPrint"; }

private:
    // The first printer writes into device/, the others into device-<name>/.
    bool AddPrinter(const std::string& name)
    {
        const std::string device = root_.Path() + (name == PrinterName(0) ? "/device" : "/device-" + name);
        vdtest::MakeDirs(device);
        const vdtest::RunResult added = vdtest::Run(
            "/usr/bin/ipptool",
            {"-t", "-d", "driver=zpl_4inch-300dpi-tt", "-d", "device=file://" + device + "?ext=zpl", "-d",
             "name=" + name, "ipp://127.0.0.1:" + std::to_string(port_) + "/ipp/system",
             std::string(VD_PAPPL_TEST_DIR) + "/create-printer.test"});
        if (added.status != 0)
            std::fprintf(stderr, "lprint: %s%s\n", added.out.c_str(), added.err.c_str());
        return added.status == 0;
    }
};

// PAPPL with a driver that does nothing with the lines it is given.
class Floor : public SpawnedServer {
public:
    Floor()
    {
        const std::string dir = root_.Path();
        vdtest::MakeDirs(dir + "/spool");
        vdtest::MakeDirs(dir + "/device");
        // The port and the folder are the two arguments the floor program takes. It has its
        // printer ready from the start, so no step for adding one follows, unlike with LPrint.
        ok_ = Spawn({VD_PAPPL_FLOOR_BIN, std::to_string(port_), dir});
        if (!ok_)
            std::fprintf(stderr, "the PAPPL floor server did not start\n");
    }
    std::string Media() const override { return "oe_4x6-label_4x6in"; }
    std::string Name() const override { return "PAPPL floor"; }
};

// ---- jobs -----------------------------------------------------------------

ipp_t* Request(ipp_op_t op, const Server& server, int printer = 0)
{
    ipp_t* request = ippNewRequest(op);
    const std::string uri = "ipp://127.0.0.1:" + std::to_string(server.Port()) + server.Resource(printer);
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr, uri.c_str());
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr, "bench");
    return request;
}

using Connection = std::unique_ptr<http_t, void (*)(http_t*)>;

Connection Connect(const Server& server)
{
    return Connection(
        httpConnect2("127.0.0.1", server.Port(), nullptr, AF_INET, HTTP_ENCRYPTION_NEVER, 1, 30000, nullptr),
        httpClose);
}

// Sends the document to the printer, again while it answers busy; the job's
// ID, or 0 when it was refused.
int SubmitJob(http_t* http, const Server& server, int printer, const std::string& file, const char* format)
{
    int jobId = 0;
    for (int attempt = 0; attempt < 5000 && jobId == 0; ++attempt) {
        ipp_t* request = Request(IPP_OP_PRINT_JOB, server, printer);
        ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_MIMETYPE, "document-format", nullptr, format);
        ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "job-name", nullptr, "bench");
        ippAddString(request, IPP_TAG_JOB, IPP_TAG_KEYWORD, "media", nullptr, server.Media().c_str());
        ipp_t* response = cupsDoFileRequest(http, request, server.Resource(printer).c_str(), file.c_str());
        if (cupsLastError() == IPP_STATUS_ERROR_BUSY) {
            ippDelete(response);
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
            continue;
        }
        if (ipp_attribute_t* id = ippFindAttribute(response, "job-id", IPP_TAG_INTEGER))
            jobId = ippGetInteger(id, 0);
        ippDelete(response);
        if (jobId == 0) {
            std::fprintf(stderr, "%s: Print-Job failed: %s\n", server.Name().c_str(), cupsLastErrorString());
            return 0;
        }
    }
    return jobId;
}

// Waits for the job's end: true when it completed.
bool WaitForCompleted(http_t* http, const Server& server, int printer, int jobId)
{
    for (;;) {
        ipp_t* request = Request(IPP_OP_GET_JOB_ATTRIBUTES, server, printer);
        ippAddInteger(request, IPP_TAG_OPERATION, IPP_TAG_INTEGER, "job-id", jobId);
        ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes", nullptr, "job-state");
        ipp_t* response = cupsDoRequest(http, request, server.Resource(printer).c_str());
        ipp_attribute_t* state = ippFindAttribute(response, "job-state", IPP_TAG_ENUM);
        const int value = state != nullptr ? ippGetInteger(state, 0) : IPP_JSTATE_ABORTED;
        ippDelete(response);
        if (value >= IPP_JSTATE_CANCELED)
            return value == IPP_JSTATE_COMPLETED;
        // Asked every millisecond: a label takes a few, so a coarser wait
        // would round each job's time up to its steps.
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

// Sends the document and waits for the job's end; the seconds from the
// submission to the completed job, or a negative number when it did not
// complete.
double PrintAndWait(const Server& server, const std::string& file, const char* format)
{
    const Connection http = Connect(server);
    if (!http)
        return -1;
    const auto start = Clock::now();
    const int jobId = SubmitJob(http.get(), server, 0, file, format);
    if (jobId == 0 || !WaitForCompleted(http.get(), server, 0, jobId))
        return -1;
    return std::chrono::duration<double>(Clock::now() - start).count();
}

struct Figures {
    std::vector<double> seconds;
    double cpu = 0;  // per job
};

double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    // With an even count this takes the upper of the two middle values: for 20 jobs it is index
    // 10, the 11th smallest. The parameter is a copy, so sorting leaves the caller's order alone.
    return values.empty() ? 0 : values[values.size() / 2];
}

double Percentile90(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    // Rounds nine tenths of the count up and takes the value of that rank. For 20 jobs (180 + 9) /
    // 10 - 1 = 17, the 18th smallest; for a single job it is index 0.
    return values.empty() ? 0 : values[std::min(values.size() - 1, (values.size() * 9 + 9) / 10 - 1)];
}

// jobs of the file on each server, the servers taking turns job by job.
std::vector<Figures> RunInTurns(const std::vector<const Server*>& servers, const std::string& file, const char* format,
                                int jobs)
{
    std::vector<Figures> figures(servers.size());
    std::vector<double> cpuStart(servers.size());
    // CPU time is read once before and once after the whole batch, since the kernel counts in
    // ticks too coarse for a single short job. The difference is shared out over the jobs, so jobs
    // must be at least 1.
    for (size_t s = 0; s < servers.size(); ++s)
        cpuStart[s] = CpuSeconds(servers[s]->Pid());
    for (int job = 0; job < jobs; ++job) {
        // Taking turns spreads slow changes of the machine, such as clock speed or other load,
        // over all servers instead of charging them to one.
        for (size_t s = 0; s < servers.size(); ++s) {
            const double seconds = PrintAndWait(*servers[s], file, format);
            if (seconds < 0)
                std::fprintf(stderr, "%s: a %s job did not complete\n", servers[s]->Name().c_str(), format);
            figures[s].seconds.push_back(seconds);
        }
    }
    for (size_t s = 0; s < servers.size(); ++s)
        figures[s].cpu = (CpuSeconds(servers[s]->Pid()) - cpuStart[s]) / jobs;
    return figures;
}

template <typename ServerType>
Memory MemoryOfOneJob(const std::string& file)
{
    Memory memory;
    ServerType server;
    if (!server.Ok())
        return memory;
    // The set-up's peak (quilby's administrator login hashes the password
    // with yescrypt, 16 MB by design) is not the job's: the peak starts
    // again from what the server holds now.
    memory.setupPeakKb = PeakKb(server.Pid());
    ResetPeak(server.Pid());
    memory.idleKb = PeakKb(server.Pid());
    if (PrintAndWait(server, file, "image/pwg-raster") < 0)
        return memory;
    memory.jobPeakKb = PeakKb(server.Pid());
    return memory;
}

// The label's jobs (PWG raster, or PNG) on one server alone, for a profiler.
template <typename ServerType>
int ProfileOne(const std::string& file, const char* format, int jobs)
{
    ServerType server;
    if (!server.Ok())
        return 1;
    std::fprintf(stderr, "%s server PID %d\n", server.Name().c_str(), int(server.Pid()));
    std::this_thread::sleep_for(std::chrono::seconds(2));
    const std::vector<const Server*> servers = {&server};
    RunInTurns(servers, file, format, 1);  // warm-up
    const Figures figures = RunInTurns(servers, file, format, jobs).front();
    std::printf("| %s label, %d jobs | %s | %.4f s | %.4f s | %.4f s |\n", format, jobs, server.Name().c_str(),
                Median(figures.seconds), Percentile90(figures.seconds), figures.cpu);
    return 0;
}

// ---- labels per second ---------------------------------------------------

constexpr int kThroughputPrinters = 4;
constexpr int kThroughputRounds = 3;  // each a run of one printer, then of four

// The printer's jobs sent one after the other as fast as it takes them,
// then waited for; true when every one completed.
bool SendJobsAndWait(const Server& server, int printer, const std::string& file, int jobs)
{
    const Connection http = Connect(server);
    if (!http)
        return false;
    std::vector<int> ids;
    for (int job = 0; job < jobs; ++job) {
        const int id = SubmitJob(http.get(), server, printer, file, "image/pwg-raster");
        if (id == 0)
            return false;
        ids.push_back(id);
    }
    return std::all_of(ids.begin(), ids.end(),
                       [&](int id) { return WaitForCompleted(http.get(), server, printer, id); });
}

struct Throughput {
    double labelsPerSecond = 0;
    double cpuPerLabel = 0;  // the server's CPU seconds
    bool ok = false;
};

// jobs PWG raster label jobs on each of the first printers of the server at
// once, one client thread per printer.
Throughput OnPrinters(const Server& server, int printers, const std::string& file, int jobs)
{
    const double cpuStart = CpuSeconds(server.Pid());
    const auto start = Clock::now();
    std::vector<char> completed(size_t(printers), 0);
    std::vector<std::thread> clients;
    for (int printer = 0; printer < printers; ++printer)
        clients.emplace_back([&, printer] { completed[size_t(printer)] = SendJobsAndWait(server, printer, file, jobs); });
    for (std::thread& client : clients)
        client.join();
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    const int labels = printers * jobs;
    Throughput figures;
    figures.ok = std::all_of(completed.begin(), completed.end(), [](char ok) { return ok != 0; });
    figures.labelsPerSecond = labels / seconds;
    figures.cpuPerLabel = (CpuSeconds(server.Pid()) - cpuStart) / labels;
    return figures;
}

// The median of the rounds' figures.
Throughput MedianOf(const std::vector<Throughput>& rounds)
{
    std::vector<double> rates, cpus;
    for (const Throughput& round : rounds) {
        rates.push_back(round.labelsPerSecond);
        cpus.push_back(round.cpuPerLabel);
    }
    Throughput median;
    median.labelsPerSecond = Median(rates);
    median.cpuPerLabel = Median(cpus);
    median.ok = std::all_of(rounds.begin(), rounds.end(), [](const Throughput& round) { return round.ok; });
    return median;
}

// The row of one server with four printers, started on cpus (nullptr: on
// every CPU): one printer alone, then four at once, on the same server, in
// turns; the median of the rounds. announce: its PID is printed 2 s before
// the measured jobs, for a profiler.
template <typename ServerType>
std::string ThroughputRow(const std::string& pwg, int jobs, const cpu_set_t* cpus, const std::string& cpuText,
                          bool announce)
{
    std::unique_ptr<ServerType> server;
    {
        const vdbench::ForksPinned pinned(cpus);
        server = std::make_unique<ServerType>(kThroughputPrinters);
    }
    if (!server->Ok())
        return "| " + server->Name() + " | " + cpuText + " | did not start | | | |";
    for (int printer = 0; printer < kThroughputPrinters; ++printer)
        SendJobsAndWait(*server, printer, pwg, 1);  // warm-up: each printer's first job
    if (announce) {
        std::fprintf(stderr, "%s server on CPUs %s: PID %d\n", server->Name().c_str(), cpuText.c_str(),
                     int(server->Pid()));
        std::this_thread::sleep_for(std::chrono::seconds(2));
    }
    std::vector<Throughput> ones, fours;
    for (int round = 0; round < kThroughputRounds; ++round) {
        ones.push_back(OnPrinters(*server, 1, pwg, jobs));
        fours.push_back(OnPrinters(*server, kThroughputPrinters, pwg, jobs));
    }
    const Throughput one = MedianOf(ones), four = MedianOf(fours);
    if (cpus != nullptr && !vdbench::AllThreadsOn(server->Pid(), *cpus))
        std::fprintf(stderr, "%s: a thread of the server ran beyond CPUs %s\n", server->Name().c_str(),
                     cpuText.c_str());
    if (!one.ok || !four.ok)
        std::fprintf(stderr, "%s: a job did not complete\n", server->Name().c_str());
    char row[256];
    std::snprintf(row, sizeof row, "| %s | %s | %.1f | %.1f | %.2f | %.1f ms / %.1f ms |", server->Name().c_str(),
                  cpuText.c_str(), one.labelsPerSecond, four.labelsPerSecond,
                  four.labelsPerSecond / one.labelsPerSecond, one.cpuPerLabel * 1000, four.cpuPerLabel * 1000);
    return row;
}

// quilby and LPrint on two CPUs, then free to use every CPU; only is
// "quilby" or "lprint" for that server's rows alone.
void PrintThroughput(const std::string& pwg, int jobs, const std::string& only)
{
    const cpu_set_t two = vdbench::QuietestCpus(2);
    const std::string twoText = "2 (" + vdbench::CpuList(two) + ")";
    cpu_set_t all;
    CPU_ZERO(&all);
    sched_getaffinity(0, sizeof all, &all);
    const std::string allText = "all " + std::to_string(CPU_COUNT(&all));
    const bool quilby = only != "lprint", lprint = only != "quilby", announce = !only.empty();
    std::vector<std::string> rows;
    for (const cpu_set_t* cpus : {&two, static_cast<const cpu_set_t*>(nullptr)}) {
        const std::string& cpuText = cpus != nullptr ? twoText : allText;
        if (quilby)
            rows.push_back(ThroughputRow<Quilby>(pwg, jobs, cpus, cpuText, announce));
        if (lprint)
            rows.push_back(ThroughputRow<Lprint>(pwg, jobs, cpus, cpuText, announce));
    }
    std::printf("\nPWG raster labels per second, the median of %d rounds:\n\n", kThroughputRounds);
    std::printf("| server | CPUs | 1 printer, %d jobs: labels/s | %d printers, %d jobs each: labels/s | ratio | "
                "server CPU per label, 1 / %d printers |\n|---|---|---|---|---|---|\n",
                jobs, kThroughputPrinters, jobs, kThroughputPrinters);
    for (const std::string& row : rows)
        std::printf("%s\n", row.c_str());
}

}  // namespace

int main(int argc, char** argv)
{
    int jobs = 20;
    int throughputJobs = 40;
    bool throughputOnly = false;
    std::string profile;
    bool profilePng = false;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--jobs") == 0 && i + 1 < argc)
            jobs = std::max(1, std::atoi(argv[++i]));
        else if (std::strcmp(argv[i], "--throughput-jobs") == 0 && i + 1 < argc)
            throughputJobs = std::max(1, std::atoi(argv[++i]));
        else if (std::strcmp(argv[i], "--throughput") == 0)
            throughputOnly = true;
        else if (std::strcmp(argv[i], "--profile") == 0 && i + 1 < argc)
            profile = argv[++i];
        else if (std::strcmp(argv[i], "--png") == 0)
            profilePng = true;
    }
    vdtest::TempRoot work;
    const std::vector<uint8_t> grey = GreyLabel();
    const std::string pwg = work / "label.pwg", png = work / "label.png", pwg20 = work / "label20.pwg";
    if (!WritePwg(pwg, grey, 1) || !WritePng(png, grey) || !WritePwg(pwg20, grey, 20)) {
        std::fprintf(stderr, "cannot write the documents\n");
        return 1;
    }

    if (throughputOnly) {
        if (!profile.empty() && profile != "quilby" && profile != "lprint") {
            std::fprintf(stderr, "--throughput --profile takes quilby or lprint\n");
            return 2;
        }
        PrintThroughput(pwg, throughputJobs, profile);
        return 0;
    }
    const std::string& profiled = profilePng ? png : pwg;
    const char* profiledFormat = profilePng ? "image/png" : "image/pwg-raster";
    if (profile == "quilby")
        return ProfileOne<Quilby>(profiled, profiledFormat, jobs);
    if (profile == "floor")
        return ProfileOne<Floor>(profiled, profiledFormat, jobs);
    if (profile == "lprint")
        return ProfileOne<Lprint>(profiled, profiledFormat, jobs);
    if (!profile.empty()) {
        std::fprintf(stderr, "--profile takes quilby, floor or lprint\n");
        return 2;
    }

    std::vector<std::string> rows;
    {
        Quilby quilby;
        Floor floor;
        Lprint lprint;
        if (!quilby.Ok() || !floor.Ok() || !lprint.Ok()) {
            std::fprintf(stderr, "a server did not start\n");
            return 1;
        }
        const std::vector<const Server*> servers = {&quilby, &floor, &lprint};
        RunInTurns(servers, pwg, "image/pwg-raster", 1);  // warm-up
        for (const auto& [file, format, label] :
             {std::tuple{pwg, "image/pwg-raster", "PWG raster label"}, std::tuple{png, "image/png", "PNG label"}}) {
            const std::vector<Figures> figures = RunInTurns(servers, file, format, jobs);
            for (size_t s = 0; s < servers.size(); ++s) {
                char row[256];
                std::snprintf(row, sizeof row, "| %s, %d jobs | %s | %.3f s | %.3f s | %.3f s |", label, jobs,
                              servers[s]->Name().c_str(), Median(figures[s].seconds),
                              Percentile90(figures[s].seconds), figures[s].cpu);
                rows.push_back(row);
            }
        }
        const std::vector<Figures> pages = RunInTurns(servers, pwg20, "image/pwg-raster", 3);
        for (size_t s = 0; s < servers.size(); ++s) {
            char row[256];
            std::snprintf(row, sizeof row, "| 20-page PWG raster job, per page (median of 3 jobs) | %s | %.3f s | | %.3f s |",
                          servers[s]->Name().c_str(), Median(pages[s].seconds) / 20, pages[s].cpu / 20);
            rows.push_back(row);
        }
    }
    std::printf("| document | server | to completed (median) | p90 | CPU per job |\n|---|---|---|---|---|\n");
    for (const std::string& row : rows)
        std::printf("%s\n", row.c_str());

    std::printf("\n| server | set-up peak | idle | peak, 1-page job | peak, 20-page job |\n|---|---|---|---|---|\n");
    const auto row = [&](const char* name, const Memory& one, const Memory& twenty) {
        std::printf("| %s | %ld kB | %ld kB | %ld kB | %ld kB |\n", name, one.setupPeakKb, one.idleKb, one.jobPeakKb,
                    twenty.jobPeakKb);
    };
    row("quilby", MemoryOfOneJob<Quilby>(pwg), MemoryOfOneJob<Quilby>(pwg20));
    row("PAPPL floor", MemoryOfOneJob<Floor>(pwg), MemoryOfOneJob<Floor>(pwg20));
    row("LPrint", MemoryOfOneJob<Lprint>(pwg), MemoryOfOneJob<Lprint>(pwg20));
    PrintThroughput(pwg, throughputJobs, "");
    return 0;
}
