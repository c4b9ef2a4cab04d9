// The page files quilby keeps from job to job: jobs at once never share
// one, a finished job's file is the next job's, and a file a long page made
// large gives its room back before it is kept.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

#include "printerapp/pagefiles.h"
#include "testkit/cli.h"

namespace {

std::string ReadAll(FILE* stream)
{
    std::string read;
    char buffer[65536];
    size_t got;
    while (stream != nullptr && (got = std::fread(buffer, 1, sizeof buffer, stream)) > 0)
        read.append(buffer, got);
    return read;
}

bool WritePage(PageFile& file, const std::string& bytes)
{
    file.Restart();
    return file.Write({reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()});
}

TEST(KeptPageFiles, JobsAtOnceHaveFilesOfTheirOwnAndTheNextJobTakesAFinishedOne)
{
    vdtest::TempRoot dir;
    {
        KeptPageFile earlier;  // a finished job's file, kept
        ASSERT_NE(earlier.Take(dir.Path()), nullptr);
    }
    PageFile* first = nullptr;
    PageFile* second = nullptr;
    {
        KeptPageFile one, two;
        first = one.Take(dir.Path());
        second = two.Take(dir.Path());
        ASSERT_NE(first, nullptr);
        ASSERT_NE(second, nullptr);
        ASSERT_NE(first, second) << "two jobs at once were given one page file";
        const std::string pageOne(300000, 'a'), pageTwo(5000, 'b');
        ASSERT_TRUE(WritePage(*first, pageOne));
        ASSERT_TRUE(WritePage(*second, pageTwo));
        EXPECT_TRUE(ReadAll(first->ReadWritten()) == pageOne);
        EXPECT_TRUE(ReadAll(second->ReadWritten()) == pageTwo);
    }
    KeptPageFile next;
    PageFile* taken = next.Take(dir.Path());
    ASSERT_NE(taken, nullptr);
    EXPECT_TRUE(taken == first || taken == second) << "the next job made a file where one was kept";
    EXPECT_TRUE(ReadAll(taken->ReadWritten()).empty()) << "a kept file starts empty for its next job";
}

TEST(KeptPageFiles, AFileThatHeldALongPageGivesItsRoomBackBeforeItIsKept)
{
    vdtest::TempRoot dir;
    PageFile* file = nullptr;
    {
        KeptPageFile job;
        file = job.Take(dir.Path());
        ASSERT_NE(file, nullptr);
        ASSERT_TRUE(WritePage(*file, std::string(17 << 20, 'x')));
        ASSERT_TRUE(file->Flush());
        EXPECT_GT(file->HighWater(), off_t{16 << 20});
    }
    // Every file kept is taken: the long page's file is one of them.
    KeptPageFile a, b, c, d;
    bool found = false;
    for (KeptPageFile* holder : {&a, &b, &c, &d}) {
        PageFile* taken = holder->Take(dir.Path());
        ASSERT_NE(taken, nullptr);
        EXPECT_LE(taken->HighWater(), off_t{16 << 20}) << "a large file was kept as it was";
        found = found || taken == file;
    }
    EXPECT_TRUE(found) << "the emptied file was not kept";
}

}  // namespace
