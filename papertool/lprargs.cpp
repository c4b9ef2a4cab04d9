// The LPRng paper size tool's command line: the model from the program name,
// option pairs into a label request and geometry, and its texts.
#include "papertool/lprargs.h"

#include <array>
#include <climits>
#include <cstdio>

#include "papertool/linefile.h"
#include "papertool/optionvalues.h"

namespace {

// Turns the command line into an LprCommand and prints the tool's help and refusal texts.
// ReadLprOptions takes the arguments in pairs, looks up the first of each in kLprOptions, checks
// the length of the second and hands it to that row's accept function, which converts it and
// stores it in the command. The has flags record which options were given, so that the caller can
// judge the combination. The first refusal ends the reading, and what earlier pairs stored
// remains. FindModel works apart from this, on the program name alone.
constexpr size_t kValueLength = 99;

// The array size must equal the number of rows: a spare element would hold null pointers, and
// FindModel would search for one of them.
const std::array<ModelName, 6> kModels = {{
    {"7310", "kx7310e", "KX7310E"},
    {"7510", "kx7510e", "KX7510E"},
    {"7520", "kx7520em", "KX7520EM"},
    {"7610", "kx7610e", "KX7610E"},
    {"7620", "kx7620em", "KX7620EM"},
    {"7650", "kx7650emvc", "KX7650EMVC"},
}};

bool AcceptPrinter(const char* value, LprCommand& command)
{
    if (!IsPrintableName(value))
        return false;
    command.request.printerName = value;
    command.hasPrinter = true;
    return true;
}

// The name of an added label becomes a file name, so it may hold no "/".
bool AcceptAdd(const char* value, LprCommand& command)
{
    std::string_view name(value);
    if (!IsPrintableName(name) || name.find('/') != std::string_view::npos)
        return false;
    command.request.labelName = name;
    command.hasAdd = true;
    return true;
}

bool AcceptRemove(const char* value, LprCommand& command)
{
    if (!IsPrintableName(value))
        return false;
    // This is the same field that -n fills. When both options are given the later name replaces
    // the earlier one, while hasAdd and hasRemove both stay set. Unlike an added name, this one
    // may contain "/".
    command.request.labelName = value;
    command.hasRemove = true;
    return true;
}

bool AcceptWidth(const char* value, LprCommand& command)
{
    long long whole = 0;
    // The upper limit keeps the width within the two hex digits it has in a spec id. The whole
    // millimetres go to the request and the decimal size to the geometry, because the entries need
    // both.
    if (!ReadLabelSize(value, kMaxSpecIdWidth, whole, command.geometry.width))
        return false;
    command.request.nWidth = whole;
    command.hasWidth = true;
    return true;
}

bool AcceptLength(const char* value, LprCommand& command)
{
    long long whole = 0;
    // Length has no such limit, since MakeSpecIdAt keeps just its low 12 bits.
    if (!ReadLabelSize(value, LLONG_MAX, whole, command.geometry.length))
        return false;
    command.request.nLength = whole;
    command.hasLength = true;
    return true;
}

bool AcceptEnergy(const char* value, LprCommand& command)
{
    if (!ReadCount(value, command.request.energyRank))
        return false;
    // energyRank holds a value either way, so this flag is what shows that -e was given. The mark
    // and mark offset flags below serve the same purpose.
    command.request.hasEnergy = true;
    return true;
}

// A byte for the printer: the low 8 bits as a signed number, at most 2.
bool ReadOptionByte(const char* value, int8_t& byte)
{
    // Only the low byte counts, and it is read as signed: 258 becomes 2 and 200 becomes -56, both
    // accepted, while 3 and 259 are refused. There is no lower limit.
    auto low = static_cast<int8_t>(static_cast<uint8_t>(ReadInteger(value) & 0xFF));
    if (low > 2)
        return false;
    byte = low;
    return true;
}

bool AcceptMediaType(const char* value, LprCommand& command)
{
    return ReadCount(value, command.request.nMediaType);
}

bool AcceptMark(const char* value, LprCommand& command)
{
    if (!ReadMillimetres(value, command.geometry.mark))
        return false;
    command.request.hasMark = true;
    return true;
}

bool AcceptMarkOffset(const char* value, LprCommand& command)
{
    if (!ReadMillimetres(value, command.geometry.markOffset))
        return false;
    command.request.hasMarkOffset = true;
    return true;
}

// One row of the option table. The value's length is checked against maxValueLength before accept
// runs, and a false from accept ends the reading of the whole command line. Options without a flag
// or extra check use a short lambda that writes straight into the command.
struct LprOption {
    std::string_view name;
    size_t maxValueLength;
    bool (*accept)(const char* value, LprCommand& command);
};

// Tried in this order; an argument names the first option it begins with.
const std::array<LprOption, 16> kLprOptions = {{
    {"-P", kMaxPrinterName, AcceptPrinter},
    {"-n", kMaxLprLabelName, AcceptAdd},
    {"-d", kMaxLprLabelName, AcceptRemove},
    {"-w", kValueLength, AcceptWidth},
    {"-h", kValueLength, AcceptLength},
    {"-g", kValueLength, [](const char* v, LprCommand& c) { return ReadMillimetres(v, c.geometry.gap); }},
    {"-t", kValueLength, [](const char* v, LprCommand& c) { return ReadMillimetres(v, c.geometry.top); }},
    {"-b", kValueLength, [](const char* v, LprCommand& c) { return ReadMillimetres(v, c.geometry.bottom); }},
    {"-l", kValueLength, [](const char* v, LprCommand& c) { return ReadMillimetres(v, c.geometry.left); }},
    {"-r", kValueLength, [](const char* v, LprCommand& c) { return ReadMillimetres(v, c.geometry.right); }},
    {"-e", kValueLength, AcceptEnergy},
    {"-st", kValueLength, [](const char* v, LprCommand& c) { return ReadOptionByte(v, c.request.st); }},
    {"-sd", kValueLength, [](const char* v, LprCommand& c) { return ReadOptionByte(v, c.request.sd); }},
    {"-S", kValueLength, AcceptMediaType},
    {"-m", kValueLength, AcceptMark},
    {"-o", kValueLength, AcceptMarkOffset},
}};

const LprOption* FindLprOption(std::string_view argument)
{
    for (const LprOption& option : kLprOptions) {
        // The first hit ends the search, so an option that is the beginning of another must stand
        // after it in the table: "-s" placed before "-st" would take both.
        if (MatchesOption(argument, option.name))
            return &option;
    }
    return nullptr;
}

void ShowFailedLabel()
{
    std::fputs("  Error: New custom paper failed.\n\n", stdout);
}

}  // namespace

const ModelName* FindModel(std::string_view programName)
{
    for (const ModelName& entry : kModels) {
        // The number may stand anywhere in the name: vdpapertoollpr_7620 gives the row of
        // kx7620em. If a name contained two of the numbers, the earlier row would win, whatever
        // their order in the name.
        if (Contains(programName, entry.number))
            return &entry;
    }
    return nullptr;
}

bool ReadLprOptions(int argc, char** argv, LprCommand& command)
{
    // The test on i + 1 keeps argv[i + 1] inside the arguments. With argc 5 the pairs are 1-2 and
    // 3-4; with argc 4 the last argument would go unread and unreported, hence the demand for an
    // odd count.
    for (int i = 1; i + 1 < argc; i += 2) {
        const LprOption* option = FindLprOption(argv[i]);
        const char* value = argv[i + 1];
        // The order matters: option is tested for null before its limit is used, and an overlong
        // value never reaches accept.
        if (option == nullptr || !ValueLengthWithin(value, option->maxValueLength) || !option->accept(value, command))
            return false;
    }
    return true;
}

void DisplayLprHelp(const char* model, const char* display)
{
    // Fixed lines go through fputs, where a percent sign has no meaning; only lines with values
    // use printf. Both names must be real strings, since %s needs a valid pointer, so an unknown
    // model is passed as empty text.
    std::fputs("===========================\n", stdout);
    std::printf(" LPRng Paper Size Tool (%s)\t%s\n", "v 1.0", "Custom label formats for LPRng queues");
    // The cast is needed because %d expects an int and the constant is a size_t.
    std::printf(" Usage: vdpapertoollpr_xxxx -P KX-xxxx Printer Name [-n add a Label Format Name (<=%d bytes) -w "
                "Media Width(unit:mm) -h Media Height(unit:mm)]/[-d delete Label Format Name]\n",
                static_cast<int>(kMaxLprLabelName));
    std::fputs(" For example:\n", stdout);
    std::fputs(" 1. Add a new Label Format with \"New Label Format\" name and 30mm width and 30mm length and 3mm "
               "label gap:\n",
               stdout);
    std::printf("\t\"vdpapertoollpr_%s -P %s -n Papar_Name -w 30 -h 30 -g 3.0 -b 3 -t 3 -r 1.5 -l 1.5 -e 11 -S "
                "[0/1/2] [-m 0.0 -o 0.0]\" [enter]\n",
                model, display);
    std::fputs("\tCase of S=0,1 then program not need (-m 0.0  -o 0.0).\n", stdout);
    std::printf("\t-P Printer Name, eg. %s\n", model);
    std::fputs("\t-n New Label Name\n", stdout);
    std::fputs("\t-w label width\n", stdout);
    std::fputs("\t-h label length\n", stdout);
    std::fputs("\t-g label spacing\n", stdout);
    std::fputs("\t-b bottom margin\n", stdout);
    std::fputs("\t-t top margin\n", stdout);
    std::fputs("\t-r right margin\n", stdout);
    std::fputs("\t-l left margin\n", stdout);
    std::fputs("\t-e energyRank[optional]\n", stdout);
    std::fputs("\t-S 0/1/2(0:Continuous Length Tape/1:Die-Cut Label/2:Media With Marks)\n", stdout);
    std::fputs("\t-m mark\n", stdout);
    std::fputs("\t-o mark offset\n", stdout);
    std::fputs(" 2. Remove the Label Format with \"New Label Format\" name:\n", stdout);
    std::printf("\t\"vdpapertoollpr_%s -P %s -d Papar_Name\" [enter]\n\n", model, display);
    std::fputs("===========================\n", stdout);
}

void ShowMarginError(double lowest, double highest)
{
    ShowFailedLabel();
    std::fputs("  Margin value error:\n", stdout);
    // The limits are rounded to one decimal, so a limit of 1.46 is shown as 1.5 and a margin of
    // 1.46 may be valid although the text seems to exclude it.
    std::printf("    The Left Margin [-l] / Right Margin [-r] 's range is %.1fmm-%.1fmm\n", lowest, highest);
}

void ShowLengthError(int mediaType)
{
    ShowFailedLabel();
    std::fputs("  Ppaer length(-h) is too small:\n", stdout);
    // Every type other than continuous gets the 6.4 mm text. Nothing is compared with a length
    // here: the numbers are fixed text and have to agree with the limits the caller applies.
    if (mediaType == kKindContinuous)
        std::fputs("    The paper minimum length  is 12 mm !!\n", stdout);
    else
        std::fputs("    The paper minimum length is 6.4 mm !!\n", stdout);
}
