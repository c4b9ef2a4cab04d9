// One run of the LPRng paper size tool: the model, the checks of the label
// against the print head, the record, and the add or remove with its status.
#include "papertool/lprtool.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "common/debuglog.h"
#include "papertool/lprargs.h"
#include "papertool/lprupdate.h"
#include "printlang/printhead.h"

namespace {

// The print head's width in millimetres, and its half, as single-precision
// values.
constexpr double kHeadWidthMillimetres = static_cast<float>(kHeadDots * 25.4 / kHeadDotsPerInch);
constexpr double kHalfHeadMillimetres = static_cast<float>(kHeadDots * 25.4 / kHeadDotsPerInch / 2);

// Shortest labels: continuous tape, and every other medium.
constexpr long long kShortestTape = 12;
constexpr double kShortestLabel = 6.4;

constexpr int kFailureStatus = 255;

int ShowUsage(const ModelName* model)
{
    DisplayLprHelp(model != nullptr ? model->model : "", model != nullptr ? model->display : "");
    return 0;
}

int ShowSystemError()
{
    std::printf("%s\n", std::strerror(errno));
    return kFailureStatus;
}

bool IsCompleteRequest(const LprCommand& command)
{
    if (!command.hasPrinter)
        return false;
    if (command.hasAdd)
        return !command.hasRemove && command.hasWidth && command.hasLength;
    return command.hasRemove;
}

bool HasMarksWhereNeeded(const LprCommand& command)
{
    return command.request.nMediaType != kKindMarks || (command.request.hasMark && command.request.hasMarkOffset);
}

// A label wider than the head must be placed on it by its margins: both must
// lie between half the overhang and half the head more.
bool FitsTheHead(const LabelGeometry& geometry)
{
    if (!(geometry.width > kHeadWidthMillimetres))
        return true;
    float lowest = static_cast<float>((geometry.width - kHeadWidthMillimetres) * 0.5);
    float highest = static_cast<float>(kHalfHeadMillimetres + lowest);
    auto within = [lowest, highest](double margin) { return margin >= lowest && margin <= highest; };
    if (within(geometry.left) && within(geometry.right))
        return true;
    ShowMarginError(lowest, highest);
    return false;
}

bool IsLongEnough(const LprLabelRequest& request)
{
    bool longEnough = request.nMediaType == kKindContinuous
                          ? request.nLength >= kShortestTape
                          : static_cast<double>(request.nLength) >= kShortestLabel;
    if (!longEnough)
        ShowLengthError(request.nMediaType);
    return longEnough;
}

void BuildRecord(LprCommand& command)
{
    command.geometry.resolution = kHeadDotsPerInch;
    command.geometry.headWidth = kHeadDots;
    LprLabelRequest& request = command.request;
    BuildCustomLabelRecord(request.record, request.header, command.geometry, request.nMediaType, request.energyRank,
                           request.hasEnergy ? 1 : 0, static_cast<uint8_t>(request.st),
                           static_cast<uint8_t>(request.sd));
}

// The custom label file first, then the label of the same name goes, then the
// new one is added to the PPD and the data files.
int RunAdd(const LprCommand& command)
{
    if (WriteCustomLabelFile(command.request) != 0) {
        int error = errno;
        std::printf("  Error: cannot write the custom label file %s: %s\n",
                    CustomLabelFilePath(command.request.model, command.request.labelName).c_str(),
                    std::strerror(error));
        return kFailureStatus;
    }
    int removed = lpr::RemoveLabel(command.request);
    if (removed == -1)
        return ShowSystemError();
    if (removed == -2)
        return kFailureStatus;
    int added = lpr::AddLabel(command.request, command.geometry);
    if (added == -1)
        return ShowSystemError();
    return added == 0 ? 0 : kFailureStatus;
}

int RunRemove(const LprCommand& command)
{
    int removed = lpr::RemoveLabel(command.request);
    if (removed == -1)
        return ShowSystemError();
    return removed == -2 ? kFailureStatus : 0;
}

}  // namespace

int RunLprPaperTool(int argc, char** argv)
{
    TraceEnter("paper_size_tool", "main");
    // An even count means an option lacks its value; the model is not known yet.
    if (argc % 2 == 0)
        return ShowUsage(nullptr);
    const ModelName* model = FindModel(argv[0]);
    if (model == nullptr) {
        std::printf("%s is invalid.\n\n", argv[0]);
        return 0;
    }
    LprCommand command;
    command.request.model = model->model;
    if (argc == 1 || !ReadLprOptions(argc, argv, command) || !IsCompleteRequest(command) ||
        !HasMarksWhereNeeded(command))
        return ShowUsage(model);
    if (!FitsTheHead(command.geometry))
        return 0;
    if (command.hasAdd && !IsLongEnough(command.request))
        return 0;
    BuildRecord(command);
    return command.hasAdd ? RunAdd(command) : RunRemove(command);
}
