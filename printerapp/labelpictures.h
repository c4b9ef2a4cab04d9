// Pictures of what printed: the labels of a printer's last jobs, decoded from
// the bytes its device got, kept in the spool directory for the
// administrator's web page and removed with the jobs' history.
#pragma once

#include <pappl/pappl.h>

#include <cstddef>
#include <sys/types.h>

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// Jobs whose pictures a printer keeps (the newest), and the labels kept of
// each job (its first). The newest test label is kept besides.
constexpr int kKeptPictureJobs = 3;
constexpr int kKeptLabelsPerJob = 20;
// A job that sends more to its device gets no pictures (the stream is read
// whole in memory).
constexpr size_t kMaxPictureStreamBytes = 64u << 20;

// The job's medium as a whole sheet, in dots at 300 dpi.
struct PrintedMedium {
    int widthDots = 0;
    int lengthDots = 0;
};

// Where the medium lies on a label's picture, in picture pixels; top is
// negative when the label's first printed line lies below the medium's edge.
struct MediumOutline {
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;
};

// One kept picture: label number (from 1), the picture's size and the
// medium's outline on it.
struct LabelPicture {
    int number = 0;
    int width = 0;
    int height = 0;
    MediumOutline medium;
};

// The kept pictures of one job.
struct PictureJob {
    int jobId = 0;
    bool testLabel = false;
    int labelCount = 0;   // labels the device got (more than the pictures kept)
    std::vector<LabelPicture> labels;
};

// Makes the pictures' folder below the spool directory (mode 0700) and
// checks every minute for pictures of jobs PAPPL has dropped from its
// history and of printers that are gone. Jobs stay in PAPPL's state file
// across restarts, and their pictures with them.
void InstallLabelPictures(pappl_system_t* system, const std::string& spoolDir);

// The first streamBytes of streamFd (the file streamPath, which the job
// no longer changes) went to the device for job: keeps them for the
// pictures of its labels (files of mode 0600) and removes those of older
// jobs beyond the kept number. A stream larger than kMaxPictureStreamBytes
// leaves a warning in the log; one that cannot be read shows no pictures.
void KeepLabelPictures(pappl_job_t* job, const PrintedMedium& medium, const std::string& streamPath, int streamFd,
                       off_t streamBytes);

// Removes the pictures of a deleted printer (not of one that goes with the
// server's shutdown).
void ForgetDeletedPrinterPictures(pappl_printer_t* printer);

// The printer's kept pictures, newest job first.
std::vector<PictureJob> KeptPictures(pappl_printer_t* printer);

// The PNG file of one kept picture; empty when the printer keeps no such
// label.
std::vector<uint8_t> LabelPictureBytes(pappl_printer_t* printer, int jobId, int label);

// A job or label number as written in a folder name or a query: a positive
// decimal number and nothing else; 0 for anything else.
int PictureNumber(std::string_view text);

// Where the medium lies on a label's picture of width x lines: centred on
// the print head across; along the tape, die-cut labels start topDots above
// their first printed line, tape is as long as what printed.
MediumOutline OutlineOf(const PrintedMedium& medium, bool dieCut, int topDots, int width, int lines);
