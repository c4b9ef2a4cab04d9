// quilby's systemd unit and options file as "cmake --install" puts them in a
// staging root for each prefix, and the unit as systemd reads it.
#include <gtest/gtest.h>

#include <memory>

#include "tests/support/install.h"

using namespace vdtest;

namespace {

struct UnitCase {
    const char* prefix;
    const char* unit;        // below the staging root
    const char* options;     // the options file, below the staging root
    const char* execStart;   // how the unit's ExecStart begins
    const char* environment; // the unit's options file line
};

constexpr UnitCase kUnits[] = {
    // Debian's tools install with the prefix /usr: systemd's own folder.
    {"/usr", "lib/systemd/system/quilby.service", "etc/quilby.conf", "ExecStart=/usr/bin/quilby server ",
     "EnvironmentFile=-/etc/quilby.conf"},
    {"/usr/local", "usr/local/lib/systemd/system/quilby.service", "usr/local/etc/quilby.conf",
     "ExecStart=/usr/local/bin/quilby server ", "EnvironmentFile=-/usr/local/etc/quilby.conf"},
};

// Lines every unit has, whatever the prefix: the service user and the
// printers' group, its folders, its hardening.
constexpr const char* kServiceLines[] = {
    "User=quilby",
    "SupplementaryGroups=lp",
    "StateDirectory=quilby",
    "RuntimeDirectory=quilby",
    "RuntimeDirectoryMode=0700",
    "Environment=SNAP_COMMON=/run/quilby",
    "NoNewPrivileges=yes",
    "ProtectSystem=strict",
    "PrivateTmp=yes",
    "WantedBy=multi-user.target",
};

bool HasLine(const std::string& text, const std::string& line)
{
    return ("\n" + text).find("\n" + line) != std::string::npos;
}

}  // namespace

TEST(QuilbyService, InstallPutsTheUnitAndItsOptionsWhereThePrefixSays)
{
    for (const UnitCase& c : kUnits) {
        SCOPED_TRACE(c.prefix);
        TempRoot root(BuildTreeRootBase());
        ASSERT_EQ(InstallSuite(root, "", c.prefix).status, 0);
        const std::string unit = ReadFile(root / c.unit);
        EXPECT_EQ(FileMode(root / c.unit), 0644u);
        EXPECT_EQ(FileMode(root / c.options), 0644u);
        EXPECT_TRUE(HasLine(unit, c.execStart)) << unit;
        EXPECT_TRUE(HasLine(unit, c.environment)) << unit;
        EXPECT_NE(unit.find("-o auth-file=/var/lib/quilby/quilby.passwd"), std::string::npos) << unit;
        for (const char* line : kServiceLines)
            EXPECT_TRUE(HasLine(unit, line)) << line;
        EXPECT_TRUE(HasLine(ReadFile(root / c.options), "QUILBY_OPTIONS=\"-o server-port=8631"));

        // An install over an earlier one keeps the administrator's options.
        WriteFile(root / c.options, "QUILBY_OPTIONS=\"-o listen-hostname=*\"\n");
        ASSERT_EQ(InstallSuite(root, "", c.prefix).status, 0);
        EXPECT_EQ(ReadFile(root / c.options), "QUILBY_OPTIONS=\"-o listen-hostname=*\"\n");
    }
}

TEST(QuilbyService, SystemdReadsTheUnitWithoutAComplaint)
{
    if (!FileExists("/usr/bin/systemd-analyze"))
        GTEST_SKIP() << "systemd-analyze is not installed";
    TempRoot root(BuildTreeRootBase());
    ASSERT_EQ(InstallSuite(root, "", "/usr").status, 0);
    // The unit as installed, its program the one of this build (systemd
    // checks that it exists).
    std::string unit = ReadFile(root / "lib/systemd/system/quilby.service");
    const std::string installed = "ExecStart=/usr/bin/quilby ";
    unit.replace(unit.find(installed), installed.size(), std::string("ExecStart=") + VD_QUILBY_BIN + " ");
    TempRoot work;
    WriteFile(work / "quilby.service", unit);
    RunResult verify = vdtest::Run("/usr/bin/systemd-analyze", {"verify", "--man=no", work / "quilby.service"});
    EXPECT_EQ(verify.status, 0) << verify.err;
    EXPECT_EQ(verify.err, "") << "systemd complains about the unit";
}
