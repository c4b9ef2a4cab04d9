// Every change a client is told succeeded is on disk within a second with no
// further request: each kind of change is made, a second passes with no
// client, the server is killed with SIGKILL, and the restarted server still
// has the change.
#include <cups/cups.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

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

// One HTTP/1.1 exchange with the administrator's login, connection closed
// after it; the whole answer (status line, fields and body).
std::string HttpExchange(int port, const std::string& method, const std::string& path, const std::string& body = {})
{
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = htons(static_cast<uint16_t>(port));
    if (connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        close(fd);
        return "";
    }
    const std::string pair = std::string("admin:") + QuilbyServer::kAdminPassword;
    char encoded[256];
    httpEncode64_2(encoded, sizeof encoded, pair.c_str(), static_cast<int>(pair.size()));
    std::string request = method + " " + path + " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) +
                          "\r\nConnection: close\r\nAuthorization: Basic " + encoded + "\r\n";
    if (method == "POST")
        request += "Content-Type: application/x-www-form-urlencoded\r\nContent-Length: " +
                   std::to_string(body.size()) + "\r\n";
    request += "\r\n" + body;
    std::string answer;
    if (write(fd, request.data(), request.size()) == static_cast<ssize_t>(request.size())) {
        char buffer[4096];
        ssize_t got;
        while ((got = read(fd, buffer, sizeof buffer)) > 0)
            answer.append(buffer, static_cast<size_t>(got));
    }
    close(fd);
    return answer;
}

// The system's web configuration form sent with a new location: the form's
// session value is read from the page first, as a browser has it.
RunResult PostWebLocation(const QuilbyServer& server, const std::string& location)
{
    const std::string page = HttpExchange(server.Port(), "GET", "/config");
    const std::string marker = "name=\"session\" value=\"";
    const size_t at = page.find(marker);
    if (at == std::string::npos)
        return {1, page, "no session value on the page"};
    const size_t start = at + marker.size();
    const std::string session = page.substr(start, page.find('"', start) - start);
    const std::string answer =
        HttpExchange(server.Port(), "POST", "/config", "session=" + session + "&location=" + location);
    // PAPPL answers a saved form with the page again, saying so.
    const bool saved = answer.starts_with("HTTP/1.1 200") && answer.find("Changes saved.") != std::string::npos;
    return {saved ? 0 : 1, answer, ""};
}

// The printer's state as Get-Printer-Attributes shows it ("idle", "stopped").
bool PrinterStateIs(const QuilbyServer& server, const std::string& printer, const std::string& state,
                    std::string& seen)
{
    seen = server.IppTool(server.PrinterUri(printer), "printer-state.test", {}, 10).out;
    return seen.find("printer-state (enum) = " + state) != std::string::npos;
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
        {"pause_printer", true,
         [&] {
             return server.IppTool(server.AdminPrinterUri("label"), "pause-printer.test",
                                   {{"operation", "Pause-Printer"}});
         },
         [&](std::string& seen) { return PrinterStateIs(server, "label", "stopped", seen); }},
        {"resume_printer", true,
         [&] {
             return server.IppTool(server.AdminPrinterUri("label"), "pause-printer.test",
                                   {{"operation", "Resume-Printer"}});
         },
         [&](std::string& seen) { return PrinterStateIs(server, "label", "idle", seen); }},
        {"web_form_location", true, [&] { return PostWebLocation(server, "Web+bench+4"); },
         [&](std::string& seen) {
             const RunResult run =
                 server.IppTool(server.SystemUri(), "expect-system-location.test", {{"location", "Web bench 4"}}, 10);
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
