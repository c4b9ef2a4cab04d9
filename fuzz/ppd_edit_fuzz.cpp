// Fuzz target: the PPD edit of the CUPS paper size tool on a fuzzed PPD:
// look-up by name, removal and addition of a label whose request comes
// through the tool's own option reader.
#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "papertool/cupsargs.h"
#include "papertool/ppdedit.h"

namespace {

std::string ReadWhole(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    std::ostringstream content;
    content << file.rdbuf();
    return content.str();
}

// True when every byte of part appears in whole in the same order: an add
// only inserts lines (and at most a line end before its last entries).
bool IsSubsequence(std::string_view part, std::string_view whole)
{
    size_t at = 0;
    for (char c : whole) {
        if (at < part.size() && part[at] == c)
            ++at;
    }
    return at == part.size();
}

// The request as the tool reads it from "-n name -w width -h length" and
// the margins and spec id of the input; a refused value keeps the default.
CupsCommand ReadRequest(const std::vector<std::string_view>& parts)
{
    std::vector<std::string> words = {"vdpapertoolcups", "-P", "q", "-n", std::string(parts[1]), "-specid",
                                      std::string(parts[2])};
    std::istringstream numbers{std::string(parts[3])};
    const char* options[] = {"-w", "-h", "-t", "-b", "-l", "-r"};
    std::string value;
    for (const char* option : options) {
        if (!(numbers >> value))
            break;
        words.push_back(option);
        words.push_back(value);
    }
    std::vector<char*> argv;
    for (std::string& word : words)
        argv.push_back(word.data());
    argv.push_back(nullptr);

    CupsCommand command;
    if (!ReadCupsOptions(static_cast<int>(words.size()), argv.data(), command) || !command.hasWidth ||
        !command.hasLength) {
        command = CupsCommand{};
        command.request.ppdPath = QueuePpdPath("q");
        command.request.labelName = "New Label";
        command.request.nWidth = 29;
        command.request.nLength = 70;
        command.geometry.width = 29;
        command.geometry.length = 70;
    }
    return command;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzz::SetUpPrivateRoot();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // Parts: the PPD, the label name, a spec id (empty: a new one), and
    // "width length top bottom left right".
    const std::vector<std::string_view> parts = fuzz::SplitParts(data, size, 4);
    const CupsCommand command = ReadRequest(parts);
    const std::string& path = command.request.ppdPath;
    fuzz::PutFile(path, parts[0]);

    SpecId found{};
    if (ppd::Lookup_Label(path, command.request.labelName, found) < 0)
        __builtin_trap();
    if (ppd::RemoveLabel(command.request) < 0)
        __builtin_trap();
    const std::string afterRemove = ReadWhole(path);
    if (ppd::AddLabel(command.request, command.geometry) != 0)
        __builtin_trap();
    if (!IsSubsequence(afterRemove, ReadWhole(path)))
        __builtin_trap();
    if (ppd::RemoveLabel(command.request) < 0)
        __builtin_trap();
    return 0;
}
