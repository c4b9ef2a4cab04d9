// Tests of the custom label file the LPRng paper tool writes: its place, its
// 132 bytes, and that a failed write never leaves it cut short.
#include <sys/resource.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <string>

#include "papertool/lprupdate.h"
#include "testkit/cli.h"

using namespace vdtest;

namespace {

// Runs the paper tool's file functions below a private root.
class PrivateRoot {
public:
    // root_ is a member and so exists before this body runs. The label folder is made here because
    // the tests expect the tool to write into it.
    PrivateRoot()
    {
        setenv("VD_SYSROOT", root_.Path().c_str(), 1);
        MakeDirs(root_ / "opt/vandrel/Quilby/kx7620em/inf/customtape");
    }
    // Runs before root_ is destroyed, so the variable does not outlive the folder it names. It is
    // unset, not put back to an earlier value.
    ~PrivateRoot() { unsetenv("VD_SYSROOT"); }
    std::string operator/(const std::string& rel) const { return root_ / rel; }

private:
    TempRoot root_;
};

// Record bytes count up from 1, so none is zero and no two are equal; a lost, moved or unset byte
// shows in the file.
LprLabelRequest RequestWithRecordPattern(const char* name)
{
    LprLabelRequest request;
    request.model = "kx7620em";
    request.labelName = name;
    for (size_t i = 0; i < request.record.size(); ++i)
        request.record[i] = static_cast<uint8_t>(i + 1);
    return request;
}

TEST(WriteCustomLabelFile, WritesTheHeaderAndTheRecordUnderTheLabelName)
{
    PrivateRoot root;
    LprLabelRequest request = RequestWithRecordPattern("New Label");
    ASSERT_EQ(WriteCustomLabelFile(request), 0);
    std::string bytes = ReadFile(root / "opt/vandrel/Quilby/kx7620em/inf/customtape/New Label.bin");
    // 132 is the 6 header bytes and the 126 of the record. Record byte 0 lies at offset 6 with
    // value 1, the last at offset 131 with value 126.
    ASSERT_EQ(bytes.size(), 132u);
    EXPECT_EQ(bytes.substr(0, 6), std::string("\x1b\x69\x55\x77\x01\x3f", 6));
    for (size_t i = 0; i < 126; ++i)
        EXPECT_EQ(static_cast<uint8_t>(bytes[6 + i]), i + 1) << "record byte " << i;
    EXPECT_EQ(ListDirectory(root / "opt/vandrel/Quilby/kx7620em/inf/customtape"),
              std::vector<std::string>{"New Label.bin"});
}

TEST(WriteCustomLabelFile, AFailedWriteKeepsTheEarlierFileWhole)
{
    PrivateRoot root;
    const std::string file = root / "opt/vandrel/Quilby/kx7620em/inf/customtape/Box.bin";
    // Same size as a new file but other contents, so a mix of both would be seen as well as a cut.
    const std::string earlier(132, '\x07');
    WriteFile(file, earlier);

    struct rlimit old {};
    getrlimit(RLIMIT_FSIZE, &old);
    struct rlimit small = old;
    // Less than the 132 bytes to be written, so the write cannot complete. With SIGXFSZ ignored it
    // fails with EFBIG instead of ending the process.
    small.rlim_cur = 100;
    signal(SIGXFSZ, SIG_IGN);
    setrlimit(RLIMIT_FSIZE, &small);
    errno = 0;
    int result = WriteCustomLabelFile(RequestWithRecordPattern("Box"));
    // Taken before the limit and the signal are restored, since those calls may change errno.
    int error = errno;
    setrlimit(RLIMIT_FSIZE, &old);
    signal(SIGXFSZ, SIG_DFL);

    EXPECT_EQ(result, -1);
    EXPECT_EQ(error, EFBIG);
    EXPECT_EQ(ReadFile(file), earlier);
    EXPECT_EQ(ListDirectory(root / "opt/vandrel/Quilby/kx7620em/inf/customtape"), std::vector<std::string>{"Box.bin"});
}

}  // namespace
