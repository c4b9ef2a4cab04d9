// Names of a job's work files in /var/tmp (resolved below VD_SYSROOT), each
// carrying the job's tag: the filter program's process id, or what an
// in-process caller gives to keep its concurrent jobs apart.
#pragma once

#include <string>

class WorkFileNames {
public:
    // The names for tag; a cancelled job removes its work files from its
    // termination handler, which may not build strings, so they are made here.
    explicit WorkFileNames(const std::string& tag);

    std::string SpoolFilePath(int number) const;  // "/var/tmp/quilbybak_KX6130M_<tag>_<number>"
    const char* InitFilePath() const;             // "/var/tmp/quilbyinitVDLM_<tag>"
    const char* HeaderFilePath() const;           // "/var/tmp/quilbybak_header_<tag>"
    const char* SplitFilePath() const;            // "/var/tmp/_vdsplit_page_tmp_<tag>"
    const char* RotationFilePath() const;         // "/var/tmp/rotate_ras_file_<tag>"
    const char* TrimFilePath() const;             // "/var/tmp/_trim_page_tmp_<tag>"

    // Removes spool files 0 to spoolCount - 1 and the init, header, split,
    // rotation and trim files. Safe inside a signal handler.
    void RemoveFromHandler(int spoolCount) const;

private:
    static constexpr size_t kNameSize = 4096;
    enum Other { kInit, kHeader, kSplit, kRotation, kTrim, kOtherCount };

    char spoolPrefix_[kNameSize];
    char others_[kOtherCount][kNameSize];
};

// The tag of the filter program's job: its process id in decimal.
std::string ProcessTag();

std::string SharedMarkerPath();  // "/var/tmp/Stdshared2005102601"

// Removes every work file in /var/tmp that carries pid in its name: the
// files of a print filter process that has ended (a cancelled job's, which
// it could not remove itself). Its caller must not yet have collected the
// ended process, so that no new process can carry the same id.
void RemoveWorkFilesOf(int pid);
