// Mapping of a CUPS job's options onto the driver's settings items.
#include "tools/cupsfilter/joboptions.h"

#include <cups/cups.h>

#include <cstring>
#include <iterator>
#include <strings.h>

namespace {

// Turns a job's option text into driver settings, with the PPD's defaults filling gaps. A
// JobOptions object keeps copies of the parsed pairs, and the other functions ask it first and the
// PpdInfo second. ApplyJobSettings expects a medium that is already chosen, and writes it, the
// copies, the collation and the driver options into the settings record. A bad copy count or
// medium ends it with an error, while a bad option value only adds a warning.
bool EqualsNoCase(std::string_view a, std::string_view b)
{
    return a.size() == b.size() && strncasecmp(a.data(), b.data(), a.size()) == 0;
}

int ParseTruth(std::string_view text)
{
    for (std::string_view yes : {"true", "on", "yes"}) {
        if (EqualsNoCase(text, yes))
            return 1;
    }
    for (std::string_view no : {"false", "off", "no"}) {
        if (EqualsNoCase(text, no))
            return 0;
    }
    return -1;
}

// First entry of a comma-separated media list that the PPD lists.
std::string ListedMedia(std::string_view list, const PpdInfo& ppd)
{
    // For "A4,102x50" with only 102x50 in the PPD, the first pass rejects "A4" and the second
    // returns "102x50". Entries are not trimmed, so a blank after a comma is part of the keyword
    // and prevents a match.
    while (!list.empty()) {
        size_t comma = list.find(',');
        std::string_view entry = list.substr(0, comma);
        if (ppd.FindPageSize(entry) != nullptr)
            return std::string(entry);
        list = comma == std::string_view::npos ? std::string_view{} : list.substr(comma + 1);
    }
    return {};
}

}  // namespace

JobOptions::JobOptions(const char* text)
{
    // CUPS allocates the array, so names and values are copied into strings before it is freed.
    // Null text counts as no options.
    cups_option_t* options = nullptr;
    int count = cupsParseOptions(text != nullptr ? text : "", 0, &options);
    for (int i = 0; i < count; ++i)
        options_.emplace_back(options[i].name, options[i].value);
    cupsFreeOptions(count, options);
}

// The pointer refers to a string inside this object and must not outlive it.
const char* JobOptions::Get(std::string_view name) const
{
    for (const auto& [key, value] : options_) {
        if (EqualsNoCase(key, name))
            return value.c_str();
    }
    return nullptr;
}

std::string_view OptionValue(const JobOptions& job, const PpdInfo& ppd, std::string_view name)
{
    // An option given with an empty value still wins over the PPD default. The returned view
    // points into job or ppd, not into a copy.
    if (const char* value = job.Get(name))
        return value;
    return ppd.DefaultOf(name);
}

std::string SelectPageSize(const JobOptions& job, const PpdInfo& ppd, std::string_view rasterPageSize)
{
    if (ppd.FindPageSize(rasterPageSize) != nullptr)
        return std::string(rasterPageSize);
    // A value the PPD does not list is passed over without a warning, so an unknown PageSize still
    // lets PageRegion or media decide.
    for (const char* name : {"PageSize", "PageRegion"}) {
        const char* value = job.Get(name);
        if (value != nullptr && ppd.FindPageSize(value) != nullptr)
            return value;
    }
    if (const char* media = job.Get("media")) {
        std::string listed = ListedMedia(media, ppd);
        if (!listed.empty())
            return listed;
    }
    std::string_view fallback = ppd.DefaultOf("PageSize");
    if (ppd.FindPageSize(fallback) != nullptr)
        return std::string(fallback);
    return {};
}

int JobCollation(const JobOptions& job, const PpdInfo& ppd)
{
    // The first option present settles the answer, even if it is unreadable: Collate=maybe gives
    // -1 and neither the handling attribute nor the PPD default is consulted.
    if (const char* collate = job.Get("Collate"))
        return ParseTruth(collate);
    if (const char* handling = job.Get("multiple-document-handling")) {
        std::string_view h = handling;
        if (h == "separate-documents-uncollated-copies")
            return 0;
        if (h == "separate-documents-collated-copies" || h.starts_with("single-document"))
            return 1;
        return -1;
    }
    return ParseTruth(ppd.DefaultOf("Collate"));
}

int ApplyJobSettings(const JobOptions& job, const PpdInfo& ppd, int copies, std::string_view pageSize,
                     RcInfo* pRcInfo, CustomTapeList& labels, std::vector<std::string>& warnings, std::string& error)
{
    // Checked before anything is written, so a refused count leaves the settings record as it was.
    if (copies < 1 || copies > 9999) {
        error = "copy count " + std::to_string(copies) + " is not between 1 and 9999";
        return -1;
    }
    if (!SetJobMedia(pageSize, pRcInfo, labels)) {
        error = "media size \"" + std::string(pageSize) + "\" is unknown to the driver";
        return -1;
    }
    SetNumericalParam(kParamCopies, std::to_string(copies).c_str(), pRcInfo, 0);
    int collate = JobCollation(job, ppd);
    // On -1 the collation already in the record stays in force.
    if (collate >= 0)
        SetSelectionParam(kParamCollate, collate != 0 ? "ON" : "OFF", pRcInfo, 0);

    for (const DriverOption& option : DriverOptions()) {
        std::string_view value = OptionValue(job, ppd, option.pszPpdName);
        // With the constraint pair 15 and VdL, a margin of 15 on medium VdL is skipped here, so
        // the record keeps its own margin. The value may equally come from the PPD default.
        if (option.pszPpdName == kMarginOption && ppd.MarginForbidden(value, pageSize)) {
            warnings.push_back(std::string(option.pszPpdName) + " " + std::string(value) +
                               " is too large for media " + std::string(pageSize) + "; the printer setting is used");
            continue;
        }
        if (ApplyDriverOption(option, value, pRcInfo) < 0)
            warnings.push_back(std::string(option.pszPpdName) + "=" + std::string(value) +
                               " is not a valid value; the printer setting is used");
    }
    return 0;
}

const PrintContentChoice& JobPrintContent(const JobOptions& job, const PpdInfo& ppd,
                                          std::vector<std::string>& warnings)
{
    const char* asked[] = {job.Get(kPrintContentOption), job.Get(kPrintContentAttribute)};
    const std::string_view names[] = {kPrintContentOption, kPrintContentAttribute};
    // Both arrays share one index, so their order must match; it also sets the priority. A bad
    // value is warned about and the next source is tried.
    for (size_t i = 0; i < std::size(asked); ++i) {
        if (asked[i] == nullptr)
            continue;
        if (const PrintContentChoice* choice = FindPrintContent(asked[i]))
            return *choice;
        warnings.push_back(std::string(names[i]) + "=" + asked[i] + " is not a valid value");
    }
    if (const PrintContentChoice* choice = FindPrintContent(ppd.DefaultOf(kPrintContentOption)))
        return *choice;
    // The result is dereferenced unchecked, so DefaultPrintContent must name a choice that
    // FindPrintContent knows.
    return *FindPrintContent(DefaultPrintContent());
}
