// The custom label edits of a CUPS queue's PPD: adding a label as a new page
// size with its areas and margin constraints, removing it, finding it by name.
#include "papertool/ppdedit.h"

#include <array>

#include "common/debuglog.h"
#include "common/paths.h"
#include "papertool/labelentries.h"

namespace {

constexpr const char* kModule = "paper_size_tool";

// The PPD defaults that may name a label, and fall back when it goes.
constexpr std::array<std::string_view, 4> kDefaultKeywords = {
    "*DefaultPageSize:",
    "*DefaultPageRegion:",
    "*DefaultImageableArea:",
    "*DefaultPaperDimension:",
};

std::string NewOrGivenSpecId(const LabelRequest& request)
{
    if (!request.specId.empty())
        return request.specId;
    SpecId made = MakeSpecId(request.labelName.size(), request.nWidth, request.nLength);
    return std::string(SpecIdText(made));
}

}  // namespace

std::string QueuePpdPath(std::string_view queue)
{
    return FormatSystemPath("/etc/cups/ppd/%.*s.ppd", static_cast<int>(queue.size()), queue.data());
}

namespace ppd {

int Lookup_Label(const std::string& ppdPath, std::string_view name, SpecId& specId)
{
    return FindLabelSpecId(ppdPath, name, LookupLines::kPageSizeLines, kCupsLineBufferSize, specId);
}

int SetConstraints(LineWriter& out, std::string_view specId, long long wholeLength)
{
    TraceEnter(kModule, "SetConstraints");
    MarginRange range = ConstrainedMargins(wholeLength);
    for (long long margin = range.first; margin <= range.last; ++margin) {
        if (out.Entry(PpdMarginConstraint(static_cast<int>(margin), specId)) != 0)
            return -1;
    }
    return 0;
}

int AddLabel(const LabelRequest& request, const LabelGeometry& geometry)
{
    TraceEnter(kModule, "AddLabel");
    const std::string specId = NewOrGivenSpecId(request);
    const std::string& name = request.labelName;
    const std::string pageSize = PpdPageSizeEntry(specId, name);
    const std::string pageRegion = PpdPageRegionEntry(specId, name);
    const std::string area = PpdImageableAreaEntry(specId, name, geometry);
    const std::string dimension = PpdPaperDimensionEntry(specId, name, request.nWidth, request.nLength);
    bool areaWritten = false;
    bool dimensionWritten = false;

    // The new choices close the PageSize and PageRegion groups; the areas go
    // in front of the first existing entry of their kind.
    auto edit = [&](std::string_view line, LineWriter& out) {
        int result = 0;
        if (StartsWith(line, "*CloseUI: *PageSize")) {
            result = out.Entry(pageSize);
        } else if (StartsWith(line, "*CloseUI: *PageRegion")) {
            result = out.Entry(pageRegion);
        } else if (!areaWritten && StartsWith(line, "*ImageableArea")) {
            result = out.Entry(area);
            areaWritten = true;
        } else if (!dimensionWritten && StartsWith(line, "*PaperDimension")) {
            result = out.Entry(dimension);
            dimensionWritten = true;
        }
        return result != 0 ? result : out.Copy(line);
    };
    auto append = [&](LineWriter& out) { return SetConstraints(out, specId, request.nLength); };
    return RewriteLines(request.ppdPath, kCupsLineBufferSize, edit, append);
}

int RemoveLabel(const LabelRequest& request)
{
    TraceEnter(kModule, "RemoveLabel");
    SpecId found{};
    int lookup = Lookup_Label(request.ppdPath, request.labelName, found);
    if (lookup != 1)
        return lookup < 0 ? -1 : 1;
    const std::string_view specId = SpecIdText(found);

    auto edit = [&](std::string_view line, LineWriter& out) {
        if (!Contains(line, specId))
            return out.Copy(line);
        for (std::string_view keyword : kDefaultKeywords) {
            if (Contains(line, keyword))
                return out.Copy(FormatText("%.*s\t%s\n", static_cast<int>(keyword.size()), keyword.data(),
                                           kFallbackMediaSize));
        }
        return 0;  // the label's own entries are dropped
    };
    return RewriteLines(request.ppdPath, kCupsLineBufferSize, edit) == 0 ? 0 : -1;
}

}  // namespace ppd
