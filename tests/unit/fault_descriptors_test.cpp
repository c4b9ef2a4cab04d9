// Descriptors the filter's command line keeps: an -out word replaced by a
// later one has its stream closed (its file stays created), so a long-lived
// process that parses many command lines does not run out of descriptors.
#include <dirent.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "filter/args.h"
#include "filter/records.h"
#include "testkit/cli.h"

using namespace vdtest;

namespace {

int OpenDescriptors()
{
    int count = 0;
    DIR* dir = opendir("/proc/self/fd");
    if (dir == nullptr)
        return -1;
    while (readdir(dir) != nullptr)
        ++count;
    closedir(dir);
    return count;
}

TEST(FilterCommandLineDescriptors, OnlyTheLastOutputStaysOpen)
{
    TempRoot root;
    const std::string first = root / "first";
    const std::string second = root / "second";
    struct Case {
        const char* name;
        std::vector<std::string> words;
        bool outputOpen;
    };
    const std::vector<Case> cases = {
        {"two files", {"-out", first, "-out", second, "-pi", "p", "-rc", "r"}, true},
        {"a file, then standard output", {"-out", first, "-out", "cat", "-pi", "p", "-rc", "r"}, false},
        {"the same file twice", {"-out", first, "-out", first, "-pi", "p", "-rc", "r"}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> words = {"rastertovandrelqb1"};
        words.insert(words.end(), c.words.begin(), c.words.end());
        std::vector<char*> argv;
        for (std::string& word : words)
            argv.push_back(word.data());
        argv.push_back(nullptr);

        const int before = OpenDescriptors();
        FilterArgs args{};
        const Status parsed = ParseCommandLine(static_cast<int>(words.size()), argv.data(), args);
        ASSERT_TRUE(parsed.Ok()) << parsed.message;
        EXPECT_EQ(args.pOutput != nullptr, c.outputOpen);
        EXPECT_EQ(OpenDescriptors(), before + (c.outputOpen ? 1 : 0));
        if (args.pOutput != nullptr)
            std::fclose(args.pOutput);
        EXPECT_TRUE(FileExists(first));
    }
}

}  // namespace
