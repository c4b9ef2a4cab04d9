// Names of the filter's work files in /var/tmp, each carrying the process id
// so that concurrent jobs never share one.
#include "filter/workfiles.h"

#include <unistd.h>

#include "common/paths.h"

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

std::string SharedMarkerPath()
{
    return ResolvePath("/var/tmp/Stdshared2005102601");
}
