// The printer's job and sheet commands: the init file's reset and label
// record, the sheet header in the spool file and in the header file, and the
// sheet end byte.
#include "printlang/commands.h"

#include <unistd.h>

#include <array>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

#include "common/messages.h"
#include "common/paths.h"
#include "common/safefile.h"
#include "printlang/labelrecord.h"
#include "printlang/printhead.h"
#include "printlang/sendbuffer.h"

namespace {

constexpr uint8_t kInitialise[] = {0x1B, 0x40};
constexpr uint8_t kModeSwitch[] = {0x1B, 0x69, 0x61, 0x01};
constexpr uint8_t kMoreSheets = 0x0C;
constexpr uint8_t kLastSheet = 0x1A;

constexpr size_t kPrintInfoBytes = 13;
constexpr uint16_t kTwelveDiaExtraLines = 35;

std::string_view BoundedText(const char* text, size_t size)
{
    return {text, strnlen(text, size)};
}

bool WriteBlock(FILE* stream, const void* data, size_t size)
{
    return stream != nullptr && std::fwrite(data, 1, size, stream) == size;
}

Status SendCommandFailure()
{
    return Failure(kErrSendCommand, "ERROR: Send command failed.\n");
}

// The header file of this sheet: created fresh, closed and, when the sheet
// header cannot be completed, removed again.
class HeaderFile {
public:
    explicit HeaderFile(const char* path) : path_(path), stream_(CreateExclusiveStream(path_, kWorkFileMode)) {}
    ~HeaderFile() { Close(); }
    HeaderFile(const HeaderFile&) = delete;
    HeaderFile& operator=(const HeaderFile&) = delete;

    bool IsOpen() const { return stream_ != nullptr; }
    FILE* Stream() const { return stream_; }
    bool Close()
    {
        bool ok = true;
        if (stream_ != nullptr)
            ok = std::fclose(stream_) == 0;
        stream_ = nullptr;
        return ok;
    }
    void Remove()
    {
        Close();
        unlink(path_.c_str());
    }

private:
    std::string path_;
    FILE* stream_;
};

// A sheet header that broke off: the header file goes, the command failed.
Status DropHeaderFileAndFail(HeaderFile& header)
{
    header.Remove();
    return SendCommandFailure();
}

bool WriteInitCommands(FILE* init)
{
    constexpr std::array<uint8_t, kZeroRunBytes> zeroRun{};
    return WriteBlock(init, zeroRun.data(), zeroRun.size()) && WriteBlock(init, kInitialise, sizeof kInitialise) &&
           WriteBlock(init, kModeSwitch, sizeof kModeSwitch);
}

// The stored record of a custom label: 6 header bytes and 126 record bytes
// from customtape/<name>.bin. False when the name or the file is missing or
// the file is short.
bool ReadCustomLabelFile(const PrintJobParams& params, LabelRecordHeader& header, CustomLabelRecord& record)
{
    const std::string model(BoundedText(params.szModelName, sizeof params.szModelName));
    const std::string key(BoundedText(params.szCustomMedia, sizeof params.szCustomMedia));
    char name[kLabelNameBufferSize] = {};
    FindCustomLabelName(key.c_str(), name, model.c_str());
    if (name[0] == '\0')
        return false;
    const std::string path =
        FormatSystemPath("/opt/vandrel/Quilby/%s/inf/customtape/%s.bin", model.c_str(), name);
    FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr)
        return false;
    const bool complete = std::fread(header.data(), 1, header.size(), file) == header.size() &&
                          std::fread(record.data(), 1, record.size(), file) == record.size();
    // Only read: its close loses nothing.
    (void)std::fclose(file);
    return complete;
}

int LabelKindOf(const MediaRecord& media)
{
    switch (media.nMediaType & 0xFF) {
    case kMediaContinuous:
        return kKindContinuous;
    case kMediaDieCut:
        return kKindDieCut;
    default:
        return kKindMarks;
    }
}

// The label record of a listed medium, from the page size with fixed
// margins, its size texts from the medium's nominal millimetres.
void BuildListedLabelRecord(const PrintJobParams& params, const MediaRecord& media, const LabelRecordHeader& header,
                            CustomLabelRecord& record)
{
    LabelGeometry geometry{};
    geometry.gap = BoundedText(media.szMediaName, sizeof media.szMediaName) == "102x152" ? 6.3 : 3.0;
    geometry.width = params.nWidth * 25.4 / kHeadDotsPerInch + 1.5 + 1.5;
    geometry.length = params.nLength * 25.4 / kHeadDotsPerInch + 3 + 3;
    geometry.top = 3.0;
    geometry.bottom = 3.0;
    geometry.left = 1.5;
    geometry.right = 1.5;
    geometry.mark = 0;
    geometry.markOffset = 0;
    geometry.resolution = kHeadDotsPerInch;
    geometry.headWidth = kHeadDots;
    const int kind = LabelKindOf(media);
    BuildCustomLabelRecord(record, header, geometry, kind, media.nEnergyRank & 0xFF, 1, 0, 0);

    char* mmText = reinterpret_cast<char*>(record.data() + kLabelMmTextOffset);
    char* inchText = reinterpret_cast<char*>(record.data() + kLabelInchTextOffset);
    if (kind == kKindContinuous) {
        std::snprintf(mmText, kLabelTextSize, "%dmm", media.nWidthMm);
        std::snprintf(inchText, kLabelTextSize, "%.1f\"", media.nWidthMm / 25.4);
    } else {
        std::snprintf(mmText, kLabelTextSize, "%dmm x %dmm", media.nWidthMm, media.nLengthMm);
        std::snprintf(inchText, kLabelTextSize, "%.1f\" x %.1f\"", media.nWidthMm / 25.4, media.nLengthMm / 25.4);
    }
}

// ESC i z: media flags, type, width, length, raster line count, first-sheet flag.
std::array<uint8_t, kPrintInfoBytes> PrintInformation(const PrintJobParams& params, const MediaRecord& media,
                                                      bool laterSheet)
{
    const uint8_t type = media.nMediaType & 0xFF;
    const std::string_view mediaName = BoundedText(media.szMediaName, sizeof media.szMediaName);
    const std::string_view model = BoundedText(params.szModelName, sizeof params.szModelName);
    const bool twelveDia = mediaName == "12Dia";

    uint8_t flags = type == kMediaContinuous ? 0x86 : (twelveDia ? 0x8E : 0x84);
    if (params.nQuality != 0)
        flags |= 0x40;
    uint32_t lines = params.nPrintLength;
    if (twelveDia && (model == "lm200" || model == "lm250"))
        lines += kTwelveDiaExtraLines;

    return {0x1B,
            0x69,
            0x7A,
            flags,
            type,
            media.nWidthMm,
            type == kMediaDieCut ? media.nLengthMm : uint8_t{0},
            static_cast<uint8_t>(lines & 0xFF),
            static_cast<uint8_t>((lines >> 8) & 0xFF),
            static_cast<uint8_t>((lines >> 16) & 0xFF),
            static_cast<uint8_t>((lines >> 24) & 0xFF),
            static_cast<uint8_t>(laterSheet ? 1 : 0),
            0x00};
}

// The sheet header after the print information, into the spool file and
// (mode, feed, compression) the header file. False at the first failed write.
bool WriteSheetSettings(const PrintJobParams& params, const MediaRecord& media, FILE* spool, FILE* header)
{
    uint8_t mode = 0;
    if (params.nPeeler != 0)
        mode |= 0x10;
    if (params.nCutLabel != 0)
        mode |= 0x40;
    const uint8_t modeCommand[] = {0x1B, 0x69, 0x4D, mode};
    const uint8_t cutCount[] = {0x1B, 0x69, 0x41, params.nCutLabel};
    const uint8_t cutAtEnd[] = {0x1B, 0x69, 0x4B, static_cast<uint8_t>(params.nCutAtEnd != 0 ? 0x08 : 0x00)};
    const uint16_t feed = (media.nMediaType & 0xFF) == kMediaContinuous ? static_cast<uint16_t>(params.nFeedDots) : 0;
    const uint8_t feedCommand[] = {0x1B, 0x69, 0x64, static_cast<uint8_t>(feed & 0xFF),
                                   static_cast<uint8_t>(feed >> 8)};
    const uint8_t compression[] = {0x4D, static_cast<uint8_t>(params.nCompress != 0 ? 0x02 : 0x00)};

    return WriteBlock(spool, modeCommand, sizeof modeCommand) && WriteBlock(header, modeCommand, sizeof modeCommand) &&
           WriteBlock(spool, cutCount, sizeof cutCount) && WriteBlock(spool, cutAtEnd, sizeof cutAtEnd) &&
           WriteBlock(header, feedCommand, sizeof feedCommand) && WriteBlock(spool, feedCommand, sizeof feedCommand) &&
           WriteBlock(header, compression, sizeof compression) && WriteBlock(spool, compression, sizeof compression);
}

}  // namespace

Status StartJob(const PrintJobParams& params, const JobOutputState& output, const char* headerFilePath)
{
    FILE* init = output.InitFile;
    if (init == nullptr)
        return {};
    if (params.pMedia == nullptr)
        return SendCommandFailure();
    const MediaRecord& media = *params.pMedia;

    if (!WriteInitCommands(init))
        return SendCommandFailure();

    LabelRecordHeader header = kLabelRecordHeader;
    CustomLabelRecord record{};
    if (params.szCustomMedia[0] != '\0') {
        if (!ReadCustomLabelFile(params, header, record))
            return SendCommandFailure();
    } else {
        BuildListedLabelRecord(params, media, header, record);
    }
    std::array<uint8_t, kLabelHeaderSize + kLabelRecordSize> labelCommand;
    std::memcpy(labelCommand.data(), header.data(), header.size());
    std::memcpy(labelCommand.data() + header.size(), record.data(), record.size());
    if (!WriteBlock(init, labelCommand.data(), labelCommand.size()))
        return SendCommandFailure();

    const auto printInfo = PrintInformation(params, media, output.SpoolFileCount > 0);
    HeaderFile headerFile(headerFilePath);
    if (!headerFile.IsOpen())
        return SendCommandFailure();
    if (!WriteBlock(headerFile.Stream(), printInfo.data(), printInfo.size())) {
        // The header file is given up: whether its close loses more is of no account.
        (void)headerFile.Close();
        return SendCommandFailure();
    }
    if (!WriteBlock(output.SpoolFile, printInfo.data(), printInfo.size()))
        return DropHeaderFileAndFail(headerFile);
    if (!WriteSheetSettings(params, media, output.SpoolFile, headerFile.Stream()))
        return DropHeaderFileAndFail(headerFile);
    // The header file is complete only once its buffered bytes reach the disk.
    if (!headerFile.Close())
        return DropHeaderFileAndFail(headerFile);
    return {};
}

Status EndPage(FILE* spool, int16_t last)
{
    if (spool == nullptr)
        return {};  // a stopped job has no sheet to end
    const uint8_t end = last == 0 ? kMoreSheets : kLastSheet;
    return WriteBlock(spool, &end, 1) ? Status{} : SpoolWriteFailure();
}
