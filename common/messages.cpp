// The common error messages: the table of fixed texts and the one function
// that prints them on standard error.
#include "common/messages.h"

#include <cstdio>
#include <string>
#include <string_view>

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
    return ReportDriverError(nullptr, code, subject);
}

DriverErrorCode ReportDriverError(MessageSink* sink, DriverErrorCode code, const char* subject)
{
    if (code == 0 || code >= sizeof kMessages / sizeof kMessages[0])
        return code;
    const MessageText& text = kMessages[code];
    if (text.withSubject == nullptr || (subject == nullptr && text.plain != nullptr)) {
        Say(sink, text.plain);
        return code;
    }
    // The subject is a path or a key of any length: the line is made to fit.
    const char* value = subject != nullptr ? subject : "";
    const int length = std::snprintf(nullptr, 0, text.withSubject, value);
    std::string line(length > 0 ? static_cast<size_t>(length) : 0, '\0');
    std::snprintf(line.data(), line.size() + 1, text.withSubject, value);
    Say(sink, line.c_str());
    return code;
}

void Say(MessageSink* sink, const char* text)
{
    std::fputs(text, sink != nullptr ? sink->stream : stderr);
    if (sink == nullptr || !sink->failure.message.empty())
        return;
    std::string_view said(text);
    for (std::string_view prefix : {"ERROR:", "Error:"}) {
        if (said.starts_with(prefix)) {
            said.remove_prefix(prefix.size());
            break;
        }
    }
    while (!said.empty() && (said.front() == ' '))
        said.remove_prefix(1);
    while (!said.empty() && (said.back() == '\n' || said.back() == ' '))
        said.remove_suffix(1);
    sink->failure = Failure(1, std::string(said));
}
