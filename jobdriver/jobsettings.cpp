// A job's settings: the model's file paths, media and option values set on
// the settings record, the medium's page size and the job's rc file.
#include "jobdriver/jobsettings.h"

#include <unistd.h>

#include <cctype>
#include <cstring>

#include "common/messages.h"
#include "common/paths.h"
#include "common/safefile.h"
#include "printlang/records.h"
#include "filter/settings.h"

namespace {

// Whole decimal number with an optional sign and nothing else, of at most
// six digits (no driver setting needs more).
bool ParseWholeNumber(std::string_view text, int& value)
{
    size_t i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == '-' || text[i] == '+'))
        negative = text[i++] == '-';
    if (i == text.size() || text.size() - i > 6)
        return false;
    int result = 0;
    for (; i < text.size(); ++i) {
        if (!std::isdigit(static_cast<unsigned char>(text[i])))
            return false;
        result = result * 10 + (text[i] - '0');
    }
    value = negative ? -result : result;
    return true;
}

}  // namespace

std::string ModelRcPath(const std::string& model)
{
    return FormatSystemPath("/opt/vandrel/Quilby/%s/inf/vd%src", model.c_str(), model.c_str());
}

std::string ModelPaperInfPath(const std::string& model)
{
    return FormatSystemPath("/opt/vandrel/Quilby/%s/inf/paperinf%sqb1", model.c_str(), model.c_str());
}

std::string ModelPrinterFilterPath(const std::string& model)
{
    return FormatSystemPath("/opt/vandrel/Quilby/%s/lpd/rastertovandrelqb1", model.c_str());
}

bool IsSpecId(std::string_view keyword)
{
    if (keyword.size() != 15 || !keyword.starts_with("VdL"))
        return false;
    for (char c : keyword.substr(3)) {
        if (!std::isxdigit(static_cast<unsigned char>(c)))
            return false;
    }
    return true;
}

bool SetJobMedia(std::string_view keyword, RcInfo* pRcInfo, CustomTapeList& labels)
{
    const std::string text(keyword);
    if (SetSelectionParam(kParamMediaSize, text.c_str(), pRcInfo, 0) == 0) {
        labels.nCustomSelect = -1;
        pRcInfo->szCustomMedia[0] = '\0';
        return true;
    }
    if (!IsSpecId(keyword))
        return false;
    CustomTapeEntry entry{};
    std::memcpy(entry.szSpecId, text.data(), text.size());
    labels.entries.assign(1, entry);
    labels.nCustomSelect = 0;
    pRcInfo->items[kParamMediaSize].nSelect = -1;
    std::memcpy(pRcInfo->szCustomMedia, text.data(), text.size() + 1);
    return true;
}

int ApplyDriverOption(const DriverOption& option, std::string_view value, RcInfo* pRcInfo)
{
    if (value.empty() || value == kPrinterDefaultChoice)
        return 1;
    const std::string text(value);
    if (option.kind == DriverOptionKind::Keyword)
        return SetSelectionParam(option.nRcIndex, text.c_str(), pRcInfo, 0) == 0 ? 0 : -1;
    int number = 0;
    if (!ParseWholeNumber(value, number) || number < option.nMin || number > option.nMax)
        return -1;
    return SetNumericalParam(option.nRcIndex, std::to_string(number).c_str(), pRcInfo, 0) == 0 ? 0 : -1;
}

int MediaPageSize(const std::string& model, RcInfo& rcInfo, int& width, int& length)
{
    PrintJobParams params{};
    std::memcpy(params.szModelName, rcInfo.szPrinterName, sizeof params.szModelName);
    params.szModelName[sizeof params.szModelName - 1] = '\0';
    const std::string paperInf = ModelPaperInfPath(model);
    if (const Status media = SelectMedia(paperInf.c_str(), params, rcInfo); !media.Ok()) {
        Say(nullptr, media);  // on standard error, as the filter says it
        return -1;
    }
    if (params.nWidth <= 0 || params.nLength <= 0)
        return -2;
    width = params.nWidth;
    length = params.nLength;
    return 0;
}

// The job's rc file lives in the job's private work directory, is read once
// by the print filter of the same job and goes with the directory when the
// job ends; after a crash nothing reads it again. So it is written straight
// into its new, exclusive file without the rewrite-and-fsync that guards the
// rc files users keep: durability would buy nothing here.
int WriteJobRcFile(const std::string& path, const RcInfo& rcInfo, const CustomTapeList& labels)
{
    const std::string content = FormatRcContent(&rcInfo, labels);
    int fd = CreateExclusiveFile(path, 0600);
    if (fd < 0)
        return -1;
    const bool written = WriteAll(fd, content.data(), content.size()) == 0;
    if (close(fd) != 0 || !written) {
        unlink(path.c_str());
        return -1;
    }
    return 0;
}
