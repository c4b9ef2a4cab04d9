// Test support for the Printer Application: a private root with every
// model's data files and print filter, and quilby serving on 127.0.0.1 with
// a private state file, spool directory and socket, stopped by its PID.
#pragma once

#include <sys/types.h>

#include <map>
#include <string>
#include <vector>

#include "testkit/cli.h"

namespace vdtest {

struct JobEnd;

class QuilbyServer {
public:
    // Starts quilby on a fresh root; env is added to its environment and
    // options ("name=value") to its -o options. Without a listen-hostname
    // option it listens on 127.0.0.1. The administrator "admin" has the
    // password kAdminPassword unless withPassword is false.
    explicit QuilbyServer(const std::map<std::string, std::string>& env = {},
                          const std::vector<std::string>& options = {}, bool withPassword = true);
    ~QuilbyServer();
    QuilbyServer(const QuilbyServer&) = delete;
    QuilbyServer& operator=(const QuilbyServer&) = delete;

    bool Running() const { return pid_ > 0; }
    pid_t Pid() const { return pid_; }
    // Stops the server (SIGTERM, then SIGKILL after 10 s); true when it had
    // not ended on its own before (a killed server is reaped here).
    bool Stop();
    // Opens and closes one connection: PAPPL's main loop, which saves the
    // state after a change, waits in poll() until something happens.
    void Wake() const;
    // False once the server process has ended (it stays unreaped for Stop).
    bool Alive() const;
    // Starts it again on the same root and state; false when it does not answer.
    bool Start(const std::map<std::string, std::string>& env = {});
    // The state file the server loads and saves.
    std::string StateFile() const { return root_ / "state/quilby.state"; }
    int Port() const { return port_; }
    const TempRoot& Root() const { return root_; }
    std::string SystemUri() const;
    // The system URI with the administrator's user name and password.
    std::string AdminSystemUri() const;
    // The administrators' password file.
    std::string AuthFile() const { return root_ / "state/quilby.passwd"; }
    static constexpr const char* kAdminPassword = "label-admin-7";
    std::string PrinterUri(const std::string& name) const;
    // The printer URI with the administrator's user name and password.
    std::string AdminPrinterUri(const std::string& name) const;
    // The directory a printer's file:// device writes its jobs into.
    std::string DeviceDir(const std::string& name) const;
    std::string Log() const;

    // Adds a printer of a model on its own device directory.
    RunResult AddPrinter(const std::string& name, const std::string& model);

    // Runs one of the ipptool files of this folder (-t) on uri with variables.
    // timeout: seconds ipptool waits for an answer.
    RunResult IppTool(const std::string& uri, const std::string& file,
                      const std::map<std::string, std::string>& vars = {}, int timeout = 60) const;

    // The end of the printer's job of this name, from Get-Jobs.
    struct JobEnd JobByName(const std::string& printer, const std::string& jobName) const;

private:
    TempRoot root_;
    pid_t pid_ = -1;
    int port_ = 0;
    std::vector<std::string> options_;
};

// The job's state and message as print-job.test displays them.
struct JobEnd {
    std::string state;    // "completed", "aborted", ...
    std::string message;
};
JobEnd JobEndOf(const RunResult& result);

// Runs the real print filter of model on a placed P6 page with the model's
// rc file changed by changes; returns its output.
std::string FilterOutput(const QuilbyServer& server, const std::string& model, const std::string& p6,
                         const std::map<std::string, std::string>& changes);

}  // namespace vdtest
