// Fuzz target: the LPRng paper size tool's edits of a model's data files
// (definition file, paperinf, rc file, ImagingArea, PaperDimension), fuzzed
// files and label, with removal before and after an add as the tool runs it.
#include <cstdint>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "papertool/lprargs.h"
#include "papertool/lprupdate.h"

namespace {

// The request as the tool reads it; a refused value keeps the default label.
LprCommand ReadRequest(std::string_view name, std::string_view numbersText)
{
    std::vector<std::string> words = {"vdpapertoollpr_kx7620em", "-P", "q", "-n", std::string(name)};
    std::istringstream numbers{std::string(numbersText)};
    const char* options[] = {"-w", "-h", "-t", "-b", "-l", "-r", "-g", "-S"};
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

    LprCommand command;
    command.request.model = "kx7620em";
    if (!ReadLprOptions(static_cast<int>(words.size()), argv.data(), command) || !command.hasWidth ||
        !command.hasLength) {
        command = LprCommand{};
        command.request.model = "kx7620em";
        command.request.printerName = "q";
        command.request.labelName = "New Label";
        command.request.nWidth = 30;
        command.request.nLength = 30;
        command.geometry.width = 30;
        command.geometry.length = 30;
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
    // Parts: definition file, paperinf, rc file, ImagingArea,
    // PaperDimension, the label name and "width length top bottom left
    // right gap type".
    const std::vector<std::string_view> parts = fuzz::SplitParts(data, size, 7);
    const ModelDataFiles files = DataFilesOf("kx7620em");
    fuzz::PutFile(files.definition, parts[0]);
    fuzz::PutFile(files.paperInf, parts[1]);
    fuzz::PutFile(files.rc, parts[2]);
    fuzz::PutFile(files.imagingArea, parts[3]);
    fuzz::PutFile(files.paperDimension, parts[4]);
    const LprCommand command = ReadRequest(parts[5], parts[6]);

    // Every file exists and can be rewritten, so no step may fail.
    if (lpr::RemoveLabel(command.request) < 0)
        __builtin_trap();
    if (lpr::AddLabel(command.request, command.geometry) != 0)
        __builtin_trap();
    if (lpr::RemoveLabel(command.request) < 0)
        __builtin_trap();
    return 0;
}
