// The settings tool's usage text: the short form with the command pattern,
// and the full form listing each item's values or range and the custom labels.
#include "printconf/printconf.h"

#include "common/debuglog.h"

namespace {

// The full form walks the parameter indices between these two, both included, so the order of the
// kParam values is the order of the listing.
constexpr int kFirstListedItem = kParamCutAtEnd;
constexpr int kLastListedItem = kParamMediaSize;

void PrintItem(FILE* out, int index, const RcInfo& rcInfo, const CustomTapeList& list)
{
    const ParamItem& item = rcInfo.items[index];
    // An item without an option string has nothing to type on the command line and is left out.
    if (item.pszOption == nullptr)
        return;
    std::fprintf(out, " %-6s : %s\n", item.pszOption, item.pszRcKey);
    if (GetParamType(index, &rcInfo) == kTypeNumerical) {
        std::fprintf(out, "   (%d ~ %d) :", item.nMin, item.nMax);
        std::fprintf(out, "   numerical value\n");
        return;
    }
    for (int i = 0; i < item.nItemCount; ++i)
        std::fprintf(out, "   %-9s : %s\n", item.ppszRcValue[i], item.ppszCaption[i]);
    // SetItem also takes a custom label's name as a media size, so these names follow the listed
    // sizes.
    if (index == kParamMediaSize) {
        for (const CustomTapeEntry& entry : list.entries)
            std::fprintf(out, "   %-9s : %s\n", entry.szName, entry.szName);
    }
}

}  // namespace

void VdCaption(FILE* out, const char* programName, const char* printerName, bool full, const RcInfo& rcInfo,
               const CustomTapeList& list)
{
    TraceEnter(kPrintconfModule, "VdCaption");
    if (printerName != nullptr) {
        std::fprintf(out, "Usage on %s:\n", printerName);
    } else {
        std::fprintf(out, "Usage:\n");
        printerName = "[printer name]";
    }
    std::fprintf(out, "%s -P %s <[option command] [setting]>...\n\n", programName, printerName);
    if (!full)
        return;
    // For a model with fewer parameters the listing ends early: indices from nParamCount on are
    // not read.
    for (int index = kFirstListedItem; index <= kLastListedItem && index < rcInfo.nParamCount; ++index)
        PrintItem(out, index, rcInfo, list);
    // This option is no parameter item; ChooseRcPath handles it, so its entry is written by hand.
    std::fprintf(out, " %-6s \n", "-rcfile");
    std::fprintf(out, "   %-9s\n", "The rc file full path");
}
