// The common error messages: the table of fixed texts, and the one function
// that writes a failure's message and keeps the first failure.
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

// The first line of a message as a caller reads it: without its "ERROR:" or
// "Error:", the blanks after it and its line end.
std::string FirstLine(std::string_view said)
{
    said = said.substr(0, said.find('\n'));
    for (std::string_view prefix : {"ERROR:", "Error:"}) {
        if (said.starts_with(prefix)) {
            said.remove_prefix(prefix.size());
            break;
        }
    }
    while (!said.empty() && said.front() == ' ')
        said.remove_prefix(1);
    while (!said.empty() && said.back() == ' ')
        said.remove_suffix(1);
    return std::string(said);
}

}  // namespace

Status DriverError(DriverErrorCode code, const char* subject)
{
    if (code == 0)
        return {};
    if (code >= sizeof kMessages / sizeof kMessages[0])
        return Status{static_cast<int>(code), {}};
    const MessageText& text = kMessages[code];
    if (text.withSubject == nullptr || (subject == nullptr && text.plain != nullptr))
        return Status{static_cast<int>(code), text.plain};
    // The subject is a path or a key of any length: the line is made to fit.
    const char* value = subject != nullptr ? subject : "";
    const int length = std::snprintf(nullptr, 0, text.withSubject, value);
    std::string line(length > 0 ? static_cast<size_t>(length) : 0, '\0');
    std::snprintf(line.data(), line.size() + 1, text.withSubject, value);
    return Status{static_cast<int>(code), line};
}

void Say(MessageSink* sink, const Status& failure)
{
    if (failure.Ok())
        return;
    if (!failure.message.empty()) {
        // Nothing is left to tell of a message the stream refuses; the
        // failure itself still reaches the job's end through the sink.
        (void)std::fputs(failure.message.c_str(), sink != nullptr ? sink->stream : stderr);
    }
    // A failure without a message of its own is kept only until one with a
    // message comes.
    if (sink == nullptr || !sink->failure.message.empty())
        return;
    if (sink->failure.Ok() || !failure.message.empty())
        sink->failure = Status{failure.code, FirstLine(failure.message)};
}
