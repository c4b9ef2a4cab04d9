// The settings tool's run: model from the program name, definition file and
// rc file read, option pairs applied with validation, rc file rewritten.
#include "printconf/printconf.h"

#include <cstring>
#include <string>

#include "common/debuglog.h"
#include "common/messages.h"
#include "common/paths.h"

namespace {

constexpr const char* kFuncFileFormat = "/opt/vandrel/Quilby/%s/inf/vd%sfunc";
constexpr const char* kRcFileFormat = "/opt/vandrel/Quilby/%s/inf/vd%src";
constexpr const char* kRcFileOption = "-rcfile";

int Report(DriverErrorCode code, const char* subject)
{
    Say(nullptr, DriverError(code, subject));
    return static_cast<int>(code);
}

// Says a failure of the settings files; its code.
int Said(const Status& status)
{
    Say(nullptr, status);
    return status.code;
}

// The subject of a refused pair: option and setting joined by one blank.
std::string JoinPair(const char* option, const char* setting)
{
    return std::string(option) + " " + setting;
}

int GetPrinterName(char** argv, RcInfo& rcInfo, const char* model)
{
    TraceEnter(kPrintconfModule, "GetPrinterName");
    if (std::strcmp(argv[1], "-P") != 0)
        return Report(kErrInvalidOption, JoinPair(argv[1], argv[2]).c_str());
    std::snprintf(rcInfo.szPrinterName, sizeof rcInfo.szPrinterName, "%s", model);
    return 0;
}

// The rc path: the model's own, or the last "-rcfile" given in place of a pair.
std::string ChooseRcPath(int argc, char** argv, const char* model)
{
    std::string path = FormatSystemPath(kRcFileFormat, model, model);
    for (int i = 1; i + 1 < argc; i += 2) {
        if (std::strcmp(argv[i], kRcFileOption) == 0)
            path = argv[i + 1];
    }
    return path;
}

int FindCustomTapeByName(const CustomTapeList& list, const char* name)
{
    for (size_t i = 0; i < list.entries.size(); ++i) {
        if (std::strcmp(list.entries[i].szName, name) == 0)
            return static_cast<int>(i);
    }
    return -1;
}

// An rc MediaSize that is no listed size names a custom label format by its
// spec id; when the definition file no longer lists it, the first size is used.
void ResolveCustomMedia(RcInfo& rcInfo, CustomTapeList& list)
{
    list.nCustomSelect = -1;
    ParamItem& media = rcInfo.items[kParamMediaSize];
    if (media.nSelect != -1)
        return;
    for (size_t i = 0; i < list.entries.size(); ++i) {
        if (std::strcmp(list.entries[i].szSpecId, rcInfo.szCustomMedia) == 0) {
            list.nCustomSelect = static_cast<int>(i);
            return;
        }
    }
    media.nSelect = 0;
}

// Sets the item at index from the setting with validation; gives the
// library's result (0, -1 no such keyword, -2 not allowed, -3 out of range).
int SetItem(int index, const char* setting, RcInfo& rcInfo, CustomTapeList& list)
{
    if (GetParamType(index, &rcInfo) == kTypeNumerical)
        return SetNumericalParam(index, setting, &rcInfo, 1);
    int result = SetSelectionParam(index, setting, &rcInfo, 1);
    if (index != kParamMediaSize)
        return result;
    if (result == 0) {
        list.nCustomSelect = -1;
    } else if (result == -1) {
        // Not a listed size: maybe the name of a custom label format.
        const int custom = FindCustomTapeByName(list, setting);
        if (custom >= 0) {
            list.nCustomSelect = custom;
            result = 0;
        }
    }
    return result;
}

int CodeForResult(int result)
{
    switch (result) {
    case 0:
        return kErrNone;
    case -2:
        return kErrProhibited;
    case -3:
        return kErrOutOfRange;
    default:
        return kErrInvalidOption;
    }
}

// One option pair; returns 0 or the error code of its refusal.
int ApplyPair(const char* option, const char* setting, RcInfo& rcInfo, CustomTapeList& list)
{
    const int index = FindParamByOption(option);
    const int result = index < 0 ? -1 : SetItem(index, setting, rcInfo, list);
    DebugTrace("ApplyCommandParameters: index(%d) nRet(%d)\n", index, result);
    const int code = CodeForResult(result);
    if (code != kErrNone)
        return Report(static_cast<DriverErrorCode>(code), JoinPair(option, setting).c_str());
    return 0;
}

}  // namespace

int ApplyCommandParameters(int argc, char** argv, RcInfo& rcInfo, CustomTapeList& list)
{
    TraceEnter(kPrintconfModule, "ApplyCommandParameters");
    for (int i = 3; i + 1 < argc; i += 2) {
        if (std::strcmp(argv[i], kRcFileOption) == 0)
            continue;
        const int code = ApplyPair(argv[i], argv[i + 1], rcInfo, list);
        if (code != 0)
            return code;
    }
    return 0;
}

int PrintconfMain(int argc, char** argv)
{
    TraceEnter(kPrintconfModule, "main");
    const char* programName = argc > 0 && argv[0] != nullptr ? argv[0] : "";
    const char* model = FindModelByProgramName(programName);
    if (model == nullptr) {
        std::printf("%s is invalid.\n\n", programName);
        return 0;
    }
    RcInfo rcInfo;
    CustomTapeList list;
    if (argc <= 1) {
        VdCaption(stdout, programName, nullptr, false, rcInfo, list);
        return 0;
    }
    if (argc == 2)
        return Report(kErrInvalidOption, nullptr);
    if (int code = GetPrinterName(argv, rcInfo, model); code != 0)
        return code;

    const std::string funcPath = FormatSystemPath(kFuncFileFormat, model, model);
    if (const Status loaded = LoadFuncFile(funcPath.c_str(), &rcInfo, list); !loaded.Ok())
        return Said(loaded);
    const std::string rcPath = ChooseRcPath(argc, argv, model);
    const Status rcLoaded = LoadRcFile(rcPath.c_str(), &rcInfo);
    Say(nullptr, rcLoaded);
    ResolveCustomMedia(rcInfo, list);
    if (!rcLoaded.Ok())
        return rcLoaded.code;

    if (argc == 3) {
        VdCaption(stdout, programName, argv[2], true, rcInfo, list);
        return 0;
    }
    if ((argc - 1) % 2 != 0)
        return Report(kErrInvalidOption, nullptr);
    if (int code = ApplyCommandParameters(argc, argv, rcInfo, list); code != 0)
        return code;
    return Said(SaveRcFile(rcPath.c_str(), &rcInfo, list));
}
