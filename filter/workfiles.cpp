// Names of a job's work files in /var/tmp, each carrying the job's tag so
// that concurrent jobs never share one.
#include "filter/workfiles.h"

#include <dirent.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string_view>

#include "common/paths.h"

namespace {

// Cuts a name that does not fit to size - 1 characters; the buffer ends in a NUL either way.
void Keep(char* out, size_t size, const std::string& name)
{
    std::snprintf(out, size, "%s", name.c_str());
}

}  // namespace

// RemoveWorkFilesOf builds the same file names again from a process id, so a name changed here
// must change there too.
WorkFileNames::WorkFileNames(const std::string& tag)
{
    Keep(spoolPrefix_, kNameSize, ResolvePath("/var/tmp/quilbybak_KX6130M_" + tag + "_"));
    Keep(others_[kInit], kNameSize, ResolvePath("/var/tmp/quilbyinitVDLM_" + tag));
    Keep(others_[kHeader], kNameSize, ResolvePath("/var/tmp/quilbybak_header_" + tag));
    Keep(others_[kSplit], kNameSize, ResolvePath("/var/tmp/_vdsplit_page_tmp_" + tag));
    Keep(others_[kRotation], kNameSize, ResolvePath("/var/tmp/rotate_ras_file_" + tag));
    Keep(others_[kTrim], kNameSize, ResolvePath("/var/tmp/_trim_page_tmp_" + tag));
}

std::string WorkFileNames::SpoolFilePath(int number) const
{
    return spoolPrefix_ + std::to_string(number);
}

const char* WorkFileNames::InitFilePath() const
{
    return others_[kInit];
}

const char* WorkFileNames::HeaderFilePath() const
{
    return others_[kHeader];
}

const char* WorkFileNames::SplitFilePath() const
{
    return others_[kSplit];
}

const char* WorkFileNames::RotationFilePath() const
{
    return others_[kRotation];
}

const char* WorkFileNames::TrimFilePath() const
{
    return others_[kTrim];
}

// Works only on the stored arrays and the stack, with unlink and plain memory copies. A file that
// was never created just makes its unlink fail, which is ignored.
void WorkFileNames::RemoveFromHandler(int spoolCount) const
{
    for (const char* name : others_)
        unlink(name);
    const size_t prefix = strnlen(spoolPrefix_, kNameSize);
    for (int number = 0; number < spoolCount; ++number) {
        // The number in decimal after the prefix, without stdio.
        char digits[12];
        int count = 0;
        // Digits come out lowest first: 120 gives '0', '2', '1'. The count == 0 test makes number
        // 0 yield one digit instead of none.
        for (int rest = number; count == 0 || rest > 0; rest /= 10)
            digits[count++] = static_cast<char>('0' + rest % 10);
        // The extra 1 is for the closing NUL. Later numbers are never shorter, so none of them
        // would fit either.
        if (prefix + static_cast<size_t>(count) + 1 > kNameSize)
            return;
        char name[kNameSize];
        std::memcpy(name, spoolPrefix_, prefix);
        // Turns the digits round, so that 120 reads as SpoolFilePath writes it.
        for (int i = 0; i < count; ++i)
            name[prefix + static_cast<size_t>(i)] = digits[count - 1 - i];
        name[prefix + static_cast<size_t>(count)] = '\0';
        unlink(name);
    }
}

// Must stay plain decimal, the form in which RemoveWorkFilesOf writes the pid it looks for.
std::string ProcessTag()
{
    return std::to_string(static_cast<int>(getpid()));
}

std::string SharedMarkerPath()
{
    return ResolvePath("/var/tmp/Stdshared2005102601");
}

void RemoveWorkFilesOf(int pid)
{
    const std::string directory = ResolvePath("/var/tmp");
    DIR* dir = opendir(directory.c_str());
    if (dir == nullptr)
        return;
    const std::string id = std::to_string(pid);
    // The closing underscore keeps pid 12 from matching the spool files of pid 123. The other
    // names end with the id, so they are compared whole.
    const std::string spool = "quilbybak_KX6130M_" + id + "_";
    const std::string others[] = {"quilbyinitVDLM_" + id, "quilbybak_header_" + id, "_vdsplit_page_tmp_" + id,
                                  "rotate_ras_file_" + id, "_trim_page_tmp_" + id};
    while (const dirent* entry = readdir(dir)) {
        const std::string_view name(entry->d_name);
        bool ours = false;
        for (const std::string& other : others)
            ours = ours || name == other;
        // a spool file: the prefix, then the sheet's number
        if (name.starts_with(spool) && name.size() > spool.size())
            ours = ours || name.find_first_not_of("0123456789", spool.size()) == std::string_view::npos;
        // The entry name is resolved against the open directory, so no full path is needed; with
        // flags 0 a subdirectory is not removed.
        if (ours)
            unlinkat(dirfd(dir), entry->d_name, 0);
    }
    // Also closes the descriptor that dirfd returned.
    closedir(dir);
}
