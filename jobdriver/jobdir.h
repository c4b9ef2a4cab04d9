// A private directory for one job's work files (the job's rc file, the
// printer filter's messages), made with mkdtemp and removed with its files.
#pragma once

#include <string>

class JobDirectory {
public:
    JobDirectory() = default;
    JobDirectory(const JobDirectory&) = delete;
    JobDirectory& operator=(const JobDirectory&) = delete;
    ~JobDirectory();

    // Makes a new directory (mode 0700) in base. Returns 0, or -1 with errno.
    int Create(const std::string& base);

    // The path of a file in the directory.
    std::string File(const std::string& name) const;
    const std::string& Path() const { return path_; }

    // Removes the files in the directory and the directory itself.
    void Remove();

private:
    std::string path_;
};

// The directory for work files: TMPDIR when set (CUPS gives every filter
// its own), else /tmp.
std::string WorkBaseDirectory();
