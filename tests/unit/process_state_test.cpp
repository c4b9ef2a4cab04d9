// The libraries below the programs keep no writable process-wide data beyond
// a short, named list: everything a job changes belongs to the job. The
// writable data symbols of each library (sections .data, .bss and their
// thread-local kin, as nm lists them) must all be on the list.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "testkit/cli.h"

using namespace vdtest;

namespace {

struct Library {
    const char* name;
    const char* path;
};

// What may stay: processor feature flags worked out once (and their guards),
// the one pointer the termination handler must reach, the open debug log of
// the program that writes one.
const std::set<std::string> kAllowed = {
    "guard variable for (anonymous namespace)::FastestPath()::path",
    "(anonymous namespace)::FastestPath()::path",
    "guard variable for WideDiffusionAvailable()::available",
    "WideDiffusionAvailable()::available",
    "guard variable for (anonymous namespace)::UseAvx2()::avx2",
    "(anonymous namespace)::UseAvx2()::avx2",
    "(anonymous namespace)::g_ArmedJob",
    "(anonymous namespace)::g_Terminated",
    "(anonymous namespace)::g_debugLog",
};

bool IsWritableSection(const std::string& section)
{
    for (const char* prefix : {".data", ".bss", ".tdata", ".tbss"}) {
        const std::string p(prefix);
        if (section.compare(0, p.size(), p) != 0)
            continue;
        // Relocated constants are read-only once the program is loaded.
        const std::string relocatedConstants = ".data.rel.ro";
        return section.compare(0, relocatedConstants.size(), relocatedConstants) != 0;
    }
    return false;
}

// The defined data symbols of a static library in writable sections, from
// nm's System V listing (name|value|class|type|size|line|section).
std::vector<std::string> WritableSymbols(const std::string& library)
{
    RunResult run = Run(VD_NM, {"-C", "--defined-only", "-f", "sysv", library}, {});
    EXPECT_EQ(run.status, 0) << run.err;
    std::vector<std::string> symbols;
    std::istringstream lines(run.out);
    std::string line;
    while (std::getline(lines, line)) {
        std::vector<std::string> fields;
        std::istringstream columns(line);
        std::string field;
        while (std::getline(columns, field, '|'))
            fields.push_back(field);
        if (fields.size() < 7)
            continue;
        auto trim = [](std::string text) {
            const size_t first = text.find_first_not_of(' ');
            const size_t last = text.find_last_not_of(' ');
            return first == std::string::npos ? std::string() : text.substr(first, last - first + 1);
        };
        // The unwinder's references (DW.ref.*) and the address sanitizer's
        // markers are the compiler's, not the code's.
        const std::string name = trim(fields[0]);
        const bool compilers = name.rfind("DW.ref.", 0) == 0 || name.rfind("__odr_asan", 0) == 0 ||
                               name.rfind("__asan", 0) == 0;
        if (IsWritableSection(trim(fields[6])) && !compilers)
            symbols.push_back(name);
    }
    return symbols;
}

TEST(ProcessState, LibrariesKeepOnlyTheListedWritableData)
{
    const Library libraries[] = {
        {"settings and files", VD_LIB_COMMON},
        {"label record", VD_LIB_LABELRECORD},
        {"printer language", VD_LIB_PRINTLANG},
        {"print filter", VD_LIB_FILTER},
        {"job driver", VD_LIB_JOBDRIVER},
    };
    for (const Library& library : libraries) {
        const std::vector<std::string> symbols = WritableSymbols(library.path);
        for (const std::string& symbol : symbols)
            EXPECT_TRUE(kAllowed.count(symbol) == 1) << library.name << " keeps process-wide state: " << symbol;
    }
    // The listing is read right: the handler's pointer is found where it is.
    const std::vector<std::string> filter = WritableSymbols(VD_LIB_FILTER);
    EXPECT_EQ(std::count(filter.begin(), filter.end(), "(anonymous namespace)::g_ArmedJob"), 1);
}

}  // namespace
