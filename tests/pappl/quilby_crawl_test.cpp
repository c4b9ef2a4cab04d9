// The web interface walked by a crawler (quilby_crawl.py) with no DNS-SD
// daemon: every page and form, as a visitor with the administrator's forms
// and then logged in with junk values. The server keeps answering, and
// nothing changes before the login.
#include <gtest/gtest.h>

#include <string>

#include "testkit/quilbyserver.h"

using namespace vdtest;

namespace {

constexpr const char* kPrinter = "labels";

RunResult Crawl(const QuilbyServer& server, const std::string& phase)
{
    return Run("/usr/bin/python3", {std::string(VD_PAPPL_TEST_DIR) + "/quilby_crawl.py", "--port",
                                    std::to_string(server.Port()), "--login",
                                    std::string("admin:") + QuilbyServer::kAdminPassword, "--printer", kPrinter,
                                    "--phase", phase});
}

std::string Tail(const std::string& text)
{
    return text.substr(text.size() > 4000 ? text.size() - 4000 : 0);
}

TEST(QuilbyCrawl, EveryPageAndFormKeepsTheServerUpAndNothingActsWithoutTheLogin)
{
    QuilbyServer server;
    ASSERT_EQ(server.AddPrinter(kPrinter, "kx7510e").status, 0);
    const std::string attributesBefore =
        server.IppTool(server.PrinterUri(kPrinter), "printer-defaults.test").out;

    const RunResult visitor = Crawl(server, "visitor");
    EXPECT_EQ(visitor.status, 0) << Tail(visitor.out) << visitor.err << Tail(server.Log());
    ASSERT_TRUE(server.Alive()) << Tail(server.Log());
    EXPECT_NE(server.IppTool(server.PrinterUri(kPrinter), "printer-state.test").out.find("idle"), std::string::npos)
        << "the printer was paused without a login";
    EXPECT_EQ(server.IppTool(server.PrinterUri(kPrinter), "printer-defaults.test").out, attributesBefore)
        << "the defaults changed without a login";
    EXPECT_TRUE(ListDirectory(server.DeviceDir(kPrinter)).empty()) << "a label was printed without a login";

    const RunResult admin = Crawl(server, "admin");
    EXPECT_EQ(admin.status, 0) << Tail(admin.out) << admin.err << Tail(server.Log());
    EXPECT_TRUE(server.Alive()) << Tail(server.Log());
}

}  // namespace
