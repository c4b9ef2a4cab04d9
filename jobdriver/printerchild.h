// The print filter rastertovandrelqb1 as a child process: started with an
// argument list (no shell), fed page images (P5 or P6) through a pipe, its output going
// straight to CUPS (or to a descriptor the spooler gives), its messages kept
// in a file and passed on to the spooler's log.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

class PrinterProcess {
public:
    PrinterProcess() = default;
    PrinterProcess(const PrinterProcess&) = delete;
    PrinterProcess& operator=(const PrinterProcess&) = delete;
    ~PrinterProcess();

    // Starts program with args (argv[1..]); its standard input is a pipe
    // from this process, its standard output ours, its standard error the
    // new file messagesPath. Its standard output is output when that is a
    // descriptor (0 or more), else ours. Returns 0, or -1 with errno.
    int Start(const std::string& program, const std::vector<std::string>& args, const std::string& messagesPath,
              int output = -1);

    // Hands page bytes to the child. They are gathered and sent in large
    // pieces (a page row at a time would wake the child for every row);
    // Flush, Finish and a full batch send them. False when the child no
    // longer reads.
    bool Write(std::span<const uint8_t> bytes);

    // Sends what Write has gathered. False when the child no longer reads.
    bool Flush();

    // Ends the input and waits: the exit status, 128 + the signal number
    // for a killed child, or -1 when nothing was started. When the job was
    // stopped or cancelled, the child's leftover work files are removed.
    int Finish();

    // Gives the job up: kills the child so that it sends nothing, whatever
    // it was doing, and waits; returns what Finish returns (128 + SIGKILL
    // unless the child had already ended). Gathered bytes are dropped and
    // the child's work files removed.
    int Stop();

private:
    pid_t pid_ = -1;
    int input_ = -1;
    bool stopped_ = false;
    std::vector<uint8_t> batch_;  // bytes not yet sent
};

// Makes a termination request of CUPS (job cancelled) reach the running
// child as well. Installed once at start.
void ForwardTerminationToPrinter();

// True once a termination request has arrived.
bool TerminationRequested();

// Passes the child's messages on to standard error in the form the CUPS log
// reads ("ERROR: ...", "DEBUG: ..."); the driver's own error texts
// ("Error: ...") become ERROR lines. Returns true when one was an error.
bool RelayPrinterMessages(const std::string& messagesPath);

// Hands each line of the child's messages to take, in order. Returns false
// when the file cannot be read.
bool ForEachPrinterMessage(const std::string& messagesPath, const std::function<void(const std::string&)>& take);

// The form of one message line for the CUPS log.
std::string CupsLogLine(const std::string& line);
