// One run of the CUPS paper size tool: the checks of its command line and the
// add or remove of a label in the queue's PPD, ending in the exit status.
#include "papertool/cupstool.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "common/debuglog.h"
#include "papertool/cupsargs.h"
#include "papertool/ppdedit.h"

namespace {

int ShowUsage(const CupsCommand& command)
{
    if (command.show)
        DisplayHelp();
    return 0;
}

// The system's text for the failed file operation.
int ShowFileError(const CupsCommand& command)
{
    int error = errno;
    if (command.show)
        std::printf("%s\n", std::strerror(error));
    return 1;
}

// An add first removes a label of the same name, so the PPD ends with one.
int AddLabelToPpd(const CupsCommand& command)
{
    if (command.hasRemove || !command.hasWidth || !command.hasLength)
        return ShowUsage(command);
    if (ppd::RemoveLabel(command.request) < 0)
        return ShowFileError(command);
    if (ppd::AddLabel(command.request, command.geometry) < 0)
        return ShowFileError(command);
    return 0;
}

int RemoveLabelFromPpd(const CupsCommand& command)
{
    if (ppd::RemoveLabel(command.request) < 0)
        return ShowFileError(command);
    return 0;
}

}  // namespace

int RunCupsPaperTool(int argc, char** argv)
{
    TraceEnter("paper_size_tool", "main");
    CupsCommand command;
    // An even count means an option lacks its value.
    if (argc % 2 == 0 || !ReadCupsOptions(argc, argv, command) || !command.hasPrinter)
        return ShowUsage(command);
    if (command.hasAdd)
        return AddLabelToPpd(command);
    if (command.hasRemove)
        return RemoveLabelFromPpd(command);
    return ShowUsage(command);
}
