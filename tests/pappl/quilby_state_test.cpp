// quilby's state across restarts: printers, defaults, vendor options and the
// loaded medium (also a custom size) after a clean stop and after kill -9,
// kill -9 while jobs run and the state is saved, and damaged state files
// that the server starts from with what it can read.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <mutex>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "printerapp/state.h"
#include "testkit/quilbyserver.h"
#include "tests/pappl/rasterfile.h"

namespace vdtest {
namespace {

const char* const kModel = "kx7620em";

// Defaults none of which is the model's own: darkness 0 and the slow speed
// are the ones PAPPL 1.3.1 itself does not save.
const std::map<std::string, std::string> kDefaults = {
    {"darkness", "0"}, {"speed", "5080"}, {"quality", "5"}, {"cutlabel", "3"}, {"mirror", "on"},
    {"ready", "custom_ready_58x40mm"},
};

// The lines of one printer's block in a state file.
std::string PrinterBlock(const std::string& state, const std::string& name)
{
    const size_t start = state.find("name=\"" + name + "\"");
    if (start == std::string::npos)
        return "";
    return state.substr(start, state.find("</Printer>", start) - start);
}

RunResult PrintLabel(const QuilbyServer& server, const std::string& printer, const std::string& file,
                     const std::string& jobName, int timeout = 60)
{
    return server.IppTool(server.PrinterUri(printer), "print-job.test",
                          {{"filename", file}, {"format", "image/pwg-raster"}, {"media", "om_60x80_59.94x80.01mm"},
                           {"jobname", jobName}, {"quality", "4"}, {"darkness", "50"}, {"content", "auto"}},
                          timeout);
}

bool HasDefaults(const QuilbyServer& server, const std::string& printer, std::string* out = nullptr)
{
    const RunResult run = server.IppTool(server.PrinterUri(printer), "expect-defaults.test", kDefaults, 10);
    if (out != nullptr)
        *out = run.out;
    return run.status == 0;
}

// Until the state file on disk holds the defaults (a save has happened).
bool SavedWithDefaults(const QuilbyServer& server)
{
    server.Wake();
    const std::string state = FileExists(server.StateFile()) ? ReadFile(server.StateFile()) : "";
    return state.find("print-speed-default 5080") != std::string::npos &&
           state.find("custom_ready_58x40mm") != std::string::npos;
}

// The folders of the pipe the state goes through, in the spool directory.
std::vector<std::string> StatePipeFolders(const QuilbyServer& server)
{
    std::vector<std::string> folders;
    for (const auto& entry : std::filesystem::directory_iterator(server.Root() / "state/spool"))
        if (entry.path().filename().string().starts_with("state-"))
            folders.push_back(entry.path().string());
    return folders;
}

void KillNow(QuilbyServer& server)
{
    kill(server.Pid(), SIGKILL);
    EXPECT_TRUE(WaitUntil([&] { return !server.Alive(); }, 5000)) << "the server outlived kill -9";
    server.Stop();
}

TEST(QuilbyState, PrintersDefaultsAndLoadedMediumSurviveRestart)
{
    struct Case {
        const char* name;
        bool killed;  // kill -9 instead of a clean stop
    } cases[] = {{"clean_stop", false}, {"kill_9", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QuilbyServer server;
        ASSERT_TRUE(server.Running());
        ASSERT_EQ(server.AddPrinter("label", kModel).status, 0);
        ASSERT_EQ(server.AddPrinter("spare", "kx6020").status, 0);
        RunResult set = server.IppTool(server.AdminPrinterUri("label"), "set-defaults.test", kDefaults);
        ASSERT_EQ(set.status, 0) << set.out << set.err;
        std::string seen;
        ASSERT_TRUE(HasDefaults(server, "label", &seen)) << seen;
        ASSERT_TRUE(WaitUntil([&] { return SavedWithDefaults(server); }, 10000)) << ReadFile(server.StateFile());

        if (c.killed) {
            KillNow(server);
            // A killed server leaves its pipe folder; the next one clears it.
            EXPECT_EQ(StatePipeFolders(server).size(), 1u);
        } else {
            server.Stop();
        }
        ASSERT_TRUE(server.Start());
        EXPECT_TRUE(HasDefaults(server, "label", &seen)) << seen << "\nstate:\n" << ReadFile(server.StateFile());
        const RunResult printers = server.IppTool(server.SystemUri(), "get-printers.test", {}, 10);
        EXPECT_EQ(printers.status, 0) << printers.out;
        EXPECT_NE(printers.out.find("spare"), std::string::npos) << printers.out;
        EXPECT_EQ(server.Log().find("damaged"), std::string::npos) << server.Log();
        // IPP shows no darkness default: a save after the restart writes
        // what the server holds, which must still be darkness 0.
        ASSERT_EQ(server.AddPrinter("third", kModel).status, 0);
        ASSERT_TRUE(WaitUntil(
            [&] {
                server.Wake();
                return ReadFile(server.StateFile()).find("\"third\"") != std::string::npos;
            },
            10000));
        EXPECT_EQ(StatePipeFolders(server).size(), 1u) << "pipe folders of earlier servers stay";
        EXPECT_NE(PrinterBlock(ReadFile(server.StateFile()), "label").find("\nprint-darkness-default 0\n"),
                  std::string::npos)
            << ReadFile(server.StateFile());
    }
}

TEST(QuilbyState, KillDuringJobsAndSavesLeavesAWholeStateFile)
{
    QuilbyServer server;
    ASSERT_TRUE(server.Running());
    ASSERT_EQ(server.AddPrinter("label", kModel).status, 0);
    ASSERT_EQ(server.AddPrinter("spare", "kx6020").status, 0);
    ASSERT_EQ(server.IppTool(server.AdminPrinterUri("label"), "set-defaults.test", kDefaults).status, 0);
    ASSERT_TRUE(WaitUntil([&] { return SavedWithDefaults(server); }, 10000));
    const std::string page = server.Root() / "page.pwg";
    ASSERT_TRUE(WriteGreyRaster(page, 708, 945, 3));

    // Jobs on both printers and default changes (each one a save) while the
    // server is killed at a different moment in each round.
    const int delaysMs[] = {30, 120, 300, 700};
    int round = 0;
    for (int delay : delaysMs) {
        SCOPED_TRACE("kill after " + std::to_string(delay) + " ms");
        std::vector<std::thread> clients;
        for (const char* printer : {"label", "spare", "label"})
            clients.emplace_back([&, printer] { PrintLabel(server, printer, page, std::string("r").append(std::to_string(round)), 5); });
        clients.emplace_back([&] {
            for (int i = 0; i < 5; ++i)
                server.IppTool(server.AdminPrinterUri("spare"), "set-defaults.test",
                               {{"darkness", std::to_string(10 + i)}, {"speed", "10160"}, {"quality", "4"},
                                {"cutlabel", "1"}, {"mirror", "off"}, {"media", "om_58x1_58x152.4mm"},
                                {"ready", "om_58x1_58x152.4mm"}},
                               5);
        });
        std::this_thread::sleep_for(std::chrono::milliseconds(delay));
        KillNow(server);
        for (std::thread& client : clients)
            client.join();

        const std::string state = ReadFile(server.StateFile());
        EXPECT_TRUE(CleanStateText(state).skipped.empty()) << "a half-written state file:\n" << state;
        const std::string logBefore = server.Log();
        ASSERT_TRUE(server.Start());
        const RunResult printers = server.IppTool(server.SystemUri(), "get-printers.test", {}, 10);
        EXPECT_EQ(printers.status, 0) << printers.out;
        EXPECT_NE(printers.out.find("spare"), std::string::npos) << printers.out;
        std::string seen;
        EXPECT_TRUE(HasDefaults(server, "label", &seen)) << seen;
        // Jobs the kill cut off end; the printer takes a new one.
        const RunResult after = PrintLabel(server, "label", page, "after" + std::to_string(round));
        EXPECT_EQ(JobEndOf(after).state, "completed") << after.out << server.Log().substr(logBefore.size());
        ++round;
    }
}

// The folders "state-*" the server keeps its state pipe in, in its spool.

// The pipe the state goes through is kept between saves; a pipe someone
// removed or replaced in the meantime is made again and the next save is
// whole, and a clean stop leaves no pipe behind.
TEST(QuilbyState, StatePipeRemovedOrReplacedBetweenSavesIsMadeAgain)
{
    namespace fs = std::filesystem;
    struct Case {
        const char* name;
        void (*spoil)(const std::string& folder);
    } cases[] = {
        {"folder_removed", [](const std::string& folder) { fs::remove_all(folder); }},
        {"pipe_replaced_by_a_file",
         [](const std::string& folder) {
             fs::remove(folder + "/state");
             WriteFile(folder + "/state", "NextPrinterID 99\n");
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QuilbyServer server;
        ASSERT_TRUE(server.Running());
        ASSERT_EQ(server.AddPrinter("label", kModel).status, 0);
        ASSERT_TRUE(WaitUntil(
            [&] {
                server.Wake();
                return FileExists(server.StateFile()) &&
                       ReadFile(server.StateFile()).find("\"label\"") != std::string::npos;
            },
            10000));
        const std::vector<std::string> folders = StatePipeFolders(server);
        ASSERT_EQ(folders.size(), 1u);
        c.spoil(folders.front());
        ASSERT_EQ(server.IppTool(server.AdminPrinterUri("label"), "set-defaults.test", kDefaults).status, 0);
        ASSERT_TRUE(WaitUntil([&] { return SavedWithDefaults(server); }, 10000)) << server.Log();
        const std::string state = ReadFile(server.StateFile());
        EXPECT_TRUE(CleanStateText(state).skipped.empty()) << state;
        EXPECT_EQ(state.find("NextPrinterID 99"), std::string::npos) << state;
        server.Stop();
        EXPECT_TRUE(StatePipeFolders(server).empty());
    }
}

// The state file a server with one printer of each kind writes.
std::string GoodState(QuilbyServer& server)
{
    EXPECT_EQ(server.AddPrinter("label", kModel).status, 0);
    EXPECT_EQ(server.AddPrinter("spare", "kx6020").status, 0);
    EXPECT_EQ(server.IppTool(server.AdminPrinterUri("label"), "set-defaults.test", kDefaults).status, 0);
    EXPECT_TRUE(WaitUntil([&] { return SavedWithDefaults(server); }, 10000));
    server.Stop();
    return ReadFile(server.StateFile());
}

void ReplaceFirst(std::string& text, const std::string& from, const std::string& to)
{
    const size_t at = text.find(from);
    ASSERT_NE(at, std::string::npos) << from << " in " << text;
    text.replace(at, from.size(), to);
}

// PAPPL writes the state into a pipe the server drains as it writes: a
// state over twice the pipe's 64 KB (150 printers) is loaded and goes
// back to the file whole, instead of PAPPL waiting for ever on a full pipe.
TEST(QuilbyState, StateLargerThanThePipeIsSavedWhole)
{
    QuilbyServer server;
    ASSERT_TRUE(server.Running());
    const std::string good = GoodState(server);
    const size_t spareStart = good.rfind("<Printer ");
    const size_t spareEnd = good.find("</Printer>\n", spareStart) + 11;
    ASSERT_NE(spareStart, std::string::npos) << good;
    const std::string spare = good.substr(spareStart, spareEnd - spareStart);
    const size_t header = spare.find('\n');
    ASSERT_NE(spare.find("name=\"spare\""), std::string::npos) << spare;
    constexpr int kPrinters = 150;
    std::string large = good.substr(0, spareEnd);
    for (int id = 3; id <= kPrinters; ++id) {
        std::string line = spare.substr(0, header);
        ReplaceFirst(line, "name=\"spare\"", "name=\"spare" + std::to_string(id) + "\"");
        ReplaceFirst(line, " id=\"2\"", " id=\"" + std::to_string(id) + "\"");
        large += line + spare.substr(header);
    }
    large += good.substr(spareEnd);
    const size_t next = large.find("NextPrinterID ");
    ASSERT_NE(next, std::string::npos) << large;
    large.replace(next, large.find('\n', next) - next, "NextPrinterID " + std::to_string(kPrinters + 1));
    ASSERT_GT(large.size(), size_t{2 * 64 * 1024});
    WriteFile(server.StateFile(), large);
    ASSERT_TRUE(server.Start());
    // Two saves, each of the whole state: the second after the first went.
    for (const int id : {kPrinters, kPrinters - 1}) {
        const std::string name = "spare" + std::to_string(id);
        ASSERT_EQ(server.IppTool(server.AdminPrinterUri(name), "set-defaults.test", kDefaults).status, 0);
        ASSERT_TRUE(WaitUntil(
            [&] {
                server.Wake();
                return PrinterBlock(ReadFile(server.StateFile()), name).find("vd-mirror-printing-default on") !=
                       std::string::npos;
            },
            10000))
            << name << ":\n" << PrinterBlock(ReadFile(server.StateFile()), name);
    }
    const std::string saved = ReadFile(server.StateFile());
    EXPECT_GT(saved.size(), size_t{2 * 64 * 1024}) << "the state must not fit in the pipe";
    EXPECT_TRUE(CleanStateText(saved).skipped.empty());
    for (int id = 3; id <= kPrinters; ++id)
        EXPECT_NE(saved.find("name=\"spare" + std::to_string(id) + "\""), std::string::npos) << id;
    server.Stop();
}

TEST(QuilbyState, DamagedStateFileStartsWithWhatCanBeRead)
{
    QuilbyServer server;
    ASSERT_TRUE(server.Running());
    const std::string good = GoodState(server);
    const size_t spare = good.rfind("<Printer ");
    ASSERT_NE(spare, std::string::npos) << good;
    const size_t inLabelMedia = good.find("media-col-ready0") + 30;
    std::string binary(600, '\0');
    for (size_t i = 0; i < binary.size(); ++i)
        binary[i] = static_cast<char>((i * 151 + 7) % 256);

    struct Case {
        const char* name;
        std::string text;
        std::vector<std::string> printers;  // served after the start
        bool damaged;                       // the log names the damage and .damaged keeps the text
    } cases[] = {
        {"missing_file", "", {}, false},
        {"empty_file", "", {}, true},
        {"cut_inside_first_printers_media_line", good.substr(0, inLabelMedia), {"label"}, true},
        {"cut_at_second_printers_header", good.substr(0, spare + 10), {"label"}, true},
        {"cut_one_byte_short", good.substr(0, good.size() - 1), {"label", "spare"}, true},
        {"garbage_lines_between_printers",
         good.substr(0, spare) + "%%% not a state line\n<Printer id=\"x\">\nMaxActiveJobs 1\n</Printer>\n" +
             good.substr(spare),
         {"label", "spare"}, true},
        {"binary_junk", binary, {}, true},
        {"binary_junk_after_a_good_state", good + binary, {"label", "spare"}, true},
        {"gzip_magic_then_junk", std::string("\x1f\x8b\x08\x00", 4) + binary, {}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        unlink(server.StateFile().c_str());
        unlink((server.StateFile() + ".damaged").c_str());
        if (std::string(c.name) != "missing_file")
            WriteFile(server.StateFile(), c.text);
        const size_t logStart = server.Log().size();
        ASSERT_TRUE(server.Start());
        const RunResult printers = server.IppTool(server.SystemUri(), "get-printers.test", {}, 10);
        EXPECT_EQ(printers.status, 0) << printers.out << printers.err << server.Log();
        for (const std::string& name : c.printers)
            EXPECT_NE(printers.out.find("printer-name (nameWithoutLanguage) = " + name + "\n"), std::string::npos)
                << name << " is not served:\n" << printers.out;
        size_t served = 0;
        for (size_t at = printers.out.find("printer-name ("); at != std::string::npos;
             at = printers.out.find("printer-name (", at + 1))
            ++served;
        EXPECT_EQ(served, c.printers.size()) << printers.out;
        const std::string log = server.Log().substr(logStart);
        const std::string damagedLine = "The state file " + server.StateFile() + " is damaged";
        EXPECT_EQ(log.find(damagedLine) != std::string::npos, c.damaged) << log;
        if (c.damaged) {
            EXPECT_EQ(ReadFile(server.StateFile() + ".damaged"), c.text) << "the damaged text is not kept";
            EXPECT_NE(log.find("State file " + server.StateFile() + ": "), std::string::npos) << log;
            // The state as loaded replaced the damaged text at once.
            EXPECT_TRUE(CleanStateText(ReadFile(server.StateFile())).skipped.empty()) << ReadFile(server.StateFile());
        }
        server.Stop();
    }
}

TEST(QuilbyState, UnreadableStateFileIsMovedAsideAndTheServerStarts)
{
    QuilbyServer server;
    ASSERT_TRUE(server.Running());
    GoodState(server);
    // A directory where the file should be: opened, but not read.
    unlink(server.StateFile().c_str());
    MakeDirs(server.StateFile());
    ASSERT_TRUE(server.Start());
    EXPECT_EQ(server.IppTool(server.SystemUri(), "get-printers.test", {}, 10).status, 0);
    EXPECT_NE(server.Log().find("Unable to read the state file " + server.StateFile()), std::string::npos)
        << server.Log();
    EXPECT_TRUE(FileExists(server.StateFile() + ".damaged"));
    // A new printer is saved in a new state file.
    ASSERT_EQ(server.AddPrinter("fresh", kModel).status, 0);
    EXPECT_TRUE(WaitUntil(
        [&] {
            server.Wake();
            return FileExists(server.StateFile()) && ReadFile(server.StateFile()).find("fresh") != std::string::npos;
        },
        10000));
}

// A socket:// printer on 127.0.0.1 that counts the bytes each server sends
// it, and can stop reading (a printer that takes its data slowly), so that
// a job is still being written when the server is killed.
class SlowPrinter {
public:
    SlowPrinter()
    {
        listener_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        const int small = 4096;  // a small window: the job's writes soon wait
        setsockopt(listener_, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof addr;
        if (bind(listener_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 && listen(listener_, 16) == 0 &&
            getsockname(listener_, reinterpret_cast<sockaddr*>(&addr), &length) == 0)
            port_ = ntohs(addr.sin_port);
        accepter_ = std::thread([this] { Accept(); });
    }
    ~SlowPrinter()
    {
        done_ = true;
        shutdown(listener_, SHUT_RDWR);
        accepter_.join();
        for (std::thread& reader : readers_)
            reader.join();
        close(listener_);
    }
    SlowPrinter(const SlowPrinter&) = delete;
    SlowPrinter& operator=(const SlowPrinter&) = delete;

    std::string Uri() const { return "socket://127.0.0.1:" + std::to_string(port_); }
    // Stalled, it reads at most 4 KiB of a connection and then waits.
    void Stall(bool stalled) { stalled_ = stalled; }
    // The bytes of the connections a server opened: those accepted from
    // now on count for the next one.
    void NextServer() { ++server_; }
    size_t BytesOf(int server) const
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return server < static_cast<int>(sizeof bytes_ / sizeof bytes_[0]) ? bytes_[server] : 0;
    }

private:
    void Accept()
    {
        while (!done_) {
            const int fd = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd < 0)
                break;
            const int server = server_;
            readers_.emplace_back([this, fd, server] { Read(fd, server); });
        }
    }
    void Read(int fd, int server)
    {
        char buffer[4096];
        size_t mine = 0;
        while (!done_) {
            if (stalled_ && mine >= sizeof buffer) {
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
                continue;
            }
            timeval wait{0, 100000};
            setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
            const ssize_t got = read(fd, buffer, sizeof buffer);
            if (got == 0 || (got < 0 && errno != EAGAIN && errno != EINTR))
                break;
            if (got > 0) {
                mine += static_cast<size_t>(got);
                std::lock_guard<std::mutex> lock(mutex_);
                bytes_[server] += static_cast<size_t>(got);
            }
        }
        close(fd);
    }

    int listener_ = -1;
    int port_ = 0;
    std::atomic<bool> done_{false};
    std::atomic<bool> stalled_{false};
    std::atomic<int> server_{0};
    mutable std::mutex mutex_;
    size_t bytes_[8] = {};
    std::thread accepter_;
    std::vector<std::thread> readers_;
};

// A job the server was writing to the printer when it was killed is queued
// again by PAPPL at the restart: it ends aborted, saying why, prints nothing
// more at that restart or the next one, and the next job prints.
TEST(QuilbyState, JobPrintingWhenKilledIsNotPrintedAgainAtEachRestart)
{
    QuilbyServer server;
    ASSERT_TRUE(server.Running());
    SlowPrinter printer;
    ASSERT_EQ(server.IppTool(server.AdminSystemUri(), "create-printer.test",
                             {{"driver", kModel}, {"device", printer.Uri()}, {"name", "label"}})
                  .status,
              0);
    TempRoot work;
    const std::string png = work / "label.png";
    // Noise: dithered, it packs badly, so the label's data outgrows what the
    // sockets between server and printer hold.
    ASSERT_EQ(vdtest::Run("/usr/bin/convert", {"-size", "1100x1600", "xc:gray50", "+noise", "Random", "-colorspace",
                                               "Gray", png})
                  .status,
              0);
    // Enough copies that the job's data (some MB) outgrows the sockets'
    // buffers on loopback.
    auto submit = [&](const std::string& name) {
        return server.IppTool(server.PrinterUri("label"), "submit-copies.test",
                              {{"filename", png}, {"format", "image/png"}, {"media", "om_102x152_101.6x152.4mm"},
                               {"jobname", name}, {"copies", "40"}});
    };
    printer.Stall(true);
    ASSERT_EQ(submit("cut-off").status, 0);
    ASSERT_TRUE(WaitUntil([&] { return printer.BytesOf(0) > 0; }, 30000)) << "the job never reached the printer";
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    ASSERT_EQ(server.JobByName("label", "cut-off").state, "processing")
        << "the job was not cut off: " << printer.BytesOf(0) << " bytes sent\n" << server.Log();
    KillNow(server);
    // What the killed server had sent still counts as its own.
    printer.Stall(false);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));

    for (int restart = 1; restart <= 2; ++restart) {
        SCOPED_TRACE("restart " + std::to_string(restart));
        printer.NextServer();
        const std::string logBefore = server.Log();
        ASSERT_TRUE(server.Start());
        JobEnd end;
        EXPECT_TRUE(WaitUntil(
            [&] {
                end = server.JobByName("label", "cut-off");
                return end.state == "aborted" || end.state == "completed" || end.state == "canceled";
            },
            20000))
            << end.state << "\n" << server.Log().substr(logBefore.size()) << "\nstate file:\n" << ReadFile(server.StateFile());
        EXPECT_EQ(end.state, "aborted");
        EXPECT_NE(end.message.find("server stopped while this job printed"), std::string::npos) << end.message;
        std::this_thread::sleep_for(std::chrono::milliseconds(1500));
        EXPECT_EQ(printer.BytesOf(restart), 0u) << "the cut-off job was printed again\n"
                                                << server.Log().substr(logBefore.size());
        KillNow(server);
    }
    printer.NextServer();
    ASSERT_TRUE(server.Start());
    ASSERT_EQ(submit("next").status, 0);
    JobEnd next;
    EXPECT_TRUE(WaitUntil(
        [&] {
            next = server.JobByName("label", "next");
            return next.state == "completed" || next.state == "aborted";
        },
        30000));
    EXPECT_EQ(next.state, "completed") << next.message;
    EXPECT_GT(printer.BytesOf(3), 0u) << "the next job did not print";
    EXPECT_EQ(server.JobByName("label", "cut-off").state, "aborted");
}

}  // namespace
}  // namespace vdtest
