// The print filter's messages for a spooler's log ("ERROR: ...", "DEBUG:
// ..."), and the spooler's termination request of the running job.
#pragma once

#include <functional>
#include <string>

// Notes a termination request of the spooler (job cancelled) for
// TerminationRequested. Installed once at start.
void WatchForTermination();

// True once a termination request has arrived.
bool TerminationRequested();

// Passes the print filter's messages on to standard error in the form the CUPS log
// reads ("ERROR: ...", "DEBUG: ..."); the driver's own error texts
// ("Error: ...") become ERROR lines. Returns true when one was an error.
bool RelayPrinterMessages(const std::string& messagesPath);

// Hands each line of the print filter's messages to take, in order. Returns false
// when the file cannot be read.
bool ForEachPrinterMessage(const std::string& messagesPath, const std::function<void(const std::string&)>& take);

// The form of one message line for the CUPS log.
std::string CupsLogLine(const std::string& line);
