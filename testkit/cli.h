// Test support: a private root directory for VD_SYSROOT, file helpers, and
// running the real programs with captured output and exit status.
#pragma once

#include <sys/types.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace vdtest {

// Paths of the built programs and of the source tree.
inline const char* kFilterBin = VD_FILTER_BIN;
inline const char* kPrintconfBin = VD_PRINTCONF_BIN;
inline const char* kPaperCupsBin = VD_PAPERCUPS_BIN;
inline const char* kPaperLprBin = VD_PAPERLPR_BIN;
inline const char* kSourceDir = VD_SOURCE_DIR;
inline const char* kBinaryDir = VD_BINARY_DIR;

// A temporary directory, removed with everything in it when the object ends.
class TempRoot {
public:
    TempRoot();
    // A private directory below baseDir (created when missing) instead of
    // the system's temporary directory.
    explicit TempRoot(const std::string& baseDir);
    ~TempRoot();
    TempRoot(const TempRoot&) = delete;
    TempRoot& operator=(const TempRoot&) = delete;

    const std::string& Path() const { return path_; }
    // The path of rel below the root ("/opt/x" and "opt/x" both give root/opt/x).
    std::string operator/(const std::string& rel) const;

private:
    std::string path_;
};

// File helpers; they create parent directories and fail the test on errors.
void WriteFile(const std::string& path, const std::string& content, mode_t mode = 0644);
std::string ReadFile(const std::string& path);
bool FileExists(const std::string& path);
mode_t FileMode(const std::string& path);
std::vector<std::string> ListDirectory(const std::string& path);
void MakeDirs(const std::string& path);
// Every regular file below dir (symbolic links not followed), by path
// relative to dir, with its content: compare two of them to see what a run
// changed, created or left behind.
std::map<std::string, std::string> ReadTree(const std::string& dir);

struct RunResult {
    int status = -1;   // exit status, or 128 + signal number
    std::string out;   // standard output
    std::string err;   // standard error
};

struct RunOptions {
    std::string argv0;                        // empty: the program path
    std::string input;                        // standard input content
    std::map<std::string, std::string> env;   // added to (or replacing) the environment
    std::vector<std::string> unsetEnv;        // removed from the environment
    std::string workDir;                      // empty: unchanged
    unsigned long fileSizeLimit = 0;          // bytes; not 0: RLIMIT_FSIZE of the program,
                                              // with SIGXFSZ ignored so writes fail with EFBIG
};

// Runs program with args (argv[1..]) and waits for it.
RunResult Run(const std::string& program, const std::vector<std::string>& args, const RunOptions& options = {});

// Runs a program on a private root: VD_SYSROOT=root and VD_END_WAIT_MS=0.
RunResult RunOnRoot(const TempRoot& root, const std::string& program, const std::vector<std::string>& args,
                    RunOptions options = {});

// A program running in the background with its standard input on a pipe the
// test feeds at its own pace, so that the test can act while the program is
// in the middle of its work (send it a signal, change its files).
class AsyncRun {
public:
    AsyncRun(const std::string& program, const std::vector<std::string>& args, const RunOptions& options = {});
    ~AsyncRun();  // a program still running is killed
    AsyncRun(const AsyncRun&) = delete;
    AsyncRun& operator=(const AsyncRun&) = delete;

    pid_t Pid() const { return pid_; }
    // Writes bytes to the program's standard input; false once it is closed.
    bool Feed(const std::string& bytes);
    void CloseInput();
    void Signal(int signal);
    // Closes the input, waits for the end and collects the output.
    RunResult Wait();

private:
    std::unique_ptr<TempRoot> io_;
    pid_t pid_ = -1;
    int input_ = -1;
};

// Starts a program on a private root: VD_SYSROOT=root and VD_END_WAIT_MS=0.
std::unique_ptr<AsyncRun> StartOnRoot(const TempRoot& root, const std::string& program,
                                      const std::vector<std::string>& args, RunOptions options = {});

// Polls condition every few milliseconds; false when it is still not met
// after timeoutMs.
bool WaitUntil(const std::function<bool()>& condition, int timeoutMs = 20000);

// A loopback TCP port that is free at this moment (0 when none can be had),
// for a private server under test.
int FreeLoopbackPort();

}  // namespace vdtest
