// The sheet's spool file, the page's copy file and the reading back of the
// filter's work files: the file handling shared by the job loop and sheets.
#pragma once

#include <cstdio>
#include <string>

#include "printlang/records.h"

struct FilterJob;

// Owns one open file descriptor and closes it when it ends.
class UniqueFd {
public:
    UniqueFd() = default;
    explicit UniqueFd(int fd) : fd_(fd) {}
    UniqueFd(const UniqueFd&) = delete;
    UniqueFd& operator=(const UniqueFd&) = delete;
    ~UniqueFd() { Reset(); }

    int Get() const { return fd_; }
    bool IsOpen() const { return fd_ >= 0; }
    void Reset(int fd = -1);

private:
    int fd_ = -1;
};

// Creates the job's spool file number (never through a link, mode 0600) as
// its SpoolFile. Returns 0, or -1 when it cannot be created (SpoolFile is
// then none).
int OpenSpoolFile(FilterJob& job, int number);

// Closes SpoolFile if one is open. Returns -1 when its last buffered bytes
// could not be written (the sheet in it is incomplete), else 0.
int CloseSpoolFile(JobOutputState& output);

// Ends the current spool file and starts the next: closes SpoolFile, counts
// it in SpoolFileCount and creates the spool file of the new number.
// Returns 0, or -1 when the sheet cannot go on in a complete spool file.
int StartNextSpoolFile(FilterJob& job);

// Opens one of the filter's own work files for reading, never through a
// link. Returns the descriptor, or -1.
int OpenWorkFile(const std::string& path);

// The same as a stream ("rb"); nullptr on failure.
FILE* OpenWorkStream(const std::string& path);

// Closes and deletes the copy file if it exists.
void DiscardCopyFile(JobOutputState& output);

// Deletes a work file; a missing file is no error.
void RemoveWorkFile(const std::string& path);
