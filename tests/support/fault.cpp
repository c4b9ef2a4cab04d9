// Fault injection around the real programs: the preloaded shim is steered
// through the environment; the checks compare file trees.
#include "tests/support/fault.h"

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace vdtest {

namespace {

// Replays a program once for every recorded file call and fault action, and checks which files
// each faulted run leaves. RunFaultMatrix drives it: a traced run supplies the call list and the
// expected trees, a plain run confirms them, and each fault then gets a fresh root. WithShim
// passes the settings to the preloaded library through the environment. Its counter, like the log,
// lives in a separate state directory, so it never shows up in a snapshot of the root, and that
// directory must outlive the run.
RunOptions WithShim(const TempRoot& root, const TempRoot& state, RunOptions options)
{
    options.env["LD_PRELOAD"] = FaultShimPreload();
    options.env["VD_FAULT_MATCH"] = root.Path() + "/*";
    options.env["VD_FAULT_COUNTER"] = state / "counter";
    return options;
}

}  // namespace

// The shim, and in a sanitizer build the sanitizer runtime, which must come
// first in the list of preloaded libraries.
std::string FaultShimPreload()
{
    std::string runtime = VD_ASAN_RUNTIME;
    return runtime.empty() ? std::string(VD_FAULTSHIM) : runtime + ":" + VD_FAULTSHIM;
}

// Turns each log line into a call; a line such as "write 3 w /r/a b" gives op write, number 3,
// kind w and path "/r/a b". The index is the position in the whole log, counted from 0. A log that
// was never created gives an empty list.
std::vector<FileCall> ReadFileCallLog(const std::string& path)
{
    std::vector<FileCall> calls;
    if (!FileExists(path))
        return calls;
    std::istringstream log(ReadFile(path));
    std::string line;
    while (std::getline(log, line)) {
        FileCall call;
        std::istringstream fields(line);
        fields >> call.op >> call.number >> call.kind;
        // Skips the single space before the path; getline then takes the rest of the line, so
        // spaces within a path survive.
        fields.get();
        std::getline(fields, call.path);
        call.index = calls.size();
        calls.push_back(call);
    }
    return calls;
}

std::vector<FileCall> TraceFileCalls(const TempRoot& root, const std::string& program,
                                     const std::vector<std::string>& args, RunOptions options)
{
    TempRoot state;
    options = WithShim(root, state, options);
    options.env["VD_FAULT_LOG"] = state / "log";
    // The exit status is dropped here; RunFaultMatrix checks success with a separate plain run.
    RunOnRoot(root, program, args, options);
    return ReadFileCallLog(state / "log");
}

RunResult RunWithFault(const TempRoot& root, const std::string& program, const std::vector<std::string>& args,
                       const FileCall& at, const std::string& action, RunOptions options)
{
    TempRoot state;
    options = WithShim(root, state, options);
    // Names the call by operation and number, followed by the action, as in "write 3 ENOSPC".
    options.env["VD_FAULT"] = at.op + " " + std::to_string(at.number) + " " + action;
    return RunOnRoot(root, program, args, options);
}

std::string DescribeFault(const FileCall& at, const std::string& action)
{
    return at.op + " " + std::to_string(at.number) + " of " + at.path + " (" + action + ")";
}

// Gives the system's message for the two error actions, to be looked for in a program's output.
// Any other action, such as "kill", gives an empty string.
std::string ErrorText(const std::string& action)
{
    if (action == "ENOSPC")
        return std::strerror(ENOSPC);
    if (action == "EIO")
        return std::strerror(EIO);
    return "";
}

bool IsWriteStep(const FileCall& call)
{
    return call.kind == 'w';
}

// Judges each file on its own, so a mix of old and new files passes as long as no single file has
// other content. leftoverAllowed is asked only about names found in neither reference tree.
void ExpectOldOrNew(const Tree& before, const Tree& after, const Tree& now,
                    const std::function<bool(const std::string&)>& leftoverAllowed)
{
    for (const auto& [name, content] : now) {
        auto old = before.find(name);
        auto fresh = after.find(name);
        if (old == before.end() && fresh == after.end()) {
            EXPECT_TRUE(leftoverAllowed(name)) << "unexpected file left behind: " << name;
            continue;
        }
        const bool isOld = old != before.end() && old->second == content;
        const bool isNew = fresh != after.end() && fresh->second == content;
        EXPECT_TRUE(isOld || isNew) << name << " is neither its old nor its new content:\n" << content;
    }
    for (const auto& [name, content] : before) {
        // Only a file present both before and after a clean run must still exist. One that the run
        // deletes or creates may be missing, depending on how far it got.
        if (after.count(name) != 0) {
            EXPECT_EQ(now.count(name), 1u) << name << " went missing";
        }
    }
}

Tree ReadAttributes(const std::string& dir)
{
    Tree attributes;
    std::error_code error;
    for (auto it = std::filesystem::recursive_directory_iterator(dir, error);
         !error && it != std::filesystem::recursive_directory_iterator(); it.increment(error)) {
        struct stat info {};
        if (lstat(it->path().c_str(), &info) != 0 || !S_ISREG(info.st_mode))
            continue;
        char text[64];
        // The mode includes the file type bits, so a regular file with mode 0644 owned by root
        // reads "100644 0:0".
        std::snprintf(text, sizeof text, "%o %u:%u", static_cast<unsigned>(info.st_mode),
                      static_cast<unsigned>(info.st_uid), static_cast<unsigned>(info.st_gid));
        attributes[std::filesystem::relative(it->path(), dir).string()] = text;
    }
    return attributes;
}

void ExpectAttributesKept(const Tree& before, const Tree& after, const Tree& now, const Tree& beforeAttrs,
                          const Tree& afterAttrs, const Tree& nowAttrs)
{
    auto valueOf = [](const Tree& tree, const std::string& name) {
        auto it = tree.find(name);
        return it == tree.end() ? std::string("<none>") : it->second;
    };
    for (const auto& [name, content] : now) {
        const bool isOld = before.count(name) != 0 && before.at(name) == content;
        const bool isNew = after.count(name) != 0 && after.at(name) == content;
        if (!isOld && !isNew)
            continue;  // a leftover, or a content fault reported elsewhere
        const std::string attrs = valueOf(nowAttrs, name);
        // Attributes must belong to the same version as the content. If a run changes a file from
        // mode 0600 to 0644 along with its content, new content with mode 0600 fails. When the
        // content is the same in both versions, either set of attributes passes.
        const bool oldAttrs = isOld && attrs == valueOf(beforeAttrs, name);
        const bool newAttrs = isNew && attrs == valueOf(afterAttrs, name);
        EXPECT_TRUE(oldAttrs || newAttrs) << name << " has mode and owner " << attrs << "; before the run "
                                          << valueOf(beforeAttrs, name) << ", after a clean run "
                                          << valueOf(afterAttrs, name);
    }
}

Tree WithoutSpecIdTimes(const Tree& tree)
{
    Tree result;
    for (const auto& [name, content] : tree) {
        std::string text = content;
        for (size_t at = text.find("VdL"); at != std::string::npos; at = text.find("VdL", at + 3)) {
            size_t hex = 0;
            while (hex < 12 && at + 3 + hex < text.size() && std::isxdigit(static_cast<unsigned char>(text[at + 3 + hex])))
                ++hex;
            if (hex == 12)
                text.replace(at + 3 + 7, 5, "?????");
        }
        result[name] = text;
    }
    return result;
}

namespace {

Tree Snapshot(const TempRoot& root, bool ignoreSpecIdTimes)
{
    Tree tree = ReadTree(root.Path());
    return ignoreSpecIdTimes ? WithoutSpecIdTimes(tree) : tree;
}

// Whether now is the clean run's tree; a removal that failed may have left
// names leftoverAllowed accepts.
bool SameExceptLeftovers(const Tree& now, const Tree& after, bool removal,
                         const std::function<bool(const std::string&)>& leftoverAllowed)
{
    // Without a removal or a rule for leftovers, the trees must match exactly.
    if (!removal || !leftoverAllowed)
        return now == after;
    Tree kept = now;
    for (auto it = kept.begin(); it != kept.end();) {
        // Drops only names that the clean tree lacks and the rule accepts. A file that the clean
        // tree has stays in the comparison, so wrong content is still noticed.
        if (after.count(it->first) == 0 && leftoverAllowed(it->first))
            it = kept.erase(it);
        else
            ++it;
    }
    return kept == after;
}

// Guards against a matrix that passes because it tested nothing: if no calls were recorded, the
// fault loop would have no runs and report no failure.
void ExpectWriteStepsSeen(const std::vector<FileCall>& calls, const std::vector<std::string>& ops)
{
    for (const std::string& op : ops) {
        bool seen = false;
        for (const FileCall& call : calls)
            seen = seen || (call.op == op && IsWriteStep(call));
        EXPECT_TRUE(seen) << "the run made no " << op << " on a file it writes: the shim saw nothing";
    }
}

}  // namespace

// Puts the roots of the matrix on a memory file system while it runs: the
// programs fsync every file they rewrite, which on a disk makes the hundreds
// of runs slow. The calls and their faults are the same.
class RootsInMemory {
public:
    // Works through TMPDIR because the default TempRoot constructor asks for the temporary
    // directory each time. The old value is copied before setenv, which may invalidate the pointer
    // from getenv.
    RootsInMemory()
    {
        const char* old = std::getenv("TMPDIR");
        hadOld_ = old != nullptr;
        if (hadOld_)
            old_ = old;
        if (access("/dev/shm", W_OK) == 0)
            setenv("TMPDIR", "/dev/shm", 1);
    }
    ~RootsInMemory()
    {
        if (hadOld_)
            setenv("TMPDIR", old_.c_str(), 1);
        else
            unsetenv("TMPDIR");
    }

private:
    // Tells an unset TMPDIR from an empty one, so that the destructor restores the exact state.
    bool hadOld_ = false;
    std::string old_;
};

// Returns the number of faulted runs, which is the number of recorded calls times the number of
// actions: 50 calls and three actions would make 150 runs. Failed expectations are reported to the
// test and do not stop the loop.
int RunFaultMatrix(const FaultScenario& original)
{
    // Declared first, so TMPDIR is switched before any root is created and restored after the last
    // one is gone.
    RootsInMemory inMemory;
    // Every run works in its root, so relative paths in the arguments stay there.
    FaultScenario scenario = original;
    // Decided once, before place fills in workDir. Testing the field again later would find the
    // first root's path and keep using a directory that has been deleted.
    const bool inRoot = scenario.options.workDir.empty();
    auto place = [&scenario, inRoot](const TempRoot& root) {
        if (inRoot)
            scenario.options.workDir = root.Path();
    };
    Tree before;
    Tree after;
    Tree beforeAttrs;
    Tree afterAttrs;
    std::vector<FileCall> calls;
    {
        TempRoot root;
        scenario.setUp(root);
        place(root);
        before = Snapshot(root, scenario.ignoreSpecIdTimes);
        beforeAttrs = ReadAttributes(root.Path());
        calls = TraceFileCalls(root, scenario.program, scenario.args, scenario.options);
        after = Snapshot(root, scenario.ignoreSpecIdTimes);
        afterAttrs = ReadAttributes(root.Path());
    }
    {
        TempRoot root;
        scenario.setUp(root);
        place(root);
        RunResult clean = RunOnRoot(root, scenario.program, scenario.args, scenario.options);
        EXPECT_EQ(clean.status, 0) << clean.out << clean.err;
        // Shows that the preloaded library alone does not alter the result, so the traced tree can
        // serve as the reference.
        EXPECT_EQ(Snapshot(root, scenario.ignoreSpecIdTimes), after) << "the traced run and a plain run differ";
    }
    ExpectWriteStepsSeen(calls, scenario.requiredOps);

    int faults = 0;
    for (const FileCall& call : calls) {
        for (const std::string& action : kFaultActions) {
            SCOPED_TRACE(DescribeFault(call, action));
            TempRoot root;
            scenario.setUp(root);
            place(root);
            const RunResult result = RunWithFault(root, scenario.program, scenario.args, call, action, scenario.options);
            ++faults;
            const Tree now = Snapshot(root, scenario.ignoreSpecIdTimes);
            const FaultOutcome outcome{result, call, action, before, after, now, calls};
            // Applies to every action, whether the run was killed, failed or succeeded.
            ExpectAttributesKept(before, after, now, beforeAttrs, afterAttrs, ReadAttributes(root.Path()));
            if (action == "kill") {
                scenario.expectKilled(outcome);
                if (scenario.checkFiles)
                    scenario.checkFiles(outcome);
                else
                    ExpectOldOrNew(before, after, now, scenario.leftoverAllowed);
                if (scenario.rerunCompletes) {
                    // Uses the same root without a new setUp, so the program has to cope with what
                    // the killed run left there.
                    const RunResult rerun = RunOnRoot(root, scenario.program, scenario.args, scenario.options);
                    EXPECT_EQ(rerun.status, 0) << rerun.out << rerun.err;
                    const Tree rerunTree = Snapshot(root, scenario.ignoreSpecIdTimes);
                    EXPECT_TRUE(SameExceptLeftovers(rerunTree, after, true, scenario.rerunLeftoverAllowed))
                        << "a rerun after the kill leaves other files than a clean run";
                }
                continue;
            }
            // A failed write step must be reported by the program. It was still running and could
            // clean up, so unlike after a kill no leftover is accepted.
            if (IsWriteStep(call)) {
                scenario.expectFailure(outcome);
                if (scenario.checkFiles)
                    scenario.checkFiles(outcome);
                else
                    ExpectOldOrNew(before, after, now, [](const std::string&) { return false; });
                continue;
            }
            // A failing call on a file only read, on a directory or removing
            // a name: the run either goes on to a complete result or fails as
            // a failed write would. A removal that failed may leave the name
            // it removes, when that is a name the program's next run replaces.
            const bool removal = call.kind == 'u';
            // Exit status 0 with an incomplete tree is held to the same checks as a failure;
            // status 0 with the clean run's tree needs no more.
            if (result.status != 0 || !SameExceptLeftovers(now, after, removal, scenario.leftoverAllowed)) {
                scenario.expectFailure(outcome);
                if (scenario.checkFiles)
                    scenario.checkFiles(outcome);
                else
                    ExpectOldOrNew(before, after, now, [](const std::string&) { return false; });
            }
        }
    }
    // The size of the matrix, for the record of a test run.
    std::printf("[ faults   ] %zu file calls, %d faulted runs\n", calls.size(), faults);
    ::testing::Test::RecordProperty("faulted_runs", faults);
    return faults;
}

}  // namespace vdtest
