// Fault injection around the real programs: the calls that change files a run
// makes below its private root, the same run with one of those calls failing
// (ENOSPC, EIO) or the process killed there, and the checks that every file
// is either its old or its complete new content, with its mode and owner,
// afterwards.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "testkit/cli.h"

namespace vdtest {

// One call that changes a file below the root (write, fsync, rename, close,
// create, unlink, link, mkdir, fchmod, fchown, ftruncate), numbered per
// operation over the whole run (programs started by the program included).
struct FileCall {
    std::string op;      // "write", "fsync", "rename", "close", "create", "unlink", ...
    unsigned number = 0;
    char kind = 'r';     // 'w' a file being written or made, 'r' one only read, 'd' a directory,
                         // 'u' a name being removed
    std::string path;    // absolute; for a rename the new name when it lies below the root
    size_t index = 0;    // position among all calls of the run
};

// What happens at the chosen call.
inline const std::vector<std::string> kFaultActions = {"ENOSPC", "EIO", "kill"};

// The LD_PRELOAD list that loads the shim (after the sanitizer runtime in a
// sanitizer build).
std::string FaultShimPreload();

// The calls a shim's log (VD_FAULT_LOG) records, in the order made.
std::vector<FileCall> ReadFileCallLog(const std::string& path);

// The file calls of a run, in the order made.
std::vector<FileCall> TraceFileCalls(const TempRoot& root, const std::string& program,
                                     const std::vector<std::string>& args, RunOptions options = {});

// The same run with call `at` failing with action ("ENOSPC", "EIO") or the
// process making it killed there ("kill").
RunResult RunWithFault(const TempRoot& root, const std::string& program, const std::vector<std::string>& args,
                       const FileCall& at, const std::string& action, RunOptions options = {});

// "write 3 of /x/y.new (ENOSPC)": names a fault in test messages.
std::string DescribeFault(const FileCall& at, const std::string& action);

// The system's text of the errno an action injects ("No space left on
// device" for ENOSPC); empty for kill.
std::string ErrorText(const std::string& action);

// Whether a call belongs to a file being written: a fault there must make
// the run fail (calls on files only read, on directories, and removals of
// names no longer needed may be ignored by the programs).
bool IsWriteStep(const FileCall& call);

using Tree = std::map<std::string, std::string>;

// Mode, owner and group of every regular file below dir, by relative path
// ("100644 0:0").
Tree ReadAttributes(const std::string& dir);

// Checks that every file whose content is its old (or new) content also has
// its old (or new) mode, owner and group.
void ExpectAttributesKept(const Tree& before, const Tree& after, const Tree& now, const Tree& beforeAttrs,
                          const Tree& afterAttrs, const Tree& nowAttrs);

// Checks the files of a root after a faulted run against the tree before
// the run and the tree a clean run leaves: each file holds its old or its
// complete new content, none is missing that exists in both. A file present
// in neither tree is a leftover: allowed only when leftoverAllowed says so
// (a temporary of a killed run).
void ExpectOldOrNew(const Tree& before, const Tree& after, const Tree& now,
                    const std::function<bool(const std::string&)>& leftoverAllowed);

// The same tree with every spec id ("VdL" and 12 hexadecimal digits) made
// equal, for comparing runs that made their ids at different moments.
Tree WithoutSpecIdTimes(const Tree& tree);

// What one faulted run did, for a scenario's checks.
struct FaultOutcome {
    const RunResult& result;
    const FileCall& call;
    const std::string& action;
    const Tree& before;  // the files before the run
    const Tree& after;   // the files after a clean run
    const Tree& now;     // the files after this run
    const std::vector<FileCall>& calls;  // every call of the clean run, in order
};

// One run of a real program, tried with a fault at each of its file calls.
struct FaultScenario {
    std::function<void(const TempRoot&)> setUp;  // lays out the private root
    std::string program;
    std::vector<std::string> args;  // relative paths: the runs work in their root
    RunOptions options;
    // The outcome of a run whose write step failed with an errno (ENOSPC or
    // EIO): its status and messages. That every file is old or new is
    // checked by the matrix.
    std::function<void(const FaultOutcome&)> expectFailure;
    // The outcome of a run in which a process was killed at the call.
    std::function<void(const FaultOutcome&)> expectKilled;
    // Files a killed run may leave behind (its temporaries), by path
    // relative to the root.
    std::function<bool(const std::string&)> leftoverAllowed;
    // When set, checks the files after every faulted run instead of the
    // old-or-new check (for a program whose output is a stream).
    std::function<void(const FaultOutcome&)> checkFiles;
    // After a kill, the same run without a fault ends with status 0 and the
    // clean run's files (nothing the killed run left blocks it).
    bool rerunCompletes = true;
    // When set, names (relative to the root) that a killed run may leave
    // and its rerun need not clear away: the work files of a killed child
    // process, which carry its process id and so are never reused.
    std::function<bool(const std::string&)> rerunLeftoverAllowed;
    // Spec ids made at different moments compare equal.
    bool ignoreSpecIdTimes = false;
    // Operations the clean run must make on a file it writes (a check that
    // the shim sees the program's calls at all).
    std::vector<std::string> requiredOps = {"write", "fsync", "rename", "close", "create"};
};

// Runs the scenario once cleanly and once for every file call and action on
// a fresh root, checking the outcome and that every file holds its old or
// its complete new content with the matching mode and owner. A failed errno
// step must leave no temporary; a failed removal of a name no longer needed
// may leave that name (one leftoverAllowed accepts) in an otherwise complete
// run.
// Returns the number of faulted runs; the calls of the clean run are checked
// to include the scenario's required operations on a file written.
int RunFaultMatrix(const FaultScenario& scenario);

}  // namespace vdtest
