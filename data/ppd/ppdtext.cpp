// Writes a model's PPD: 21 media with their printable areas, 300 dpi grey
// raster for the driver's CUPS filter, and the driver's options.
#include "data/ppd/ppdtext.h"

#include <cctype>
#include <cstdarg>
#include <cstdio>

#include "common/params.h"
#include "jobdriver/driveroptions.h"
#include "jobdriver/printcontent.h"
#include "printlang/media.h"
#include "printlang/printhead.h"

namespace {

// Builds a printer's PPD as one string that is passed by reference from stage to stage, each
// adding its lines at the end. BuildModelPpd checks its arguments and then runs the stages in file
// order: identification, media, raster format, then the label options inside one group. Media
// names and keyword choices come from the settings table g_RcInfo, and sheet sizes from the
// filter's media table, so the PPD offers the same values the driver knows. All lengths start as
// 300 dpi dots and become points just before they are printed.
void Append(std::string& out, const char* format, ...) __attribute__((format(printf, 2, 3)));

void Append(std::string& out, const char* format, ...)
{
    char line[512];
    va_list args;
    va_start(args, format);
    int length = std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    // vsnprintf returns the length the full text would need, not what it stored. A 600-character
    // result therefore adds the 511 characters that fit in the buffer, and a negative or zero
    // result adds nothing. Keep single lines below 512 characters, since a cut line would also
    // lose its line feed.
    if (length > 0)
        out.append(line, static_cast<size_t>(length) < sizeof line ? static_cast<size_t>(length) : sizeof line - 1);
}

std::string UpperCase(std::string_view text)
{
    std::string upper(text);
    // The cast to unsigned char is needed because toupper is undefined for negative values, which
    // a plain char above 127 can have.
    for (char& c : upper)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return upper;
}

// Geometry of one medium in points: the sheet, and its printable area with
// the origin at the lower left corner as PPDs count. The same numbers as the
// model's PaperDimension and ImagingArea files: the filter's media table in
// dots, continuous tape with pages of the tape length and no top margin.
struct MediumGeometry {
    double width;
    double length;
    double left;
    double bottom;
    double right;
    double top;
};

// Works in whole dots and converts last, so sums of margins and print sizes are exact before the
// floating-point step. For continuous tape the record's own length, print length and top margin
// are ignored in favour of the caller's page length.
MediumGeometry GeometryOf(const MediaRecord& media, int tapeLengthDots)
{
    const bool tape = IsContinuousTape(&media);
    const int lengthDots = tape ? tapeLengthDots : media.nLengthDots;
    const int printLengthDots = tape ? tapeLengthDots : media.nPrintLengthDots;
    const int topDots = tape ? 0 : media.nTopMarginDots;
    MediumGeometry g{};
    g.width = PointsFromDots(media.nWidthDots);
    g.length = PointsFromDots(lengthDots);
    g.left = PointsFromDots(media.nLeftMarginDots);
    // The right edge is measured from the left edge of the sheet, so whatever remains up to the
    // sheet width is the right margin.
    g.right = PointsFromDots(media.nLeftMarginDots + media.nPrintWidthDots);
    // The media table measures down from the top edge while a PPD counts up from the bottom, hence
    // the subtractions. A label 1000 dots long with a 50-dot top margin and 900 printable dots
    // gives top 950 dots (228 points) and bottom 50 dots (12 points). Tape gives top equal to the
    // length and bottom 0.
    g.top = PointsFromDots(lengthDots - topDots);
    g.bottom = PointsFromDots(lengthDots - topDots - printLengthDots);
    return g;
}

void AppendHeader(std::string& out, std::string_view model)
{
    const std::string upper = UpperCase(model);
    const std::string pcName = upper.substr(0, 8);
    Append(out, "*PPD-Adobe: \"4.3\"\n");
    Append(out, "*%% Quilby label printer %s: %d dpi thermal head of %d dots.\n", upper.c_str(), kHeadDotsPerInch,
           kHeadDots);
    Append(out, "*FormatVersion: \"4.3\"\n");
    Append(out, "*FileVersion: \"1.0\"\n");
    Append(out, "*LanguageVersion: English\n");
    Append(out, "*LanguageEncoding: ISOLatin1\n");
    Append(out, "*PCFileName: \"%s.PPD\"\n", pcName.c_str());
    Append(out, "*Product: \"(%s)\"\n", upper.c_str());
    Append(out, "*Manufacturer: \"Vandrel\"\n");
    Append(out, "*ModelName: \"Vandrel Quilby %s\"\n", upper.c_str());
    Append(out, "*ShortNickName: \"Vandrel Quilby %s\"\n", upper.c_str());
    Append(out, "*NickName: \"Vandrel Quilby %s\"\n", upper.c_str());
    Append(out, "*PSVersion: \"(3010.000) 0\"\n");
    Append(out, "*LanguageLevel: \"3\"\n");
    Append(out, "*ColorDevice: False\n");
    Append(out, "*DefaultColorSpace: Gray\n");
    Append(out, "*FileSystem: False\n");
    Append(out, "*Throughput: \"1\"\n");
    Append(out, "*LandscapeOrientation: Plus90\n");
    Append(out, "*TTRasterizer: Type42\n");
    Append(out, "*cupsVersion: 2.4\n");
    Append(out, "*cupsModelNumber: 0\n");
    // The driver makes the copies itself (rc item Copies).
    Append(out, "*cupsManualCopies: False\n");
    // Ghostscript sends the pages as compressed CUPS raster (version 2): a
    // mostly white label's page of 2 MB crosses the pipe in some 30 KB, so
    // the renderer goes on to the next page instead of waiting for the
    // filter to take this one. The filter reads every version alike; the
    // pixels are the same.
    Append(out, "*cupsRasterVersion: \"2\"\n");
    Append(out, "*cupsFilter2: \"application/vnd.cups-raster application/vnd.vandrel-quilby 50 %.*s\"\n",
           static_cast<int>(kCupsFilterName.size()), kCupsFilterName.data());
    Append(out, "*VdModelName: \"%.*s\"\n", static_cast<int>(model.size()), model.data());
}

// PageSize and PageRegion groups, then the printable areas and sheet sizes,
// in the order of the settings item MediaSize.
void AppendMedia(std::string& out, int tapeLengthDots)
{
    const ParamItem& sizes = InitialParamItems()[kParamMediaSize];
    const char* defaultSize = sizes.ppszRcValue[0];
    for (const char* group : {"PageSize", "PageRegion"}) {
        Append(out, "*OpenUI *%s/Media Size: PickOne\n", group);
        Append(out, "*OrderDependency: 10 AnySetup *%s\n", group);
        Append(out, "*Default%s: %s\n", group, defaultSize);
        for (int i = 0; i < sizes.nItemCount; ++i) {
            const MediumGeometry g = GeometryOf(*LookupMedia(sizes.ppszRcValue[i], 0, 0), tapeLengthDots);
            Append(out, "*%s %s/%s: \"<</PageSize[%.2f %.2f]/ImagingBBox null>>setpagedevice\"\n", group,
                   sizes.ppszRcValue[i], sizes.ppszCaption[i], g.width, g.length);
        }
        Append(out, "*CloseUI: *%s\n", group);
    }
    Append(out, "*DefaultImageableArea: %s\n", defaultSize);
    for (int i = 0; i < sizes.nItemCount; ++i) {
        const MediumGeometry g = GeometryOf(*LookupMedia(sizes.ppszRcValue[i], 0, 0), tapeLengthDots);
        Append(out, "*ImageableArea %s/%s: \"%.2f %.2f %.2f %.2f\"\n", sizes.ppszRcValue[i], sizes.ppszCaption[i],
               g.left, g.bottom, g.right, g.top);
    }
    Append(out, "*DefaultPaperDimension: %s\n", defaultSize);
    for (int i = 0; i < sizes.nItemCount; ++i) {
        const MediumGeometry g = GeometryOf(*LookupMedia(sizes.ppszRcValue[i], 0, 0), tapeLengthDots);
        Append(out, "*PaperDimension %s/%s: \"%.2f %.2f\"\n", sizes.ppszRcValue[i], sizes.ppszCaption[i], g.width,
               g.length);
    }
}

// One grey colour model and one resolution: the raster the filter reads.
void AppendRaster(std::string& out)
{
    Append(out, "*OpenUI *ColorModel/Color Mode: PickOne\n");
    Append(out, "*OrderDependency: 10 AnySetup *ColorModel\n");
    Append(out, "*DefaultColorModel: Gray\n");
    Append(out, "*ColorModel Gray/Grayscale: \"<</cupsColorSpace 0/cupsColorOrder 0/cupsBitsPerColor 8"
                "/cupsCompression 0>>setpagedevice\"\n");
    Append(out, "*CloseUI: *ColorModel\n");
    Append(out, "*OpenUI *Resolution/Resolution: PickOne\n");
    Append(out, "*OrderDependency: 10 AnySetup *Resolution\n");
    Append(out, "*DefaultResolution: 300dpi\n");
    // This resolution has to agree with the 300 in PointsFromDots; otherwise page sizes in points
    // would no longer match the filter's dots.
    Append(out, "*Resolution 300dpi/300 dpi: \"<</HWResolution[300 300]>>setpagedevice\"\n");
    Append(out, "*CloseUI: *Resolution\n");
    Append(out, "*OpenUI *Collate/Collate Copies: Boolean\n");
    Append(out, "*OrderDependency: 20 AnySetup *Collate\n");
    Append(out, "*DefaultCollate: False\n");
    Append(out, "*Collate True/On: \"\"\n");
    Append(out, "*Collate False/Off: \"\"\n");
    Append(out, "*CloseUI: *Collate\n");
}

// The text of one value of a settings item: its caption, with the plain
// switches spelt as words.
std::string ChoiceText(const ParamItem& item, int i)
{
    // Only the exact upper-case captions OFF and ON are respelt; any other caption is returned
    // unchanged.
    std::string_view caption = item.ppszCaption[i];
    if (caption == "OFF")
        return "Off";
    if (caption == "ON")
        return "On";
    return std::string(caption);
}

void AppendDriverOption(std::string& out, const DriverOption& option)
{
    const char* name = option.pszPpdName;
    Append(out, "*OpenUI *%s/%s: PickOne\n", name, option.pszTranslation);
    Append(out, "*OrderDependency: 30 AnySetup *%s\n", name);
    Append(out, "*Default%s: %.*s\n", name, static_cast<int>(kPrinterDefaultChoice.size()),
           kPrinterDefaultChoice.data());
    Append(out, "*%s %.*s/Printer Setting: \"\"\n", name, static_cast<int>(kPrinterDefaultChoice.size()),
           kPrinterDefaultChoice.data());
    if (option.kind == DriverOptionKind::Keyword) {
        const ParamItem& item = InitialParamItems()[option.nRcIndex];
        for (int i = 0; i < item.nItemCount; ++i)
            Append(out, "*%s %s/%s: \"\"\n", name, item.ppszRcValue[i], ChoiceText(item, i).c_str());
    } else {
        for (int value = option.nMin; value <= option.nListMax; value += option.nStep)
            Append(out, "*%s %d/%d%s: \"\"\n", name, value, value, option.pszUnit);
    }
    Append(out, "*CloseUI: *%s\n", name);
}

// The page content option: a job-driver setting with its own choices and
// default, not a settings item.
void AppendPrintContentOption(std::string& out)
{
    const std::string_view name = kPrintContentOption;
    const int n = static_cast<int>(name.size());
    Append(out, "*OpenUI *%.*s/Optimize For: PickOne\n", n, name.data());
    Append(out, "*OrderDependency: 30 AnySetup *%.*s\n", n, name.data());
    // The default must be the keyword of one of the choices listed below, or the PPD would name a
    // default it does not offer.
    const std::string_view fallback = DefaultPrintContent();
    Append(out, "*Default%.*s: %.*s\n", n, name.data(), static_cast<int>(fallback.size()), fallback.data());
    for (const PrintContentChoice& choice : PrintContentChoices())
        Append(out, "*%.*s %s/%s: \"\"\n", n, name.data(), choice.pszKeyword, choice.pszTranslation);
    Append(out, "*CloseUI: *%.*s\n", n, name.data());
}

}  // namespace

double PointsFromMm(double mm)
{
    // An inch is 25.4 mm or 72 points, so 50.8 mm gives 144 points.
    return mm / 25.4 * 72.0;
}

double PointsFromDots(int dots)
{
    return dots * 72.0 / kHeadDotsPerInch;
}

std::string BuildModelPpd(std::string_view model, int tapeLengthDots)
{
    std::string out;
    // An empty result is the only error signal, and the generator's main reports it and writes no
    // file. The length test also rejects text that is not a number, which atoi turns into 0.
    if (!IsDriverModelName(model) || tapeLengthDots <= 0)
        return out;
    AppendHeader(out, model);
    AppendMedia(out, tapeLengthDots);
    AppendRaster(out);
    // The group must be closed after the last label option, so a new option of this kind belongs
    // between the two group lines.
    Append(out, "*OpenGroup: Label/Label Printer\n");
    for (const DriverOption& option : DriverOptions())
        AppendDriverOption(out, option);
    AppendPrintContentOption(out);
    Append(out, "*CloseGroup: Label\n");
    Append(out, "*%% End of the PPD\n");
    return out;
}
