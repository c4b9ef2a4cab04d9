// Reading of the PPD entries the CUPS filter uses, line by line, without the
// rest of the PPD grammar.
#include "tools/cupsfilter/ppdinfo.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <memory>

namespace {

// Collects a few kinds of PPD entry into a PpdInfo, which the lookup methods then search.
// ReadPpdInfo cuts the file into lines and ReadPpdLine handles each one separately, carrying
// nothing over but the PpdInfo itself. Facts about one medium arrive on different lines and are
// joined by keyword in PageSizeEntry. Malformed or unrelated lines are passed over, so only a file
// that cannot be opened or read is an error.
constexpr std::string_view kBlanks = " \t";

std::string_view Trim(std::string_view text)
{
    size_t first = text.find_first_not_of(kBlanks);
    if (first == std::string_view::npos)
        return {};
    size_t last = text.find_last_not_of(kBlanks);
    return text.substr(first, last - first + 1);
}

// The option keyword of an entry such as "*PageSize 102x50/102mm x 50mm: ...":
// the word after the main keyword, up to its translation or the colon.
std::string_view ChoiceKeyword(std::string_view rest)
{
    // The earlier of slash and colon ends the keyword: " 102x50/102mm x 50mm: ..." gives "102x50".
    rest = Trim(rest);
    size_t end = rest.find_first_of("/:");
    return Trim(rest.substr(0, end == std::string_view::npos ? rest.size() : end));
}

// The last quoted string of the line (the value; a translation may hold
// quotes or colons of its own).
std::string_view QuotedValue(std::string_view line)
{
    size_t close = line.rfind('"');
    // A quote at position 0 has no partner, and close - 1 would wrap round and make the next
    // search cover the whole line. For *VdModelName: "ab" the quotes are at 14 and 17, which gives
    // the two characters from 15.
    if (close == std::string_view::npos || close == 0)
        return {};
    size_t open = line.rfind('"', close - 1);
    if (open == std::string_view::npos)
        return {};
    return line.substr(open + 1, close - open - 1);
}

// Reads count numbers separated by blanks; false unless all are there.
bool ReadNumbers(std::string_view text, double* values, int count)
{
    // strtod needs a terminated string, which a view does not promise.
    std::string copy(text);
    const char* p = copy.c_str();
    for (int i = 0; i < count; ++i) {
        char* end = nullptr;
        values[i] = std::strtod(p, &end);
        // No progress means no number was found. Values read before that point have already been
        // stored, so callers must ignore the array on false.
        if (end == p)
            return false;
        p = end;
    }
    return true;
}

// Finds the medium's entry or adds one, so the lines about a medium may come in any order. A new
// entry is not yet a choice. The reference is good only until the next entry is added, because the
// vector may move.
PpdPageSize& PageSizeEntry(PpdInfo& info, std::string_view keyword)
{
    for (PpdPageSize& size : info.pageSizes) {
        if (size.keyword == keyword)
            return size;
    }
    info.pageSizes.push_back(PpdPageSize{});
    info.pageSizes.back().keyword = std::string(keyword);
    return info.pageSizes.back();
}

// "*UIConstraints: *VdMargin 15 *PageSize VdL..." in either order.
void ReadConstraint(std::string_view value, PpdInfo& info)
{
    std::string_view words[4];
    int count = 0;
    while (count < 4) {
        value = Trim(value);
        if (value.empty())
            break;
        size_t end = value.find_first_of(kBlanks);
        words[count++] = value.substr(0, end);
        value = end == std::string_view::npos ? std::string_view{} : value.substr(end);
    }
    // A constraint that names fewer than four words, such as one without choices, is ignored;
    // words after the fourth are never looked at.
    if (count != 4)
        return;
    // Both orders are stored as margin, then medium: "*PageSize VdL *VdMargin 15" also becomes the
    // pair 15, VdL.
    if (words[0] == "*VdMargin" && words[2] == "*PageSize")
        info.marginConstraints.emplace_back(words[1], words[3]);
    else if (words[0] == "*PageSize" && words[2] == "*VdMargin")
        info.marginConstraints.emplace_back(words[3], words[1]);
}

struct FileCloser {
    void operator()(FILE* file) const { std::fclose(file); }
};

}  // namespace

const PpdPageSize* PpdInfo::FindPageSize(std::string_view keyword) const
{
    for (const PpdPageSize& size : pageSizes) {
        // An entry known only from its ImageableArea or PaperDimension line is not found, since it
        // was never offered as a choice.
        if (size.isChoice && size.keyword == keyword)
            return &size;
    }
    return nullptr;
}

// A missing default and an empty one look the same to the caller. The view points into the map.
std::string_view PpdInfo::DefaultOf(std::string_view option) const
{
    auto found = defaults.find(option);
    return found == defaults.end() ? std::string_view{} : std::string_view(found->second);
}

bool PpdInfo::MarginForbidden(std::string_view margin, std::string_view pageSize) const
{
    // Margins are compared as text, so "15" and "15.0" are different.
    for (const auto& [m, size] : marginConstraints) {
        if (m == margin && size == pageSize)
            return true;
    }
    return false;
}

void ReadPpdLine(std::string_view line, PpdInfo& info)
{
    if (!line.empty() && line.back() == '\r')
        line.remove_suffix(1);
    // Lines starting with "*%" are PPD comments.
    if (line.size() < 2 || line[0] != '*' || line[1] == '%')
        return;
    size_t end = line.find_first_of(": \t");
    if (end == std::string_view::npos)
        return;
    const std::string_view keyword = line.substr(1, end - 1);
    const std::string_view rest = line.substr(end);

    if (keyword == "VdModelName") {
        info.model = std::string(QuotedValue(line));
    } else if (keyword == "PageSize") {
        std::string_view choice = ChoiceKeyword(rest);
        if (!choice.empty())
            PageSizeEntry(info, choice).isChoice = true;
    } else if (keyword == "ImageableArea" || keyword == "PaperDimension") {
        std::string_view choice = ChoiceKeyword(rest);
        if (choice.empty())
            return;
        const bool area = keyword == "ImageableArea";
        double values[4];
        // The numbers are read before the entry is looked up, so a malformed line neither adds a
        // medium nor sets a flag. An area needs four numbers, a dimension two.
        if (!ReadNumbers(QuotedValue(line), values, area ? 4 : 2))
            return;
        PpdPageSize& size = PageSizeEntry(info, choice);
        if (area) {
            size.hasArea = true;
            std::copy(values, values + 4, size.area);
        } else {
            size.hasDimension = true;
            std::copy(values, values + 2, size.dimension);
        }
    } else if (keyword == "UIConstraints") {
        size_t colon = rest.find(':');
        if (colon != std::string_view::npos)
            ReadConstraint(rest.substr(colon + 1), info);
    } else if (keyword.starts_with("Default") && keyword.size() > 7 && !rest.empty() && rest[0] == ':') {
        // "*DefaultPageSize: 102x50" is stored as PageSize with the value 102x50; a later line for
        // the same option replaces it. The length test keeps out a bare "*Default:", which names
        // no option.
        info.defaults[std::string(keyword.substr(7))] = std::string(Trim(rest.substr(1)));
    }
}

int ReadPpdInfo(const char* path, PpdInfo& info)
{
    std::unique_ptr<FILE, FileCloser> file(std::fopen(path, "r"));
    if (!file)
        return -1;
    std::string line;
    // An int, so that EOF stays distinct from every byte value.
    int c;
    while ((c = std::fgetc(file.get())) != EOF) {
        if (c == '\n') {
            ReadPpdLine(line, info);
            line.clear();
        } else {
            line.push_back(static_cast<char>(c));
        }
    }
    // fgetc returns EOF for a read error as well as for the end of the file. After an error, info
    // keeps what earlier lines gave it.
    if (std::ferror(file.get())) {
        errno = EIO;
        return -1;
    }
    // Takes a last line that has no newline; if there is none, the empty line changes nothing.
    ReadPpdLine(line, info);
    return 0;
}
