// Names of the filter's work files in /var/tmp, each carrying the process id
// so that concurrent jobs never share one.
#include "filter/workfiles.h"

#include <dirent.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string_view>

#include "common/paths.h"

namespace {

constexpr size_t kNameSize = 4096;

// The names a termination handler removes, made once per job.
bool g_NamesReady = false;
// Spool names differ only in their closing number, so the part before it is kept once and the
// handler appends the number itself.
char g_SpoolPrefix[kNameSize];
// Static arrays, so the handler finds finished C strings and needs no allocation. A further kind
// of work file needs a slot here, a Keep in PrepareWorkFileNames and an entry in the list of
// RemoveWorkFilesOf, which builds its names separately.
char g_OtherNames[5][kNameSize];

void Keep(char* out, const std::string& name)
{
    std::snprintf(out, kNameSize, "%s", name.c_str());
}

}  // namespace

std::string SpoolFilePath(int number)
{
    return FormatSystemPath("/var/tmp/quilbybak_KX6130M_%d_%d", static_cast<int>(getpid()), number);
}

std::string InitFilePath()
{
    return FormatSystemPath("/var/tmp/quilbyinitVDLM_%d", static_cast<int>(getpid()));
}

std::string HeaderFilePath()
{
    return FormatSystemPath("/var/tmp/quilbybak_header_%d", static_cast<int>(getpid()));
}

std::string SplitFilePath()
{
    return FormatSystemPath("/var/tmp/_vdsplit_page_tmp_%d", static_cast<int>(getpid()));
}

std::string RotationFilePath()
{
    return FormatSystemPath("/var/tmp/rotate_ras_file_%d", static_cast<int>(getpid()));
}

std::string TrimFilePath()
{
    return FormatSystemPath("/var/tmp/_trim_page_tmp_%d", static_cast<int>(getpid()));
}

// Carries no process id, so every process gets the same path; neither removal below touches it.
std::string SharedMarkerPath()
{
    return ResolvePath("/var/tmp/Stdshared2005102601");
}

void PrepareWorkFileNames()
{
    std::string spool = SpoolFilePath(0);
    Keep(g_SpoolPrefix, spool.substr(0, spool.size() - 1));  // without the number 0
    Keep(g_OtherNames[0], InitFilePath());
    Keep(g_OtherNames[1], HeaderFilePath());
    Keep(g_OtherNames[2], SplitFilePath());
    Keep(g_OtherNames[3], RotationFilePath());
    Keep(g_OtherNames[4], TrimFilePath());
    // Set only after all six names are stored, because the handler takes it as the sign that they
    // are complete.
    g_NamesReady = true;
}

void RemoveWorkFilesFromHandler(int spoolCount)
{
    if (!g_NamesReady)
        return;
    for (const char* name : g_OtherNames)
        unlink(name);
    const size_t prefix = strnlen(g_SpoolPrefix, kNameSize);
    for (int number = 0; number < spoolCount; ++number) {
        // The number in decimal after the prefix, without stdio.
        char digits[12];
        int count = 0;
        // Digits come out lowest first: 120 gives 0, 2, 1, and the copy below reverses them. The
        // test on count lets number 0 still yield one digit.
        for (int rest = number; count == 0 || rest > 0; rest /= 10)
            digits[count++] = static_cast<char>('0' + rest % 10);
        // The 1 is for the closing NUL. Later numbers are never shorter, so none of them would fit
        // either and the loop can end.
        if (prefix + static_cast<size_t>(count) + 1 > kNameSize)
            return;
        char name[kNameSize];
        std::memcpy(name, g_SpoolPrefix, prefix);
        for (int i = 0; i < count; ++i)
            name[prefix + static_cast<size_t>(i)] = digits[count - 1 - i];
        name[prefix + static_cast<size_t>(count)] = '\0';
        unlink(name);
    }
}

void RemoveWorkFilesOf(int pid)
{
    const std::string directory = ResolvePath("/var/tmp");
    DIR* dir = opendir(directory.c_str());
    if (dir == nullptr)
        return;
    const std::string id = std::to_string(pid);
    // The underscore after the id keeps process 12 from matching the spool files of process 123;
    // the other names are compared whole for the same reason.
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
        // Removes relative to the open directory, so the entry goes from the directory being
        // listed without building its path again.
        if (ours)
            unlinkat(dirfd(dir), entry->d_name, 0);
    }
    closedir(dir);
}
