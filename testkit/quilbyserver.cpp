// The Printer Application under test and the helpers around it.
#include "testkit/quilbyserver.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>

namespace vdtest {

namespace {

// Runs a real server process on a private root and talks to it as a client would. The constructor
// fills the root with the listed models, sets the password if wanted and calls Start, which forks
// and polls the port until it accepts a connection. pid_ is positive while there is a process to
// stop or reap, so Stop has to come before another Start. Requests go through ipptool, whose text
// output is parsed into JobEnd values. FilterOutput runs the print filter directly on the same
// root, without the server.
bool Answers(int port)
{
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = htons(static_cast<uint16_t>(port));
    bool ok = connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
    close(fd);
    return ok;
}

// Every model's data files and print filter below root, as installed.
void InstallModels(const TempRoot& root)
{
    namespace fs = std::filesystem;
    MakeDirs(root / "var/tmp");
    std::string list = VD_MODEL_LIST;
    std::stringstream in(list);
    std::string model;
    while (std::getline(in, model, ',')) {
        const std::string inf = root / ("opt/vandrel/Quilby/" + model + "/inf");
        const std::string lpd = root / ("opt/vandrel/Quilby/" + model + "/lpd");
        MakeDirs(inf + "/customtape");
        MakeDirs(lpd);
        for (const auto& entry : fs::directory_iterator(std::string(VD_MODEL_DATA_DIR) + "/" + model + "/inf"))
            fs::copy_file(entry.path(), inf + "/" + entry.path().filename().string());
        fs::copy_file(kFilterBin, lpd + "/rastertovandrelqb1");
    }
}

}  // namespace

QuilbyServer::QuilbyServer(const std::map<std::string, std::string>& env, const std::vector<std::string>& options,
                           bool withPassword)
    : options_(options)
{
    InstallModels(root_);
    MakeDirs(root_ / "state");
    if (withPassword) {
        RunOptions input;
        input.input = std::string(kAdminPassword) + "\n";
        RunResult run = Run(VD_QUILBY_BIN, {"passwd", "-o", "auth-file=" + AuthFile(), "admin"}, input);
        EXPECT_EQ(run.status, 0) << run.err;
    }
    // A constructor has no result to return, so a failed start shows in Running() and in the
    // recorded test failure.
    Start(env);
}

bool QuilbyServer::Start(const std::map<std::string, std::string>& env)
{
    // Each start asks for a port anew, so URIs built before a restart may no longer reach the
    // server.
    port_ = FreeLoopbackPort();
    std::vector<std::string> args = {
        VD_QUILBY_BIN, "server", "-o", "server-port=" + std::to_string(port_),
        "-o", "state-file=" + StateFile(), "-o", "spool-directory=" + (root_ / "state/spool"),
        "-o", "log-file=" + (root_ / "state/log"), "-o",
        "log-level=info"};
    bool listenGiven = false;
    for (const std::string& option : options_) {
        args.insert(args.end(), {"-o", option});
        listenGiven = listenGiven || option.starts_with("listen-hostname=");
    }
    if (!listenGiven)
        args.insert(args.end(), {"-o", "listen-hostname=127.0.0.1"});
    pid_ = fork();
    if (pid_ == 0) {
        setenv("VD_SYSROOT", root_.Path().c_str(), 1);
        setenv("VD_END_WAIT_MS", "0", 1);
        setenv("TMPDIR", (root_ / "state").c_str(), 1);
        // PAPPL's main loop adds its own local socket, /run/quilby.sock for
        // root, unless SNAP_COMMON names another directory.
        setenv("SNAP_COMMON", (root_ / "state").c_str(), 1);
        // Set last and with overwrite on, so a caller's value wins over the defaults above. Unlike
        // options_, env is not kept: a restart gets just what is passed to it.
        for (const auto& [name, value] : env)
            setenv(name.c_str(), value.c_str(), 1);
        std::vector<char*> argv;
        for (const std::string& arg : args)
            argv.push_back(const_cast<char*>(arg.c_str()));
        argv.push_back(nullptr);
        execv(argv[0], argv.data());
        // Reached when execv fails. _exit skips the exit handlers and buffered output that the
        // child inherited from the test program.
        _exit(127);
    }
    if (!WaitUntil([&] { return Answers(port_); }, 20000)) {
        ADD_FAILURE() << "quilby did not answer on port " << port_;
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
        pid_ = -1;
        return false;
    }
    return true;
}

bool QuilbyServer::Stop()
{
    if (pid_ <= 0)
        return false;
    const pid_t pid = pid_;
    // Cleared first, so a second Stop, such as the destructor's, returns at once and does not
    // signal a PID the system may have reused.
    pid_ = -1;
    // Reaping the child here without a signal means it had ended by itself, which is what false
    // reports.
    if (waitpid(pid, nullptr, WNOHANG) == pid)
        return false;
    kill(pid, SIGTERM);
    // The poll itself reaps the child, so the blocking waitpid below runs just when SIGTERM was
    // not enough.
    if (!WaitUntil([&] { return waitpid(pid, nullptr, WNOHANG) == pid; }, 10000)) {
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
    }
    return true;
}

void QuilbyServer::Wake() const
{
    Answers(port_);
}

bool QuilbyServer::Alive() const
{
    if (pid_ <= 0)
        return false;
    siginfo_t info{};
    // WNOWAIT leaves an ended child for Stop, which could otherwise not tell that it ended by
    // itself. With WNOHANG a running child gives 0 and si_pid stays 0; an ended one puts its PID
    // there.
    return waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == 0;
}

QuilbyServer::~QuilbyServer()
{
    Stop();
}

std::string QuilbyServer::SystemUri() const
{
    return "ipp://127.0.0.1:" + std::to_string(port_) + "/ipp/system";
}

std::string QuilbyServer::AdminSystemUri() const
{
    return "ipp://admin:" + std::string(kAdminPassword) + "@127.0.0.1:" + std::to_string(port_) + "/ipp/system";
}

std::string QuilbyServer::PrinterUri(const std::string& name) const
{
    return "ipp://127.0.0.1:" + std::to_string(port_) + "/ipp/print/" + name;
}

std::string QuilbyServer::AdminPrinterUri(const std::string& name) const
{
    return "ipp://admin:" + std::string(kAdminPassword) + "@127.0.0.1:" + std::to_string(port_) + "/ipp/print/" + name;
}

std::string QuilbyServer::DeviceDir(const std::string& name) const
{
    return root_ / ("devices/" + name);
}

std::string QuilbyServer::Log() const
{
    // PAPPL moves a full log aside to <log>.O and starts a new one.
    const std::string old = root_ / "state/log.O";
    // The older part goes first, keeping the entries in time order.
    return (FileExists(old) ? ReadFile(old) : std::string()) + ReadFile(root_ / "state/log");
}

RunResult QuilbyServer::AddPrinter(const std::string& name, const std::string& model)
{
    MakeDirs(DeviceDir(name));
    return IppTool(AdminSystemUri(), "create-printer.test",
                   {{"driver", model}, {"device", "file://" + DeviceDir(name) + "?ext=prn"}, {"name", name}});
}

RunResult QuilbyServer::IppTool(const std::string& uri, const std::string& file,
                                const std::map<std::string, std::string>& vars, int timeout) const
{
    std::vector<std::string> args = {"-t", "-T", std::to_string(timeout)};
    for (const auto& [name, value] : vars) {
        args.push_back("-d");
        args.push_back(name + "=" + value);
    }
    args.push_back(uri);
    // A name such as create-printer.test is looked up in the test folder; an absolute path is used
    // as it is.
    args.push_back(file.starts_with("/") ? file : std::string(VD_PAPPL_TEST_DIR) + "/" + file);
    return Run("/usr/bin/ipptool", args);
}

JobEnd QuilbyServer::JobByName(const std::string& printer, const std::string& jobName) const
{
    RunResult run = Run("/usr/bin/ipptool", {"-tv", PrinterUri(printer), std::string(VD_PAPPL_TEST_DIR) + "/job-by-name.test"});
    JobEnd end;
    std::istringstream in(run.out);
    std::string line;
    bool mine = false;
    auto value = [&](const std::string& name) -> std::string {
        // The name must be followed by a space and a bracket, so job-state does not match a
        // job-state-message line. From "job-state (enum) = completed" the result is "completed"; a
        // line without the name gives an empty string.
        size_t at = line.find(name + " (");
        size_t eq = line.find(" = ", at);
        return at == std::string::npos || eq == std::string::npos ? std::string{} : line.substr(eq + 3);
    };
    while (std::getline(in, line)) {
        // A job-name line decides whether the lines after it count, so the name has to precede the
        // state within a job's group. With several jobs of that name the last values win; with
        // none both fields stay empty.
        if (std::string name = value("job-name"); !name.empty())
            mine = name == jobName;
        else if (line.find("-- separator --") != std::string::npos)
            mine = false;
        else if (std::string message = value("job-state-message"); mine && !message.empty())
            end.message = message;
        else if (std::string state = value("job-state"); mine && !state.empty())
            end.state = state;
    }
    return end;
}

JobEnd JobEndOf(const RunResult& result)
{
    JobEnd end;
    std::istringstream in(result.out);
    std::string line;
    while (std::getline(in, line)) {
        auto value = [&](const std::string& name) -> std::string {
            size_t at = line.find(name + " (");
            if (at == std::string::npos)
                return {};
            size_t eq = line.find(" = ", at);
            return eq == std::string::npos ? std::string{} : line.substr(eq + 3);
        };
        // No job is singled out here: if the output shows a state or message more than once, the
        // last one stays.
        if (std::string s = value("job-state-message"); !s.empty())
            end.message = s;
        else if (std::string s = value("job-state"); !s.empty())
            end.state = s;
    }
    return end;
}

std::string FilterOutput(const QuilbyServer& server, const std::string& model, const std::string& p6,
                         const std::map<std::string, std::string>& changes)
{
    const std::string inf = server.Root() / ("opt/vandrel/Quilby/" + model + "/inf");
    std::istringstream in(ReadFile(inf + "/vd" + model + "rc"));
    std::string rc, line;
    while (std::getline(in, line)) {
        size_t eq = line.find('=');
        // Only keys already in the rc file are changed: with Copies set to 2 in changes, Copies=1
        // becomes Copies=2, while a key the file lacks is not added.
        if (eq != std::string::npos) {
            auto changed = changes.find(line.substr(0, eq));
            if (changed != changes.end())
                line = changed->first + "=" + changed->second;
        }
        rc += line + "\n";
    }
    TempRoot work;
    // The changed copy lies in its own directory, so the rc file installed for the server stays as
    // it was.
    const std::string rcPath = work / ("vd" + model + "rc");
    WriteFile(rcPath, rc);
    RunOptions options;
    options.input = p6;
    RunResult result =
        RunOnRoot(server.Root(), kFilterBin, {"-P", model, "-pi", inf + "/paperinf" + model + "qb1", "-rc", rcPath}, options);
    EXPECT_EQ(result.status, 0) << result.err;
    return result.out;
}

}  // namespace vdtest
