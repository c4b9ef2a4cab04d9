// The trace hooks (silent in the delivered programs) and the append-only
// debug log writer shared by all programs of the suite.
#include "common/debuglog.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "common/paths.h"

namespace {
constexpr const char* kDebugLogPath = "/tmp/vdinkjet_lprng_debuglog.txt";
FILE* g_debugLog = nullptr;  // opened on first use, kept open until exit
}  // namespace

int DebugTrace(const char*, ...)
{
    return 0;
}

void TraceEnter(const char*, const char*)
{
}

int DebugLog(const char* format, ...)
{
    const std::string path = ResolvePath(kDebugLogPath);
    if (g_debugLog == nullptr) {
        g_debugLog = std::fopen(path.c_str(), "a+");
        if (g_debugLog == nullptr) {
            std::printf("\n!!! log file open error.!!! [%s]\n", path.c_str());
            std::exit(1);
        }
    }
    va_list args;
    va_start(args, format);
    int count = std::vfprintf(g_debugLog, format, args);
    va_end(args);
    if (count < 0) {
        std::printf("\n!!! log file write error.!!! [%s]\n", path.c_str());
        std::exit(1);
    }
    std::fflush(g_debugLog);
    return count;
}
