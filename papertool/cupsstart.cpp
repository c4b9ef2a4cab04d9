// Start of the model's CUPS paper size tool by the LPRng tool: one argument
// per value, no shell, on the same standard output, waited for. In a file of
// its own so that a program that must not start children (the fuzz target of
// the data file edits) can link its own StartCupsTool instead.
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "common/debuglog.h"
#include "common/paths.h"
#include "common/safefile.h"
#include "papertool/lprupdate.h"

namespace {

// In the child whose exec failed: one line on the shared output, so the
// failed run says which program was missing.
void ReportStartFailure(const std::string& program, int error)
{
    const char* reason = std::strerror(error);
    if (WriteAll(STDOUT_FILENO, program.data(), program.size()) == 0 && WriteAll(STDOUT_FILENO, ": ", 2) == 0 &&
        WriteAll(STDOUT_FILENO, reason, std::strlen(reason)) == 0) {
        WriteAll(STDOUT_FILENO, "\n", 1);
    }
}

}  // namespace

int StartCupsTool(const std::string& model, const std::vector<std::string>& arguments)
{
    TraceEnter("paper_size_tool", "StartCupsTool");
    const std::string program = FormatSystemPath("/opt/vandrel/Quilby/%s/lpd/vdpapertoolcups", model.c_str());
    std::vector<std::string> strings;
    strings.push_back(program);
    strings.insert(strings.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (std::string& text : strings)
        argv.push_back(text.data());
    argv.push_back(nullptr);

    // Our own output so far must come before the tool's on the shared output.
    std::fflush(stdout);
    pid_t child = fork();
    if (child < 0)
        return -1;
    if (child == 0) {
        execv(program.c_str(), argv.data());
        ReportStartFailure(program, errno);
        _exit(127);
    }
    int status = 0;
    while (waitpid(child, &status, 0) < 0) {
        if (errno != EINTR)
            return -1;
    }
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? 0 : -1;
}

