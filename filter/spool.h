// The sheet's spool file, the page's copy file and the reading back of the
// filter's work files: the file handling shared by the job loop and sheets.
#pragma once

#include <cstdio>
#include <string>

#include "common/status.h"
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
    // Closes the descriptor held (a failed close goes unnoticed: for files
    // only read, or read back already) and holds fd.
    void Reset(int fd = -1);
    // Closes the descriptor of a file that was written. False when the close
    // failed: bytes written to it may be lost.
    [[nodiscard]] bool Close();

private:
    int fd_ = -1;
};

// Creates the job's spool file number (never through a link, mode 0600) as
// its SpoolFile. Ok, or the failure "ERROR: Unable to create the spool file
// for the next sheet." (kErrWorkFile; SpoolFile is then none).
Status OpenSpoolFile(FilterJob& job, int number);

// Closes SpoolFile if one is open. Ok, or the spool write failure ("ERROR:
// Sending data failed!") when one of its writes failed or its last buffered
// bytes could not be written: the sheet in it is incomplete.
Status CloseSpoolFile(JobOutputState& output);

// Ends the current spool file and starts the next: closes SpoolFile, counts
// it in SpoolFileCount and creates the spool file of the new number. Ok, or
// the failure of the close or of the creation: the sheet cannot go on in a
// complete spool file.
Status StartNextSpoolFile(FilterJob& job);

// Opens one of the filter's own work files for reading, never through a
// link. Returns the descriptor, or -1.
int OpenWorkFile(const std::string& path);

// The same as a stream ("rb"); nullptr on failure.
FILE* OpenWorkStream(const std::string& path);

// Closes and deletes the copy file if it exists (the copies it held are
// made or given up: a failed close loses nothing).
void DiscardCopyFile(JobOutputState& output);

// Deletes a work file; a missing file is no error.
void RemoveWorkFile(const std::string& path);
