// Every change a client is told succeeded is on disk within a second with no
// further request: each kind of change is made, a second passes with no
// client, the server is killed with SIGKILL, and the restarted server still
// has the change.
#include <signal.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "tests/pappl/quilbyserver.h"

namespace vdtest {
namespace {

const char* const kModel = "kx7620em";
constexpr const char* kNewPassword = "roll-change-42";

const std::map<std::string, std::string> kDefaults = {
    {"darkness", "20"}, {"speed", "5080"}, {"quality", "5"}, {"cutlabel", "3"}, {"mirror", "on"},
    {"ready", "custom_ready_58x40mm"},
};

std::string PrinterNames(const QuilbyServer& server)
{
    return server.IppTool(server.SystemUri(), "get-printers.test", {}, 10).out;
}

// The label printer's URI with the administrator and password.
std::string LabelUriWith(const QuilbyServer& server, const std::string& password)
{
    return "ipp://admin:" + password + "@127.0.0.1:" + std::to_string(server.Port()) + "/ipp/print/label";
}

void KillNow(QuilbyServer& server)
{
    kill(server.Pid(), SIGKILL);
    EXPECT_TRUE(WaitUntil([&] { return !server.Alive(); }, 5000)) << "the server outlived kill -9";
    server.Stop();
}

TEST(QuilbyDurable, AcknowledgedChangesSurviveKillAfterOneSecond)
{
    QuilbyServer server;
    ASSERT_TRUE(server.Running());
    ASSERT_EQ(server.AddPrinter("label", kModel).status, 0);
    ASSERT_TRUE(WaitUntil(
        [&] {
            return FileExists(server.StateFile()) &&
                   ReadFile(server.StateFile()).find("\"label\"") != std::string::npos;
        },
        10000))
        << "the first printer was not saved";

    struct Change {
        const char* name;
        bool inStateFile;                  // false: the password file
        std::function<RunResult()> make;   // the change, answered successful-ok
        std::function<bool(std::string& seen)> kept;  // after the restart
    };
    const std::vector<Change> changes = {
        {"create_printer", true, [&] { return server.AddPrinter("added", kModel); },
         [&](std::string& seen) {
             seen = PrinterNames(server);
             return seen.find("added") != std::string::npos;
         }},
        {"printer_defaults_and_loaded_medium", true,
         [&] { return server.IppTool(server.AdminPrinterUri("label"), "set-defaults.test", kDefaults); },
         [&](std::string& seen) {
             const RunResult run = server.IppTool(server.PrinterUri("label"), "expect-defaults.test", kDefaults, 10);
             seen = run.out;
             return run.status == 0;
         }},
        {"system_location", true,
         [&] {
             return server.IppTool(server.AdminSystemUri(), "set-system-location.test",
                                   {{"location", "Dispatch bench 3"}});
         },
         [&](std::string& seen) {
             const RunResult run =
                 server.IppTool(server.SystemUri(), "expect-system-location.test", {{"location", "Dispatch bench 3"}}, 10);
             seen = run.out;
             return run.status == 0;
         }},
        // "added" is the second printer of a fresh server: ID 2.
        {"delete_printer", true, [&] { return server.IppTool(server.AdminSystemUri(), "delete-printer.test", {{"id", "2"}}); },
         [&](std::string& seen) {
             seen = PrinterNames(server);
             return seen.find("label") != std::string::npos && seen.find("added") == std::string::npos;
         }},
        {"administrator_password", false,
         [&] {
             RunOptions input;
             input.input = std::string(kNewPassword) + "\n";
             return vdtest::Run(VD_QUILBY_BIN, {"passwd", "-o", "auth-file=" + server.AuthFile(), "admin"}, input);
         },
         [&](std::string& seen) {
             const RunResult withNew = server.IppTool(LabelUriWith(server, kNewPassword), "set-defaults.test", kDefaults, 10);
             const RunResult withOld =
                 server.IppTool(LabelUriWith(server, QuilbyServer::kAdminPassword), "set-defaults.test", kDefaults, 10);
             seen = withNew.out + withOld.out;
             return withNew.status == 0 && withOld.status != 0;
         }},
    };
    using Clock = std::chrono::steady_clock;
    for (const Change& change : changes) {
        SCOPED_TRACE(change.name);
        const std::string before = ReadFile(server.StateFile());
        const RunResult made = change.make();
        const auto answered = Clock::now();
        ASSERT_EQ(made.status, 0) << made.out << made.err;
        // How long the state file takes to change, for the record.
        if (change.inStateFile) {
            WaitUntil([&] { return FileExists(server.StateFile()) && ReadFile(server.StateFile()) != before; }, 1000);
            std::printf("%s: saved after %lld ms\n", change.name,
                        static_cast<long long>(
                            std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - answered).count()));
        }
        std::this_thread::sleep_until(answered + std::chrono::seconds(1));
        const std::string state = FileExists(server.StateFile()) ? ReadFile(server.StateFile()) : "";
        KillNow(server);
        ASSERT_TRUE(server.Start()) << "no restart after kill -9";
        std::string seen;
        EXPECT_TRUE(change.kept(seen)) << "the change is lost:\n" << seen << "\nstate file at the kill:\n" << state;
    }
}

}  // namespace
}  // namespace vdtest
