// The filter's entry: the command line parsed into FilterArgs, and the
// start-up order of the program with the exit status it ends with.
#include "filter/args.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <new>

#include "common/debuglog.h"
#include "common/messages.h"
#include "filter/filterjob.h"
#include "filter/job.h"
#include "filter/resources.h"
#include "filter/settings.h"

namespace {

bool IsValueOption(const char* word)
{
    constexpr const char* kValueOptions[] = {"-P", "-port", "-pi", "-rc", "-out"};
    for (const char* option : kValueOptions) {
        if (std::strcmp(word, option) == 0)
            return true;
    }
    return false;
}

void SetDefaults(FilterArgs& args)
{
    args.pInput = stdin;
    args.pszPaperInfPath = nullptr;
    args.pszRcPath = nullptr;
    args.nCopies = 0;
    args.nCollate = 0;
    args.pOutput = nullptr;
    args.pJobParams = nullptr;
}

// "-out cat" means standard output; any other value is a file created (or
// truncated) at once. A later -out replaces an earlier one, whose file stays
// created but is closed: nothing will be written to it.
Status OpenOutput(const char* value, FilterArgs& args)
{
    if (args.pOutput != nullptr) {
        // Nothing was written to it: its close loses nothing.
        (void)std::fclose(args.pOutput);
        args.pOutput = nullptr;
    }
    if (std::strcmp(value, "cat") == 0) {
        args.pOutput = nullptr;
        return {};
    }
    FILE* output = std::fopen(value, "wb");
    if (output == nullptr)
        return DriverError(kErrCannotOpen, value);
    args.pOutput = output;
    return {};
}

Status ApplyOption(const char* option, const char* value, FilterArgs& args)
{
    if (std::strcmp(option, "-pi") == 0)
        args.pszPaperInfPath = value;
    else if (std::strcmp(option, "-rc") == 0)
        args.pszRcPath = value;
    else if (std::strcmp(option, "-out") == 0)
        return OpenOutput(value, args);
    // -P (queue name) and -port (port kind) are accepted and not used: the
    // model comes from the rc file.
    return {};
}

Status OpenInput(const char* word, bool& inputOpened, FilterArgs& args)
{
    if (inputOpened)
        return DriverError(kErrInvalidOption, word);
    FILE* input = std::fopen(word, "rb");
    if (input == nullptr)
        return DriverError(kErrCannotOpen, word);
    args.pInput = input;
    inputOpened = true;
    return {};
}

}  // namespace

Status ParseCommandLine(int argc, char** argv, FilterArgs& args)
{
    TraceEnter("rastertovandrelqb1", "ParseCommandLine");
    SetDefaults(args);
    bool inputOpened = false;
    for (int i = 1; i < argc; ++i) {
        const char* word = argv[i];
        Status result;
        if (IsValueOption(word)) {
            // An option without its value at the end of the line is an
            // invalid command line; never look past the argument list.
            if (i + 1 >= argc)
                return DriverError(kErrInvalidOption, nullptr);
            result = ApplyOption(word, argv[++i], args);
        } else {
            result = OpenInput(word, inputOpened, args);
        }
        if (!result.Ok())
            return result;
    }
    if (args.pszRcPath != nullptr && args.pszPaperInfPath != nullptr)
        return {};
    return DriverError(kErrInvalidOption, nullptr);
}

int FilterMain(int argc, char** argv)
{
    std::setvbuf(stderr, nullptr, _IONBF, 0);
    TraceEnter("rastertovandrelqb1", "main");

    std::unique_ptr<FilterJob> job(new (std::nothrow) FilterJob(ProcessTag()));
    if (job == nullptr) {
        Say(nullptr, DriverError(kErrNoMemory, nullptr));
        return static_cast<int>(kErrNoMemory);
    }
    job->handlesTermination = true;
    // The program's failures before the job are said here, on standard
    // error, and end it with their code.
    if (const Status parsed = ParseCommandLine(argc, argv, job->args); !parsed.Ok()) {
        Say(nullptr, parsed);
        ReleaseSharedMarker();
        return parsed.code;
    }
    // A settings failure ends the run at once; the marker file is left alone.
    if (const int result = LoadJobSettings(job->params, job->args); result != 0)
        return result;

    job->args.pJobParams = &job->params;
    // The job's failures are said on standard error as they come; the exit
    // status is the job's code (0 also for a job that stopped, 1 no page).
    const int16_t jobResult = static_cast<int16_t>(RunJob(*job).code);
    ReleaseSharedMarker();
    return jobResult;
}
