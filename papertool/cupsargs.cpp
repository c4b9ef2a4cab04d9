// The CUPS paper size tool's command line: option pairs into a label
// request and geometry, and its usage text.
#include "papertool/cupsargs.h"

#include <array>
#include <cstdio>
#include <string_view>

#include "papertool/optionvalues.h"

namespace {

constexpr size_t kValueLength = 32;

bool AcceptQueue(const char* value, CupsCommand& command)
{
    std::string_view queue(value);
    // The name becomes part of the PPD's path, so a slash, which could lead to another directory,
    // is refused.
    if (!IsPrintableName(queue) || queue.find('/') != std::string_view::npos)
        return false;
    command.request.ppdPath = QueuePpdPath(queue);
    command.hasPrinter = true;
    return true;
}

bool AcceptName(const char* value, CupsCommand& command)
{
    if (!IsPrintableName(value))
        return false;
    command.request.labelName = value;
    return true;
}

// -n and -d fill the same name; the later one's name counts, both count as given.
bool AcceptAdd(const char* value, CupsCommand& command)
{
    if (!AcceptName(value, command))
        return false;
    command.hasAdd = true;
    return true;
}

bool AcceptRemove(const char* value, CupsCommand& command)
{
    if (!AcceptName(value, command))
        return false;
    command.hasRemove = true;
    return true;
}

// One text fills two fields: the whole number for the request and the geometry's own width. The
// cast to int32_t relies on ReadLabelSize keeping the number within the limit passed to it.
bool AcceptWidth(const char* value, CupsCommand& command)
{
    long long whole = 0;
    if (!ReadLabelSize(value, kMaxSpecIdWidth, whole, command.geometry.width))
        return false;
    command.request.nWidth = static_cast<int32_t>(whole);
    command.hasWidth = true;
    return true;
}

bool AcceptLength(const char* value, CupsCommand& command)
{
    long long whole = 0;
    // The limit is the largest number the request's 32-bit length can hold.
    if (!ReadLabelSize(value, INT32_MAX, whole, command.geometry.length))
        return false;
    command.request.nLength = static_cast<int32_t>(whole);
    command.hasLength = true;
    return true;
}

bool AcceptMediaType(const char* value, CupsCommand& command)
{
    // The number is read into a local first, so that a refused value leaves the request's media
    // type as it was.
    int type = 0;
    if (!ReadCount(value, type))
        return false;
    command.request.nMediaType = type;
    return true;
}

bool AcceptSpecId(const char* value, CupsCommand& command)
{
    if (!IsPrintableName(value))
        return false;
    command.request.specId = value;
    return true;
}

bool AcceptShow(const char* value, CupsCommand& command)
{
    // The option needs a value like the others: "-show 1" turns it on and "-show 0" turns it off
    // again. It refuses nothing itself; only the length check can.
    command.show = ReadInteger(value) != 0;
    return true;
}

// One row of the option table. ReadCupsOptions checks the value's length against maxValueLength
// before it calls accept, which stores the value in the command or returns false to refuse it. The
// entries without a capture can be lambdas, as these convert to plain function pointers.
struct CupsOption {
    std::string_view name;
    size_t maxValueLength;
    bool (*accept)(const char* value, CupsCommand& command);
};

// Tried in this order; an argument names the first option it begins with.
const std::array<CupsOption, 15> kCupsOptions = {{
    {"-P", kMaxQueueName, AcceptQueue},
    {"-n", kMaxCupsLabelName, AcceptAdd},
    {"-d", kMaxCupsLabelName, AcceptRemove},
    {"-w", kValueLength, AcceptWidth},
    {"-h", kValueLength, AcceptLength},
    {"-g", kValueLength, [](const char* v, CupsCommand& c) { return ReadMillimetres(v, c.geometry.gap); }},
    {"-t", kValueLength, [](const char* v, CupsCommand& c) { return ReadMillimetres(v, c.geometry.top); }},
    {"-b", kValueLength, [](const char* v, CupsCommand& c) { return ReadMillimetres(v, c.geometry.bottom); }},
    {"-l", kValueLength, [](const char* v, CupsCommand& c) { return ReadMillimetres(v, c.geometry.left); }},
    {"-r", kValueLength, [](const char* v, CupsCommand& c) { return ReadMillimetres(v, c.geometry.right); }},
    {"-S", kValueLength, AcceptMediaType},
    {"-m", kValueLength, [](const char* v, CupsCommand& c) { return ReadMillimetres(v, c.geometry.mark); }},
    {"-o", kValueLength, [](const char* v, CupsCommand& c) { return ReadMillimetres(v, c.geometry.markOffset); }},
    {"-specid", kMaxCupsSpecId, AcceptSpecId},
    {"-show", kValueLength, AcceptShow},
}};

// The first match wins, so a new option whose name begins with an earlier option's name would
// never be found; it has to stand before that one in the table.
const CupsOption* FindCupsOption(std::string_view argument)
{
    for (const CupsOption& option : kCupsOptions) {
        if (MatchesOption(argument, option.name))
            return &option;
    }
    return nullptr;
}

}  // namespace

// Applies the pairs from left to right, so a repeated option overwrites its earlier value. It
// stops at the first refusal, and the command then keeps what earlier pairs set, so a caller must
// not use it after false. Whether the options given make a complete request is not decided here:
// the has flags record what was given for the caller to judge.
bool ReadCupsOptions(int argc, char** argv, CupsCommand& command)
{
    // The bound keeps argv[i + 1] within the arguments: with argc 5 the pairs are 1 with 2 and 3
    // with 4. With no arguments the loop does not run and the result is true.
    for (int i = 1; i + 1 < argc; i += 2) {
        const CupsOption* option = FindCupsOption(argv[i]);
        const char* value = argv[i + 1];
        // The order matters: an unknown option must be caught before its limit is read, and an
        // overlong value before accept sees it.
        if (option == nullptr || !ValueLengthWithin(value, option->maxValueLength) || !option->accept(value, command))
            return false;
    }
    return true;
}

void DisplayHelp()
{
    std::fputs("===========================\n", stdout);
    std::printf(" CUPS Paper Size Tool (%s)\t%s\n", "v 1.0", "Custom label formats for CUPS queues");
    // The limit is printed from the constant that the option table enforces, so the text follows a
    // change of it. The cast gives printf the int that %d expects in place of a size_t.
    std::printf(" Usage: vdpapertoolcups -P Printer Name [-n add a Label Format Name (<=%d bytes) -w Media "
                "Width(unit:mm) -h Media Height(unit:mm)]/[-d delete Label Format Name]\n",
                static_cast<int>(kMaxCupsLabelName));
    std::fputs(" For example:\n", stdout);
    std::fputs(" 1. Add a new Label Format with \"New Label Format\" name and 29mm width and 70mm length:\n", stdout);
    std::fputs("\t\"vdpapertoolcups -P lm250 -n New\\ Label\\ Format -w 29 -h 70\" [enter]\n\n", stdout);
    std::fputs(" 2. Remove the Label Format with \"New Label Format\" name:\n", stdout);
    std::fputs("\t\"vdpapertoolcups -P lm250 -d New\\ Label\\ Format\" [enter]\n\n", stdout);
    std::fputs("===========================\n", stdout);
}
