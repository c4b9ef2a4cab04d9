// The LPRng paper size tool's add and remove of a custom label: the custom
// label file, the model's data files, and the CUPS tool started for the PPD.
#include "papertool/lprupdate.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "common/debuglog.h"
#include "common/paths.h"
#include "common/safefile.h"
#include "papertool/labelentries.h"
#include "papertool/linefile.h"

namespace {

// Adds or removes one custom label for an LPRng model. AddLabel and RemoveLabel both run the CUPS
// tool first and touch the data files only when it succeeds. The spec id ties the label's lines
// together: AddLabel makes one and writes it to four files, and RemoveLabel looks it up by name
// and edits the lines that hold it. The file edits go through RewriteLines, with a callback that
// decides for each line what reaches the output.
constexpr const char* kModule = "paper_size_tool";

std::string Decimal2(double value)
{
    return FormatText("%.2f", value);
}

// Each value is an element of its own, so a name with blanks needs no quoting. Width and length go
// as whole numbers, the geometry with two decimals: a gap of 3 becomes "3.00". The spec id is
// passed along so that the PPD gets the same one as the data files.
std::vector<std::string> AddArguments(const LprLabelRequest& request, const LabelGeometry& geometry,
                                      std::string_view specId)
{
    return {
        "-P", request.printerName,
        "-n", request.labelName,
        "-w", std::to_string(request.nWidth),
        "-h", std::to_string(request.nLength),
        "-l", Decimal2(geometry.left),
        "-t", Decimal2(geometry.top),
        "-r", Decimal2(geometry.right),
        "-b", Decimal2(geometry.bottom),
        "-g", Decimal2(geometry.gap),
        "-S", std::to_string(request.nMediaType),
        "-m", Decimal2(geometry.mark),
        "-o", Decimal2(geometry.markOffset),
        "-specid", std::string(specId),
        "-show", "1",
    };
}

// The label goes by name only, because RemoveLabel has not looked up a spec id yet when it starts
// the tool.
std::vector<std::string> RemoveArguments(const LprLabelRequest& request)
{
    return {"-P", request.printerName, "-d", request.labelName, "-show", "1"};
}

// Copies the file and appends one entry as its last line.
int AppendEntry(const std::string& path, const std::string& entry)
{
    return RewriteLines(
        path, kLprLineBufferSize, [](std::string_view line, LineWriter& out) { return out.Copy(line); },
        [&entry](LineWriter& out) { return out.Entry(entry); });
}

// Copies the definition file with the full key after each "[CustomTape]" line.
int AddDefinitionEntry(const std::string& path, const std::string& entry)
{
    return RewriteLines(path, kLprLineBufferSize, [&entry](std::string_view line, LineWriter& out) {
        // Copying the heading first puts the entry directly below it, ahead of labels added
        // earlier.
        if (out.Copy(line) != 0)
            return -1;
        return Contains(line, "[CustomTape]") ? out.Entry(entry) : 0;
    });
}

// Copies the file without the lines that hold the spec id.
int DropLabelLines(const std::string& path, std::string_view specId)
{
    return RewriteLines(path, kLprLineBufferSize, [specId](std::string_view line, LineWriter& out) {
        // Returning 0 without a copy is what drops a line. The id may stand anywhere in it.
        return Contains(line, specId) ? 0 : out.Copy(line);
    });
}

// The rc file's selection of the label falls back to 102x152.
int ResetRcSelection(const std::string& path, std::string_view specId)
{
    // Built once and held here, since the callback captures it by reference and hands out a view
    // of it. A matching line is replaced whole, not just its id.
    const std::string fallback = RcMediaSizeFallback();
    return RewriteLines(path, kLprLineBufferSize, [specId, &fallback](std::string_view line, LineWriter& out) {
        return out.Copy(Contains(line, specId) ? std::string_view(fallback) : line);
    });
}

}  // namespace

ModelDataFiles DataFilesOf(const std::string& model)
{
    const char* m = model.c_str();
    // The values must keep the order of the struct's fields. For kx7620em the first path ends in
    // "vdkx7620emfunc" and the second in "paperinfkx7620emqb1".
    return ModelDataFiles{
        FormatSystemPath("/opt/vandrel/Quilby/%s/inf/vd%sfunc", m, m),
        FormatSystemPath("/opt/vandrel/Quilby/%s/inf/paperinf%sqb1", m, m),
        FormatSystemPath("/opt/vandrel/Quilby/%s/inf/vd%src", m, m),
        FormatSystemPath("/opt/vandrel/Quilby/%s/inf/ImagingArea", m),
        FormatSystemPath("/opt/vandrel/Quilby/%s/inf/PaperDimension", m),
    };
}

std::string CustomLabelFilePath(const std::string& model, const std::string& labelName)
{
    return FormatSystemPath("/opt/vandrel/Quilby/%s/inf/customtape/%s.bin", model.c_str(), labelName.c_str());
}

int WriteCustomLabelFile(const LprLabelRequest& request)
{
    // Header and record must be filled in before this call; RunLprPaperTool does so through
    // BuildRecord. The record starts right behind the header.
    std::array<uint8_t, kLabelHeaderSize + kLabelRecordSize> bytes{};
    std::copy(request.header.begin(), request.header.end(), bytes.begin());
    std::copy(request.record.begin(), request.record.end(), bytes.begin() + kLabelHeaderSize);
    return ReplaceFileContents(CustomLabelFilePath(request.model, request.labelName), bytes.data(), bytes.size());
}

namespace lpr {

int AddLabel(const LprLabelRequest& request, const LabelGeometry& geometry)
{
    TraceEnter(kModule, "AddLabel");
    const SpecId made = MakeSpecId(request.labelName.size(), request.nWidth, request.nLength);
    const std::string_view specId = SpecIdText(made);
    if (StartCupsTool(request.model, AddArguments(request, geometry, specId)) != 0)
        return -2;

    const ModelDataFiles files = DataFilesOf(request.model);
    // The first failed rewrite ends the add, so errno still tells its cause to RunAdd. Files
    // rewritten before it keep their new entry.
    if (AddDefinitionEntry(files.definition, DefinitionEntry(specId, request.labelName)) != 0)
        return -1;
    if (AppendEntry(files.paperInf,
                    PaperInfEntry(specId, request.labelName, request.nWidth, request.nLength, geometry)) != 0)
        return -1;
    if (AppendEntry(files.imagingArea, ImagingAreaEntry(specId, geometry)) != 0)
        return -1;
    if (AppendEntry(files.paperDimension, PaperDimensionEntry(specId, geometry)) != 0)
        return -1;
    return 0;
}

int RemoveLabel(const LprLabelRequest& request)
{
    TraceEnter(kModule, "RemoveLabel");
    if (StartCupsTool(request.model, RemoveArguments(request)) != 0)
        return -2;

    const ModelDataFiles files = DataFilesOf(request.model);
    SpecId found{};
    // RunAdd goes on after a 1, which lets a name that is not listed yet be added. By now the CUPS
    // tool has already run.
    if (Lookup_Label(files.definition, request.labelName, found) != 1)
        return 1;
    if (DropLabelLines(files.definition, SpecIdText(found)) != 0)
        return -1;
    // This lookup fills the id again from paperinf, and that id, not the definition file's,
    // selects the lines in the remaining files.
    if (Lookup_Label(files.paperInf, request.labelName, found) != 1)
        return 1;
    const std::string_view specId = SpecIdText(found);
    if (DropLabelLines(files.paperInf, specId) != 0)
        return -1;
    if (ResetRcSelection(files.rc, specId) != 0)
        return -1;
    if (DropLabelLines(files.imagingArea, specId) != 0)
        return -1;
    if (DropLabelLines(files.paperDimension, specId) != 0)
        return -1;
    return 0;
}

}  // namespace lpr
