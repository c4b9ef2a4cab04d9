// The Printer Application's state save with each of its file calls failing
// or the server killed there: the state file keeps its old or its complete
// new content with its mode and owner, a failed save is in the server's log,
// and a restarted server has the printers of the state it finds.
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "testkit/quilbyserver.h"
#include "tests/support/fault.h"

namespace vdtest {
namespace {

constexpr mode_t kStateMode = 0640;  // not the mode a new state file gets: a save must keep it
const char* const kModel = "kx7620em";

// The shim's environment for the server: calls on the state file and its
// temporaries count; fault is "" for a traced run.
std::map<std::string, std::string> ShimEnv(const QuilbyServer& server, const TempRoot& shim, const std::string& fault)
{
    std::map<std::string, std::string> env = {
        {"LD_PRELOAD", FaultShimPreload()},
        {"VD_FAULT_MATCH", server.StateFile() + "*"},
        {"VD_FAULT_COUNTER", shim / "counter"},
        {"VD_FAULT_LOG", shim / "log"},
    };
    if (!fault.empty())
        env["VD_FAULT"] = fault;
    return env;
}

bool StateNames(const QuilbyServer& server, const std::string& printer)
{
    server.Wake();
    return FileExists(server.StateFile()) && ReadFile(server.StateFile()).find(printer) != std::string::npos;
}

// Puts the old state back, with its mode, and clears what a run left.
void RestoreState(const QuilbyServer& server, const std::string& oldState)
{
    unlink((server.StateFile() + ".tmp").c_str());
    std::ofstream(server.StateFile(), std::ios::binary | std::ios::trunc) << oldState;
    chmod(server.StateFile().c_str(), kStateMode);
}

bool PrinterServed(const QuilbyServer& server, const std::string& name)
{
    return server.IppTool(server.PrinterUri(name), "printer-attributes.test", {}, 10).status == 0;
}

TEST(QuilbyStateFaults, SaveKeepsOldOrNewStateAtEveryFailingCall)
{
    // The old state: one printer, in a state file of its own mode.
    QuilbyServer server;
    ASSERT_TRUE(server.Running());
    ASSERT_EQ(server.AddPrinter("old", kModel).status, 0);
    ASSERT_TRUE(WaitUntil([&] { return StateNames(server, "\"old\""); }, 10000)) << server.Log();
    server.Stop();
    chmod(server.StateFile().c_str(), kStateMode);
    const std::string oldState = ReadFile(server.StateFile());

    // A clean save of the new state (a second printer), traced.
    std::vector<FileCall> calls;
    std::string newState;
    {
        TempRoot shim;
        ASSERT_TRUE(server.Start(ShimEnv(server, shim, "")));
        ASSERT_EQ(server.AddPrinter("new", kModel).status, 0);
        ASSERT_TRUE(WaitUntil([&] { return StateNames(server, "\"new\""); }, 10000));
        server.Stop();
        newState = ReadFile(server.StateFile());
        calls = ReadFileCallLog(shim / "log");
    }
    EXPECT_EQ(FileMode(server.StateFile()) & 07777, kStateMode) << "a clean save changed the state file's mode";
    std::map<std::string, bool> opsSeen;
    for (const FileCall& call : calls)
        opsSeen[call.op] = true;
    for (const char* op : {"create", "write", "fsync", "fchmod", "rename", "close"})
        EXPECT_TRUE(opsSeen[op]) << "the shim saw no " << op << " of the state save";

    const auto started = std::chrono::steady_clock::now();
    int runs = 0;
    for (const FileCall& call : calls) {
        // The close of the state file read at the start is the load's, not
        // the save's; a kill there races the server's first answer.
        if (call.kind == 'r')
            continue;
        for (const std::string& action : kFaultActions) {
            const std::string what = DescribeFault(call, action);
            RestoreState(server, oldState);
            TempRoot shim;
            ASSERT_TRUE(server.Start(ShimEnv(server, shim, call.op + " " + std::to_string(call.number) + " " + action)))
                << what;
            const std::string logBefore = server.Log();
            server.AddPrinter("new", kModel);
            // Until the save has come past the call: the new state is in
            // place, the failure is reported, or the server is gone.
            const bool kill = action == "kill";
            WaitUntil(
                [&] {
                    server.Wake();
                    if (kill)
                        return !server.Alive();
                    const std::string log = server.Log();
                    return StateNames(server, "\"new\"") ||
                           (log.size() > logBefore.size() &&
                            log.find("Unable to save the state", logBefore.size()) != std::string::npos);
                },
                10000);
            const std::string log = server.Log().substr(logBefore.size());
            const bool ended = !server.Stop();
            ++runs;

            if (kill) {
                EXPECT_TRUE(ended) << what << ": the server was not killed at the call";
            } else if (IsWriteStep(call)) {
                EXPECT_NE(log.find("Unable to save the state in " + server.StateFile() + ": " + ErrorText(action)),
                          std::string::npos)
                    << what << ": the failed save is not in the log:\n"
                    << log;
            }

            const std::string now = ReadFile(server.StateFile());
            const bool isOld = now == oldState;
            EXPECT_TRUE(isOld || now == newState) << what << ": the state file is neither old nor new:\n" << now;
            EXPECT_EQ(FileMode(server.StateFile()) & 07777, kStateMode) << what;
            struct stat info {};
            ASSERT_EQ(stat(server.StateFile().c_str(), &info), 0) << what;
            EXPECT_EQ(info.st_uid, getuid()) << what;
            EXPECT_EQ(info.st_gid, getgid()) << what;

            // A restart serves the printers of the state it finds.
            ASSERT_TRUE(server.Start()) << what << ": no restart after the fault";
            EXPECT_TRUE(PrinterServed(server, "old")) << what;
            EXPECT_EQ(PrinterServed(server, "new"), !isOld) << what;
            server.Stop();
        }
    }
    const auto seconds =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started).count() / 1000.0;
    std::printf("state save: %zu calls, %d faulted runs in %.1f s\n", calls.size(), runs, seconds);
}

}  // namespace
}  // namespace vdtest
