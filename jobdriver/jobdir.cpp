// The job's private work directory: creation below TMPDIR and removal of
// everything put into it.
#include "jobdriver/jobdir.h"

#include <dirent.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "common/paths.h"

JobDirectory::~JobDirectory()
{
    Remove();
}

int JobDirectory::Create(const std::string& base)
{
    Remove();
    std::string pattern = base + "/vdcups.XXXXXX";
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    if (mkdtemp(buffer.data()) == nullptr)
        return -1;
    path_ = buffer.data();
    return 0;
}

std::string JobDirectory::File(const std::string& name) const
{
    return path_ + "/" + name;
}

void JobDirectory::Remove()
{
    if (path_.empty())
        return;
    // Only this job's files live here; the directory holds no subdirectories.
    if (DIR* dir = opendir(path_.c_str())) {
        while (const dirent* entry = readdir(dir)) {
            if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0)
                unlink(File(entry->d_name).c_str());
        }
        closedir(dir);
    }
    rmdir(path_.c_str());
    path_.clear();
}

std::string WorkBaseDirectory()
{
    const char* tmp = std::getenv("TMPDIR");
    if (tmp != nullptr && *tmp != '\0')
        return tmp;
    return ResolvePath("/tmp");
}
