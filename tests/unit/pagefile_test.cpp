// The page file written over from page to page: its stream gives exactly
// the bytes of the current page, however they were written, and nothing of
// a longer page before it.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "jobdriver/pagefile.h"
#include "testkit/cli.h"

namespace {

std::string Bytes(size_t size, uint8_t seed)
{
    std::string bytes(size, '\0');
    for (size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<char>(seed + i * 7 + (i >> 12));
    return bytes;
}

bool WriteInPieces(PageFile& file, const std::string& bytes, size_t piece)
{
    for (size_t done = 0; done < bytes.size(); done += piece) {
        const std::string part = bytes.substr(done, piece);
        if (!file.Write({reinterpret_cast<const uint8_t*>(part.data()), part.size()}))
            return false;
    }
    return true;
}

std::string ReadAll(FILE* stream)
{
    std::string read;
    char buffer[7000];
    size_t got;
    while ((got = std::fread(buffer, 1, sizeof buffer, stream)) > 0)
        read.append(buffer, got);
    return read;
}

TEST(PageFile, EachPageReadsAsWrittenAndNoLongerThanItself)
{
    struct Page {
        const char* what;
        size_t size;
        size_t piece;
    };
    // One file for all rows, in order: each page after a different one.
    const std::vector<Page> pages = {
        {"a page of many write buffers, in odd pieces", 2 * 1024 * 1024 + 333, 4099},
        {"a shorter page after it: the longer page's end is not read", 1000, 1000},
        {"one piece larger than the write buffer", 700 * 1024, 700 * 1024},
        {"exactly one write buffer", 256 * 1024, 64 * 1024},
        {"a page of nothing", 0, 1},
        {"one byte", 1, 1},
    };
    vdtest::TempRoot dir;
    PageFile file;
    ASSERT_EQ(file.Open(dir.Path()), 0);
    uint8_t seed = 1;
    for (const Page& page : pages) {
        SCOPED_TRACE(page.what);
        const std::string bytes = Bytes(page.size, seed++);
        file.Restart();
        ASSERT_TRUE(WriteInPieces(file, bytes, page.piece));
        FILE* stream = file.ReadWritten();
        ASSERT_NE(stream, nullptr);
        EXPECT_TRUE(ReadAll(stream) == bytes) << "the stream gives the page, then ends";
        EXPECT_NE(std::feof(stream), 0);
    }
    EXPECT_EQ(file.HighWater(), static_cast<off_t>(2 * 1024 * 1024 + 333));
}

// Pages written after one another without a restart are read together, as
// a job's pages are at its end; a restart then leaves nothing to read.
TEST(PageFile, PagesWithoutARestartReadTogetherAndARestartEndsThem)
{
    vdtest::TempRoot dir;
    PageFile file;
    ASSERT_EQ(file.Open(dir.Path()), 0);
    const std::string first = Bytes(300 * 1024, 3);
    const std::string second = Bytes(5000, 9);
    ASSERT_TRUE(WriteInPieces(file, first, 8192));
    ASSERT_TRUE(file.Flush());
    ASSERT_TRUE(WriteInPieces(file, second, 8192));
    FILE* both = file.ReadWritten();
    ASSERT_NE(both, nullptr);
    EXPECT_TRUE(ReadAll(both) == first + second);

    file.Restart();
    FILE* none = file.ReadWritten();
    ASSERT_NE(none, nullptr);
    EXPECT_EQ(ReadAll(none), "");

    ASSERT_TRUE(file.Shrink());
    EXPECT_EQ(file.HighWater(), 0);
    ASSERT_TRUE(WriteInPieces(file, second, 100));
    EXPECT_TRUE(ReadAll(file.ReadWritten()) == second) << "a shrunk file holds pages again";
}

TEST(PageFile, AFolderThatIsNotThereGivesNoFile)
{
    PageFile file;
    EXPECT_EQ(file.Open("/nonexistent-folder-of-pages"), -1);
    EXPECT_FALSE(file.IsOpen());
    EXPECT_FALSE(file.Write({reinterpret_cast<const uint8_t*>("x"), 1}));
    EXPECT_EQ(file.ReadWritten(), nullptr);
}

}  // namespace
