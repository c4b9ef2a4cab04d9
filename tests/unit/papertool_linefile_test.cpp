// Tests of the paper tools' line primitives: reading lines through a fixed
// buffer, spec ids, finding a label's key in a line and in a file, and the
// rewrite of a file through its temporary.
#include <sys/resource.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <memory>
#include <cstdio>
#include <string>
#include <vector>

#include "papertool/linefile.h"
#include "testkit/cli.h"

using namespace vdtest;

namespace {

// Deleter that lets unique_ptr own a stdio stream. For a stream made over a caller's bytes, fclose
// frees the stream but not those bytes, which stay the string's.
struct FileCloser {
    void operator()(FILE* file) const { std::fclose(file); }
};

// The pieces fread_line_string returns for a file, one call each.
std::vector<std::string> ReadPieces(const std::string& content, size_t bufferSize)
{
    // fmemopen takes a non-const pointer, hence the cast; a stream opened with rb does not write
    // through it. It reads the string's bytes in place, so content has to outlive the stream.
    std::unique_ptr<FILE, FileCloser> file(fmemopen(const_cast<char*>(content.data()), content.size(), "rb"));
    std::vector<std::string> pieces;
    // Filled with x rather than zeros, so that the terminator behind the first piece must have
    // been written by the reader.
    std::vector<char> buffer(bufferSize, 'x');
    // Leaves before the first read, because fmemopen may refuse a length of zero and the stream
    // would then be null.
    if (content.empty())
        return pieces;
    for (;;) {
        // The returned count gives the length of the piece, not a search for NUL, since the data
        // may hold NUL bytes itself. Zero ends the loop.
        size_t count = fread_line_string(buffer, file.get());
        if (count == 0)
            break;
        EXPECT_EQ(buffer[count], '\0') << "the piece must be NUL-terminated";
        pieces.emplace_back(buffer.data(), count);
    }
    return pieces;
}

struct PieceCase {
    const char* what;
    std::string content;
    size_t bufferSize;
    std::vector<std::string> pieces;
};

TEST(LineRead, ReturnsLinesWithTheirEndAndSplitsOnlyWhatTheBufferCannotHold)
{
    // A buffer of 8 holds 7 bytes and the terminator. The 11 bytes of the long line therefore come
    // as 7 and then 4, and a line of 8 bytes leaves its line feed as a piece of its own.
    const PieceCase cases[] = {
        {"lines keep their line feed", "ab\ncd\n", 8, {"ab\n", "cd\n"}},
        {"a last line without line feed", "ab\ncd", 8, {"ab\n", "cd"}},
        {"an empty line is one byte", "\n\nx", 8, {"\n", "\n", "x"}},
        {"a long line comes in buffer-sized pieces", "0123456789\nz", 8, {"0123456", "789\n", "z"}},
        {"a line exactly filling the buffer", "0123456\n", 8, {"0123456", "\n"}},
        {"a NUL byte is counted, not an end", std::string("a\0b\n", 4), 8, {std::string("a\0b\n", 4)}},
        {"carriage returns are data", "a\r\nb\r\n", 8, {"a\r\n", "b\r\n"}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ReadPieces(c.content, c.bufferSize), c.pieces) << c.what;
}

struct SpecIdCase {
    const char* what;
    size_t nameLength;
    long long width;
    long long length;
    long long seconds;
    long long microseconds;
    const char* expected;
};

// The id is VdL followed by hex fields: 2 digits of name length, 2 of width, 3 of length, 1 of
// seconds and 4 of microseconds, so 3 + 2 + 2 + 3 + 1 + 4 = 15.
TEST(SpecId, PacksNameLengthSizeAndTimeIntoFifteenCharacters)
{
    // In the first row 9 becomes 09, 30 becomes 1E and 01E, 0x17 keeps 7 and 0x13A5C keeps 3A5C.
    // In the last, 1700000000 is 0x6553F100 and keeps 0, and 999999 is 0xF423F and keeps 423F.
    const SpecIdCase cases[] = {
        {"New Label, 30 by 30, seconds ending in 7, microseconds 3A5C", 9, 30, 30, 0x17, 0x13A5C,
         "VdL091E01E73A5C"},
        {"upper-case digits", 32, 255, 171, 0xF, 0xABCD, "VdL20FF0ABFABCD"},
        {"only the low 12 bits of the length", 1, 1, 0x1234, 0, 0, "VdL010123400000"},
        {"the low 4 bits of the seconds and 16 of the microseconds", 99, 62, 29, 1700000000, 999999,
         "VdL633E01D0423F"},
    };
    for (const auto& c : cases) {
        SpecId id = MakeSpecIdAt(c.nameLength, c.width, c.length, c.seconds, c.microseconds);
        EXPECT_STREQ(id.data(), c.expected) << c.what;
        EXPECT_EQ(SpecIdText(id).size(), kSpecIdLength) << c.what;
    }
    // No time is passed in here, so only the ten characters before the time fields can be
    // compared: 9 is 09, 29 is 1D and 70 is 046.
    EXPECT_EQ(SpecIdText(MakeSpecId(9, 29, 70)).substr(0, 10), "VdL091D046");
}

struct KeyCase {
    const char* what;
    std::string line;
    bool found;
    std::string specId;
    std::string name;
};

// The two hex digits after VdL say how many bytes behind the slash are the name, so it ends by
// count and not at a colon. 0B takes the 11 bytes of "My VdL tape", inner VdL included. 63 is 99
// and still accepted, 64 is 100 and refused; 09 with three bytes left on the line gives no key.
TEST(FindLabelKey, ReadsTheNameBehindTheFirstIdAndDistrustsBadLengths)
{
    const KeyCase cases[] = {
        {"paperinf entry", "VdL091E01E73A5C/New Label:\t318\t283\n", true, "VdL091E01E73A5C", "New Label"},
        {"PPD choice, id after the keyword", "*PageSize VdL091E01E73A5C/New Label:\t\t\"          \"\n", true,
         "VdL091E01E73A5C", "New Label"},
        {"definition line ending right after the name", "VdL031E01E73A5C/Box", true, "VdL031E01E73A5C", "Box"},
        {"a name holding VdL is read from the first VdL", "VdL0B1E01E73A5C/My VdL tape:\t1\t2\n", true,
         "VdL0B1E01E73A5C", "My VdL tape"},
        {"lower-case length digits", "VdL0a1E01E73A5C/0123456789\n", true, "VdL0a1E01E73A5C", "0123456789"},
        {"the longest name an entry may announce", "VdL631E01E73A5C/" + std::string(99, 'n') + ":\t1\t2\n", true,
         "VdL631E01E73A5C", std::string(99, 'n')},
        {"a length of 100 is not trusted", "VdL641E01E73A5C/" + std::string(100, 'n') + ":\t1\t2\n", false, "",
         ""},
        {"length digits that are not hex", "VdLx91E01E73A5C/New Label\n", false, "", ""},
        {"a name running past the line", "VdL091E01E73A5C/New\n", false, "", ""},
        {"a prefix at the very end", "*PageSize VdL", false, "", ""},
        {"no prefix", "102x152/102mm x 152mm:\t1181\t1795\n", false, "", ""},
    };
    for (const auto& c : cases) {
        std::optional<LabelKey> key = FindLabelKey(c.line);
        ASSERT_EQ(key.has_value(), c.found) << c.what;
        if (key) {
            EXPECT_EQ(key->specId, c.specId) << c.what;
            EXPECT_EQ(key->name, c.name) << c.what;
        }
    }
}

struct LookupCase {
    const char* what;
    const char* name;
    LookupLines lines;
    int result;
    const char* specId;
};

TEST(FindLabelSpecId, TakesTheFirstLineNamingTheLabel)
{
    TempRoot root;
    const std::string file = root / "labels";
    // The endings 70001 to 70005 tell the entries apart, so the id returned shows which line was
    // taken. Ghost stands only in a page region line, and Box has a plain line ahead of its page
    // size line.
    WriteFile(file,
              "*PageRegion VdL051E01E70001/Ghost:\t\t\"          \"\n"
              "VdL031E01E70002/Box:\t1\t2\n"
              "*PageSize VdL031E01E70003/Box:\t\t\"          \"\n"
              "*PageSize VdL091E01E70004/New Label:\t\t\"          \"\n"
              "*PageSize VdL091E01E70005/New Label:\t\t\"          \"\n");
    const LookupCase cases[] = {
        {"every line: the first entry", "Box", LookupLines::kEveryLine, 1, "VdL031E01E70002"},
        {"PPD: only page size lines count", "Box", LookupLines::kPageSizeLines, 1, "VdL031E01E70003"},
        {"PPD: a name only in another group is not there", "Ghost", LookupLines::kPageSizeLines, 0, ""},
        {"every line finds it anywhere", "Ghost", LookupLines::kEveryLine, 1, "VdL051E01E70001"},
        {"the first of two entries", "New Label", LookupLines::kPageSizeLines, 1, "VdL091E01E70004"},
        {"a prefix of a name is another name", "New", LookupLines::kEveryLine, 0, ""},
        {"names compare by case", "box", LookupLines::kEveryLine, 0, ""},
    };
    for (const auto& c : cases) {
        // Empty again for each row, so that a miss has to leave it empty and cannot show the id of
        // the row before.
        SpecId id{};
        EXPECT_EQ(FindLabelSpecId(file, c.name, c.lines, kCupsLineBufferSize, id), c.result) << c.what;
        EXPECT_STREQ(id.data(), c.specId) << c.what;
    }
}

// The same missing file gives two answers: FindLabelSpecId returns -1, while Lookup_Label returns
// 0 as if the label had no entry.
TEST(FindLabelSpecId, AFileThatCannotBeOpenedIsAnErrorForThePpdAndNotFoundForTheDataFiles)
{
    TempRoot root;
    SpecId id{};
    EXPECT_EQ(FindLabelSpecId(root / "missing.ppd", "Box", LookupLines::kPageSizeLines, kCupsLineBufferSize, id),
              -1);
    EXPECT_EQ(Lookup_Label(root / "missing", "Box", id), 0);
}

TEST(FindLabelSpecId, FindsAnEntryOnALineLongerThanTheBuffer)
{
    TempRoot root;
    const std::string file = root / "labels";
    // The 3000 filler bytes put the id far from the start of its line, where a lookup that gave up
    // after one buffer would miss it.
    WriteFile(file, std::string(3000, '#') + "VdL031E01E70002/Box:\t1\t2\n");
    SpecId id{};
    EXPECT_EQ(Lookup_Label(file, "Box", id), 1);
    EXPECT_STREQ(id.data(), "VdL031E01E70002");
}

// Drops lines holding "VdL031E01E70002", copies the rest, appends one entry.
int DropAndAppend(const std::string& path, const std::string& entry)
{
    // The first callback sees the lines, the second runs at the end. Returning 0 without calling
    // Copy is what drops a line; a failed Copy passes its own result on.
    return RewriteLines(
        path, kCupsLineBufferSize,
        [](std::string_view line, LineWriter& out) { return Contains(line, "VdL031E01E70002") ? 0 : out.Copy(line); },
        [&entry](LineWriter& out) { return out.Entry(entry); });
}

struct RewriteCase {
    const char* what;
    std::string before;
    std::string after;
};

TEST(RewriteLines, CopiesLinesWholeAndStartsEntriesOnTheirOwnLine)
{
    const std::string longLine = std::string(5000, 'a') + "\n";
    // The id starts 2500 bytes into the line. Bytes ahead of it must not reach the result either,
    // so the choice to drop has to cover the line as a whole.
    const std::string longWithId = std::string(2500, 'b') + "VdL031E01E70002/Box" + std::string(2500, 'b') + "\n";
    const RewriteCase cases[] = {
        {"the entry goes after the last line", "one\ntwo\n", "one\ntwo\nNEW\n"},
        {"a last line without line feed is ended first", "one\ntwo", "one\ntwo\nNEW\n"},
        {"an empty file gets the entry alone", "", "NEW\n"},
        {"line ends are copied as they are", "one\r\ntwo\r\n", "one\r\ntwo\r\nNEW\n"},
        {"a line longer than the buffer is copied whole", longLine + "x\n", longLine + "x\nNEW\n"},
        {"a long line is dropped whole for an id past the buffer", "x\n" + longWithId + "y\n", "x\ny\nNEW\n"},
    };
    for (const auto& c : cases) {
        TempRoot root;
        const std::string file = root / "ImagingArea";
        // 0640 is neither the 0600 that mkstemp gives nor the 0644 of a common umask, so the mode
        // check below shows that the bits were carried over.
        WriteFile(file, c.before, 0640);
        ASSERT_EQ(DropAndAppend(file, "NEW\n"), 0) << c.what;
        EXPECT_EQ(ReadFile(file), c.after) << c.what;
        EXPECT_EQ(FileMode(file), 0640u) << c.what << ": the file keeps its permission bits";
        EXPECT_EQ(ListDirectory(root.Path()), std::vector<std::string>{"ImagingArea"}) << c.what;
    }
}

TEST(RewriteLines, AFailedRewriteKeepsTheOldFileAndLeavesNoTemporary)
{
    TempRoot root;
    const std::string file = root / "paperinf";
    const std::string content = "102x152/102mm x 152mm:\t1181\t1795\n" + std::string(20000, 'z') + "\n";
    WriteFile(file, content);

    // An edit that gives up half-way.
    errno = 0;
    // The first line is copied and the second refused, so the failure comes when the rewrite has
    // already accepted output.
    int result = RewriteLines(file, kLprLineBufferSize, [](std::string_view line, LineWriter& out) {
        if (!StartsWith(line, "zzz"))
            return out.Copy(line);
        // This value has to survive the removal of the temporary, as the caller reads the reason
        // from errno.
        errno = EIO;
        return -1;
    });
    EXPECT_EQ(result, -1);
    EXPECT_EQ(errno, EIO);
    EXPECT_EQ(ReadFile(file), content);
    EXPECT_EQ(ListDirectory(root.Path()), std::vector<std::string>{"paperinf"});

    // A write past the file size limit fails at the temporary.
    struct rlimit old {};
    getrlimit(RLIMIT_FSIZE, &old);
    struct rlimit small = old;
    // Only the soft limit is lowered, which lets the process raise it again without privileges.
    // 4096 is less than the 20000 byte line to be copied.
    small.rlim_cur = 4096;
    // By default SIGXFSZ would end the test process; ignored, it lets the write fail with EFBIG
    // instead.
    signal(SIGXFSZ, SIG_IGN);
    setrlimit(RLIMIT_FSIZE, &small);
    errno = 0;
    result = DropAndAppend(file, "NEW\n");
    // Saved at once, because the calls that restore the limit and the signal may change errno.
    // They come before the checks so that neither reporting nor later tests run under the small
    // limit.
    int error = errno;
    setrlimit(RLIMIT_FSIZE, &old);
    signal(SIGXFSZ, SIG_DFL);
    EXPECT_EQ(result, -1);
    EXPECT_EQ(error, EFBIG);
    EXPECT_EQ(ReadFile(file), content);
    EXPECT_EQ(ListDirectory(root.Path()), std::vector<std::string>{"paperinf"});
}

TEST(RewriteLines, APathThatCannotBeReadIsNotReplaced)
{
    TempRoot root;
    MakeDirs(root / "PaperDimension");
    EXPECT_EQ(DropAndAppend(root / "missing", "NEW\n"), -1);
    // On Linux a folder can be opened for reading and fails at the first read, so this covers a
    // read error that must not pass for an empty file.
    EXPECT_EQ(DropAndAppend(root / "PaperDimension", "NEW\n"), -1);
    EXPECT_EQ(ListDirectory(root.Path()), std::vector<std::string>{"PaperDimension"});
}

}  // namespace
