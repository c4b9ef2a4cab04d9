// The settings record and its table of 18 settings items, with the look-ups,
// the reading of current settings and the setting of items with validation.
#include "common/params.h"

#include <cerrno>  // program_invocation_short_name
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <string>
#include <string_view>

#include "common/debuglog.h"

namespace {

// The keyword, caption and value lists of an item run in parallel: nSelect holds a position in
// them, never the value itself. SetSelectionParam compares text with the keywords,
// GetParamItemValue hands out the caption and GetParamValue the number.
constexpr const char* kOffOnKeywords[] = {"OFF", "ON"};
constexpr int16_t kOffOnValues[] = {0, 1};

constexpr const char* kLanguageKeywords[] = {"us", "canada", "other"};
constexpr const char* kLanguageCaptions[] = {"LANG_USA", "LANG_CANADA", "LANG_OTHER"};
// Position and value differ here: "other" stands at position 2 but has the value 0, so the order
// must follow the two lists above.
constexpr int16_t kLanguageValues[] = {1, 2, 0};

constexpr const char* kCompressCaptions[] = {
    "Immediately after starting to receive data.",
    "After one page of data is received",
};
constexpr const char* kVladstCaptions[] = {"V Line adjust OFF", "V Line adjust ON"};

constexpr const char* kHalftoneKeywords[] = {"ERROR", "BINARY", "DITHER"};
constexpr const char* kHalftoneCaptions[] = {"Error Diffusion", "Binary", "Dither"};
constexpr int16_t kHalftoneValues[] = {0, 1, 2};

constexpr const char* kQualityKeywords[] = {"SPEED", "QUALITY"};
constexpr const char* kQualityCaptions[] = {"Give priority to print speed", "Give priority to print quality"};

constexpr const char* kResolutionKeywords[] = {"300"};
constexpr const char* kResolutionCaptions[] = {"Normal(300 x 300 dpi)"};
constexpr int16_t kResolutionValues[] = {0};

// Keywords are matched exactly, including case: the last five are written with a capital X, so
// "102x1" does not select "102X1".
constexpr const char* kMediaKeywords[] = {
    "102x152", "102x50", "76x26", "60x100", "60x100PP", "60x80", "60x80PP",
    "60x60", "60x60PP", "51x26", "50x35ALC", "50x30", "40x60", "40x50",
    "40x40", "30x30", "102X1", "90X1", "76X1", "60X1", "58X1",
};
constexpr const char* kMediaCaptions[] = {
    "102mm x 152mm", "102mm x 50mm", "76mm x 26mm", "60mm x 100mm", "60mm x 100mm PP",
    "60mm x 80mm", "60mm x 80mm PP", "60mm x 60mm", "60mm x 60mm PP", "51mm x 26mm",
    "50mm x 35mm ALC", "50mm x 30mm", "40mm x 60mm", "40mm x 50mm", "40mm x 40mm",
    "30mm x 30mm", "102mm", "90mm", "76mm", "60mm", "58mm",
};
constexpr int16_t kMediaValues[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20};
// An entry has to be added to the three lists together, at the same position. The assertion
// catches a wrong length, not a wrong order.
static_assert(std::size(kMediaKeywords) == 21 && std::size(kMediaCaptions) == 21 && std::size(kMediaValues) == 21);

// With no flag set, SetSelectionParam refuses a known keyword with -2 when it is asked to check,
// until the record's flags are set to 1.
constexpr std::array<int16_t, kMaxItemValues> kNoneAllowed{};
// Flags for the three languages; the remaining places are zero.
constexpr std::array<int16_t, kMaxItemValues> kLanguageAllowed{1, 1, 1};

// A numerical item: no named values, range 0 to 0 until a definition file
// gives one.
constexpr ParamItem Numerical(int16_t id, const char* key, const char* option, int16_t value, int16_t select = 0)
{
    // The count of 0 keeps SetSelectionParam from reading the null lists: its loop does not run
    // and it returns -1. With the range 0 to 0, a checked SetNumericalParam takes nothing but 0.
    return ParamItem{id, key, option, 0, nullptr, nullptr, nullptr, kNoneAllowed, 0, 0, value, select};
}

// A selection item starting at its first listed value, nothing allowed yet.
template <size_t N>
constexpr ParamItem Selection(int16_t id, const char* key, const char* option, const char* const (&captions)[N],
                              const char* const (&keywords)[N], const int16_t (&values)[N])
{
    // The flags live in an array of fixed size inside the item, so a longer list would have
    // entries without a flag.
    static_assert(N <= kMaxItemValues);
    return ParamItem{id, key, option, static_cast<int16_t>(N), captions, keywords, values, kNoneAllowed, 0, 0, 0, 0};
}

constexpr ParamItem Language()
{
    ParamItem item = Selection(1, "Language", nullptr, kLanguageCaptions, kLanguageKeywords, kLanguageValues);
    item.nEnable = kLanguageAllowed;
    return item;
}

// The place in this table is the index used by the setters, FindParamByOption and ParseParamLine.
// It is not always the id: Compress stands at 5 with id 6, and Vladst at 6 with id 5. A change of
// order must be repeated in kItemTypes. Language has no switch, so it can be found by its key but
// not by an option.
constexpr std::array<ParamItem, kParamCount> kInitialItems = {
    Numerical(0, "Copies", "-copy", 1, -1),
    Language(),
    Numerical(2, "CutLabel", "-cutlabel", 0),
    Selection(3, "CutAtEnd", "-cutend", kOffOnKeywords, kOffOnKeywords, kOffOnValues),
    Selection(4, "Trimtape", "-trimtape", kOffOnKeywords, kOffOnKeywords, kOffOnValues),
    Selection(6, "Compress", "-compress", kCompressCaptions, kOffOnKeywords, kOffOnValues),
    Selection(5, "Vladst", "-vladst", kVladstCaptions, kOffOnKeywords, kOffOnValues),
    Numerical(7, "Brightness", "-brit", 0),
    Numerical(8, "Contrast", "-cont", 0),
    Selection(9, "Halftone", "-half", kHalftoneCaptions, kHalftoneKeywords, kHalftoneValues),
    Selection(10, "MirrorPrinting", "-mirro", kOffOnKeywords, kOffOnKeywords, kOffOnValues),
    Selection(11, "RotatePrinting", "-rotate", kOffOnKeywords, kOffOnKeywords, kOffOnValues),
    Selection(12, "Peeler", "-peeler", kOffOnKeywords, kOffOnKeywords, kOffOnValues),
    Selection(13, "Quality", "-quality", kQualityCaptions, kQualityKeywords, kOffOnValues),
    Selection(14, "Resolution", "-reso", kResolutionCaptions, kResolutionKeywords, kResolutionValues),
    Numerical(15, "Feed", "-feed", 0),
    Selection(16, "MediaSize", "-media", kMediaCaptions, kMediaKeywords, kMediaValues),
    Selection(17, "Collate", "-collate", kOffOnKeywords, kOffOnKeywords, kOffOnValues),
};

// The type of each item by table position, independent of the ids.
constexpr int kItemTypes[kParamCount] = {
    kTypeNumerical, kTypeLanguage, kTypeNumerical, kTypeSelection, kTypeSelection, kTypeSelection,
    kTypeSelection, kTypeNumerical, kTypeNumerical, kTypeSelection, kTypeSelection, kTypeSelection,
    kTypeSelection, kTypeSelection, kTypeFixed, kTypeNumerical, kTypeSelection, kTypeSelection,
};

// Number of items a record really has: its count, never beyond the table.
int ItemCount(const RcInfo* pRcInfo)
{
    // The count comes from the record, so it is held between 0 and kParamCount before a loop or an
    // index check relies on it.
    if (pRcInfo->nParamCount < 0)
        return 0;
    return pRcInfo->nParamCount < kParamCount ? pRcInfo->nParamCount : kParamCount;
}

// The count is read from the record while the condition is worked out, so callers check pRcInfo
// for null first.
void RequireItemIndex(int index, const RcInfo* pRcInfo, const char* function)
{
    RequireArgument(index >= 0 && index < ItemCount(pRcInfo), "index", function);
}

}  // namespace

void SettingsAssertionFailed(const char* parameter, const char* function)
{
    // The text goes to standard error and is flushed before abort, which ends the process without
    // flushing open streams itself.
    std::fprintf(stderr, "%s: %s: Assertion `%s' failed.\n", program_invocation_short_name, function, parameter);
    std::fflush(stderr);
    std::abort();
}

const std::array<ParamItem, kParamCount>& InitialParamItems()
{
    return kInitialItems;
}

int32_t ConvertDecimal(const char* text)
{
    // strtol skips leading blanks and stops at the first character that is no digit: "12abc" gives
    // 12 and "abc" gives 0, with no sign of an error. Where long has 64 bits, the limits below
    // turn "99999999999" into INT32_MAX instead of letting the cast cut it. The text must not be
    // null.
    long value = std::strtol(text, nullptr, 10);
    if (value > INT32_MAX)
        return INT32_MAX;
    if (value < INT32_MIN)
        return INT32_MIN;
    return static_cast<int32_t>(value);
}

int GetParamType(int index, const RcInfo* pRcInfo)
{
    RequireArgument(pRcInfo != nullptr, "pRcInfo", "GetParamType");
    // An index outside the record or the table counts as a fixed item, which the getters answer
    // with -1.
    if (index < 0 || index >= pRcInfo->nParamCount || index >= kParamCount)
        return kTypeFixed;
    return kItemTypes[index];
}

int GetParamValue(int id, const RcInfo* pRcInfo)
{
    // The id is used as a table position here, while the loop below searches by nId. The two agree
    // for the swapped ids 5 and 6 because both places hold selection items; a new order must keep
    // the type at position id equal to the type of the item with that id.
    const int type = GetParamType(id, pRcInfo);
    const int count = ItemCount(pRcInfo);
    for (int i = 0; i < count; ++i) {
        const ParamItem& item = pRcInfo->items[i];
        if (item.nId != id)
            continue;
        if (type == kTypeSelection) {
            if (item.nSelect >= 0 && item.nSelect < item.nItemCount)
                return item.pnItemValue[item.nSelect];
        } else if (type == kTypeNumerical) {
            // The stored number is returned without its sign, so that -1 stays free to mean
            // failure: a stored -5 comes back as 65531.
            return static_cast<uint16_t>(item.nValue);
        } else {
            // Language and fixed items have no number to give here, even when the item is found.
            return -1;
        }
    }
    return -1;
}

int SetNumericalParam(int index, const char* pszValue, RcInfo* pRcInfo, int check)
{
    RequireArgument(pRcInfo != nullptr, "pRcInfo", "SetNumericalParam");
    RequireArgument(pszValue != nullptr, "pszValue", "SetNumericalParam");
    RequireItemIndex(index, pRcInfo, "SetNumericalParam");
    ParamItem& item = pRcInfo->items[index];
    // Conversion limits the number to 32 bits. Without a check its low 16 bits are stored, so
    // "65531" becomes -5 and "70000" becomes 4464. With a check, a number outside nMin to nMax
    // gives -3 and the old value stays.
    const int32_t value = ConvertDecimal(pszValue);
    int result = 0;
    if (check == 0)
        item.nValue = static_cast<int16_t>(static_cast<uint16_t>(value & 0xFFFF));
    else if (value < item.nMin || value > item.nMax)
        result = -3;
    else
        item.nValue = static_cast<int16_t>(value);
    DebugTrace("SetNumericalParam: check(%d) index(%d) val(%d) min(%d) max(%d) nResult(%d)\n", check, index, value,
               item.nMin, item.nMax, result);
    return result;
}

int SetSelectionParam(int index, const char* pszValue, RcInfo* pRcInfo, int check)
{
    RequireArgument(pRcInfo != nullptr, "pRcInfo", "SetSelectionParam");
    RequireArgument(pszValue != nullptr, "pszValue", "SetSelectionParam");
    RequireItemIndex(index, pRcInfo, "SetSelectionParam");
    ParamItem& item = pRcInfo->items[index];
    // The limit keeps i inside nEnable even if the record's count is too large.
    const int count = item.nItemCount < kMaxItemValues ? item.nItemCount : kMaxItemValues;
    for (int i = 0; i < count; ++i) {
        if (std::strcmp(item.ppszRcValue[i], pszValue) != 0)
            continue;
        // A keyword that exists but is not allowed also clears the selection, so both getters
        // report -1 afterwards. An unknown keyword returns -1 and leaves the earlier selection as
        // it was.
        if (check != 0 && item.nEnable[i] != 1) {
            item.nSelect = -1;
            return -2;
        }
        item.nSelect = static_cast<int16_t>(i);
        return 0;
    }
    return -1;
}

int FindParamByOption(const char* pszOption)
{
    if (pszOption == nullptr)
        return -1;
    // Keys and switches are the table's own; no record changes them.
    for (int i = 0; i < kParamCount; ++i) {
        // The result is a table position, not an id: "-vladst" gives 6. The null test is needed
        // for Language, since strcmp must not be given a null pointer.
        const char* option = kInitialItems[i].pszOption;
        if (option != nullptr && std::strcmp(option, pszOption) == 0)
            return i;
    }
    return -1;
}

int ParseParamLine(const char* pszLine, char* pszValue)
{
    RequireArgument(pszLine != nullptr, "pszLine", "ParseParamLine");
    RequireArgument(pszValue != nullptr, "pszValue", "ParseParamLine");
    const char* equals = std::strchr(pszLine, '=');
    if (equals == nullptr)
        return -2;
    // The key is the text before the first '=', blanks included, so "Copies =3" matches no key. A
    // later '=' belongs to the value.
    const std::string_view key(pszLine, static_cast<size_t>(equals - pszLine));
    const char* value = equals + 1;
    // The caller's buffer must hold kParamValueSize bytes; a longer value is cut to fit with its
    // NUL. The copy is made before the key is looked up, so the value is also filled in when -1 is
    // returned, but not when -2 is. A line end in the text is kept.
    const size_t length = strnlen(value, kParamValueSize - 1);
    std::memcpy(pszValue, value, length);
    pszValue[length] = '\0';

    for (int i = 0; i < kParamCount; ++i) {
        if (key == kInitialItems[i].pszRcKey)
            return i;
    }
    return -1;
}

int GetParamItemValue(int index, const RcInfo* pRcInfo, char* pszBuf, int nSize)
{
    RequireArgument(pRcInfo != nullptr, "pRcInfo", "GetParamItemValue");
    RequireArgument(pszBuf != nullptr, "pszBuf", "GetParamItemValue");
    RequireArgument(nSize > 0, "nSize", "GetParamItemValue");
    const int type = GetParamType(index, pRcInfo);
    std::string text;
    if (type == kTypeSelection || type == kTypeLanguage) {
        const ParamItem& item = pRcInfo->items[index];
        if (item.ppszCaption == nullptr || item.nSelect < 0 || item.nSelect >= item.nItemCount)
            return -1;
        text = item.ppszCaption[item.nSelect];
    } else if (type == kTypeNumerical) {
        const ParamItem& item = pRcInfo->items[index];
        // The value is checked against the range again, as an unchecked SetNumericalParam may have
        // stored one outside it. Copies starts at 1 with the range 0 to 0, so it gives -1 until
        // the range is widened.
        if (item.nMin > item.nMax || item.nValue < item.nMin || item.nValue > item.nMax)
            return -1;
        text = std::to_string(item.nValue);
    } else {
        return -1;
    }
    // One character of the buffer stays unused beyond the terminating NUL.
    if (static_cast<long>(text.size()) > static_cast<long>(nSize) - 2) {
        // "Binary" has 6 characters and so needs nSize of at least 8. The comparison is signed, so
        // an nSize of 1 gives -1 as the limit and is refused. The buffer is left untouched.
        DebugTrace("ERROR: Insufficient buffer size.\n");
        return -1;
    }
    std::memcpy(pszBuf, text.c_str(), text.size() + 1);
    return 0;
}

namespace {

// Whether one list entry ("a", "a~" or "a~b") holds the number v.
bool RangeEntryHolds(std::string_view entry, int32_t v)
{
    if (entry.empty())
        return false;
    const size_t tilde = entry.find('~');
    // The part is copied into a string because ConvertDecimal needs a terminating NUL, which a
    // view does not have. An empty part counts as 0, so "~5" means 0 to 5, while "5~" means just
    // 5.
    const int32_t a = ConvertDecimal(std::string(entry.substr(0, tilde)).c_str());
    if (tilde == std::string_view::npos || tilde + 1 == entry.size())
        return v == a;
    const int32_t b = ConvertDecimal(std::string(entry.substr(tilde + 1)).c_str());
    // The ends may come in either order: "10~1" holds the same numbers as "1~10".
    return v >= (a < b ? a : b) && v <= (a < b ? b : a);
}

}  // namespace

int IsValueInList(int type, const char* pszValue, const char* pszList)
{
    if (pszValue == nullptr || pszList == nullptr)
        return 0;
    // Only the text between the first '{' and the first '}' counts; a list without both, in that
    // order, holds nothing.
    const char* open = std::strchr(pszList, '{');
    const char* close = std::strchr(pszList, '}');
    if (open == nullptr || close == nullptr || open > close)
        return 0;
    if (type != kTypeSelection && type != kTypeLanguage && type != kTypeNumerical)
        return 0;
    // The number is narrowed to 16 bits as the unchecked setter does, so "65531" is looked for as
    // -5.
    const int32_t number = static_cast<int16_t>(ConvertDecimal(pszValue));
    std::string_view entries(open + 1, static_cast<size_t>(close - open - 1));
    while (true) {
        const size_t comma = entries.find(',');
        const std::string_view entry = entries.substr(0, comma);
        // For the value 4 and the list "{1,3~5}", "1" fails and "3~5" holds it. Selection and
        // language entries are compared as text, blanks included, so an empty value matches the
        // empty entry of "{}".
        if (type == kTypeNumerical ? RangeEntryHolds(entry, number) : entry == pszValue)
            return 1;
        // The last entry has no comma after it, which ends the loop; this test must come before
        // the removal below, where npos + 1 would wrap to 0 and the same entry would be tried
        // forever.
        if (comma == std::string_view::npos)
            return 0;
        entries.remove_prefix(comma + 1);
    }
}
