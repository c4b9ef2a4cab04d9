// The common error messages: the table of fixed texts and the one function
// that prints them on standard error.
#include "common/messages.h"

#include <cstdio>

namespace {

struct MessageText {
    const char* withSubject;  // nullptr: the subject is ignored
    const char* plain;        // nullptr: a subject is required
};

constexpr MessageText kMessages[] = {
    {nullptr, nullptr},
    {"Error: %s :cannot open file !!\n", "Error: cannot open file !!\n"},
    {"Error: %s :invalid option !!\n", "Error: invalid option !!\n"},
    {nullptr, "Error: exception handling !!\n"},
    {nullptr, "Error: section not found !!\n"},
    {nullptr, "Error: invalid printer name at rc-file !!\n"},
    {"Error: %s :invalid format found in paperinf !!\n", nullptr},
    {"Error: %s: paper info not found in paperinf !!!!\n", nullptr},
    {"Error: %s: this model is not supported !!\n", nullptr},
    {nullptr, "Error: memory allocation failed !!\n"},
    {nullptr, "Error: error occurred at print phase !!\n"},
    {"Error: %s :prohibited item is selected !!\n", "Error: prohibited item is selected !!\n"},
    {"Error: %s :out of setting range !!\n", "Error: out of setting range !!\n"},
};

}  // namespace

DriverErrorCode ReportDriverError(DriverErrorCode code, const char* subject)
{
    return ReportDriverError(stderr, code, subject);
}

DriverErrorCode ReportDriverError(FILE* out, DriverErrorCode code, const char* subject)
{
    if (code == 0 || code >= sizeof kMessages / sizeof kMessages[0])
        return code;
    const MessageText& text = kMessages[code];
    if (text.withSubject != nullptr && (subject != nullptr || text.plain == nullptr))
        std::fprintf(out, text.withSubject, subject != nullptr ? subject : "");
    else
        std::fputs(text.plain, out);
    return code;
}
