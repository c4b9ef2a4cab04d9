// Test support: private roots, file helpers and running the real programs
// with standard input from a file and standard output and error captured.
#include "testkit/cli.h"

#include <arpa/inet.h>
#include <dirent.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

// Builds throwaway directory trees and runs a program as a child process against them, returning
// its exit status and everything it printed. Run blocks until the child ends and takes the input
// from a file, while AsyncRun returns at once and keeps a pipe open, so a test can feed bytes,
// signal the child and then call Wait. Both send output and error to files in a private TempRoot
// and read them back after the child has been reaped, so a child that prints a lot never stalls on
// a full pipe. Setup problems in the parent are recorded as test failures instead of being thrown.
extern char** environ;

namespace vdtest {

TempRoot::TempRoot() : TempRoot(std::filesystem::temp_directory_path().string())
{
}

TempRoot::TempRoot(const std::string& base)
{
    std::error_code ignored;
    std::filesystem::create_directories(base, ignored);
    std::string pattern = base + "/vdtest.XXXXXX";
    // mkdtemp overwrites the X characters in place, so it needs a writable, null-terminated copy
    // of the pattern.
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    char* made = mkdtemp(buffer.data());
    if (made == nullptr)
        ADD_FAILURE() << "mkdtemp failed: " << std::strerror(errno);
    path_ = made != nullptr ? made : "";
    // mkdtemp creates the directory with mode 0700; 0755 lets a program running under another user
    // enter it and read.
    if (!path_.empty())
        chmod(path_.c_str(), 0755);
}

TempRoot::~TempRoot()
{
    // An empty path means creation failed, so there is nothing to remove.
    if (!path_.empty()) {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
}

// Keeps absolute-looking names inside the root: "/etc/x" and "etc/x" both give path_ + "/etc/x".
std::string TempRoot::operator/(const std::string& rel) const
{
    if (!rel.empty() && rel.front() == '/')
        return path_ + rel;
    return path_ + "/" + rel;
}

void MakeDirs(const std::string& path)
{
    std::error_code error;
    std::filesystem::create_directories(path, error);
    if (error)
        ADD_FAILURE() << "cannot create " << path << ": " << error.message();
}

void WriteFile(const std::string& path, const std::string& content, mode_t mode)
{
    std::filesystem::path p(path);
    if (p.has_parent_path())
        MakeDirs(p.parent_path().string());
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    if (!file)
        ADD_FAILURE() << "cannot write " << path;
    file.write(content.data(), static_cast<std::streamsize>(content.size()));
    file.close();
    // The mode is set explicitly because the umask trims the mode of a new file and an existing
    // file keeps its old one. Doing it after the write also allows read-only modes.
    chmod(path.c_str(), mode);
}

std::string ReadFile(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        ADD_FAILURE() << "cannot read " << path;
        return {};
    }
    std::ostringstream content;
    content << file.rdbuf();
    return content.str();
}

// lstat does not follow links, so a dangling symbolic link counts as existing.
bool FileExists(const std::string& path)
{
    struct stat info {};
    return lstat(path.c_str(), &info) == 0;
}

// Follows symbolic links and keeps the permission, set-id and sticky bits: st_mode 0100644 gives
// 0644. A path that cannot be examined gives 0, the same as a file with no permissions.
mode_t FileMode(const std::string& path)
{
    struct stat info {};
    if (stat(path.c_str(), &info) != 0)
        return 0;
    return info.st_mode & 07777;
}

// Sorted because directory order is unspecified. A directory that cannot be opened gives an empty
// list without a test failure.
std::vector<std::string> ListDirectory(const std::string& path)
{
    std::vector<std::string> names;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(path, error))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// Maps each regular file's path relative to dir to its content. Symbolic links are left out, and
// empty directories leave no trace in the result.
std::map<std::string, std::string> ReadTree(const std::string& dir)
{
    std::map<std::string, std::string> files;
    std::error_code error;
    for (auto it = std::filesystem::recursive_directory_iterator(dir, error);
         !error && it != std::filesystem::recursive_directory_iterator(); it.increment(error)) {
        if (it->is_regular_file() && !it->is_symlink())
            files[std::filesystem::relative(it->path(), dir).string()] = ReadFile(it->path().string());
    }
    if (error)
        ADD_FAILURE() << "cannot list " << dir << ": " << error.message();
    return files;
}

namespace {

// Starts from the test's own environment, then removes, then sets, so a name in both unsetEnv and
// env ends up set. Entries split at the first equals sign: "A=b=c" is the variable A with value
// "b=c".
std::vector<std::string> BuildEnvironment(const RunOptions& options)
{
    std::map<std::string, std::string> vars;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        const char* eq = std::strchr(*entry, '=');
        if (eq != nullptr)
            vars[std::string(*entry, static_cast<size_t>(eq - *entry))] = eq + 1;
    }
    for (const auto& name : options.unsetEnv)
        vars.erase(name);
    for (const auto& [name, value] : options.env)
        vars[name] = value;
    std::vector<std::string> result;
    for (const auto& [name, value] : vars)
        result.push_back(name + "=" + value);
    return result;
}

}  // namespace

RunResult Run(const std::string& program, const std::vector<std::string>& args, const RunOptions& options)
{
    RunResult result;
    TempRoot io;
    const std::string inPath = io / "stdin";
    const std::string outPath = io / "stdout";
    const std::string errPath = io / "stderr";
    WriteFile(inPath, options.input);

    std::vector<std::string> argvStrings;
    argvStrings.push_back(options.argv0.empty() ? program : options.argv0);
    argvStrings.insert(argvStrings.end(), args.begin(), args.end());
    // The pointers refer into argvStrings, which must be complete by now and outlive the execve;
    // growing it later could move the characters.
    std::vector<char*> argv;
    for (auto& arg : argvStrings)
        argv.push_back(arg.data());
    argv.push_back(nullptr);
    std::vector<std::string> envStrings = BuildEnvironment(options);
    std::vector<char*> envp;
    for (auto& var : envStrings)
        envp.push_back(var.data());
    envp.push_back(nullptr);

    pid_t pid = fork();
    if (pid == 0) {
        int in = open(inPath.c_str(), O_RDONLY);
        int out = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        // The child leaves through _exit so that it neither runs the test process's exit handlers
        // nor flushes its copied stdio buffers. Status 126 means the setup failed, 127 that execve
        // did.
        if (in < 0 || out < 0 || err < 0)
            _exit(126);
        dup2(in, 0);
        dup2(out, 1);
        dup2(err, 2);
        if (!options.workDir.empty() && chdir(options.workDir.c_str()) != 0)
            _exit(126);
        if (options.fileSizeLimit != 0) {
            // An ignored signal stays ignored across execve, so a write past the limit fails with
            // EFBIG instead of killing the program. The limit also covers the captured output and
            // error files.
            signal(SIGXFSZ, SIG_IGN);
            struct rlimit limit {};
            limit.rlim_cur = options.fileSizeLimit;
            limit.rlim_max = options.fileSizeLimit;
            if (setrlimit(RLIMIT_FSIZE, &limit) != 0)
                _exit(126);
        }
        // execve does not search PATH, and a relative program path is resolved from workDir when
        // one is given.
        execve(program.c_str(), argv.data(), envp.data());
        _exit(127);
    }
    if (pid < 0) {
        ADD_FAILURE() << "fork failed";
        return result;
    }
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (WIFEXITED(status))
        result.status = WEXITSTATUS(status);
    else if (WIFSIGNALED(status))
        result.status = 128 + WTERMSIG(status);
    result.out = ReadFile(outPath);
    result.err = ReadFile(errPath);
    return result;
}

RunResult RunOnRoot(const TempRoot& root, const std::string& program, const std::vector<std::string>& args,
                    RunOptions options)
{
    // emplace leaves an existing entry alone, so a caller's own value wins over these defaults.
    options.env.emplace("VD_SYSROOT", root.Path());
    options.env.emplace("VD_END_WAIT_MS", "0");
    return Run(program, args, options);
}

AsyncRun::AsyncRun(const std::string& program, const std::vector<std::string>& args, const RunOptions& options)
    : io_(std::make_unique<TempRoot>())
{
    // A program that ends early must not take the test down with it.
    std::signal(SIGPIPE, SIG_IGN);
    const std::string outPath = *io_ / "stdout";
    const std::string errPath = *io_ / "stderr";
    int pipeEnds[2];
    // Close-on-exec keeps the program from inheriting the write end, which would stop it from ever
    // seeing end of input. The copy dup2 makes on descriptor 0 does not carry the flag and
    // survives.
    if (pipe2(pipeEnds, O_CLOEXEC) != 0) {
        ADD_FAILURE() << "pipe failed";
        return;
    }
    std::vector<std::string> argvStrings;
    argvStrings.push_back(options.argv0.empty() ? program : options.argv0);
    argvStrings.insert(argvStrings.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& arg : argvStrings)
        argv.push_back(arg.data());
    argv.push_back(nullptr);
    std::vector<std::string> envStrings = BuildEnvironment(options);
    std::vector<char*> envp;
    for (auto& var : envStrings)
        envp.push_back(var.data());
    envp.push_back(nullptr);

    pid_ = fork();
    if (pid_ == 0) {
        int out = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (out < 0 || err < 0)
            _exit(126);
        dup2(pipeEnds[0], 0);
        dup2(out, 1);
        dup2(err, 2);
        // The ignored SIGPIPE set above would otherwise be inherited through execve.
        std::signal(SIGPIPE, SIG_DFL);
        if (!options.workDir.empty() && chdir(options.workDir.c_str()) != 0)
            _exit(126);
        execve(program.c_str(), argv.data(), envp.data());
        _exit(127);
    }
    close(pipeEnds[0]);
    input_ = pipeEnds[1];
    if (pid_ < 0)
        ADD_FAILURE() << "fork failed";
}

// A child not yet waited for is killed and reaped here, before the io_ member removes the
// directory it writes to.
AsyncRun::~AsyncRun()
{
    CloseInput();
    if (pid_ > 0) {
        kill(pid_, SIGKILL);
        while (waitpid(pid_, nullptr, 0) < 0 && errno == EINTR) {
        }
    }
}

// Loops because a pipe may accept only part of the bytes, and blocks while it is full. False when
// the input is closed with bytes left or the write fails, as when the program has ended.
bool AsyncRun::Feed(const std::string& bytes)
{
    const char* data = bytes.data();
    size_t size = bytes.size();
    while (size > 0 && input_ >= 0) {
        ssize_t written = write(input_, data, size);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return false;
        data += written;
        size -= static_cast<size_t>(written);
    }
    return size == 0;
}

void AsyncRun::CloseInput()
{
    if (input_ >= 0)
        close(input_);
    input_ = -1;
}

void AsyncRun::Signal(int signal)
{
    if (pid_ > 0)
        kill(pid_, signal);
}

RunResult AsyncRun::Wait()
{
    RunResult result;
    // Closed before waiting, since a program that reads to end of input would otherwise never
    // finish.
    CloseInput();
    if (pid_ <= 0)
        return result;
    int status = 0;
    while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
    // Forgetting the reaped process keeps Signal and the destructor from hitting a reused process
    // id; a second Wait returns a default result.
    pid_ = -1;
    if (WIFEXITED(status))
        result.status = WEXITSTATUS(status);
    else if (WIFSIGNALED(status))
        result.status = 128 + WTERMSIG(status);
    result.out = ReadFile(*io_ / "stdout");
    result.err = ReadFile(*io_ / "stderr");
    return result;
}

std::unique_ptr<AsyncRun> StartOnRoot(const TempRoot& root, const std::string& program,
                                      const std::vector<std::string>& args, RunOptions options)
{
    options.env.emplace("VD_SYSROOT", root.Path());
    options.env.emplace("VD_END_WAIT_MS", "0");
    return std::make_unique<AsyncRun>(program, args, options);
}

// The condition is tested before the deadline, so it runs at least once even with a timeout of 0.
// The steady clock is immune to changes of the system time.
bool WaitUntil(const std::function<bool()>& condition, int timeoutMs)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!condition()) {
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

// Binding with port 0 lets the kernel choose a port, which getsockname then reads back. The port
// is released before returning and is not reserved for the caller; 0 means failure.
int FreeLoopbackPort()
{
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return 0;
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof addr;
    int port = 0;
    if (bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 &&
        getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &length) == 0)
        port = ntohs(addr.sin_port);
    close(fd);
    return port;
}

}  // namespace vdtest
