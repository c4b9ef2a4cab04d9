// quilby's web interface in headless Chromium (quilby_web.py): the loaded
// medium, the defaults with the vendor options, a change of both through
// the forms that IPP then reports, and a test label that reaches the device.
// Screenshots go to the build tree's tests/artifacts.
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>

#include "testkit/quilbyserver.h"

using namespace vdtest;

namespace {

// The value ipptool displays for an attribute ("name (type) = value").
std::string Displayed(const std::string& out, const std::string& name)
{
    std::istringstream in(out);
    std::string line;
    while (std::getline(in, line)) {
        const size_t at = line.find(name + " (");
        const size_t eq = line.find(" = ", at);
        if (at != std::string::npos && eq != std::string::npos)
            return line.substr(eq + 3);
    }
    return {};
}

size_t DeviceFileBytes(const std::string& dir)
{
    size_t bytes = 0;
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
        if (entry.path().filename() != "printer.prn")  // PAPPL's status polls
            bytes += std::filesystem::file_size(entry.path());
    }
    return bytes;
}

}  // namespace

TEST(QuilbyWeb, PagesShowMediaAndDefaultsAndTheFormsChangeThem)
{
    QuilbyServer server;
    ASSERT_TRUE(server.Running());
    ASSERT_EQ(server.AddPrinter("labels", "kx7510e").status, 0);
    const std::string artifacts = VD_ARTIFACT_DIR;
    RunResult web = vdtest::Run("/usr/bin/python3",
                        {VD_PAPPL_TEST_DIR "/quilby_web.py", "--port", std::to_string(server.Port()), "--printer",
                         "labels", "--user", "admin", "--password", QuilbyServer::kAdminPassword, "--ready",
                         "102x152: label 101.6 x 152.4 mm", "--choose", "60x80: label 59.94 x 80.01 mm", "--label",
                         "Contrast", "--label", "Cut Every N Labels", "--label", "Mirror Printing", "--label",
                         "Tape Margin (mm)", "--label", "Line Adjust", "--label", "Print Darkness", "--darkness", "70",
                         "--cut-label", "5", "--artifacts", artifacts});
    std::cout << web.out << web.err;
    ASSERT_EQ(web.status, 0) << web.out << web.err;

    RunResult defaults = server.IppTool(server.PrinterUri("labels"), "printer-defaults.test", {}, 10);
    ASSERT_EQ(defaults.status, 0) << defaults.out;
    // PAPPL 1.3.1 does not report print-darkness-default over IPP: the
    // script saw the new darkness on the reloaded page.
    EXPECT_EQ(Displayed(defaults.out, "vd-cut-label-default"), "5");
    EXPECT_EQ(Displayed(defaults.out, "vd-mirror-printing-default"), "on");
    EXPECT_EQ(Displayed(defaults.out, "media-ready"), "om_60x80_59.94x80.01mm");

    // The test label goes through the job path to the printer's device.
    EXPECT_TRUE(WaitUntil([&] { return DeviceFileBytes(server.DeviceDir("labels")) > 0; }, 60000))
        << server.Log();
    for (const char* page : {"media", "printing", "home"})
        EXPECT_TRUE(FileExists(artifacts + "/quilby-web-" + page + ".png")) << page;
}
