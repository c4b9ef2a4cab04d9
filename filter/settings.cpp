// Job settings: the model's rc file and paper information turned into the job
// parameters, and the choice of the medium the pages are printed on.
#include "filter/settings.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>

#include "common/debuglog.h"
#include "common/messages.h"
#include "common/rcfile.h"

namespace {

constexpr int kMediaKeySize = 1024;   // at most 1023 characters and the NUL
constexpr int kBlockLines = 512;

// Continuous tape limits, in dots.
constexpr uint16_t kMinTapeLength = 141;
constexpr uint16_t kMaxTapeLength = 35433;
constexpr int16_t kMinFeedDots = 35;
constexpr int16_t kMaxFeedDots = 1500;
constexpr int16_t kToneLimit = 50;

// The paper information is only read: its close loses nothing.
struct FileCloser {
    void operator()(FILE* file) const { (void)std::fclose(file); }
};
using FilePtr = std::unique_ptr<FILE, FileCloser>;

const ParamItem& Item(const RcInfo& rcInfo, int index)
{
    return rcInfo.items[index];
}

// Copies text into a fixed field of size bytes, cut to fit and terminated.
void CopyBounded(char* field, size_t size, const char* text)
{
    std::snprintf(field, size, "%s", text);
}

// The selected MediaSize value, or -1 when the rc file named a custom label.
int SelectedMedia(const RcInfo& rcInfo)
{
    const ParamItem& media = Item(rcInfo, kParamMediaSize);
    if (media.nSelect < 0 || media.nSelect >= media.nItemCount)
        return -1;
    return media.nSelect;
}

// The key of the medium's paperinf line: "keyword/caption" for a listed size,
// the custom label key otherwise.
void BuildMediaKey(const RcInfo& rcInfo, char* key)
{
    const int select = SelectedMedia(rcInfo);
    if (select < 0) {
        CopyBounded(key, kMediaKeySize, rcInfo.szCustomMedia);
        return;
    }
    const ParamItem& media = Item(rcInfo, kParamMediaSize);
    std::snprintf(key, kMediaKeySize, "%s/%s", media.ppszRcValue[select], media.ppszCaption[select]);
}

int HexDigitValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// The label name length that characters 4 and 5 of a custom label key give
// (as many leading hexadecimal digits as there are; none gives 0).
size_t CustomNameLength(const char* key, size_t keyLength)
{
    size_t value = 0;
    for (size_t i = 3; i < 5 && i < keyLength; ++i) {
        const int digit = HexDigitValue(key[i]);
        if (digit < 0)
            break;
        value = value * 16 + static_cast<size_t>(digit);
    }
    return value;
}

// Where the colon after the entry name stands: right after a listed key;
// after the key, a slash and the label name for a custom label key.
size_t ColonPosition(const char* key, size_t keyLength, bool custom)
{
    if (!custom)
        return keyLength;
    return keyLength + 1 + CustomNameLength(key, keyLength);
}

bool IsMediaLine(const char* line, const char* key, size_t keyLength, bool custom)
{
    if (std::strncmp(line, key, keyLength) != 0)
        return false;
    const size_t colon = ColonPosition(key, keyLength, custom);
    return std::strlen(line) > colon && line[colon] == ':';
}

// The decimal digits at text, up to the first character that is no digit,
// kept as a 16-bit unsigned value.
uint16_t ReadDots(const char* text)
{
    uint32_t value = 0;
    for (; *text >= '0' && *text <= '9'; ++text)
        value = value * 10 + static_cast<uint32_t>(*text - '0');
    return static_cast<uint16_t>(value);
}

// Width after the first tab, length after the second; 6 when the line has
// fewer than two tabs.
int ReadMediaLine(const char* line, PrintJobParams& params)
{
    const char* firstTab = std::strchr(line, '\t');
    if (firstTab == nullptr)
        return kErrBadPaperInf;
    const char* secondTab = std::strchr(firstTab + 1, '\t');
    if (secondTab == nullptr)
        return kErrBadPaperInf;
    params.nWidth = ReadDots(firstTab + 1);
    params.nLength = ReadDots(secondTab + 1);
    return 0;
}

int SearchPaperInf(FILE* file, const char* key, bool custom, PrintJobParams& params)
{
    const size_t keyLength = std::strlen(key);
    char line[kLineSize];
    while (ReadLine(line, kLineSize, file)) {
        if (IsMediaLine(line, key, keyLength, custom))
            return ReadMediaLine(line, params);
    }
    return kErrNoPaperInf;
}

void PointAtMedia(PrintJobParams& params, const RcInfo& rcInfo)
{
    const int select = SelectedMedia(rcInfo);
    CopyBounded(params.szCustomMedia, sizeof params.szCustomMedia, rcInfo.szCustomMedia);
    if (select < 0) {
        LoadCustomMedia(params.customMedia, params.szModelName, rcInfo.szCustomMedia);
        params.pMedia = &params.customMedia;
        return;
    }
    const char* keyword = Item(rcInfo, kParamMediaSize).ppszRcValue[select];
    params.pMedia = LookupMedia(keyword, params.nWidth, params.nLength);
}

// Feed in millimetres to dots at 300 dots per inch, rounded, kept in 16 bits.
int16_t FeedToDots(int16_t feedMm)
{
    const double dots = std::trunc(feedMm * 300 / 25.4 + 0.5);
    return static_cast<int16_t>(static_cast<int32_t>(dots));
}

// The printer darkens with a negative brightness: the setting is negated.
int16_t BrightnessFromSetting(int16_t value)
{
    if (value < -kToneLimit)
        return kToneLimit;
    if (value > kToneLimit)
        return -kToneLimit;
    return static_cast<int16_t>(-value);
}

int16_t ContrastFromSetting(int16_t value)
{
    if (value < -kToneLimit)
        return -kToneLimit;
    if (value > kToneLimit)
        return kToneLimit;
    return value;
}

// Halftone setting (0 error diffusion, 1 binary, 2 dither) to the printer's
// mode number; anything else is error diffusion.
int16_t HalftoneMode(int value)
{
    if (value == 1)
        return 4;
    if (value == 2)
        return 2;
    return 3;
}

void ClampTapeSettings(PrintJobParams& params)
{
    if (!IsContinuousTape(params.pMedia)) {
        params.nTapeLength = 0;
        params.nFeedDots = 0;
        return;
    }
    if (params.nTapeLength < kMinTapeLength)
        params.nTapeLength = kMinTapeLength;
    else if (params.nTapeLength > kMaxTapeLength)
        params.nTapeLength = kMaxTapeLength;
    if (params.nFeedDots < kMinFeedDots)
        params.nFeedDots = kMinFeedDots;
    else if (params.nFeedDots > kMaxFeedDots)
        params.nFeedDots = kMaxFeedDots;
}

void SplitIntoBlocks(PrintJobParams& params)
{
    const int length = params.nLength;
    params.nBlockCount = static_cast<uint16_t>((length + kBlockLines - 1) / kBlockLines);
    const int rest = length % kBlockLines;
    params.nLastBlockLines = static_cast<int16_t>(rest == 0 ? kBlockLines : rest);
}

// What the printer receives: the page cut to the medium's printable width,
// and to the tape limit or the label's printable length.
void LimitPrintArea(PrintJobParams& params)
{
    const MediaRecord& media = *params.pMedia;
    params.nPrintWidth = params.nWidth < media.nPrintWidthDots ? params.nWidth : media.nPrintWidthDots;
    uint16_t limit = params.nTapeLength;
    if (!IsContinuousTape(params.pMedia)) {
        limit = media.nPrintLengthDots;
        params.nTrimTape = 0;   // only continuous tape is trimmed
    }
    params.nPrintLength = params.nLength < limit ? params.nLength : limit;
}

int16_t SettingValue(int id, const RcInfo& rcInfo)
{
    return static_cast<int16_t>(GetParamValue(id, &rcInfo));
}

}  // namespace

int LoadJobSettings(PrintJobParams& params, FilterArgs& args)
{
    TraceEnter("rastertovandrelqb1", "LoadJobSettings");
    RcInfo rcInfo;
    const Status loaded = LoadRcFile(args.pszRcPath, &rcInfo);
    Say(nullptr, loaded);
    // The job loop's copy count and collation are taken even when the rc file
    // failed, as the items stand.
    TakeCopySettings(rcInfo, args);
    if (!loaded.Ok())
        return loaded.code;
    const Status built = BuildJobParams(params, rcInfo, args);
    Say(nullptr, built);
    return built.code;
}

void TakeCopySettings(const RcInfo& rcInfo, FilterArgs& args)
{
    args.nCopies = Item(rcInfo, kParamCopies).nValue;
    args.nCollate = Item(rcInfo, kParamCollate).nSelect;
}

Status BuildJobParams(PrintJobParams& params, RcInfo& rcInfo, FilterArgs& args)
{
    TraceEnter("rastertovandrelqb1", "BuildJobParams");
    CopyBounded(params.szModelName, sizeof params.szModelName, rcInfo.szPrinterName);
    if (Status media = SelectMedia(args.pszPaperInfPath, params, rcInfo); !media.Ok())
        return media;

    params.nReserved = 1;
    params.nOrientation = 1;
    params.nTapeLength = params.nLength;
    params.nFeedDots = FeedToDots(Item(rcInfo, kParamFeed).nValue);
    ClampTapeSettings(params);

    params.nBrightness = BrightnessFromSetting(Item(rcInfo, kParamBrightness).nValue);
    params.nContrast = ContrastFromSetting(Item(rcInfo, kParamContrast).nValue);

    params.nCutAtEnd = SettingValue(kParamCutAtEnd, rcInfo);
    params.nTrimTape = SettingValue(kParamTrimtape, rcInfo);
    params.nMirror = SettingValue(kParamMirror, rcInfo);
    params.nRotate = SettingValue(kParamRotate, rcInfo);
    params.nPeeler = SettingValue(kParamPeeler, rcInfo);
    params.nQuality = SettingValue(kParamQuality, rcInfo);
    params.nHalftone = HalftoneMode(GetParamValue(kParamHalftone, &rcInfo));
    params.nVladst = SettingValue(kIdVladst, rcInfo);

    SplitIntoBlocks(params);
    params.nSheetNo = 0;
    params.nBlockIndex = 0;
    params.nLineOffset = 0;
    params.nBlockLines = 0;
    params.pBlockData = nullptr;
    params.nLineBytes = params.nWidth;
    LimitPrintArea(params);

    params.nCutLabel = static_cast<uint8_t>(GetParamValue(kParamCutLabel, &rcInfo));
    params.nCompress = SettingValue(kIdCompress, rcInfo);
    return {};
}

Status SelectMedia(const char* paperInfPath, PrintJobParams& params, RcInfo& rcInfo)
{
    TraceEnter("rastertovandrelqb1", "SelectMedia");
    char key[kMediaKeySize];
    BuildMediaKey(rcInfo, key);
    const bool custom = SelectedMedia(rcInfo) < 0;

    FilePtr file(std::fopen(paperInfPath, "r"));
    if (!file)
        return DriverError(kErrCannotOpen, paperInfPath);
    const int result = SearchPaperInf(file.get(), key, custom, params);
    file.reset();
    PointAtMedia(params, rcInfo);
    return DriverError(static_cast<DriverErrorCode>(result), key);
}
