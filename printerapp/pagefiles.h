// The page files quilby keeps from job to job: a job takes one a finished
// job gave back, so its pages are written into memory the kernel already
// holds for the file instead of into pages it must find and clear again.
#pragma once

#include <memory>
#include <string>

#include "jobdriver/pagefile.h"

// A job's page file, given back when the job ends.
class KeptPageFile {
public:
    KeptPageFile() = default;
    KeptPageFile(const KeptPageFile&) = delete;
    KeptPageFile& operator=(const KeptPageFile&) = delete;
    ~KeptPageFile();

    // Takes a page file kept from an earlier job, or makes one in directory.
    // The file, or nullptr with errno.
    PageFile* Take(const std::string& directory);

private:
    std::unique_ptr<PageFile> file_;
};
