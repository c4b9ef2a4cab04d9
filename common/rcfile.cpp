// The rc file of current settings and the option definition file: the line
// reader, loading both into the settings record, the custom label list, and
// the rewrite of the rc file that never leaves it missing or cut short.
#include "common/rcfile.h"

#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <string_view>

#include "common/debuglog.h"
#include "common/messages.h"
#include "common/safefile.h"

namespace {

constexpr const char* kTraceModule = "vdprintconf.cpp";
constexpr const char* kSelectionSection = "[SelectionItem]";
constexpr const char* kCustomTapeMark = "VdL";
constexpr size_t kSpecIdLength = 15;
constexpr int kSectionNameMax = 31;

struct FileCloser {
    void operator()(FILE* file) const { std::fclose(file); }
};
using FilePtr = std::unique_ptr<FILE, FileCloser>;

FilePtr OpenForReading(const char* path)
{
    return FilePtr(std::fopen(path, "r"));
}

bool IsIgnoredLine(const char* line)
{
    return line[0] == '\0' || line[0] == '#';
}

int16_t ClampTo16Bits(int32_t value)
{
    if (value > INT16_MAX)
        return INT16_MAX;
    if (value < INT16_MIN)
        return INT16_MIN;
    return static_cast<int16_t>(value);
}

// The section name of an rc file's section line, or false when the line is
// malformed (nothing between the brackets, or 32 characters or more).
bool TakeSectionName(const char* line, RcInfo* pRcInfo)
{
    const char* name = line + 1;
    const char* end = std::strchr(name, ']');
    const size_t length = end != nullptr ? static_cast<size_t>(end - name) : std::strlen(name);
    if (length == 0 || length > kSectionNameMax)
        return false;
    std::memcpy(pRcInfo->szPrinterName, name, length);
    pRcInfo->szPrinterName[length] = '\0';
    return true;
}

// One setting line of the rc file after its section line.
void ApplyRcSetting(const char* line, RcInfo* pRcInfo)
{
    char value[kParamValueSize];
    const int index = ParseParamLine(line, value);
    if (index < 0 || index >= kParamCount)
        return;
    const int type = GetParamType(index, pRcInfo);
    if (type == kTypeNumerical) {
        SetNumericalParam(index, value, pRcInfo, 0);
    } else if (type == kTypeSelection) {
        if (SetSelectionParam(index, value, pRcInfo, 0) == -1 && index == kParamMediaSize) {
            // Not a listed size: the spec id of a custom label format. A value
            // too long to be one is ignored like any unknown keyword.
            const size_t length = std::strlen(value);
            if (length < sizeof pRcInfo->szCustomMedia) {
                pRcInfo->items[index].nSelect = -1;
                std::memcpy(pRcInfo->szCustomMedia, value, length + 1);
            }
        }
    }
}

// Allowed values of a selection item from a list such as {OFF,ON}. The list
// ends at its closing brace; a last entry without one is not taken.
void EnableListedValues(ParamItem& item, const char* value)
{
    if (value[0] != '{')
        return;
    std::string_view rest(value + 1);
    const size_t close = rest.find('}');
    const bool closed = close != std::string_view::npos;
    if (closed)
        rest = rest.substr(0, close);
    while (true) {
        const size_t comma = rest.find(',');
        if (comma == std::string_view::npos && !closed)
            return;
        const std::string_view keyword = rest.substr(0, comma);
        for (int i = 0; i < item.nItemCount && i < kMaxItemValues; ++i) {
            if (keyword == item.ppszRcValue[i]) {
                item.nEnable[i] = 1;
                break;
            }
        }
        if (comma == std::string_view::npos)
            return;
        rest.remove_prefix(comma + 1);
    }
}

// The range of a numerical item from {"min~max"}, in either order.
void EntrySelectRange(int index, ParamItem& item, const char* value)
{
    DebugTrace("EntrySelectRange: index(%d) param(%s)\n", index, value);
    if (value[0] != '{')
        return;
    const char* tilde = value[1] == '"' ? std::strchr(value + 2, '~') : nullptr;
    const char* quote = tilde != nullptr ? std::strchr(tilde + 1, '"') : nullptr;
    if (quote == nullptr) {
        DebugTrace("EntrySelectRange error: ([0]=%c) (~=%d) (\"=%d)\n", value[1], tilde != nullptr ? 1 : 0,
                   quote != nullptr ? 1 : 0);
        return;
    }
    const std::string minText(value + 2, tilde);
    const std::string maxText(tilde + 1, quote);
    DebugTrace("EntrySelectRange: Min(%s) Max(%s)\n", minText.c_str(), maxText.c_str());
    const int32_t first = ConvertDecimal(minText.c_str());
    const int32_t second = ConvertDecimal(maxText.c_str());
    item.nMin = ClampTo16Bits(first < second ? first : second);
    item.nMax = ClampTo16Bits(first < second ? second : first);
}

// One setting line inside the [SelectionItem] section.
void ApplyDefinitionLine(const char* line, RcInfo* pRcInfo)
{
    char value[kParamValueSize];
    const int index = ParseParamLine(line, value);
    const int type = index < 0 ? kTypeFixed : GetParamType(index, pRcInfo);
    if (type == kTypeSelection)
        EnableListedValues(pRcInfo->items[index], value);
    else if (type == kTypeNumerical)
        EntrySelectRange(index, pRcInfo->items[index], value);
}

// Makes backup a second name of the rc file. A backup left by an earlier,
// interrupted run is replaced.
bool LinkBackup(const std::string& path, const std::string& backup)
{
    if (unlink(backup.c_str()) != 0 && errno != ENOENT)
        return false;
    return link(path.c_str(), backup.c_str()) == 0;
}

}  // namespace

// The rc file's text for the record: section line, then every stored item
// in table order (Language is never written).
std::string FormatRcContent(const RcInfo* pRcInfo, const CustomTapeList& list)
{
    // Built by appending: gcc 12 warns falsely (-Wrestrict) on "[" + string.
    std::string content(1, '[');
    content += pRcInfo->szPrinterName;
    content += "]\n";
    const int count = pRcInfo->nParamCount < kParamCount ? pRcInfo->nParamCount : kParamCount;
    for (int i = 0; i < count; ++i) {
        TraceEnter(kTraceModule, "PutParamRcForm");
        const ParamItem& item = pRcInfo->items[i];
        const int type = GetParamType(i, pRcInfo);
        if (type == kTypeLanguage)
            continue;
        content += item.pszRcKey;
        content += '=';
        if (type == kTypeNumerical) {
            content += std::to_string(item.nValue);
        } else if (i == kParamMediaSize && list.nCustomSelect >= 0) {
            RequireArgument(static_cast<size_t>(list.nCustomSelect) < list.entries.size(), "nCustomSelect",
                            "SaveRcFile");
            content += list.entries[static_cast<size_t>(list.nCustomSelect)].szSpecId;
        } else {
            RequireArgument(item.nSelect >= 0 && item.nSelect < item.nItemCount, "nSelect", "SaveRcFile");
            content += item.ppszRcValue[item.nSelect];
        }
        content += '\n';
    }
    return content;
}

bool ReadLine(char* buffer, int size, FILE* file)
{
    RequireArgument(buffer != nullptr, "pszBuf", "ReadLine");
    RequireArgument(size >= 2, "nSize", "ReadLine");
    RequireArgument(file != nullptr, "file", "ReadLine");
    if (std::fgets(buffer, size, file) == nullptr)
        return false;
    char* feed = std::strchr(buffer, '\n');
    if (feed != nullptr)
        *feed = '\0';
    return true;
}

void RemoveBlanks(char* line)
{
    char* out = line;
    for (const char* in = line; *in != '\0'; ++in) {
        if (*in != ' ' && *in != '\t')
            *out++ = *in;
    }
    *out = '\0';
}

Status LoadRcFile(const char* path, RcInfo* pRcInfo)
{
    RequireArgument(pRcInfo != nullptr, "pRcInfo", "LoadRcFile");
    RequireArgument(path != nullptr, "path", "LoadRcFile");
    FilePtr file = OpenForReading(path);
    if (!file)
        return DriverError(kErrCannotOpen, path);
    bool sectionSeen = false;
    char line[kLineSize];
    while (ReadLine(line, kLineSize, file.get())) {
        RemoveBlanks(line);
        if (IsIgnoredLine(line))
            continue;
        if (line[0] == '[') {
            if (sectionSeen || !TakeSectionName(line, pRcInfo))
                return DriverError(kErrBadRcSection, nullptr);
            sectionSeen = true;
        } else if (!sectionSeen) {
            return DriverError(kErrBadRcSection, nullptr);
        } else {
            ApplyRcSetting(line, pRcInfo);
        }
    }
    // A read error half-way must not pass for the end of the settings.
    if (std::ferror(file.get()))
        return DriverError(kErrCannotOpen, path);
    return {};
}

Status LoadFuncFile(const char* path, RcInfo* pRcInfo, CustomTapeList& list)
{
    RequireArgument(pRcInfo != nullptr, "pRcInfo", "LoadFuncFile");
    RequireArgument(path != nullptr, "path", "LoadFuncFile");
    FilePtr file = OpenForReading(path);
    if (!file)
        return DriverError(kErrCannotOpen, path);
    DebugTrace("LoadFuncFile: file(%s)\n", path);
    bool inSection = false;
    char line[kLineSize];
    while (ReadLine(line, kLineSize, file.get())) {
        if (std::strstr(line, kCustomTapeMark) != nullptr) {
            char name[kTapeNameBufferSize];
            char specId[kSpecIdBufferSize];
            if (ParseCustomTapeLine(line, name, specId))
                AddCustomTape(list, name, specId);
        }
        RemoveBlanks(line);
        if (IsIgnoredLine(line))
            continue;
        if (line[0] == '[' || !inSection) {
            inSection = std::strcmp(line, kSelectionSection) == 0;
            if (inSection)
                DebugTrace("Section OK :%s\n", line);
            continue;
        }
        ApplyDefinitionLine(line, pRcInfo);
    }
    if (std::ferror(file.get()))
        return DriverError(kErrCannotOpen, path);
    return {};
}

bool ParseCustomTapeLine(const char* line, char* nameOut, char* specIdOut)
{
    RequireArgument(nameOut != nullptr, "nameOut", "ParseCustomTapeLine");
    RequireArgument(specIdOut != nullptr, "specIdOut", "ParseCustomTapeLine");
    if (line == nullptr)
        return false;
    const char* mark = std::strstr(line, kCustomTapeMark);
    if (mark == nullptr)
        return false;
    const unsigned char high = static_cast<unsigned char>(mark[3]);
    const unsigned char low = high != '\0' ? static_cast<unsigned char>(mark[4]) : '\0';
    if (!std::isxdigit(high) || !std::isxdigit(low))
        return false;
    const char digits[3] = {static_cast<char>(high), static_cast<char>(low), '\0'};
    const size_t nameLength = std::strtoul(digits, nullptr, 16);
    if (nameLength >= static_cast<size_t>(kTapeNameBufferSize))
        return false;
    if (strnlen(mark, kSpecIdLength + 1) <= kSpecIdLength || mark[kSpecIdLength] != '/')
        return false;
    const char* name = mark + kSpecIdLength + 1;
    const size_t taken = strnlen(name, nameLength);
    std::memcpy(nameOut, name, taken);
    nameOut[taken] = '\0';
    std::memcpy(specIdOut, mark, kSpecIdLength);
    specIdOut[kSpecIdLength] = '\0';
    return true;
}

void AddCustomTape(CustomTapeList& list, const char* name, const char* specId)
{
    if (name == nullptr || specId == nullptr)
        return;
    if (std::strlen(name) > kTapeFieldMax || std::strlen(specId) > kTapeFieldMax)
        return;
    for (const CustomTapeEntry& entry : list.entries) {
        if (std::strcmp(entry.szName, name) == 0 || std::strcmp(entry.szSpecId, specId) == 0)
            return;
    }
    CustomTapeEntry entry{};
    std::strcpy(entry.szName, name);
    std::strcpy(entry.szSpecId, specId);
    try {
        list.entries.push_back(entry);
    } catch (const std::bad_alloc&) {
        // Out of memory: the list stays as it was.
    }
}

Status SaveRcFile(const char* path, const RcInfo* pRcInfo, const CustomTapeList& list)
{
    TraceEnter(kTraceModule, "SaveRcFile");
    RequireArgument(pRcInfo != nullptr, "pRcInfo", "SaveRcFile");
    RequireArgument(path != nullptr, "path", "SaveRcFile");
    const std::string content = FormatRcContent(pRcInfo, list);
    const std::string rcPath(path);
    const std::string backup = rcPath + ".old";

    if (!LinkBackup(rcPath, backup))
        return DriverError(kErrCannotOpen, backup.c_str());

    // The new content is written and synced beside the rc file and then put
    // in its place in one rename; until then the rc path keeps the old file.
    SafeRewrite rewrite;
    const bool written = rewrite.Begin(rcPath, ".new") == 0 && rewrite.Write(content) == 0 && rewrite.Commit() == 0;
    unlink(backup.c_str());
    if (!written)
        return DriverError(kErrCannotOpen, path);
    return {};
}
