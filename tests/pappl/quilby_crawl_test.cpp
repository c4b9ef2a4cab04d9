// The web interface walked by a crawler (quilby_crawl.py) with no DNS-SD
// daemon (the server's system bus is a path where nothing listens, and the
// test checks that no daemon answers there): every page and form, as a
// visitor with the administrator's forms and then logged in with junk
// values. The server keeps answering, and nothing changes before the login:
// printer state, defaults, labels, and the system's settings.
#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <string>

#include "printerapp/devicelist.h"
#include "testkit/quilbyserver.h"

using namespace vdtest;

namespace {

constexpr const char* kPrinter = "labels";
// The system bus the server is given: nothing listens there.
constexpr const char* kNoBus = "unix:path=/nonexistent/quilby-crawl-no-bus";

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
    // The crawl is meant without DNS-SD: a daemon that answers on the bus
    // the server uses would make it another test.
    setenv("DBUS_SYSTEM_BUS_ADDRESS", kNoBus, 1);
    ASSERT_FALSE(DnsSdDaemonAnswers()) << "a DNS-SD daemon answers on " << kNoBus << ": the crawl needs none";
    QuilbyServer server(std::map<std::string, std::string>{{"DBUS_SYSTEM_BUS_ADDRESS", kNoBus}});
    // The default printer is another one, so that a set-as-default without
    // a login would show.
    ASSERT_EQ(server.AddPrinter("first", "kx7510e").status, 0);
    ASSERT_EQ(server.AddPrinter(kPrinter, "kx7510e").status, 0);
    const std::string attributesBefore =
        server.IppTool(server.PrinterUri(kPrinter), "printer-defaults.test").out;
    const RunResult settingsBefore = server.IppTool(server.SystemUri(), "system-settings.test");
    ASSERT_EQ(settingsBefore.status, 0) << settingsBefore.out;
    ASSERT_NE(settingsBefore.out.find("system-default-printer-id (integer) = 1"), std::string::npos)
        << settingsBefore.out;

    const RunResult visitor = Crawl(server, "visitor");
    EXPECT_EQ(visitor.status, 0) << Tail(visitor.out) << visitor.err << Tail(server.Log());
    ASSERT_TRUE(server.Alive()) << Tail(server.Log());
    EXPECT_NE(server.IppTool(server.PrinterUri(kPrinter), "printer-state.test").out.find("idle"), std::string::npos)
        << "the printer was paused without a login";
    EXPECT_EQ(server.IppTool(server.PrinterUri(kPrinter), "printer-defaults.test").out, attributesBefore)
        << "the defaults changed without a login";
    EXPECT_TRUE(ListDirectory(server.DeviceDir(kPrinter)).empty()) << "a label was printed without a login";
    EXPECT_EQ(server.IppTool(server.SystemUri(), "system-settings.test").out, settingsBefore.out)
        << "the system's settings (location, contact, default printer...) changed without a login";
    // PAPPL says so at its start when it reaches no daemon.
    EXPECT_NE(server.Log().find("Unable to initialize DNS-SD"), std::string::npos)
        << "the server reached a DNS-SD daemon: the crawl is meant without one";

    const RunResult admin = Crawl(server, "admin");
    EXPECT_EQ(admin.status, 0) << Tail(admin.out) << admin.err << Tail(server.Log());
    EXPECT_TRUE(server.Alive()) << Tail(server.Log());
}

}  // namespace
